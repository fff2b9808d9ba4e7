#include "core/backup/SqliteSnapshot.h"


#include <sqlite3.h>

namespace soramiru::backup {

namespace {

QString errorOf(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// Closes a connection however the copy ends.
struct Connection {
    sqlite3 *db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

}  // namespace

QString snapshotSqlite(const QString &source, const QString &target)
{
    Connection from, to;
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &from.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return errorOf(from.db, rc);
    sqlite3_busy_timeout(from.db, 15000);
    rc = sqlite3_open_v2(target.toUtf8().constData(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr);
    if (rc != SQLITE_OK)
        return errorOf(to.db, rc);
    sqlite3_backup *copy = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!copy)
        return errorOf(to.db, sqlite3_errcode(to.db));
    rc = sqlite3_backup_step(copy, -1);  // all pages in one step: one snapshot
    const int finish = sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(rc));
    if (finish != SQLITE_OK)
        return errorOf(to.db, finish);
    char *message = nullptr;
    rc = sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return error;
    }
    return {};
}

}  // namespace soramiru::backup
