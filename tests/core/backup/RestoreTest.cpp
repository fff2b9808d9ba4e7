// Restores that can be undone, refused where they would lose data, all or
// nothing, and brought to this version's tables.

#include "support/FileAccess.h"
#include "support/RecordingPrompter.h"

#include "core/backup/BackupPlan.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/platform/DataFolderUse.h"
#include "core/platform/FileSizeLimit.h"
#include "core/platform/Files.h"
#include "core/platform/ForTests.h"
#include "core/platform/Secrets.h"
#include "core/schema/MakeTable.h"
#include "core/support/HeldFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace soramiru::test {
namespace {

using namespace backup;

// Every file under folder (hidden ones too) with its bytes.
std::map<QString, QByteArray> filesUnder(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        out[QDir(folder).relativeFilePath(f.fileName())] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

std::vector<QString> names(const std::map<QString, QByteArray> &files)
{
    std::vector<QString> out;
    for (const auto &[name, bytes] : files)
        out.push_back(name);
    return out;
}

class LocalRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataFolder = path(QStringLiteral("Book"));
        QDir().mkpath(dataFolder + QStringLiteral("/logo"));
        data = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("AAA"));
        MakeTable(prompter).createAndConvertDataTables(*data);
        MakeTable(prompter).upgradeDataTables(*data);
        Transaction t(*data);
        for (int i = 1; i <= 200; ++i)
            Query(*data, QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (:PM1, :PM2)"))
                .bind(QStringLiteral("PM1"), i)
                .bind(QStringLiteral("PM2"), QStringLiteral("本%1").arg(i))
                .exec();
        data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (5, '000003', '1')"));
        t.commit();
        writeFile(QStringLiteral("Memo1.txt"), "{\\rtf1 first}");
        writeFile(QStringLiteral("logo/mark.png"), "PNG1");
    }
    QString path(const QString &rel) const { return QDir(dir.path()).filePath(rel); }
    void writeFile(const QString &rel, const QByteArray &bytes)
    {
        QFile f(QDir(dataFolder).filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &rel) const
    {
        QFile f(QDir(dataFolder).filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // Every row of the books and the register, as one text to compare.
    QString rows() const
    {
        QStringList out;
        for (const QString &sql : {QStringLiteral("SELECT Book_ID, syomei1 FROM BOOK ORDER BY Book_ID"),
                                   QStringLiteral("SELECT BOOK_ID, NAME_ID, kashidashiF FROM kashibo ORDER BY BOOK_ID, NAME_ID")}) {
            Query q(*data, sql);
            q.exec();
            while (q.next())
                out << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
        }
        return out.join(u'\n');
    }
    // The state the librarian has today, different from the backup's.
    void changeToday()
    {
        data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 120"));
        data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (7, '000004', '1')"));
        writeFile(QStringLiteral("Memo1.txt"), "{\\rtf1 today}");
    }
    // The folder as a swap leaves it when the power goes after the database
    // and the letter went in: the data closed, both old files aside.
    void leaveHalfDoneSwap()
    {
        data.reset();
        const QDir d(dataFolder);
        ASSERT_TRUE(d.mkpath(QStringLiteral(".restore-old")));
        for (const QString &rel : {QStringLiteral("data.sqlite"), QStringLiteral("Memo1.txt")})
            ASSERT_TRUE(QFile::rename(d.filePath(rel), d.filePath(QStringLiteral(".restore-old/") + rel)));
        for (const auto &[rel, bytes] : {std::pair{QStringLiteral("data.sqlite"), QByteArray("the restored file")},
                                         std::pair{QStringLiteral("Memo1.txt"), QByteArray("restored letter")},
                                         std::pair{QStringLiteral(".restore-journal"), QByteArray("data.sqlite\nMemo1.txt\n")}}) {
            QFile f(d.filePath(rel));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }
    // The data as SetUp made it, reopened, with nothing of the swap left.
    void expectTheDataBeforeTheSwap()
    {
        const QDir d(dataFolder);
        data = Database::openSqlite(d.filePath(databaseFileName()), QStringLiteral("AAA"));
        EXPECT_EQ(countRows(*data).books, 200);
        EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 first}"));
        EXPECT_TRUE(d.entryList({QStringLiteral(".restore*"), QStringLiteral("data.sqlite.*")}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
    }
    QString backupNow(const QString &where)
    {
        const Outcome o = backupLocal(*data, dataFolder, path(where));
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        return o.folder;
    }

    // Must stay above data, so that the database is closed before the folder is deleted.
    QTemporaryDir dir;
    QString dataFolder;
    std::unique_ptr<Database> data;
    RecordingPrompter prompter;
    // Handed to both restores as their time, so they ask for the same folder name on each run; the
    // real clock could pass into the next minute between them.
    const QDateTime minute{QDate(2024, 4, 5), QTime(13, 7)};
};

TEST_F(LocalRestore, UndoingARestoreWithinTheSameMinuteBringsBackTodaysDataRowForRow)
{
    const QString older = backupNow(QStringLiteral("older"));
    // Each state is recorded while it is live, because the restores below replace it.
    const QString olderRows = rows();
    changeToday();
    const QString todayRows = rows();
    const QString keep = path(QStringLiteral("kept"));

    // The nullptr says that the caller holds no DataFolderUse; it is passed only to reach the time
    // after it.
    const Outcome first = restoreLocal(data, dataFolder, older, keep, prompter, nullptr, minute);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(rows(), olderRows);
    EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 first}"));

    // The undo: the copy the first restore kept, restored in the same minute.
    const Outcome undo = restoreLocal(data, dataFolder, first.folder, keep, prompter, nullptr, minute);
    ASSERT_TRUE(undo.ok) << undo.error.toStdString();
    EXPECT_EQ(rows(), todayRows);
    EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 today}"));
    // The undo reads from first.folder while it keeps a copy of its own under the same parent and
    // minute. With equal names the second copy would land on the one being restored.
    EXPECT_NE(undo.folder, first.folder);

    // Both kept copies are whole: today's data and the older data.
    EXPECT_EQ(inspect(first.folder).counts.books, 120);
    // The undo keeps what was live just before it, which is the older state with its 200 books.
    EXPECT_EQ(inspect(undo.folder).counts.books, 200);
    // The working names start with a dot, so without the Hidden filter leftovers would not be
    // listed on Unix.
    EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral(".restore*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(LocalRestore, AFolderThatOverlapsTheDataFolderIsRefusedForBackupAndForTheKeptCopy)
{
    // The link is what the system makes without special rights (QFile::link
    // makes a desktop shortcut on Windows, which no path goes through).
    QString why;
    const bool linked = platform::fortests::makeFolderLink(dir.path(), path(QStringLiteral("link")), &why);
    if (!linked && runningUnderWine())
        // A Wine artefact: Wine 8 makes no directory junction (its
        // FSCTL_SET_REPARSE_POINT is not supported) and no symbolic link
        // (CreateSymbolicLinkW is a stub); Windows makes a junction for anyone.
        std::cout << "[ NOTE     ] no folder link under Wine: " << why.toStdString() << "\n";
    else
        ASSERT_TRUE(linked) << why.toStdString();
    const QString other = path(QStringLiteral("elsewhere"));
    struct Case {
        QString destination;
        bool refused;
    };
    std::vector<Case> cases = {
        {dir.path(), true},                                     // holds the data folder: "上書保存" would write Book over it
        {dataFolder, true},                                     // is it
        {dataFolder + QStringLiteral("/backups"), true},        // lies inside it
        {path(QStringLiteral("BOOK/x")), true},                 // differs in letter case only
        {other, false},
        {path(QStringLiteral("Book2")), false},                 // a sibling sharing the name's start
    };
    if (linked) {
        cases.push_back({path(QStringLiteral("link/Book")), true});  // reached through a link
        cases.push_back({path(QStringLiteral("link")), true});
    }
#ifdef _WIN32
    // Windows' other spellings of the same folder: its separators and its
    // short (8.3) name.
    cases.push_back({QDir::toNativeSeparators(dataFolder) + QStringLiteral("\\backups"), true});
    const QString shortName = platform::fortests::shortSpelling(dir.path());
    if (!shortName.isEmpty() && shortName.compare(dir.path(), Qt::CaseInsensitive) != 0) {  // the volume keeps them
        cases.push_back({shortName + QStringLiteral("/Book/x"), true});
        cases.push_back({shortName + QStringLiteral("/Book2"), false});
    }
#endif
    for (const auto &c : cases) {
        const Outcome o = backupLocal(*data, dataFolder, c.destination);
        EXPECT_EQ(!o.ok, c.refused) << c.destination.toStdString() << ": " << o.error.toStdString();
        EXPECT_EQ(overlapProblem(c.destination, dataFolder).has_value(), c.refused) << c.destination.toStdString();
    }
    EXPECT_EQ(Query(*data, QStringLiteral("PRAGMA integrity_check")).scalar().toString(), QStringLiteral("ok"));
    EXPECT_EQ(countRows(*data).books, 200);

    const QString older = backupNow(QStringLiteral("older"));
    const Outcome intoData = restoreLocal(data, dataFolder, older, dataFolder + QStringLiteral("/kept"), prompter);
    EXPECT_FALSE(intoData.ok);
    const Outcome fromData = restoreLocal(data, dataFolder, dataFolder, path(QStringLiteral("kept")), prompter);
    EXPECT_FALSE(fromData.ok);
    // Today's copy kept inside the backup would come back in with it.
    const auto backupFiles = filesUnder(older);
    const Outcome intoBackup = restoreLocal(data, dataFolder, older, older + QStringLiteral("/kept"), prompter);
    EXPECT_FALSE(intoBackup.ok);
    EXPECT_EQ(filesUnder(older), backupFiles);
    ASSERT_TRUE(data);
    EXPECT_EQ(countRows(*data).books, 200);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/kept")));
}

TEST_F(LocalRestore, ASwapThatFailsHalfWayChangesNothingAtAll)
{
    const QString older = backupNow(QStringLiteral("older"));
    changeToday();
    const QString todayRows = rows();
    // The logo folder became a file: its picture cannot go back, after the
    // database and the letter were already swapped.
    ASSERT_TRUE(QDir(dataFolder + QStringLiteral("/logo")).removeRecursively());
    writeFile(QStringLiteral("logo"), "not a folder");
    // Goes out before the picture fails to come in: the undo brings it back.
    writeFile(QStringLiteral("Memo2.txt"), "{\\rtf1 made today}");

    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    ASSERT_TRUE(data);
    EXPECT_EQ(rows(), todayRows);
    EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 today}"));
    EXPECT_EQ(readFile(QStringLiteral("Memo2.txt")), QByteArray("{\\rtf1 made today}"));
    EXPECT_EQ(readFile(QStringLiteral("logo")), QByteArray("not a folder"));
    EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral(".restore*"), QStringLiteral("data.sqlite.*")},
                                           QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    // The reopened data takes writes.
    data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (999, 'あと')"));
    EXPECT_EQ(countRows(*data).books, 121);
}

TEST_F(LocalRestore, ABackupOfAnOlderVersionComesBackWithTodaysTablesAndIndexes)
{
    const QString older = backupNow(QStringLiteral("older"));
    {
        // Turns the fresh backup into an older one by taking away an index and a column. The block
        // closes this connection before inspect and restoreLocal read the file.
        auto copy = Database::openSqlite(QDir(older).filePath(databaseFileName()), QStringLiteral("old"));
        const QString index = Query(*copy, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                          "AND tbl_name = 'kashibo' AND name LIKE '%open_loans%'"))
                                  .scalar()
                                  .toString();
        // If the lookup found nothing, there would be no index to drop and the check after the
        // restore would prove nothing.
        ASSERT_FALSE(index.isEmpty());
        copy->exec(QStringLiteral("DROP INDEX %1").arg(index));
        copy->exec(QStringLiteral("ALTER TABLE BOOK DROP COLUMN URL"));
    }
    // Missing later additions are not damage: the backup must still count as sound.
    ASSERT_TRUE(inspect(older).ok);
    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The index is not in the backup, so finding one means that the restore upgraded the tables it
    // brought in.
    EXPECT_EQ(Query(*data, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                          "AND tbl_name = 'kashibo' AND name LIKE '%open_loans%'"))
                  .scalar()
                  .toInt(),
              1);
    // Can run only if the dropped URL column is back.
    data->exec(QStringLiteral("UPDATE BOOK SET URL = 'https://example.invalid/' WHERE Book_ID = 1"));
}

TEST_F(LocalRestore, ADamagedBackupIsUnsoundToItsOwnCheckAndRefusedWithTheDataUntouched)
{
    const QString good = backupNow(QStringLiteral("good"));
    const QByteArray whole = [&] {
        QFile f(QDir(good).filePath(databaseFileName()));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    // More than 24576 bytes, so the range overwritten below, 8192 to 20479, lies inside the file
    // with data after it.
    ASSERT_GT(whole.size(), 6 * 4096);
    // From a torn file to one that never was a database. The empty file matters because SQLite
    // opens it as a database without tables, so opening without an error is no proof of a backup.
    const struct {
        const char *name;
        QByteArray bytes;
    } damages[] = {
        {"cut in half", whole.left(whole.size() / 2)},
        {"a page overwritten", [&] {
             QByteArray b = whole;
             // A torn write: three whole pages of the catalogue's tree.
             for (qsizetype i = 2 * 4096; i < 5 * 4096; ++i)
                 b[i] = char(0xA5 ^ (i & 0xFF));
             return b;
         }()},
        {"empty", QByteArray()},
        {"a letter, not a database", QByteArray("{\\rtf1 not a database}")},
    };
    changeToday();
    const QString todayRows = rows();
    for (const auto &d : damages) {
        const QString folder = path(QStringLiteral("damaged-%1").arg(QString::fromLatin1(d.name)));
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(databaseFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.bytes);
        // Closed here so that the bytes are on disk before inspect reads them.
        f.close();
        const BackupInfo info = inspect(folder);
        EXPECT_FALSE(info.ok) << d.name;
        EXPECT_FALSE(info.error.isEmpty()) << d.name;
        const Outcome r = restoreLocal(data, dataFolder, folder, path(QStringLiteral("kept")), prompter);
        EXPECT_FALSE(r.ok) << d.name;
        // A refusal has to leave an open database behind, and rows uses it next.
        ASSERT_TRUE(data);
        EXPECT_EQ(rows(), todayRows) << d.name;
    }
    // None of the four cases may get as far as keeping a copy of the present data.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("kept"))));
}

TEST_F(LocalRestore, RefusedWhileAnotherProgramUsesTheDataAndAStartIsRefusedDuringARestore)
{
    const QString older = backupNow(QStringLiteral("older"));
    changeToday();
    QString error;
    // mine is this program's own hold on the folder and other stands for a second program, though
    // both live in this process.
    auto mine = platform::DataFolderUse::share(dataFolder, &error);
    ASSERT_TRUE(mine) << error.toStdString();
    auto other = platform::DataFolderUse::share(dataFolder, &error);
    ASSERT_TRUE(other) << error.toStdString();

    // Passing mine lets the restore tell the caller's own hold from those of others; here the
    // other one is still there.
    const Outcome refused = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter, mine.get());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("ほかのプログラムが使っています"))) << refused.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 120);

    // While a restore holds the folder, a program that starts is turned away.
    other.reset();
    {
        // Possible only now that other has let go. The block ends this hold before the restore
        // below, which needs the folder to itself.
        auto alone = platform::DataFolderUse::alone(dataFolder, mine.get(), &error);
        ASSERT_TRUE(alone) << error.toStdString();
        QString why;
        EXPECT_FALSE(platform::DataFolderUse::share(dataFolder, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("復元中"))) << why.toStdString();
    }

    // The same call as the refused one, with mine still held, so the other program was the only
    // obstacle.
    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter, mine.get());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 200);
}

TEST_F(LocalRestore, ASwapStoppedByAPowerCutIsUndoneAtTheNextStart)
{
    // As the swap leaves the folder when the power goes after the database
    // went in and before the letter did.
    data.reset();
    // The database was closed first because its file is about to be moved by hand.
    const QDir d(dataFolder);
    ASSERT_TRUE(d.mkpath(QStringLiteral(".restore-old")));
    ASSERT_TRUE(d.mkpath(QStringLiteral(".restore-new")));
    // The saved original: the recovery has to bring it back from here.
    ASSERT_TRUE(QFile::rename(d.filePath(QStringLiteral("data.sqlite")), d.filePath(QStringLiteral(".restore-old/data.sqlite"))));
    {
        QFile incoming(d.filePath(QStringLiteral("data.sqlite")));
        ASSERT_TRUE(incoming.open(QIODevice::WriteOnly));
        // Plain text in place of the database, so opening it below would fail if the recovery left
        // it there.
        incoming.write("the restored file");
        QFile letter(d.filePath(QStringLiteral(".restore-new/Memo1.txt")));
        ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
        letter.write("restored letter");
        QFile journal(d.filePath(QStringLiteral(".restore-journal")));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        // One name to a line. The first has a saved original to put back. Memo1.txt has none,
        // because its turn had not come, so the letter in place must be kept and not removed.
        // new.txt is in neither folder, and the recovery has to cope with that as well.
        journal.write("data.sqlite\ndata.sqlite-wal\nMemo1.txt\nnew.txt\n");
    }
    // True says that something was undone. The second call below gives false, because the journal
    // went with the first.
    EXPECT_TRUE(recoverInterruptedRestore(dataFolder));
    data = Database::openSqlite(d.filePath(databaseFileName()), QStringLiteral("AAA"));
    EXPECT_EQ(countRows(*data).books, 200);
    EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 first}"));
    EXPECT_TRUE(d.entryList({QStringLiteral(".restore*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(recoverInterruptedRestore(dataFolder));
}

// Another program holding a file for a moment (a virus scanner, the
// search's background build reading the database) only delays the swap.
TEST_F(LocalRestore, FilesThatOtherProgramsHoldForAMomentDoNotStopTheSwap)
{
    const QString older = backupNow(QStringLiteral("older"));
    const QString olderRows = rows();
    // Longer than the work before the swap takes, shorter than the swap waits.
    const std::chrono::milliseconds moment{1500};
    ASSERT_LT(moment, platform::kHeldFileWait);
    for (const QString &rel : {QStringLiteral("data.sqlite"), QStringLiteral("Memo1.txt"), QStringLiteral("logo/mark.png")}) {
        changeToday();
        HeldFile scanner(QDir(dataFolder).filePath(rel), moment);
        ASSERT_TRUE(scanner.opened()) << rel.toStdString();
        const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
        ASSERT_TRUE(r.ok) << rel.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(rows(), olderRows) << rel.toStdString();
        EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 first}")) << rel.toStdString();
        EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral(".restore*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// A file held open for longer than the swap waits: where that stops a rename
// (Windows) the data stays as it was, whole; elsewhere the swap goes through.
TEST_F(LocalRestore, AFileHeldOpenThroughoutTheSwapLeavesTheDataWholeAsItWas)
{
    const QString older = backupNow(QStringLiteral("older"));
    const QString olderRows = rows();
    changeToday();
    const QString todayRows = rows();
    // An editor keeps the letter open; it comes after the database in the swap.
    HeldFile editor(QDir(dataFolder).filePath(QStringLiteral("Memo1.txt")), std::nullopt, QIODevice::ReadWrite);
    ASSERT_TRUE(editor.opened());
    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
    editor.release();
    ASSERT_TRUE(data);
    if (platform::openFilesBlockChanges()) {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("Memo1.txt"))) << r.error.toStdString();
        EXPECT_EQ(rows(), todayRows);
        EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 today}"));
        EXPECT_EQ(inspect(r.folder).counts.books, 120);  // the kept copy stays
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (999, 'あと')"));
        EXPECT_EQ(countRows(*data).books, 121);
    } else {
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(rows(), olderRows);
    }
    EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral(".restore*"), QStringLiteral("data.sqlite.*")},
                                           QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

// The undo at the start cannot put the old database back while a scanner
// holds the one that came in: the journal stays, and the next start undoes
// the rest without taking the letter already put back for one that came in.
TEST_F(LocalRestore, AnUndoThatAHeldFileStopsIsFinishedByTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(leaveHalfDoneSwap());
    const QDir d(dataFolder);
    {
        HeldFile scanner(d.filePath(QStringLiteral("data.sqlite")));
        ASSERT_TRUE(scanner.opened());
        QString why;
        const bool undone = recoverInterruptedRestore(dataFolder, &why);
        if (platform::openFilesBlockChanges()) {
            EXPECT_FALSE(undone);
            EXPECT_TRUE(why.contains(QStringLiteral("data.sqlite"))) << why.toStdString();
            EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral(".restore-journal"))));
            EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral(".restore-old/data.sqlite"))));
        } else {
            EXPECT_TRUE(undone);
            EXPECT_TRUE(why.isEmpty());
        }
    }
    if (platform::openFilesBlockChanges()) {
        EXPECT_TRUE(recoverInterruptedRestore(dataFolder));
    }
    expectTheDataBeforeTheSwap();
}

// A scanner holds the journal as the undo ends, so it cannot be removed: the
// next start must not undo again what is already back.
TEST_F(LocalRestore, AJournalHeldOpenAsItsUndoEndsUndoesNothingAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(leaveHalfDoneSwap());
    {
        HeldFile scanner(QDir(dataFolder).filePath(QStringLiteral(".restore-journal")));
        ASSERT_TRUE(scanner.opened());
        EXPECT_TRUE(recoverInterruptedRestore(dataFolder));
    }
    EXPECT_FALSE(recoverInterruptedRestore(dataFolder));
    expectTheDataBeforeTheSwap();
}

// A school copies its data folder by hand while the program runs: the
// newest loans are still in the write-ahead log beside the database.
TEST_F(LocalRestore, AFolderCopiedByHandWithItsLogComesBackWithEveryRowAndIsOnlyRead)
{
    ASSERT_TRUE(platform::makeDatabaseOwnerOnly(data->filePath()));
    const bool liveIsOwnerOnly = platform::isOwnerOnly(data->filePath());
    data->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    data->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    {
        Transaction t(*data);
        for (int i = 10; i < 30; ++i)
            data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (%1, '000001', '1')").arg(i));
        t.commit();
    }
    const QDir live(dataFolder);
    ASSERT_GT(QFileInfo(live.filePath(QStringLiteral("data.sqlite-wal"))).size(), 0);
    const QString copied = path(QStringLiteral("by hand/Book"));
    ASSERT_TRUE(QDir().mkpath(copied + QStringLiteral("/logo")));
    for (const QString &rel : {QStringLiteral("data.sqlite"), QStringLiteral("data.sqlite-wal"), QStringLiteral("Memo1.txt"),
                               QStringLiteral("logo/mark.png")})
        ASSERT_TRUE(QFile::copy(live.filePath(rel), QDir(copied).filePath(rel))) << rel.toStdString();
    // Burnt on a disc: read-only files, open to all.
    for (const auto &[rel, bytes] : filesUnder(copied))
        ASSERT_TRUE(QFile::setPermissions(QDir(copied).filePath(rel), QFileDevice::ReadOwner | QFileDevice::ReadUser
                                                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString copiedRows = rows();
    const Counts copiedCounts = countRows(*data);
    ASSERT_EQ(copiedCounts.loans, 21);
    changeToday();
    const QString todayRows = rows();
    const auto backupFiles = filesUnder(copied);

    const BackupInfo info = inspect(copied);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.counts.loans, 21);
    EXPECT_EQ(names(filesUnder(copied)), names(backupFiles));

    // Answered no: nothing changes, nothing is kept.
    const QString keep = path(QStringLiteral("kept"));
    std::vector<Counts> asked;
    const Outcome no = restoreLocal(data, dataFolder, copied, keep, prompter, nullptr, minute, [&](const Counts &c) {
        asked.push_back(c);
        return false;
    });
    EXPECT_FALSE(no.ok);
    EXPECT_TRUE(no.cancelled);
    ASSERT_TRUE(data);
    EXPECT_EQ(rows(), todayRows);
    EXPECT_FALSE(QFileInfo::exists(keep));

    const Outcome yes = restoreLocal(data, dataFolder, copied, keep, prompter, nullptr, minute, [&](const Counts &c) {
        asked.push_back(c);
        return true;
    });
    ASSERT_TRUE(yes.ok) << yes.error.toStdString();
    EXPECT_EQ(rows(), copiedRows);
    ASSERT_EQ(asked.size(), 2u);
    for (const Counts &c : {asked[0], asked[1], yes.counts})
        EXPECT_TRUE(c.books == copiedCounts.books && c.patrons == copiedCounts.patrons && c.loans == 21
                    && c.reservations == copiedCounts.reservations)
            << c.books << " books, " << c.loans << " loans";
    EXPECT_EQ(filesUnder(copied), backupFiles);
    // The restored file holds the patrons' names as the live one did, and takes writes.
    EXPECT_EQ(platform::isOwnerOnly(data->filePath()), liveIsOwnerOnly);
    data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (99, '000002', '1')"));
    QFile letter(QDir(dataFolder).filePath(QStringLiteral("Memo1.txt")));
    EXPECT_TRUE(letter.open(QIODevice::WriteOnly | QIODevice::Append)) << letter.errorString().toStdString();
}

// After the restore the folder holds what the backup held: a letter written
// since goes out with today's data, into the kept copy.
TEST_F(LocalRestore, AFileTheBackupLacksGoesOutIntoTheKeptCopy)
{
    const QString older = backupNow(QStringLiteral("older"));
    changeToday();
    writeFile(QStringLiteral("Memo2.txt"), "{\\rtf1 made today}");
    ASSERT_TRUE(QDir(dataFolder).mkpath(QStringLiteral("notes/2024")));
    writeFile(QStringLiteral("notes/2024/april.txt"), "april");

    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QDir d(dataFolder);
    EXPECT_FALSE(QFileInfo::exists(d.filePath(QStringLiteral("Memo2.txt"))));
    EXPECT_FALSE(QFileInfo::exists(d.filePath(QStringLiteral("notes"))));
    EXPECT_EQ(readFile(QStringLiteral("Memo1.txt")), QByteArray("{\\rtf1 first}"));
    QFile kept(QDir(r.folder).filePath(QStringLiteral("Memo2.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\\rtf1 made today}"));
    EXPECT_TRUE(QFileInfo::exists(QDir(r.folder).filePath(QStringLiteral("notes/2024/april.txt"))));
    EXPECT_TRUE(d.entryList({QStringLiteral(".restore*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A power cut in the swap of a restore that takes out a file the backup
// lacks: the next start puts it back, whether it had gone out yet or not
// (one still in place is not taken for one that came in).
TEST_F(LocalRestore, AFileTheBackupLacksIsBackAfterAPowerCutInTheSwap)
{
    for (const bool wentOut : {true, false}) {
        SCOPED_TRACE(wentOut ? "had gone out" : "still in place");
        writeFile(QStringLiteral("Memo2.txt"), "{\\rtf1 made today}");
        data.reset();
        const QDir d(dataFolder);
        ASSERT_TRUE(d.mkpath(QStringLiteral(".restore-old")));
        ASSERT_TRUE(d.mkpath(QStringLiteral(".restore-new")));
        ASSERT_TRUE(QFile::rename(d.filePath(QStringLiteral("data.sqlite")), d.filePath(QStringLiteral(".restore-old/data.sqlite"))));
        if (wentOut) {
            ASSERT_TRUE(QFile::rename(d.filePath(QStringLiteral("Memo2.txt")), d.filePath(QStringLiteral(".restore-old/Memo2.txt"))));
        }
        for (const auto &[rel, bytes] : {std::pair{QStringLiteral("data.sqlite"), QByteArray("the restored file")},
                                         std::pair{QStringLiteral(".restore-new/Memo1.txt"), QByteArray("restored letter")},
                                         std::pair{QStringLiteral(".restore-journal"),
                                                   QByteArray("data.sqlite\ndata.sqlite-wal\n/Memo2.txt\nMemo1.txt\n")}}) {
            QFile f(d.filePath(rel));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        EXPECT_TRUE(recoverInterruptedRestore(dataFolder));
        EXPECT_EQ(readFile(QStringLiteral("Memo2.txt")), QByteArray("{\\rtf1 made today}"));
        expectTheDataBeforeTheSwap();
    }
}

// Keeping today's data fails: the restore stops with the data as it was and
// takes away every folder it made for the kept copy.
TEST_F(LocalRestore, AKeptCopyThatCannotBeWrittenStopsTheRestoreWithNothingChangedOrLeft)
{
    const QString older = backupNow(QStringLiteral("older"));
    changeToday();
    {
        QFile blocking(path(QStringLiteral("plainfile")));
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    }
    data->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString todayRows = rows();
    // The index of the log is the engine's to rewrite while it reads.
    auto dataFiles = [&] {
        auto files = filesUnder(dataFolder);
        files.erase(QStringLiteral("data.sqlite-shm"));
        return files;
    };
    const auto todayFiles = dataFiles();
    std::optional<platform::ScopedFileSizeLimit> sizeLimit;
    const bool canLimit = platform::ScopedFileSizeLimit(1 << 30).active();
    struct Case {
        const char *name;
        QString keepTarget;
        QString madeFrom;  // the first level the restore would make
        ConfirmRestore onceAsked;
    } cases[] = {
        {"a folder that cannot be made", path(QStringLiteral("plainfile/keep")), {}, {}},
        // A file size limit stands in for a full disk, set once the staged
        // copy is ready: only the kept copy's writes fail (EFBIG).
        {"a disk that fills up", path(QStringLiteral("keep/school")), path(QStringLiteral("keep")),
         [&](const Counts &) {
             sizeLimit.emplace(8 * 1024);
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onceAsked && !canLimit) {
            // Windows has no limit on the size of a process's files.
            std::cout << "[ NOTE     ] no file size limit on this system: the full disk is not tried\n";
            continue;
        }
        const Outcome r = restoreLocal(data, dataFolder, older, c.keepTarget, prompter, nullptr, minute, c.onceAsked);
        sizeLimit.reset();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("今のデータを保存できなかった"))) << r.error.toStdString();
        EXPECT_EQ(dataFiles(), todayFiles);
        ASSERT_TRUE(data);
        EXPECT_EQ(rows(), todayRows);
        if (!c.madeFrom.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.madeFrom));
        }
    }
}

TEST_F(LocalRestore, EveryWordIndexReadsTheCatalogueAgainAfterARestore)
{
    // Empty when the backup is taken, so the restored table has forgotten the 50 rows added
    // afterwards.
    data->exec(QStringLiteral("CREATE TABLE SRCHLOG (SEQ INTEGER PRIMARY KEY, BOOK_ID INTEGER)"));
    const QString older = backupNow(QStringLiteral("older"));
    for (int i = 0; i < 50; ++i)
        data->exec(QStringLiteral("INSERT INTO SRCHLOG (BOOK_ID) VALUES (%1)").arg(i + 1));
    // This is 50. A reader that remembers having come so far would see nothing new in a log that
    // began again at 1.
    const qint64 before = Query(*data, QStringLiteral("SELECT MAX(SEQ) FROM SRCHLOG")).scalar().toLongLong();
    const Outcome r = restoreLocal(data, dataFolder, older, path(QStringLiteral("kept")), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    Query top(*data, QStringLiteral("SELECT SEQ, BOOK_ID FROM SRCHLOG ORDER BY SEQ DESC"));
    top.exec();
    ASSERT_TRUE(top.next());
    // The restore has to add an entry numbered above what the log had reached before it, 51 or
    // more here, although the restored table itself is empty.
    EXPECT_GT(top.value(0).toLongLong(), before);
    // The entry names no single book, as the whole catalogue has changed.
    EXPECT_TRUE(top.value(1).isNull());
}

}  // namespace
}  // namespace soramiru::test
