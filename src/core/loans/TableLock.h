#pragma once
// Table locks of the circulation tables on a server. Every transaction that
// writes the register or the reservations takes its table's lock first
// (exclusiveOfWriters = false: writers do not wait for each other), before
// any row lock, so it never waits in a circle with the readjustment, which
// takes the locks that shut writers out (exclusiveOfWriters = true) for its
// whole run. SQLite needs none: its write lock, taken at BEGIN, already
// serialises writers.

#include "core/db/Database.h"

namespace soramiru {

inline void lockTable(Database &db, const QString &table, bool exclusiveOfWriters = false)
{
    if (db.dialect().isSQLite())
        return;
    db.exec(QStringLiteral("LOCK TABLE %1 IN %2 MODE")
                .arg(db.dialect().tableName(table),
                     exclusiveOfWriters ? QStringLiteral("SHARE ROW EXCLUSIVE") : QStringLiteral("ROW EXCLUSIVE")));
}

}  // namespace soramiru
