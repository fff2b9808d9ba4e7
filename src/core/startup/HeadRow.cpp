/*
 * Reads and writes the single row of table head as a map from field name to value. read is the
 * base: value looks up one field in its result, and server picks the connection fields out of a
 * map the caller has already read. write chooses between insert and update by whether the row
 * exists, inside one transaction.
 */
#include "core/startup/HeadRow.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/text/Cp932.h"

#include <QSqlRecord>

namespace soramiru::headrow {

QVariantMap read(Database &settings)
{
    QVariantMap out;
    Query q(settings, QStringLiteral("SELECT * FROM head"));
    q.exec();
    if (!q.next())
        return out;
    const QSqlRecord rec = q.record();
    // Keys in lower case: the engines report names in different cases.
    for (int i = 0; i < rec.count(); ++i)
        out.insert(rec.fieldName(i).toLower(), q.value(i));
    return out;
}

QVariant value(Database &settings, const QString &field)
{
    return read(settings).value(field.toLower());
}

void write(Database &settings, const QVariantMap &values)
{
    Transaction t(settings);
    if (tables::rowCount(settings, QStringLiteral("head")) == 0) {
        tables::insertRecord(settings, QStringLiteral("head"), values);
    } else {
        // Field names cannot be bound as parameters, so they pass checkedName and go into the SQL
        // text, while the values are bound as v0, v1 and so on.
        QStringList sets;
        QVariantMap params;
        int i = 0;
        for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
            const QString param = QStringLiteral("v%1").arg(i);
            sets << QStringLiteral("%1 = :%2").arg(tables::checkedName(it.key()), param);
            QVariant v = it.value();
            const auto info = settings.fieldInfo(QStringLiteral("head"), it.key());
            // The size counts CP932 bytes, not characters: a text field of size 10 holds ten ASCII
            // letters but only five kanji.
            if (info && info->type == FieldType::Text && !v.isNull())
                v = cp932::truncateToBytes(v.toString(), info->size);
            params.insert(param, v);
        }
        settings.execScript(QStringLiteral("UPDATE head SET ") + sets.join(u", "), params);
    }
    t.commit();
}

ServerSettings server(const QVariantMap &head)
{
    // A field missing from the map gives an empty text, or 0 for the port.
    ServerSettings s;
    s.host = head.value(QStringLiteral("hostname")).toString();
    s.port = head.value(QStringLiteral("portno")).toInt();
    s.user = head.value(QStringLiteral("username")).toString();
    s.database = head.value(QStringLiteral("databasename")).toString();
    return s;
}

}  // namespace soramiru::headrow
