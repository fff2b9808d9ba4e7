#pragma once
// What SQLite and PostgreSQL say differently. Everything else is written once
// in the subset both speak.

#include "core/db/TableDef.h"

#include <QString>

namespace soramiru {

enum class EngineKind { SQLite, PostgreSQL };

class Dialect {
public:
    explicit Dialect(EngineKind kind) : kind_(kind) {}
    EngineKind kind() const { return kind_; }
    bool isSQLite() const { return kind_ == EngineKind::SQLite; }

    // Identifiers are folded to lower case on PostgreSQL, as unquoted names are there.
    QString tableName(const QString &name) const;
    QString columnType(const FieldDef &f, bool inlinePrimaryKey) const;
    QString createTableSql(const TableDef &def) const;
    QString physicalIndexName(const QString &table, const QString &logical) const;
    QString createIndexSql(const QString &table, const IndexDef &index) const;
    QString beginSql() const;
    // Appended to a SELECT that re-reads rows a transaction is about to change
    // (the desk's re-check of a book): PostgreSQL locks the rows; SQLite needs
    // nothing, its write lock is taken when the transaction begins.
    QString rowLockClause() const { return isSQLite() ? QString() : QStringLiteral(" FOR UPDATE"); }
    // Makes a connection refuse every write from then on (a reader beside
    // the desks, such as the pupils' catalogue); reads take no write lock.
    QString readOnlySessionSql() const
    {
        return isSQLite() ? QStringLiteral("PRAGMA query_only=ON")
                          : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    }

private:
    EngineKind kind_;
};

// Reads the type of a column as the engine reports it back into our terms.
FieldType fieldTypeFromEngine(const QString &engineType, bool isIdentity);

}  // namespace soramiru
