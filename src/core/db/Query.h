#pragma once
// A statement with named parameters (:PM1, :PM2, ...) on one Database.
// Every value from an operator or a file goes in as a parameter, never as SQL text.

#include "core/db/Database.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace soramiru {

class Query {
public:
    Query(Database &db, const QString &sql);

    // name with or without the leading colon.
    Query &bind(const QString &name, const QVariant &value);
    // Text cut to maxBytes of CP932 at a character boundary.
    Query &bindText(const QString &name, const QString &value, int maxBytes);
    Query &exec();
    bool next();

    QSqlRecord record() const { return query_.record(); }
    int rowsAffected() const { return query_.numRowsAffected(); }
    QVariant lastInsertId() const { return query_.lastInsertId(); }

    QVariant value(const QString &field) const;
    QVariant value(int column) const { return query_.value(column); }
    bool isNull(const QString &field) const;
    QString text(const QString &field) const;
    qint64 integer(const QString &field) const;
    double number(const QString &field) const;
    // Null and false alike read as false.
    bool flag(const QString &field) const;
    QDate date(const QString &field) const;
    QDateTime dateTime(const QString &field) const;

    // One value of a one-row answer (e.g. a count); throws when there is no row.
    QVariant scalar();
    // Lets go of the answer (a kept statement must not hold SQLite's read lock).
    void finish() { query_.finish(); }

private:
    Database &db_;
    QSqlQuery query_;
    QString sql_;
    // Field name to column, for the answer of the last exec().
    mutable QHash<QString, int> columns_;
};

// Engine values into program values, whatever form the engine gave them in.
namespace value {
QDate toDate(const QVariant &v);
QDateTime toDateTime(const QVariant &v);
bool toFlag(const QVariant &v);
// What a value looks like to the engine: dates and times as ISO text, so both
// engines compare and store them alike.
QVariant forEngine(const QVariant &v);
}  // namespace value

}  // namespace soramiru
