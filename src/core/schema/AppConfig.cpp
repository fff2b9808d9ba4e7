/*
 * Keeps name and value pairs in the table AppConfig, whose layout table() defines. set creates the
 * table at first use, and get does without it, so reading never changes the database.
 */
#include "core/schema/AppConfig.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"

namespace soramiru::appconfig {

const TableDef &table()
{
    static const TableDef def{QStringLiteral("AppConfig"),
                              {textField(QStringLiteral("Name"), 60), field(QStringLiteral("Value"), FieldType::Memo)},
                              {QStringLiteral("Name")},
                              {}};
    return def;
}

QString get(Database &settings, const QString &name, const QString &fallback)
{
    // Without this test the SELECT would fail in a settings database where nothing has been set
    // yet.
    if (!tables::exists(settings, table().name))
        return fallback;
    Query q(settings, QStringLiteral("SELECT Value FROM AppConfig WHERE Name = :PM1"));
    q.bind(QStringLiteral("PM1"), name).exec();
    return q.next() ? q.text(QStringLiteral("Value")) : fallback;
}

void set(Database &settings, const QString &name, const QString &value)
{
    // Delete and insert together replace a value or add a new one. One transaction holds both, so
    // a failed insert does not lose the old value.
    Transaction t(settings);
    tables::createIfMissing(settings, table());
    Query(settings, QStringLiteral("DELETE FROM AppConfig WHERE Name = :PM1")).bind(QStringLiteral("PM1"), name).exec();
    Query(settings, QStringLiteral("INSERT INTO AppConfig (Name, Value) VALUES (:PM1, :PM2)"))
        .bind(QStringLiteral("PM1"), name)
        .bind(QStringLiteral("PM2"), value)
        .exec();
    t.commit();
}

}  // namespace soramiru::appconfig
