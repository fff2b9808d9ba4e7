// Restoring a backup: all or nothing, undoable, never over a kept copy.

#include "core/AppError.h"
#include "core/backup/BackupFiles.h"
#include "core/backup/BackupPlan.h"
#include "core/backup/DataBackup.h"
#include "core/backup/ServerUse.h"
#include "core/db/DataHolders.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/platform/DataFolderUse.h"
#include "core/platform/Files.h"
#include "core/platform/Paths.h"
#include "core/schema/MakeTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTextStream>

#include <optional>

namespace soramiru::backup {

using namespace files;

namespace {

// The presence of this file means that a swap was begun and not concluded. It and the work folders
// lie in the data folder itself, so the next start finds them there and the moves normally stay on
// one volume.
const QString kJournal = QStringLiteral(".restore-journal");
const QString kOld = QStringLiteral(".restore-old");
const QString kNew = QStringLiteral(".restore-new");
const QString kStagedDb = databaseFileName() + QStringLiteral(".restore");
// These belong to the outgoing database and must leave with it, or SQLite would pair them by name
// with the incoming one.
const QStringList kDbSideFiles{databaseFileName() + QStringLiteral("-wal"), databaseFileName() + QStringLiteral("-shm"),
                               databaseFileName() + QStringLiteral("-journal")};

// A file of the data folder that the backup lacks is listed with this mark
// in front: it only goes out, into the work files (the kept copy has it).
// A relative path never starts so.
constexpr QChar kOutOnly = u'/';

// The file an entry of the swap list names, relative to the data folder.
QString fileOf(const QString &entry)
{
    return entry.startsWith(kOutOnly) ? entry.mid(1) : entry;
}

// Where the file of the swap list waits before it goes in (empty: nothing
// goes in, the live one only goes out).
QString stagedPath(const QString &dataFolder, const QString &rel)
{
    if (rel.startsWith(kOutOnly))
        return {};
    if (rel == databaseFileName())
        return QDir(dataFolder).filePath(kStagedDb);
    if (kDbSideFiles.contains(rel))
        return {};
    return QDir(dataFolder).filePath(kNew + u'/' + rel);
}

// Removes what a restore left beside the data; false (why in *error) while
// another program holds one of those files.
bool clearWorkFiles(const QString &dataFolder, QString *error = nullptr)
{
    const QDir dir(dataFolder);
    bool cleared = platform::removeFolder(dir.filePath(kOld), error) && platform::removeFolder(dir.filePath(kNew), error);
    for (const QString &f : QStringList{kStagedDb, kStagedDb + QStringLiteral("-wal"), kStagedDb + QStringLiteral("-shm"),
                                        kStagedDb + QStringLiteral("-journal")})
        cleared = platform::removeFile(dir.filePath(f), cleared ? error : nullptr) && cleared;
    return cleared;
}

bool moveFile(const QString &from, const QString &to, QString *error)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return platform::replaceFile(from, to, error);
}

// Puts every file of the list back as it was before the swap. A file that
// went out is brought back; one that came in goes back to where it waited,
// so that an undo run again (after one that failed) finds it there and does
// not take the file brought back for one that came in. False (why in
// *error) when a file held open by another program kept one from moving:
// the journal must then stay for the next start.
bool undoSwap(const QString &dataFolder, const QStringList &list, QString *error)
{
    const QDir dir(dataFolder);
    bool undone = true;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const QString live = dir.filePath(fileOf(*it));
        const QString old = dir.filePath(kOld + u'/' + fileOf(*it));
        const QString staged = stagedPath(dataFolder, *it);
        const bool cameIn = !staged.isEmpty() && !QFileInfo::exists(staged) && QFileInfo::exists(live);
        QString why;
        bool back = !cameIn || moveFile(live, staged, &why);
        if (back && QFileInfo::exists(old))
            back = platform::replaceFile(old, live, &why);
        if (!back) {
            undone = false;
            if (error && error->isEmpty())
                *error = why;
        }
    }
    return undone;
}

bool writeJournal(const QString &dataFolder, const QStringList &list, QString *error)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a power cut during the
    // writing does not leave half a list under the journal's name.
    QSaveFile f(QDir(dataFolder).filePath(kJournal));
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    f.write(list.join(u'\n').toUtf8());
    f.write("\n");
    if (!f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

QStringList readJournal(const QString &dataFolder)
{
    QFile f(QDir(dataFolder).filePath(kJournal));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList list;
    // The final newline yields an empty last piece, which is no path and is skipped.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            list << QString::fromUtf8(line);
    return list;
}

// Ends a swap's journal: removed, or emptied when another program holds it
// (an empty one undoes nothing). The work files may go only after this: a
// journal left beside cleared work files would have the next start take the
// live files for ones that came in. False when neither worked.
bool closeJournal(const QString &dataFolder)
{
    const QString journal = QDir(dataFolder).filePath(kJournal);
    if (platform::removeFile(journal))
        return true;
    QFile f(journal);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// The change log's highest number (0 without a log): a restore continues the
// numbering above it, so every workstation's word index reads all again.
qint64 changeLogTop(Database &db)
{
    if (!tables::exists(db, QStringLiteral("SRCHLOG")))
        return 0;
    return Query(db, QStringLiteral("SELECT COALESCE(MAX(SEQ),0) FROM SRCHLOG")).scalar().toLongLong();
}

void markChangeLogRestored(Database &db, qint64 floor)
{
    if (!tables::exists(db, QStringLiteral("SRCHLOG")))
        return;
    // The larger of both tops counts. With a live log at 500 and a restored one at 320 the marker
    // gets 501; with 320 and 500 it gets 501 too. It names no book.
    const qint64 next = std::max(floor, changeLogTop(db)) + 1;
    Query(db, QStringLiteral("INSERT INTO SRCHLOG (SEQ, BOOK_ID) VALUES (:PM1, NULL)")).bind(QStringLiteral("PM1"), next).exec();
}

// A local restore runs this on the staged copy, where a failure costs nothing. A server restore
// runs it on the live database after pg_restore has committed.
void upgrade(Database &db, Prompter &prompter)
{
    MakeTable make(prompter);
    make.createAndConvertDataTables(db);
    make.upgradeDataTables(db);
}

// The checks both engines make before anything is written.
std::optional<QString> placeProblem(const QString &dataFolder, const QString &backupFolder, const QString &keepTarget)
{
    // A server restore passes an empty dataFolder, which skips both overlap checks and leaves only
    // the last one.
    if (!dataFolder.isEmpty() && platform::foldersOverlap(backupFolder, dataFolder))
        return QStringLiteral("データフォルダの中からは復元できません。バックアップのフォルダを選んでください。");
    if (!dataFolder.isEmpty() && platform::foldersOverlap(keepTarget, dataFolder))
        return QStringLiteral("今のデータを保存するフォルダ　%1　が、データフォルダと重なっています。\n別のフォルダを選んでください。")
            .arg(QDir::toNativeSeparators(keepTarget));
    // Only one direction is refused. The backup may lie inside keepTarget, as it does when all
    // backups share one folder, because the current data goes into a new subfolder there.
    if (platform::isSameOrInside(keepTarget, backupFolder))
        return QStringLiteral("今のデータを、戻すバックアップのフォルダの中には保存できません。\n別のフォルダを選んでください。");
    return std::nullopt;
}

QString keepFailure(const QString &why)
{
    return QStringLiteral("今のデータを保存できなかったので、復元を中止しました。\n%1").arg(why);
}

// The folders from path up that do not exist yet, deepest first: what
// making path adds, and all a failed step may take away again.
QStringList missingLevels(const QString &path)
{
    QStringList out;
    QString level = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(level)) {
        out << level;
        const QString up = QFileInfo(level).absolutePath();
        if (up == level)
            break;
        level = up;
    }
    return out;
}

qint64 bytesOf(const QString &folder, const QStringList &plain)
{
    const QDir dir(folder);
    qint64 total = 0;
    for (const QString &rel : plain + QStringList{databaseFileName(), databaseFileName() + QStringLiteral("-wal")})
        total += QFileInfo(dir.filePath(rel)).size();
    return total;
}

// Why nothing may be made in folder when its disk lacks the room for bytes
// more: a copy that a full disk cuts off is no copy, only a leftover.
std::optional<QString> roomProblem(const QString &folder, qint64 bytes)
{
    QString existing = QFileInfo(folder).absoluteFilePath();
    for (const QString &level : missingLevels(folder))
        existing = QFileInfo(level).absolutePath();
    const QStorageInfo disk(existing);
    if (!disk.isValid() || !disk.isReady() || disk.bytesAvailable() < 0 || disk.bytesAvailable() >= bytes)
        return std::nullopt;
    return QStringLiteral("%1 のディスクの空きが足りません（%2 MB 要ります）。")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)))
        .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// The folders that only held files which went out, removed from the
// deepest up (a folder that still holds anything stays).
void removeEmptiedFolders(const QString &dataFolder, const QStringList &goneOut)
{
    const QString root = QDir::cleanPath(QDir(dataFolder).absolutePath());
    for (const QString &entry : goneOut) {
        QString folder = QFileInfo(QDir(root).filePath(fileOf(entry))).absolutePath();
        while (folder.startsWith(root + u'/') && QDir().rmdir(folder))
            folder = QFileInfo(folder).absolutePath();
    }
}

}  // namespace

bool recoverInterruptedRestore(const QString &dataFolder, QString *error)
{
    const QStringList list = readJournal(dataFolder);
    QString why;
    if (!undoSwap(dataFolder, list, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!closeJournal(dataFolder)) {
        if (error)
            *error = QStringLiteral("ほかのプログラムが %1 を開いています。")
                         .arg(QDir::toNativeSeparators(QDir(dataFolder).filePath(kJournal)));
        return false;
    }
    clearWorkFiles(dataFolder);
    return !list.isEmpty();
}

Outcome restoreLocal(std::unique_ptr<Database> &data, const QString &dataFolder, const QString &backupFolder,
                     const QString &keepTarget, Prompter &prompter, const platform::DataFolderUse *own,
                     const QDateTime &now, const ConfirmRestore &confirm)
{
    const QDir from(backupFolder);
    if (QFileInfo::exists(from.filePath(dumpFileName())))
        return failure(QStringLiteral("サーバのバックアップはローカルのデータに戻せません。"));
    const QString backupDb = from.filePath(databaseFileName());
    if (!QFileInfo::exists(backupDb))
        return failure(QStringLiteral("このフォルダにはバックアップがありません。"));
    if (!data)
        return failure(QStringLiteral("データベースが開かれていません。"));
    if (const auto problem = placeProblem(dataFolder, backupFolder, keepTarget))
        return failure(*problem);
    QString error;
    const auto alone = platform::DataFolderUse::alone(dataFolder, own, &error);
    if (!alone)
        return failure(error);
    if (!readJournal(dataFolder).isEmpty())
        return failure(QStringLiteral("前の復元が終わっていません。このプログラムを起動し直してから、もう一度復元してください。"));

    // Everything that comes in is made ready beside the live data first;
    // what an earlier restore left there must go, or an undo could bring it back.
    if (!clearWorkFiles(dataFolder, &error))
        return failure(QStringLiteral("前の復元の作業用ファイルを消せないので、復元を中止しました。\n%1").arg(error));
    const QDir dir(dataFolder);
    const QString staged = dir.filePath(kStagedDb);
    QString keptFolder;
    auto abandon = [&](const QString &why) {
        clearWorkFiles(dataFolder);
        Outcome o = failure(why);
        o.folder = keptFolder;
        return o;
    };
    const QStringList incomingFiles = plainFiles(backupFolder);
    if (const auto full = roomProblem(dataFolder, bytesOf(backupFolder, incomingFiles)))
        return abandon(*full);

    // The staged copy is what goes in: it is counted for the question and
    // after the swap, so what is asked is what is restored.
    Counts counts;
    if (const QString why = readBackupDatabase(backupDb, staged, &counts); !why.isEmpty())
        return abandon(why);
    try {
        const qint64 top = changeLogTop(*data);
        auto incoming = Database::openSqlite(staged, QStringLiteral("restore"));
        upgrade(*incoming, prompter);
        markChangeLogRestored(*incoming, top);
    } catch (const AppError &e) {
        return abandon(QStringLiteral("バックアップのデータを今の版にできませんでした。\n%1").arg(e.message()));
    }
    QString problem;
    {
        ReadOnlyFile check(staged);
        problem = check.check();
        counts = check.counts();
    }
    // Closed first: Windows removes no file that is open.
    if (!problem.isEmpty())
        return abandon(problem);
    for (const QString &rel : incomingFiles) {
        const QString to = dir.filePath(kNew + u'/' + rel);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!copyFile(QDir(backupFolder).filePath(rel), to, &error))
            return abandon(error);
    }
    if (confirm && !confirm(counts)) {
        Outcome o = abandon(QStringLiteral("復元を中止しました。"));
        o.cancelled = true;
        return o;
    }

    // Today's data is kept before anything of it changes. A keeping that
    // fails takes with it the folders it made.
    if (const auto full = roomProblem(keepTarget, bytesOf(dataFolder, plainFiles(dataFolder))))
        return abandon(keepFailure(*full));
    const QStringList madeLevels = missingLevels(keepTarget);
    const QString keepFolder = claimNewFolder(keepTarget, timeStampName(now));
    auto unmake = [&] {
        if (!keepFolder.isEmpty())
            platform::removeFolder(keepFolder);
        for (const QString &level : madeLevels)
            QDir().rmdir(level);
    };
    if (keepFolder.isEmpty()) {
        unmake();
        return abandon(keepFailure(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(keepTarget))));
    }
    const Outcome kept = backupLocal(*data, dataFolder, keepFolder);
    if (!kept.ok) {
        unmake();
        return abandon(keepFailure(kept.error));
    }
    keptFolder = kept.folder;

    // The swap: every live file goes aside, every staged one in; the journal
    // lets the next start undo a swap that a power cut stopped. A live file
    // the backup lacks goes aside too, so the folder is as the backup was;
    // whether the backup has it is asked of the staged files, so that letter
    // case counts where the file system counts it.
    QStringList goingOut;
    for (const QString &rel : plainFiles(dataFolder))
        if (!QFileInfo::exists(dir.filePath(kNew + u'/' + rel)))
            goingOut << kOutOnly + rel;
    const QStringList list = QStringList{databaseFileName()} + kDbSideFiles + goingOut + incomingFiles;
    if (!writeJournal(dataFolder, list, &error))
        return abandon(error);
    // Work of this program reading the data on connections of its own lets
    // go first, so that the main one is the last: it checkpoints and removes
    // the side files, and no file of the swap is held open.
    std::optional<dataholders::Replacement> replacement;
    replacement.emplace();
    data.reset();
    bool swapped = true;
    for (const QString &entry : list) {
        const QString live = dir.filePath(fileOf(entry));
        const QString in = stagedPath(dataFolder, entry);
        if (QFileInfo::exists(live) && !moveFile(live, dir.filePath(kOld + u'/' + fileOf(entry)), &error)) {
            swapped = false;
            break;
        }
        if (!in.isEmpty() && !moveFile(in, live, &error)) {
            swapped = false;
            break;
        }
    }
    if (!swapped) {
        QString why;
        if (!undoSwap(dataFolder, list, &why)) {
            // Neither the old data nor the backup's is whole: nothing may
            // open it before the next start finishes the undo by the journal.
            Outcome o = failure(QStringLiteral("データを入れ替えられず、元にも戻せませんでした。\n%1\n%2\n\n"
                                               "ほかのプログラムを終わらせてから、このプログラムを起動し直してください。"
                                               "起動するときに元のデータに戻します。")
                                    .arg(error, why));
            o.folder = kept.folder;
            replacement->markUnusable();
            return o;
        }
    }
    if (closeJournal(dataFolder)) {
        clearWorkFiles(dataFolder);
        if (swapped)
            removeEmptiedFolders(dataFolder, goingOut);
    }

    Outcome o;
    o.folder = kept.folder;
    QString openError;
    try {
        data = Database::openSqlite(dir.filePath(databaseFileName()), QStringLiteral("AAA"));
        o.counts = countRows(*data);
    } catch (const DbError &e) {
        openError = e.message();
    }
    replacement.reset();
    o.ok = swapped && openError.isEmpty();
    if (!swapped)
        o.error = QStringLiteral("データを入れ替えられなかったので、元のままです。\n%1").arg(error.isEmpty() ? openError : error);
    else if (!openError.isEmpty())
        // The backup's data is in place; only opening it failed.
        o.error = QStringLiteral("データは戻しましたが、開けませんでした。このプログラムを起動し直してください。\n%1").arg(openError);
    return o;
}

Outcome restoreServer(Database &data, const ServerSettings &server, const QString &backupFolder,
                      const QString &keepTarget, Prompter &prompter, const QDateTime &now)
{
    const BackupInfo info = inspect(backupFolder);
    if (!info.ok || !info.isDump)
        return failure(info.ok ? QStringLiteral("ローカルのバックアップはサーバのデータに戻せません。") : info.error);
    if (const auto problem = placeProblem(QString(), backupFolder, keepTarget))
        return failure(*problem);
    if (const auto others = serveruse::takeAlone(data))
        return failure(*others);
    struct Release {
        Database &db;
        ~Release()
        {
            try {
                serveruse::releaseAlone(db);
            } catch (const DbError &) {
            }
        }
    } release{data};

    const QString keepFolder = claimNewFolder(keepTarget, timeStampName(now));
    if (keepFolder.isEmpty())
        return failure(keepFailure(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(keepTarget))));
    const Outcome kept = backupServer(data, server, keepFolder);
    if (!kept.ok)
        return failure(keepFailure(kept.error));
    const qint64 top = changeLogTop(data);
    QString error;
    // A reader of this program's own would hold the tables the restore drops.
    dataholders::Replacement replacement;
    if (!runTool(QStringLiteral("pg_restore"),
                 connectionArgs(server) + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                                      QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                                                      toolPath(QDir(backupFolder).filePath(dumpFileName()))},
                 server, &error)) {
        Outcome o = failure(QStringLiteral("サーバのデータを戻せませんでした。元のままです。\n%1").arg(error));
        o.folder = kept.folder;
        return o;
    }
    // From here the data is the backup's: pg_restore has committed.
    Outcome o;
    o.folder = kept.folder;
    data.forgetAllLayouts();
    data.forgetCachedQueries();
    try {
        if (serverStepHooks().beforeUpgrade)
            serverStepHooks().beforeUpgrade();
        upgrade(data, prompter);
        if (tables::exists(data, QStringLiteral("SRCHLOG"))) {
            markChangeLogRestored(data, top);
            data.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('srchlog', 'seq'), (SELECT MAX(seq) FROM srchlog))"));
        }
    } catch (const AppError &e) {
        // Every connection upgrades the tables when it opens the data, so
        // the next one finishes what this one could not.
        o.restoredButNotUpgraded = true;
        o.error = QStringLiteral("バックアップのデータに戻しましたが、そのあと今の版の表にできませんでした。\n%1\n\n"
                                 "次にサーバに接続するときに、今の版の表にします。")
                      .arg(e.message());
        return o;
    }
    o.ok = true;
    o.counts = countRows(data);
    return o;
}

}  // namespace soramiru::backup
