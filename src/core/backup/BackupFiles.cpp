/*
 * Does the file and program work under the backup: copies files, checks SQLite files and runs the
 * PostgreSQL tools. The database and the other files go separate ways: plainFiles leaves the
 * database out, since a plain copy of a file in use could be torn. A backup's database is judged
 * in a fixed order, soundness first and then the counts, either where it lies or on a copy. Server
 * tools go through runTool, which waits for the end and takes the tool's own output as the error
 * text.
 */
#include "core/backup/BackupFiles.h"

#include "core/backup/PgTools.h"
#include "core/backup/SqliteSnapshot.h"
#include "core/platform/ChildProcess.h"
#include "core/platform/DataFolderUse.h"
#include "core/platform/Files.h"
#include "core/platform/NarrowPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

namespace soramiru::backup::files {

namespace {

// The order is tied to the slots in countEach: books, patrons, loans, reservations.
const QStringList kCountedTables{QStringLiteral("BOOK"), QStringLiteral("name"), QStringLiteral("kashibo"),
                                 QStringLiteral("yoyaku")};
// Thirty minutes, 1,800,000 ms, for one run of a tool.
constexpr int kToolTimeoutMs = 30 * 60 * 1000;

}  // namespace

bool isDatabaseFile(const QString &name)
{
    // A prefix match, so the name with "-wal", "-journal" or ".part" added counts as well.
    return name.startsWith(databaseFileName());
}

bool copyFile(const QString &from, const QString &to, QString *error)
{
    const QString part = to + QStringLiteral(".part");
    // QFile::copy refuses an existing target, so a ".part" left by a stopped run would block each
    // later copy.
    if (!platform::removeFile(part, error))
        return false;
    QFile source(from);
    if (!source.copy(part)) {
        *error = QStringLiteral("%1 を %2 へ書き込めませんでした。（%3）")
                     .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), source.errorString());
        QFile::remove(part);
        return false;
    }
    // A copy from a read-only medium stays writable: the librarian edits the
    // restored letters, and Windows replaces no read-only file.
    QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    if (!platform::replaceFile(part, to, error)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QStringList plainFiles(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    // Only files are listed, hidden ones too, so an empty subfolder does not reach the backup.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        // The first path component, "letters" for "letters/2024/a.txt", so the lock folder and the
        // ".restore" folders drop out with all they contain.
        const QString top = rel.section(u'/', 0, 0);
        if (top == platform::DataFolderUse::subfolderName() || top.startsWith(QStringLiteral(".restore")))
            continue;
        // Tested at the top level only: a file of the same name in a subfolder is copied like any
        // other.
        if (!rel.contains(u'/') && (isDatabaseFile(rel) || rel == infoFileName()))
            continue;
        out << rel;
    }
    return out;
}

QString folderName(const QString &dataFolder)
{
    // cleanPath drops a trailing separator, which would leave fileName empty: "D:\data\Book\"
    // gives "Book". A root has no name of its own and takes the fallback.
    const QString f = QDir::cleanPath(QDir::fromNativeSeparators(dataFolder));
    const QString name = QFileInfo(f).fileName();
    return name.isEmpty() ? QStringLiteral("Book") : name;
}

Outcome failure(const QString &error)
{
    Outcome o;
    o.error = error;
    return o;
}

Counts countEach(const std::function<qint64(const QString &)> &count)
{
    Counts c;
    // Pairs by position with kCountedTables; a new table needs its slot at the same place in both.
    qint64 *slots[] = {&c.books, &c.patrons, &c.loans, &c.reservations};
    for (int i = 0; i < kCountedTables.size(); ++i)
        *slots[i] = count(kCountedTables[i]);
    return c;
}

void writeInfo(const QString &folder, bool isDump, const QDateTime &taken, const Counts &c)
{
    // Both backups write this last, once the data is in place. inspect takes a dump's counts from
    // here, while a SQLite backup is counted anew.
    QSettings info(QDir(folder).filePath(infoFileName()), QSettings::IniFormat);
    info.setValue(QStringLiteral("kind"), isDump ? QStringLiteral("dump") : QStringLiteral("sqlite"));
    info.setValue(QStringLiteral("taken"), taken.toString(Qt::ISODate));
    info.setValue(QStringLiteral("books"), c.books);
    info.setValue(QStringLiteral("patrons"), c.patrons);
    info.setValue(QStringLiteral("loans"), c.loans);
    info.setValue(QStringLiteral("reservations"), c.reservations);
    info.sync();
}

// Qt keeps connections in one list by name, and adding a name again replaces the earlier
// connection, hence the random part. Only the name is kept as a member: a QSqlDatabase still held
// would be in the way of removeDatabase.
ReadOnlyFile::ReadOnlyFile(const QString &path)
    : name_(QStringLiteral("backup-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    open_ = QFileInfo::exists(path) && db.open();
}

ReadOnlyFile::~ReadOnlyFile()
{
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

// The quick check reads every page (what a torn or cut copy breaks) in a
// tenth of the full check's time, which also compares every index with its table.
QString ReadOnlyFile::check()
{
    if (!open_)
        return QStringLiteral("データベースを開けません。");
    QSqlQuery q(QSqlDatabase::database(name_, false));
    // SQLite opens a file without reading it, so a file of another kind is noticed only here.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return q.lastError().text().isEmpty() ? QStringLiteral("データベースとして読めません。") : q.lastError().text();
    // A sound file gives the single row "ok"; otherwise the first row, the first problem found, is
    // the answer.
    const QString answer = q.value(0).toString();
    return answer == u"ok" ? QString() : answer;
}

Counts ReadOnlyFile::counts()
{
    return countEach([this](const QString &table) -> qint64 {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) && q.next())
            return q.value(0).toLongLong();
        // Tells a missing or unreadable table from an empty one, which gives 0.
        return -1;
    });
}

bool standsAlone(const QString &db)
{
    for (const char *side : {"-wal", "-journal"})
        if (QFileInfo::exists(db + QLatin1String(side)))
            return false;
    QFile f(db);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Bytes 18 and 19 of the header are the write and read versions: 1 for
    // the rollback journal, 2 for the write-ahead log.
    const QByteArray header = f.read(20);
    // A file shorter than 20 bytes fails on size before its bytes are looked at. Versions 1 and 1
    // pass; 2 and 2, log mode, do not, and inspect then reads a copy.
    return header.size() == 20 && header.startsWith("SQLite format 3") && header[18] == 1 && header[19] == 1;
}

QString readBackupDatabaseInPlace(const QString &backupDb, Counts *counts)
{
    const QString bad = QStringLiteral("バックアップのデータベースが正しくありません。\n%1");
    ReadOnlyFile read(backupDb);
    if (const QString problem = read.check(); !problem.isEmpty())
        return bad.arg(problem);
    *counts = read.counts();
    // No readable BOOK table means some other database. An empty library counts 0 and passes, and
    // the other three counts may be -1.
    if (counts->books < 0)
        return QStringLiteral("このフォルダのデータベースは図書館のデータではありません。");
    return {};
}

QString readBackupDatabase(const QString &backupDb, const QString &copy, Counts *counts)
{
    const QString bad = QStringLiteral("バックアップのデータベースが正しくありません。\n%1");
    if (const QString error = foldedCopy(backupDb, copy); !error.isEmpty())
        return bad.arg(error);
    // The copy stays at its place afterwards; removing it is up to the caller.
    return readBackupDatabaseInPlace(copy, counts);
}

namespace {

// Waits for the program while the window that started it keeps painting; the
// user's input waits too, so nothing else starts meanwhile.
bool finishesWithin(QProcess &p, int timeoutMs)
{
    // Without an application object no event loop can run, so this blocks instead.
    if (!QCoreApplication::instance())
        return p.waitForFinished(timeoutMs);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A program that has already ended sends no second finished signal, and the loop would then
    // run until the timer.
    if (p.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Either signal may have ended the loop; the state tells which: still running means the time
    // ran out.
    return p.state() == QProcess::NotRunning;
}

}  // namespace

bool runTool(const QString &program, const QStringList &args, const ServerSettings &server, QString *error)
{
    const QString notFound =
        QStringLiteral("%1 を起動できません。PostgreSQL のクライアントツールをインストールしてください。").arg(program);
    const QString executable = pgtools::path(program);
    if (executable.isEmpty()) {
        *error = notFound;
        return false;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no password set, PGPASSWORD from the environment or the libpq password file still
    // applies.
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(server.connectTimeoutSeconds));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Tied to this program: a tool left running after it was killed would
    // go on without the lock the program held for it.
    if (!platform::startTied(p, executable, args)) {
        *error = notFound;
        return false;
    }
    if (!finishesWithin(p, kToolTimeoutMs)) {
        p.kill();
        // Waits until the killed tool is gone: Windows would not let the caller remove the ".part"
        // file it still had open.
        p.waitForFinished();
        *error = QStringLiteral("%1 が終わりません。").arg(program);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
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
    // With --no-password a tool that lacks the password fails at once instead of asking where
    // nobody can answer.
    return {QStringLiteral("--host=") + s.host, QStringLiteral("--port=") + QString::number(s.port),
            QStringLiteral("--username=") + s.user, QStringLiteral("--no-password"), QStringLiteral("--dbname=") + s.database};
}

QString toolPath(const QString &file)
{
    const QFileInfo info(file);
    const QByteArray folder = platform::narrowFolderPath(info.absolutePath());
    if (folder.isEmpty())
        return file;  // the tool then says what it cannot open
    return QDir(QString::fromLocal8Bit(folder)).filePath(info.fileName());
}

}  // namespace soramiru::backup::files
