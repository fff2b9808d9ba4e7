#pragma once
// Table operations that every part of the program relies on, the same on
// both engines. Names are matched without regard to case.

#include "core/db/Database.h"
#include "core/db/TableDef.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace soramiru {
class Query;
}

namespace soramiru::tables {

bool exists(Database &db, const QString &table);
QStringList list(Database &db);
// Creates the table with its indexes.
void create(Database &db, const TableDef &def);
// Creates it only when missing; true when it was created.
bool createIfMissing(Database &db, const TableDef &def);
void drop(Database &db, const QString &table);  // a missing table is no error
void empty(Database &db, const QString &table);
// Renames the table and moves its indexes to the new name.
void rename(Database &db, const QString &from, const QString &to);

bool hasField(Database &db, const QString &table, const QString &field);
// Declared size of a text field in bytes; 0 for other types, -1 when missing.
int fieldSize(Database &db, const QString &table, const QString &field);
void addField(Database &db, const QString &table, const FieldDef &field);

bool hasIndex(Database &db, const QString &table, const QString &index);
void addIndex(Database &db, const QString &table, const IndexDef &index);

qint64 rowCount(Database &db, const QString &table);

// Rebuilds the table's indexes.
void repair(Database &db, const QString &table);
// Refreshes the planner's figures for the table (and on PostgreSQL reclaims
// its space). Not inside a transaction.
void optimise(Database &db, const QString &table);
// Reclaims the space of a whole SQLite file; nothing on a server, whose
// optimise already did it. Not inside a transaction.
void compact(Database &db);

// Throws DbError unless the name is a plain identifier; table names are never
// bound, so they must not carry SQL.
QString checkedName(const QString &name);

// Appends rows to one table with a statement prepared once. Text values are
// cut to the field's declared size at a character boundary.
class RowInserter {
public:
    RowInserter(Database &db, const QString &table, const QStringList &fields);
    ~RowInserter();
    void insert(const QVariantList &values);

private:
    Database &db_;
    std::unique_ptr<Query> query_;
    std::vector<int> textSizes_;
    QStringList placeholders_;
};

void insertRecord(Database &db, const QString &table, const QVariantMap &values);

}  // namespace soramiru::tables
