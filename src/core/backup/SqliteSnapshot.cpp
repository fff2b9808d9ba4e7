#include "core/backup/SqliteSnapshot.h"

#include "core/platform/Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // A failed open can still leave a handle that needs closing, and sqlite3_close accepts null.
    ~Connection() { sqlite3_close(db); }
};

// The side files a reading takes in (the -shm index it rebuilds itself).
const char *const kReadSideFiles[] = {"-wal", "-journal"};

QString removeWithSides(const QString &file)
{
    for (const char *side : {"", "-wal", "-shm", "-journal"}) {
        QFile f(file + QLatin1String(side));
        if (f.exists() && !f.remove())
            return QStringLiteral("%1 を消せません。（%2）").arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
    }
    return {};
}

QString copyOne(const QString &from, const QString &to)
{
    QFile source(from);
    // A backup on a read-only medium gives read-only copies; this one is
    // written to (and may become the live data).
    if (source.copy(to) && QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::WriteUser))
        return {};
    return QStringLiteral("%1 を %2 へ書き込めませんでした。（%3）")
        .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), source.errorString());
}

}  // namespace

QString foldedCopy(const QString &source, const QString &target)
{
    if (QString error = removeWithSides(target); !error.isEmpty())
        return error;
    QString error = copyOne(source, target);
    for (const char *side : kReadSideFiles)
        if (error.isEmpty() && QFileInfo::exists(source + QLatin1String(side)))
            error = copyOne(source + QLatin1String(side), target + QLatin1String(side));
    if (!error.isEmpty()) {
        removeWithSides(target);
        return error;
    }
    // It holds the patrons' names, and may become the live file.
    platform::makeDatabaseOwnerOnly(target);
    {
        Connection db;
        int rc = sqlite3_open_v2(target.toUtf8().constData(), &db.db, SQLITE_OPEN_READWRITE, nullptr);
        // The first read replays the log (or rolls the journal back); leaving
        // the log's mode writes it into the file and removes it.
        QByteArray mode;
        char *message = nullptr;
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db.db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, &message);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(
                db.db, "PRAGMA journal_mode=DELETE",
                [](void *out, int, char **values, char **) {
                    *static_cast<QByteArray *>(out) = values[0] ? QByteArray(values[0]) : QByteArray();
                    return 0;
                },
                &mode, &message);
        if (rc != SQLITE_OK)
            error = message ? QString::fromUtf8(message) : errorOf(db.db, rc);
        else if (mode != "delete")
            error = QStringLiteral("ログの中身をデータベースに入れられませんでした。");
        sqlite3_free(message);
    }
    if (error.isEmpty() && QFileInfo(target + QStringLiteral("-wal")).size() > 0)
        error = QStringLiteral("ログの中身をデータベースに入れられませんでした。");
    if (!error.isEmpty()) {
        removeWithSides(target);
        return error;
    }
    QFile::remove(target + QStringLiteral("-shm"));
    QFile::remove(target + QStringLiteral("-wal"));
    return {};
}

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
