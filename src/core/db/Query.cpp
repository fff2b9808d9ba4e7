/*
 * Runs prepared statements on a Database and converts values on the way in and out. A Query is
 * prepared when constructed, then bound, executed and read row by row; scalar() does the last two
 * steps itself. The converters in the value namespace let callers read dates and flags alike,
 * whether the engine returns them typed or as text.
 */
#include "core/db/Query.h"

#include "core/db/DbError.h"
#include "core/text/Cp932.h"

#include <QSqlError>

namespace soramiru {

namespace value {

QDate toDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // The first ten characters are the date, so "2024-03-05 14:07:09" gives 5 March 2024. Text
    // that is no date gives an invalid QDate, not an error.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    QString s = v.toString();
    s.replace(u' ', u'T');
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        // When the time part cannot be read, the date alone still counts and gives the start of
        // that day.
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

bool toFlag(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    // Anything else reads as false, including "2" and "yes".
    return s == u"1" || s == u"true" || s == u"t";
}

QVariant forEngine(const QVariant &v)
{
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Fixed width with milliseconds, as in "2024-03-05 14:07:09.000", so that values stored as
        // text sort in order of time.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return v;
    }
}

}  // namespace value

// The comma expression reconnects before the handle is fetched, so the statement is prepared on
// the live connection. The Database must outlive the Query, which keeps a reference to it.
Query::Query(Database &db, const QString &sql) : db_(db), query_((db.ensureConnected(), db.handle())), sql_(sql)
{
    // PostgreSQL streams a forward-only answer row by row and loses the rest
    // when another statement runs on the connection; there the answer is read whole.
    query_.setForwardOnly(db.kind() == EngineKind::SQLite);
    if (!query_.prepare(sql))
        db_.throwFailure(query_.lastError());
}

Query &Query::bind(const QString &name, const QVariant &v)
{
    const QString key = name.startsWith(u':') ? name : u':' + name;
    query_.bindValue(key, value::forEngine(v));
    return *this;
}

Query &Query::bindText(const QString &name, const QString &text, int maxBytes)
{
    // Null text is bound as a null of string type; empty text that is not null goes through the
    // truncation instead.
    return bind(name, text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cp932::truncateToBytes(text, maxBytes)));
}

Query &Query::exec()
{
    // A statement prepared on a connection that has gone cannot run on the
    // next one.
    if (db_.connectionLost())
        throw ConnectionLost();
    if (!query_.exec())
        db_.throwFailure(query_.lastError());
    return *this;
}

bool Query::next()
{
    return query_.next();
}

QVariant Query::value(const QString &field) const
{
    // A name missing from the answer throws, so a misspelt field cannot pass for a null value.
    const int i = query_.record().indexOf(field);
    if (i < 0)
        throw DbError(QStringLiteral("Field not found: %1").arg(field));
    return query_.value(i);
}

// On a null field the readers give empty text, 0, false or an invalid date; ask isNull() where
// that differs from a stored 0 or false.
bool Query::isNull(const QString &field) const { return value(field).isNull(); }
QString Query::text(const QString &field) const { return value(field).toString(); }
qint64 Query::integer(const QString &field) const { return value(field).toLongLong(); }
double Query::number(const QString &field) const { return value(field).toDouble(); }
bool Query::flag(const QString &field) const { return value::toFlag(value(field)); }
QDate Query::date(const QString &field) const { return value::toDate(value(field)); }
QDateTime Query::dateTime(const QString &field) const { return value::toDateTime(value(field)); }

// Executes the statement itself, so parameters are bound before the call. Only the first column of
// the first row is read, and an answer without rows throws.
QVariant Query::scalar()
{
    exec();
    if (!next())
        throw DbError(QStringLiteral("No row returned: %1").arg(sql_));
    return query_.value(0);
}

}  // namespace soramiru
