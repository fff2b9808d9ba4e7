/*
 * Guards a server's data with a single PostgreSQL advisory lock, held shared by users and
 * exclusively by a restore. takeAlone() trades the shared lock for the exclusive one, and
 * releaseAlone() trades it back.
 */
#include "core/backup/ServerUse.h"

#include "core/db/Query.h"

#include <QStringList>

namespace soramiru::backup::serveruse {

namespace {

// One number for this program's data on any server ("soramiru" in letters).
constexpr qint64 kKey = 0x736f72616d697275LL;

bool ask(Database &data, const QString &function)
{
    return Query(data, QStringLiteral("SELECT %1(CAST(:PM1 AS BIGINT))").arg(function)).bind(QStringLiteral("PM1"), kKey).scalar().toBool();
}

}  // namespace

bool share(Database &data)
{
    return ask(data, QStringLiteral("pg_try_advisory_lock_shared"));
}

std::optional<QString> takeAlone(Database &data)
{
    // Advisory locks stack within a session. Dropping the shared one here balances the share() on
    // the failure path and in releaseAlone(), so repeated restores do not pile them up.
    ask(data, QStringLiteral("pg_advisory_unlock_shared"));
    if (ask(data, QStringLiteral("pg_try_advisory_lock")))
        return std::nullopt;
    QStringList users;
    // pg_locks shows a 64-bit key in two halves, the upper in classid and the lower in objid.
    // Halves 2 and 3 join to 0x0000000200000003.
    Query q(data, QStringLiteral("SELECT DISTINCT COALESCE(host(a.client_addr), 'localhost'), a.application_name, a.pid "
                                 "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                 "WHERE l.locktype = 'advisory' AND l.granted AND a.pid <> pg_backend_pid() "
                                 "AND a.datname = current_database() "
                                 "AND ((l.classid::bigint << 32) | l.objid::bigint) = CAST(:PM1 AS BIGINT)"));
    q.bind(QStringLiteral("PM1"), kKey).exec();
    while (q.next())
        users << QStringLiteral("%1 の %2（接続 %3）")
                     .arg(q.value(0).toString(), q.value(1).toString().isEmpty() ? QStringLiteral("プログラム") : q.value(1).toString())
                     .arg(q.value(2).toLongLong());
    // Only after the listing does this connection become a user again.
    share(data);
    return QStringLiteral("このデータは、ほかのワークステーションが使っています。\n%1\n\nそのプログラムを終わらせてから、もう一度実行してください。")
        .arg(users.join(u'\n'));
}

void releaseAlone(Database &data)
{
    ask(data, QStringLiteral("pg_advisory_unlock"));
    share(data);
}

}  // namespace soramiru::backup::serveruse
