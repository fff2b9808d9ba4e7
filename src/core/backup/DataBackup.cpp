#include "core/backup/DataBackup.h"

#include "core/backup/BackupFiles.h"
#include "core/backup/SqliteSnapshot.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/platform/Files.h"
#include "core/platform/Paths.h"
#include "core/platform/Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace soramiru::backup {

using namespace files;

std::optional<QString> overlapProblem(const QString &destination, const QString &dataFolder)
{
    if (!platform::foldersOverlap(destination, dataFolder))
        return std::nullopt;
    return QStringLiteral("保存先のフォルダ　%1　は、データフォルダ　%2　と重なっています。\n"
                          "データフォルダの外の、別のフォルダを選んでください。")
        .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(QDir::cleanPath(dataFolder)));
}

QString claimNewFolder(const QString &parent, const QString &name)
{
    if (!QDir().mkpath(parent))
        return {};
    const QDir dir(parent);
    // Tries the bare name, then "name(2)" up to "name(999)". A parent that cannot be written to
    // fails every attempt and ends in the empty string, which callers must test for.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1(%2)").arg(name).arg(n);
        // mkdir fails on an existing folder: whoever makes it owns it.
        if (!dir.exists(candidate) && dir.mkdir(candidate))
            return dir.filePath(candidate);
    }
    return {};
}

Counts countRows(Database &db)
{
    return countEach([&db](const QString &table) -> qint64 {
        if (!tables::exists(db, table))
            return -1;
        return Query(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).scalar().toLongLong();
    });
}

Outcome backupLocal(Database &data, const QString &dataFolder, const QString &destination, const Progress &progress)
{
    if (const auto problem = overlapProblem(destination, dataFolder))
        return failure(*problem);
    const QString target = QDir(destination).filePath(folderName(dataFolder));
    if (!QDir().mkpath(target))
        return failure(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(target)));
    const QStringList files = plainFiles(dataFolder);
    const int total = static_cast<int>(files.size()) + 1;
    Outcome o;
    o.folder = target;
    auto step = [&](int done) {
        if (progress && !progress(done, total)) {
            o.cancelled = true;
            o.error = QStringLiteral("バックアップを中止しました。");
            return false;
        }
        return true;
    };
    if (!step(0))
        return o;

    // The database first: a snapshot taken in one read transaction.
    const QString part = QDir(target).filePath(databaseFileName() + QStringLiteral(".part"));
    QFile::remove(part);
    // The copy holds the patrons' names as the live file does: made as closed
    // as it, empty (a new database to SQLite), before the snapshot fills it.
    platform::makeDatabaseOwnerOnly(part);
    const QDateTime taken = QDateTime::currentDateTime();
    if (const QString error = snapshotSqlite(data.filePath(), part); !error.isEmpty()) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        return failure(QStringLiteral("データベースを書き込めませんでした。\n%1").arg(error));
    }
    QString problem;
    {
        ReadOnlyFile copy(part);
        problem = copy.check();
        if (problem.isEmpty())
            o.counts = copy.counts();
    }
    if (!problem.isEmpty()) {
        // Closed first: Windows removes no file that is open.
        platform::removeFile(part);
        // The snapshot copies pages as they are: damage in the copy is the
        // live file's own unless the live file passes the check.
        const QString own = ReadOnlyFile(data.filePath()).check();
        if (!own.isEmpty())
            return failure(QStringLiteral("データフォルダのデータベースに傷があるため、バックアップを作れませんでした。\n"
                                          "今までのバックアップは、そのまま残してあります。\n%1\n（%2）")
                               .arg(own, QDir::toNativeSeparators(data.filePath())));
        return failure(
            QStringLiteral("書き込んだデータベースが正しくありません。保存先のディスクを確かめてください。\n%1").arg(problem));
    }
    const QString finalDb = QDir(target).filePath(databaseFileName());
    QString error;
    // A side file left beside an older copy would be read into the new one.
    if (!platform::removeFile(finalDb + QStringLiteral("-wal"), &error)
        || !platform::removeFile(finalDb + QStringLiteral("-shm"), &error) || !platform::replaceFile(part, finalDb, &error)) {
        QFile::remove(part);
        return failure(error);
    }
    if (!step(1))
        return o;

    for (int i = 0; i < files.size(); ++i) {
        const QString to = QDir(target).filePath(files[i]);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!copyFile(QDir(dataFolder).filePath(files[i]), to, &error))
            return failure(error);
        if (!step(i + 2))
            return o;
    }
    writeInfo(target, false, taken, o.counts);
    o.ok = true;
    return o;
}

ServerStepHooks &serverStepHooks()
{
    static ServerStepHooks hooks;
    return hooks;
}

Outcome backupServer(Database & /*data*/, const ServerSettings &server, const QString &destination)
{
    const QString target = QDir(destination).filePath(server.database.isEmpty() ? QStringLiteral("Book") : server.database);
    if (!QDir().mkpath(target))
        return failure(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(target)));
    Outcome o;
    o.folder = target;
    const QDateTime taken = QDateTime::currentDateTime();
    const QString part = QDir(target).filePath(dumpFileName() + QStringLiteral(".part"));
    QFile::remove(part);
    QString error;
    // The counts and the dump come from one snapshot, held open by a
    // connection of its own until pg_dump is done: counted apart, a loan
    // made in between would be in the dump and not in the counts. The
    // connection in use is left alone (it may be inside a transaction).
    std::unique_ptr<Database> snapshot;
    QString snapshotId;
    try {
        snapshot = Database::openPostgres(server, QStringLiteral("backup-snapshot"));
        snapshot->exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        snapshotId = Query(*snapshot, QStringLiteral("SELECT pg_export_snapshot()")).scalar().toString();
        o.counts = countRows(*snapshot);
    } catch (const DbError &e) {
        return failure(QStringLiteral("サーバのデータを書き出せませんでした。\n%1").arg(e.message()));
    }
    if (serverStepHooks().beforeDump)
        serverStepHooks().beforeDump(target);
    if (!runTool(QStringLiteral("pg_dump"),
                 connectionArgs(server) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                                                      QStringLiteral("--snapshot=") + snapshotId,
                                                      QStringLiteral("--file=") + toolPath(part)},
                 server, &error)) {
        QFile::remove(part);
        return failure(QStringLiteral("サーバのデータを書き出せませんでした。\n%1").arg(error));
    }
    snapshot.reset();
    if (serverStepHooks().afterDump)
        serverStepHooks().afterDump(part);
    if (!runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), toolPath(part)}, server, &error)) {
        QFile::remove(part);
        return failure(QStringLiteral("書き出したデータが正しくありません。\n%1").arg(error));
    }
    if (!platform::replaceFile(part, QDir(target).filePath(dumpFileName()), &error)) {
        QFile::remove(part);
        return failure(error);
    }
    writeInfo(target, true, taken, o.counts);
    o.ok = true;
    return o;
}

BackupInfo inspect(const QString &backupFolder)
{
    BackupInfo info;
    const QDir dir(backupFolder);
    QSettings ini(dir.filePath(infoFileName()), QSettings::IniFormat);
    info.taken = QDateTime::fromString(ini.value(QStringLiteral("taken")).toString(), Qt::ISODate);
    const QString dump = dir.filePath(dumpFileName());
    if (QFileInfo::exists(dump)) {
        info.isDump = true;
        QString error;
        if (!runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), toolPath(dump)}, ServerSettings{}, &error)) {
            info.error = QStringLiteral("バックアップのデータが正しくありません。\n%1").arg(error);
            return info;
        }
        info.counts.books = ini.value(QStringLiteral("books"), -1).toLongLong();
        info.counts.patrons = ini.value(QStringLiteral("patrons"), -1).toLongLong();
        info.counts.loans = ini.value(QStringLiteral("loans"), -1).toLongLong();
        info.counts.reservations = ini.value(QStringLiteral("reservations"), -1).toLongLong();
        if (!info.taken.isValid())
            info.taken = QFileInfo(dump).lastModified();
        info.ok = true;
        return info;
    }
    const QString db = dir.filePath(databaseFileName());
    if (!QFileInfo::exists(db)) {
        info.error = QStringLiteral("このフォルダにはバックアップがありません。");
        return info;
    }
    if (!info.taken.isValid())
        info.taken = QFileInfo(db).lastModified();
    // A file that stands alone (no log beside it, not in log mode) is read
    // where it is: a read-only open of such a file writes nothing, and the
    // automatic backup inspects every generation at each run.
    if (standsAlone(db)) {
        info.error = readBackupDatabaseInPlace(db, &info.counts);
        info.ok = info.error.isEmpty();
        return info;
    }
    // Otherwise a private copy: what a restore would bring, with the log of
    // a folder copied by hand, and nothing written into the backup's folder.
    const QTemporaryDir work;
    if (!work.isValid()) {
        info.error = QStringLiteral("作業用のフォルダを作れません。\n%1").arg(work.errorString());
        return info;
    }
    info.error = readBackupDatabase(db, QDir(work.path()).filePath(databaseFileName()), &info.counts);
    if (!info.error.isEmpty())
        return info;
    info.ok = true;
    return info;
}

}  // namespace soramiru::backup
