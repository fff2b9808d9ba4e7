#include "core/backup/DataBackup.h"

#include "core/backup/BackupPlan.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace soramiru::backup {

namespace {

const QString kInfoFile = QStringLiteral("backup-info.ini");
const QStringList kCountedTables{QStringLiteral("BOOK"), QStringLiteral("name"), QStringLiteral("kashibo"),
                                 QStringLiteral("yoyaku")};
constexpr int kToolTimeoutMs = 10 * 60 * 1000;

bool isDatabaseFile(const QString &name)
{
    const QString db = databaseFileName();
    return name == db || name == db + QStringLiteral("-wal") || name == db + QStringLiteral("-shm")
           || name == db + QStringLiteral("-journal") || name.startsWith(db + QStringLiteral(".part"));
}

// Replaces to by from in one step (an existing file is overwritten).
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

bool copyFile(const QString &from, const QString &to, QString *error)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile source(from);
    if (!source.copy(part)) {
        *error = QStringLiteral("%1 を %2 へ書き込めませんでした。（%3）")
                     .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), source.errorString());
        QFile::remove(part);
        return false;
    }
    if (!replaceFile(part, to, error)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// The files of a folder (relative paths), the database and its side files left out.
QStringList plainFiles(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        if (!rel.contains(u'/') && (isDatabaseFile(rel) || rel == kInfoFile))
            continue;
        out << rel;
    }
    return out;
}

// The counts of the main tables, each by count(table) (-1 for a missing one).
Counts countEach(const std::function<qint64(const QString &)> &count)
{
    Counts c;
    qint64 *slots[] = {&c.books, &c.patrons, &c.loans, &c.reservations};
    for (int i = 0; i < kCountedTables.size(); ++i)
        *slots[i] = count(kCountedTables[i]);
    return c;
}

// A read-only look at a SQLite file that changes nothing in it (no WAL switch).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path)
        : name_(QStringLiteral("backup-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        open_ = QFileInfo::exists(path) && db.open();
    }
    ~ReadOnlyFile()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Empty when the file is a sound database, else what is wrong. The quick
    // check reads every page (what a torn or cut copy breaks) in a tenth of
    // the full check's time, which also compares every index with its table.
    QString check()
    {
        if (!open_)
            return QStringLiteral("データベースを開けません。");
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return q.lastError().text();
        const QString answer = q.value(0).toString();
        return answer == u"ok" ? QString() : answer;
    }
    Counts counts()
    {
        return countEach([this](const QString &table) -> qint64 {
            QSqlQuery q(QSqlDatabase::database(name_, false));
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) && q.next())
                return q.value(0).toLongLong();
            return -1;
        });
    }

private:
    QString name_;
    bool open_ = false;
};

void writeInfo(const QString &folder, bool isDump, const QDateTime &taken, const Counts &c)
{
    QSettings info(QDir(folder).filePath(kInfoFile), QSettings::IniFormat);
    info.setValue(QStringLiteral("kind"), isDump ? QStringLiteral("dump") : QStringLiteral("sqlite"));
    info.setValue(QStringLiteral("taken"), taken.toString(Qt::ISODate));
    info.setValue(QStringLiteral("books"), c.books);
    info.setValue(QStringLiteral("patrons"), c.patrons);
    info.setValue(QStringLiteral("loans"), c.loans);
    info.setValue(QStringLiteral("reservations"), c.reservations);
    info.sync();
}

QString folderName(const QString &dataFolder)
{
    QString f = QDir::cleanPath(QDir::fromNativeSeparators(dataFolder));
    const QString name = QFileInfo(f).fileName();
    return name.isEmpty() ? QStringLiteral("Book") : name;
}

Outcome failure(const QString &error)
{
    Outcome o;
    o.error = error;
    return o;
}

// Runs one of the server's tools; the password comes from the libpq password
// file or the environment, never from the command line.
bool runTool(const QString &program, const QStringList &args, const ServerSettings &server, QString *error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(server.connectTimeoutSeconds));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        *error = QStringLiteral("%1 を起動できません。PostgreSQL のクライアントツールをインストールしてください。").arg(program);
        return false;
    }
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        *error = QStringLiteral("%1 が終わりません。").arg(program);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("%1 が失敗しました。").arg(program);
        return false;
    }
    return true;
}

QStringList connectionArgs(const ServerSettings &s)
{
    return {QStringLiteral("--host=") + s.host, QStringLiteral("--port=") + QString::number(s.port),
            QStringLiteral("--username=") + s.user, QStringLiteral("--no-password"), QStringLiteral("--dbname=") + s.database};
}

}  // namespace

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
    const QDateTime taken = QDateTime::currentDateTime();
    try {
        Query(data, QStringLiteral("VACUUM INTO :PM1")).bind(QStringLiteral("PM1"), part).exec();
    } catch (const DbError &e) {
        QFile::remove(part);
        return failure(QStringLiteral("データベースを書き込めませんでした。\n%1").arg(e.message()));
    }
    {
        ReadOnlyFile copy(part);
        const QString problem = copy.check();
        if (!problem.isEmpty()) {
            QFile::remove(part);
            return failure(QStringLiteral("書き込んだデータベースが正しくありません。\n%1").arg(problem));
        }
        o.counts = copy.counts();
    }
    const QString finalDb = QDir(target).filePath(databaseFileName());
    QFile::remove(finalDb + QStringLiteral("-wal"));
    QFile::remove(finalDb + QStringLiteral("-shm"));
    QString error;
    if (!replaceFile(part, finalDb, &error)) {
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

Outcome backupServer(Database &data, const ServerSettings &server, const QString &destination)
{
    const QString target = QDir(destination).filePath(server.database.isEmpty() ? QStringLiteral("Book") : server.database);
    if (!QDir().mkpath(target))
        return failure(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(target)));
    Outcome o;
    o.folder = target;
    const QDateTime taken = QDateTime::currentDateTime();
    o.counts = countRows(data);
    const QString part = QDir(target).filePath(dumpFileName() + QStringLiteral(".part"));
    QFile::remove(part);
    QString error;
    if (!runTool(QStringLiteral("pg_dump"),
                 connectionArgs(server) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                                                      QStringLiteral("--file=") + part},
                 server, &error)) {
        QFile::remove(part);
        return failure(QStringLiteral("サーバのデータを書き出せませんでした。\n%1").arg(error));
    }
    if (!runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), part}, server, &error)) {
        QFile::remove(part);
        return failure(QStringLiteral("書き出したデータが正しくありません。\n%1").arg(error));
    }
    if (!replaceFile(part, QDir(target).filePath(dumpFileName()), &error)) {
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
    QSettings ini(dir.filePath(kInfoFile), QSettings::IniFormat);
    info.taken = QDateTime::fromString(ini.value(QStringLiteral("taken")).toString(), Qt::ISODate);
    if (QFileInfo::exists(dir.filePath(dumpFileName()))) {
        info.isDump = true;
        info.counts.books = ini.value(QStringLiteral("books"), -1).toLongLong();
        info.counts.patrons = ini.value(QStringLiteral("patrons"), -1).toLongLong();
        info.counts.loans = ini.value(QStringLiteral("loans"), -1).toLongLong();
        info.counts.reservations = ini.value(QStringLiteral("reservations"), -1).toLongLong();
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
    ReadOnlyFile file(db);
    const QString problem = file.check();
    if (!problem.isEmpty()) {
        info.error = QStringLiteral("バックアップのデータベースが正しくありません。\n%1").arg(problem);
        return info;
    }
    info.counts = file.counts();
    info.ok = true;
    return info;
}

Outcome restoreLocal(std::unique_ptr<Database> &data, const QString &dataFolder, const QString &backupFolder,
                     const QString &keepTarget, const QDateTime &now)
{
    const BackupInfo info = inspect(backupFolder);
    if (!info.ok || info.isDump)
        return failure(info.ok ? QStringLiteral("サーバのバックアップはローカルのデータに戻せません。") : info.error);
    if (!data)
        return failure(QStringLiteral("データベースが開かれていません。"));

    QString keep = keepTarget;
    const Outcome kept = backupLocal(*data, dataFolder, destination(keep, Method::TimeStamped, now));
    if (!kept.ok)
        return failure(QStringLiteral("今のデータを保存できなかったので、復元を中止しました。\n%1").arg(kept.error));

    // The new file is written beside the old one, checked, then swapped in.
    const QString live = QDir(dataFolder).filePath(databaseFileName());
    const QString incoming = live + QStringLiteral(".part");
    QString error;
    if (!copyFile(QDir(backupFolder).filePath(databaseFileName()), incoming, &error))
        return failure(error);
    {
        ReadOnlyFile check(incoming);
        const QString problem = check.check();
        if (!problem.isEmpty()) {
            QFile::remove(incoming);
            return failure(problem);
        }
    }
    data.reset();  // the last connection checkpoints and removes its side files
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    QFile::remove(live + QStringLiteral("-journal"));
    const bool swapped = replaceFile(incoming, live, &error);
    QFile::remove(incoming);
    for (const QString &file : plainFiles(backupFolder)) {
        const QString to = QDir(dataFolder).filePath(file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QString fileError;
        if (!copyFile(QDir(backupFolder).filePath(file), to, &fileError) && error.isEmpty())
            error = fileError;
    }
    data = Database::openSqlite(live, QStringLiteral("AAA"));
    Outcome o;
    o.folder = kept.folder;
    o.ok = swapped && error.isEmpty();
    o.error = error;
    o.counts = countRows(*data);
    return o;
}

Outcome restoreServer(Database &data, const ServerSettings &server, const QString &backupFolder,
                      const QString &keepTarget, const QDateTime &now)
{
    const BackupInfo info = inspect(backupFolder);
    if (!info.ok || !info.isDump)
        return failure(info.ok ? QStringLiteral("ローカルのバックアップはサーバのデータに戻せません。") : info.error);
    QString keep = keepTarget;
    const Outcome kept = backupServer(data, server, destination(keep, Method::TimeStamped, now));
    if (!kept.ok)
        return failure(QStringLiteral("今のデータを保存できなかったので、復元を中止しました。\n%1").arg(kept.error));
    QString error;
    if (!runTool(QStringLiteral("pg_restore"),
                 connectionArgs(server) + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                                      QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                                                      QDir(backupFolder).filePath(dumpFileName())},
                 server, &error))
        return failure(QStringLiteral("サーバのデータを戻せませんでした。\n%1").arg(error));
    Outcome o;
    o.ok = true;
    o.folder = kept.folder;
    o.counts = countRows(data);
    return o;
}

}  // namespace soramiru::backup
