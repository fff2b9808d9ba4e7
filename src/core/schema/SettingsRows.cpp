/*
 * Reads and writes single settings rows by number, with the Table value choosing between Regist
 * and Reg. Both read() and write() first make sure the row exists, inside a transaction, so
 * callers never have to create one. Reading can therefore change the database.
 */
#include "core/schema/SettingsRows.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"

#include <QSqlRecord>
#include <QStringList>

namespace soramiru::settingsrows {

namespace {

// Gives only these two fixed names, which is why they can be put straight into the SQL text.
QString tableName(Table table)
{
    return table == Table::Regist ? QStringLiteral("Regist") : QStringLiteral("Reg");
}

bool rowExists(Database &db, const QString &table, int id)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = :PM1").arg(table));
    q.bind(QStringLiteral("PM1"), id);
    return q.scalar().toLongLong() > 0;
}

// Without the counter step, PostgreSQL could later hand out a number already written here, and
// that insert would fail on the key. MAX(id) is never null at this point, since a row has just
// been added.
void appendRow(Database &db, const QString &table, int id)
{
    Query(db, QStringLiteral("INSERT INTO %1 (ID) VALUES (:PM1)").arg(table)).bind(QStringLiteral("PM1"), id).exec();
    // A row written with its number leaves PostgreSQL's counter behind.
    if (db.kind() == EngineKind::PostgreSQL)
        db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), (SELECT MAX(id) FROM %1))")
                    .arg(table.toLower()));
}

void ensureRow(Database &db, const QString &table, int id)
{
    if (!rowExists(db, table, id))
        appendRow(db, table, id);
}

}  // namespace

// The inner block ends the transaction before the row is selected. Names are put in upper case
// because engines report them differently; PostgreSQL folds unquoted names to lower case.
QVariantMap read(Database &db, Table table, int id)
{
    const QString name = tableName(table);
    {
        Transaction t(db);
        ensureRow(db, name, id);
        t.commit();
    }
    Query q(db, QStringLiteral("SELECT * FROM %1 WHERE ID = :PM1").arg(name));
    q.bind(QStringLiteral("PM1"), id).exec();
    QVariantMap out;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            out.insert(rec.fieldName(i).toUpper(), q.value(i));
    }
    return out;
}

// An empty map still appends a missing row. Row and values are committed together at the end.
void write(Database &db, Table table, int id, const QVariantMap &values)
{
    const QString name = tableName(table);
    Transaction t(db);
    ensureRow(db, name, id);
    if (!values.isEmpty()) {
        QStringList sets;
        int n = 0;
        // Both loops walk the map in its sorted key order, so the numbers agree: with N1 and A1
        // given, A1 is V1 and N1 is V2 each time.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            sets << QStringLiteral("%1 = :V%2").arg(tables::checkedName(it.key())).arg(++n);
        Query q(db, QStringLiteral("UPDATE %1 SET %2 WHERE ID = :ID").arg(name, sets.join(QStringLiteral(", "))));
        n = 0;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString param = QStringLiteral("V%1").arg(++n);
            // Only text has its field size looked up; a size of 0 binds the value uncut.
            const int size = it.value().typeId() == QMetaType::QString ? tables::fieldSize(db, name, it.key()) : 0;
            if (size > 0)
                q.bindText(param, it.value().toString(), size);
            else
                q.bind(param, it.value());
        }
        q.bind(QStringLiteral("ID"), id).exec();
    }
    t.commit();
}

}  // namespace soramiru::settingsrows
