#pragma once
// Locks of the circulation tables on a server. Every transaction that
// writes the register or the reservations takes its table's lock first
// (exclusiveOfWriters = false: writers do not wait for each other), before
// any row lock, so it never waits in a circle with the readjustment, which
// takes the locks that shut writers out (exclusiveOfWriters = true) for its
// whole run. SQLite needs none: its write lock, taken at BEGIN, already
// serialises writers.

#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QVariantList>

namespace soramiru {

inline void lockTable(Database &db, const QString &table, bool exclusiveOfWriters = false)
{
    if (db.dialect().isSQLite())
        return;
    db.exec(QStringLiteral("LOCK TABLE %1 IN %2 MODE")
                .arg(db.dialect().tableName(table),
                     exclusiveOfWriters ? QStringLiteral("SHARE ROW EXCLUSIVE") : QStringLiteral("ROW EXCLUSIVE")));
}

// Locks the rows of table that meet condition (over :PM1, :PM2, ... from
// values) until the transaction ends, in a statement of its own. On the
// server (READ COMMITTED) a statement that waits for a row lock still sees
// the other rows as they were when it began, before the holder committed:
// a value derived from them (a flag, a count, the loans to close) is only
// exact in a statement that starts after the lock is held. SQLite's write
// lock, taken at BEGIN, already keeps every other writer out.
inline void lockRows(Database &db, const QString &table, const QString &condition, const QVariantList &values = {})
{
    const QString clause = db.dialect().rowLockClause();
    if (clause.isEmpty())
        return;
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, condition) + clause;
    const auto bindAndRun = [&](Query &q) {
        for (int i = 0; i < values.size(); ++i)
            q.bind(QStringLiteral("PM%1").arg(i + 1), values[i]);
        q.exec();
        q.finish();
    };
    if (values.isEmpty()) {
        // A list of numbers written into the text: not worth keeping prepared.
        Query q(db, sql);
        bindAndRun(q);
    } else {
        bindAndRun(*db.cachedQuery(sql));
    }
}

}  // namespace soramiru
