// The daily automatic backup: generations kept and pruned, failures recorded
// for the next start, and the command-line steps over the same code.

#include "support/RecordingPrompter.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/BackupCommands.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/platform/HeldLockFile.h"
#include "core/schema/AppConfig.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/support/DamagedDatabase.h"
#include "core/support/HeldFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {
namespace {

using namespace backup;

// Sorted by name, which for generations is also the order of time, since their names run from year
// down to second. Tests compare the whole list, so an extra folder fails them as surely as a
// missing one. Files are left out, and a folder that does not exist gives an empty list.
QStringList subfolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Walks the files alone and makes each one's parent folders on the way, so an empty subfolder is
// not carried over. QFile::copy refuses to replace a file, so the target must not hold the same
// files yet. A failed assertion ends only this helper, and the calling test goes on with a partial
// copy.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
}

// Makes missing parent folders first, so a test can invent a generation folder by writing one file
// in it. A file already there is emptied before the bytes go in. The assertions need a function
// that returns void, as in the other helpers here.
void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lock file a killed program leaves behind: a real one, naming a process
// of this computer that has ended.
void leaveDeadLock(const QString &path)
{
    QByteArray content;
    {
        // The lock is taken in a scope of its own: its content is read while it is held, and the
        // object is gone before the same path is written again below.
        platform::HeldLockFile real(path);
        ASSERT_TRUE(real.tryLock());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    QList<QByteArray> lines = content.split('\n');
    // Only the first line changes, so the rest still reads as this computer wrote it. split gives
    // at least one element even for empty content, so the index is valid.
    lines[0] = "2147480000";
    writeFile(path, lines.join('\n'));
}

// What stops a program in the middle of a run as a kill does: no step after it runs.
struct Killed {};

TEST(AutoBackupGenerations, TheNewestOfEachRecentDayAndWeekAreKept)
{
    QStringList names;
    const QDate last(2026, 12, 15);  // a Tuesday
    // Thirty backups at 17:30, one a day from Monday 16 November to Tuesday 15 December, oldest
    // first.
    for (int back = 29; back >= 0; --back)
        names << autobackup::generationName(QDateTime(last.addDays(-back), QTime(17, 30)));
    names << autobackup::generationName(QDateTime(last, QTime(18, 45)));
    // The 15th now has three backups: 17:30, 18:45 and a second one in the same second, marked
    // (2), which counts as the newest. The last two names are no generations, one for want of any
    // date and the other because there is no month 13; pruning must never offer them for removal.
    names << QStringLiteral("2026-12-15_184500(2)") << QStringLiteral("notes") << QStringLiteral("2026-13-01_000000");

    // Seven days and four weeks. The days take the 9th to the 15th. The weeks begin on Monday, and
    // the current one counts as the first of the four, though its newest backup is already kept as
    // a day. So the weeks add only the 6th and the 29th, as the 13th is a kept day too. Of 34
    // names 11 stay and 23 are pruned.
    const QStringList pruned = autobackup::toPrune(names, 7, 4);
    QStringList kept;
    for (const QString &n : names)
        if (!pruned.contains(n))
            kept << n;
    // Seven days (the 15th by its last backup), and the newest of the weeks
    // of 7 Dec, 30 Nov and 23 Nov; names that are no generation stay.
    EXPECT_EQ(kept, (QStringList{QStringLiteral("2026-11-29_173000"), QStringLiteral("2026-12-06_173000"),
                                 QStringLiteral("2026-12-09_173000"), QStringLiteral("2026-12-10_173000"),
                                 QStringLiteral("2026-12-11_173000"), QStringLiteral("2026-12-12_173000"),
                                 QStringLiteral("2026-12-13_173000"), QStringLiteral("2026-12-14_173000"),
                                 QStringLiteral("2026-12-15_184500(2)"), QStringLiteral("notes"),
                                 QStringLiteral("2026-13-01_000000")}));
    // With no weeks kept, a lone generation still stays as the newest of its day.
    EXPECT_TRUE(autobackup::toPrune({QStringLiteral("2026-12-15_184500")}, 1, 0).isEmpty());
}

// Gives each test a fresh working folder and data folder under one temporary folder, both
// databases open, and automatic backup set to a folder that does not exist yet. Tests call run
// with a date of their own choosing, so days pass without waiting, and read the result back from
// the folder and from the settings.
class AutoBackupRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = QDir(dir.path()).filePath(QStringLiteral("work"));
        dataFolder = QDir(dir.path()).filePath(QStringLiteral("Book"));
        // This has to come first: it makes the folders in which the two databases are opened next.
        ASSERT_TRUE(installer::initWorkingFolder(work, dataFolder, prompter).ok);
        settings = Database::openSqlite(QDir(work).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        data = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("AAA"));
        // These two books are what the tests count in a backup to tell that it holds the data.
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (1, 'はらぺこあおむし'), (2, 'ぐりとぐら')"));
        folder = QDir(dir.path()).filePath(QStringLiteral("auto"));
        // Three days and one week are kept unless a test stores other numbers over these.
        autobackup::store(*settings, {true, folder, 3, 1});
        source.dataFolder = dataFolder;
    }

    // Declared first and so destroyed last: the databases below are closed before the folder is
    // deleted, which Windows would refuse for files still open.
    QTemporaryDir dir;
    QString work, dataFolder, folder;
    RecordingPrompter prompter;
    std::unique_ptr<Database> settings, data;
    autobackup::Source source;
};

TEST_F(AutoBackupRun, OncePerDayVerifiedGenerationsPrunedOnlyAfterANewOneAndAFailureIsKeptUntilASuccess)
{
    const QDateTime start(QDate(2026, 12, 1), QTime(16, 0));
    EXPECT_TRUE(autobackup::due(*settings, start.date()));
    // Runs from 1 to 10 December, each pruning after its own backup. A run that succeeded must
    // settle its day at once, so due turns false for that date.
    for (int day = 0; day < 10; ++day) {
        const auto r = autobackup::run(*settings, *data, source, start.addDays(day));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_FALSE(autobackup::due(*settings, start.addDays(day).date()));
    }
    // Three days and the newest of one week: the 10th, 9th and 8th.
    QStringList left = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The one week kept is that of Monday the 7th, whose newest backup is the 10th, already kept
    // as a day. It therefore adds no fourth folder.
    EXPECT_EQ(left, (QStringList{QStringLiteral("2026-12-08_160000"), QStringLiteral("2026-12-09_160000"),
                                 QStringLiteral("2026-12-10_160000")}));
    for (const QString &g : left) {
        // The data folder sits in the generation under its own name, so the backup to inspect is
        // the Book folder inside, not the dated folder.
        const BackupInfo info = inspect(QDir(folder).filePath(g + QStringLiteral("/Book")));
        EXPECT_TRUE(info.ok) << g.toStdString();
        EXPECT_EQ(info.counts.books, 2);
    }
    EXPECT_TRUE(autobackup::pendingFailure(*settings).isEmpty());

    // A failure (a file where the folder should be) removes nothing and is told.
    const QString blocked = QDir(dir.path()).filePath(QStringLiteral("blocked"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // One day and no weeks is the strictest setting, so a failed run that still pruned would have
    // the most to remove.
    autobackup::store(*settings, {true, blocked, 1, 0});
    const auto failed = autobackup::run(*settings, *data, source, start.addDays(11));
    EXPECT_FALSE(failed.ok);
    // A failure must not use up the day: the date stays due, so the backup is tried again, and the
    // reason waits in the settings for the next start.
    EXPECT_TRUE(autobackup::due(*settings, start.addDays(11).date()));
    EXPECT_FALSE(autobackup::pendingFailure(*settings).isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), left);

    // Into the data folder itself: refused, nothing written there.
    autobackup::store(*settings, {true, dataFolder + QStringLiteral("/auto"), 1, 0});
    EXPECT_FALSE(autobackup::run(*settings, *data, source, start.addDays(11)).ok);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/auto")));

    // The same moment as the failed runs, now with the first folder again. It succeeds, and only
    // that clears the failure kept until now.
    autobackup::store(*settings, {true, folder, 3, 1});
    ASSERT_TRUE(autobackup::run(*settings, *data, source, start.addDays(11)).ok);
    EXPECT_TRUE(autobackup::pendingFailure(*settings).isEmpty());
}

// The search's background build holds the database open while the backup
// is taken, and a scanner looks at the old generation as it is pruned.
TEST_F(AutoBackupRun, FilesThatOtherProgramsHoldStopNeitherTheBackupNorThePruning)
{
    // With one day kept, the first generation has to go as soon as the second is good, which is
    // just when the scanner has it open.
    autobackup::store(*settings, {true, folder, 1, 0});
    const QDateTime first(QDate(2026, 12, 1), QTime(16, 0));
    const auto older = autobackup::run(*settings, *data, source, first);
    ASSERT_TRUE(older.ok) << older.error.toStdString();

    HeldFile search(QDir(dataFolder).filePath(databaseFileName()));
    // The scanner lets go after a second, while the search is given no such end. The new backup
    // has to be read past the one, and the old generation removed in spite of the other.
    HeldFile scanner(QDir(older.folder).filePath(QStringLiteral("Book/") + databaseFileName()), std::chrono::milliseconds(1000));
    ASSERT_TRUE(search.opened() && scanner.opened());
    const auto next = autobackup::run(*settings, *data, source, first.addDays(1));
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(next.counts.books, 2);
    // The result lists removed generations by folder name, not by path.
    EXPECT_EQ(next.removed, QStringList{QFileInfo(older.folder).fileName()});
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(next.folder).fileName()});
}

// A clock that ran ahead left folders dated in the future; other folders
// with a generation's name hold no backup that passes its check.
TEST_F(AutoBackupRun, OnlyVerifiedBackupsCountAndTheNewOneIsNeverPruned)
{
    // Only one day is kept, so there is a single place. If a folder dated 2027 could take it, the
    // backup just made would be the one pruned.
    autobackup::store(*settings, {true, folder, 1, 0});
    const QDateTime first(QDate(2026, 12, 1), QTime(16, 0));
    const auto older = autobackup::run(*settings, *data, source, first);
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    const QString olderName = QFileInfo(older.folder).fileName();

    const QDir at(folder);
    ASSERT_TRUE(at.mkdir(QStringLiteral("2027-06-01_120000")));                       // future, empty
    copyTree(older.folder, at.filePath(QStringLiteral("2027-06-02_120000")));         // future, a backup
    ASSERT_TRUE(at.mkdir(QStringLiteral("2026-11-30_100000")));                       // empty
    writeFile(at.filePath(QStringLiteral("2026-11-29_100000/notes.txt")), "not a backup");
    copyTree(older.folder, at.filePath(QStringLiteral("2026-11-28_100000")));         // damaged
    // The folder was a complete copy a moment ago and now has a damaged database in the right
    // place, so its name and its files look right and only the check of the database can tell.
    copyDamaged(*data, at.filePath(QStringLiteral("2026-11-28_100000/Book/") + databaseFileName()));

    const auto r = autobackup::run(*settings, *data, source, first.addDays(1));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(inspect(QDir(r.folder).filePath(QStringLiteral("Book"))).ok) << r.folder.toStdString();
    // Only the backup of 1 December goes: it is verified, not in the future, and older than the
    // new one. The empty, foreign and damaged folders are neither counted nor removed.
    EXPECT_EQ(r.removed, QStringList{olderName});
    // Both are reported, the empty one as well as the one with a good backup in it, because the
    // date in the name alone decides this.
    EXPECT_EQ(r.future, (QStringList{QStringLiteral("2027-06-01_120000"), QStringLiteral("2027-06-02_120000")}));
    EXPECT_EQ(subfolders(folder),
              (QStringList{QStringLiteral("2026-11-28_100000"), QStringLiteral("2026-11-29_100000"),
                           QStringLiteral("2026-11-30_100000"), QFileInfo(r.folder).fileName(),
                           QStringLiteral("2027-06-01_120000"), QStringLiteral("2027-06-02_120000")}));
    EXPECT_TRUE(autobackup::notice(r).contains(QStringLiteral("2027-06-01_120000"))) << autobackup::notice(r).toStdString();
    EXPECT_TRUE(autobackup::pendingFailure(*settings).isEmpty());
    EXPECT_FALSE(autobackup::due(*settings, first.addDays(1).date()));
}

// Each run fails after its copy started, with a setting that would prune the
// two oldest of the earlier generations had the new one been good.
TEST_F(AutoBackupRun, ARunThatFailsAfterTheCopyStartedLeavesEveryEarlierGenerationAsItWas)
{
    const QDateTime first(QDate(2026, 12, 1), QTime(16, 0));
    for (int day = 0; day < 3; ++day)
        ASSERT_TRUE(autobackup::run(*settings, *data, source, first.addDays(day)).ok);
    const QStringList earlier = subfolders(folder);
    ASSERT_EQ(earlier.size(), 3);
    // Stored only after the three generations exist; set earlier, it would have pruned them while
    // they were being made.
    autobackup::store(*settings, {true, folder, 1, 0});

    const QString damagedFolder = QDir(dir.path()).filePath(QStringLiteral("damaged/Book"));
    copyDamaged(*data, QDir(damagedFolder).filePath(databaseFileName()));
    auto damaged = Database::openSqlite(QDir(damagedFolder).filePath(databaseFileName()), QStringLiteral("damaged"));
    autobackup::Source damagedSource;
    damagedSource.dataFolder = damagedFolder;

    const struct {
        const char *what;
        Database *db;
        const autobackup::Source *from;
        Progress progress;
        QString error;
    } cases[] = {
        {"a damaged database", damaged.get(), &damagedSource, {}, QStringLiteral("データフォルダのデータベースに傷がある")},
        {"cancelled after the database", data.get(), &source, [](int done, int) { return done < 1; },
         QStringLiteral("中止")},
    };
    for (const auto &c : cases) {
        // Both cases use the same moment, 4 December, and so the same generation name. Comparing
        // the folders after each case shows that the first left nothing behind for the second to
        // meet.
        const auto r = autobackup::run(*settings, *c.db, *c.from, first.addDays(3), c.progress);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(c.error)) << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.removed.isEmpty()) << c.what;
        EXPECT_EQ(subfolders(folder), earlier) << c.what;
        for (const QString &g : earlier)
            EXPECT_EQ(inspect(QDir(folder).filePath(g + QStringLiteral("/Book"))).counts.books, 2) << c.what << " " << g.toStdString();
        EXPECT_TRUE(autobackup::pendingFailure(*settings).contains(c.error)) << c.what;
        EXPECT_TRUE(autobackup::due(*settings, first.addDays(3).date())) << c.what;
    }
}

// A run killed in the middle leaves its start recorded and its folder
// unfinished. Beside it: a run of another program still going, a folder this
// feature did not make, and a verified backup whose run stopped just before
// its end.
TEST_F(AutoBackupRun, ARunThatNeverFinishedIsToldAtTheNextStartAndOnlyItsOwnFolderIsRemoved)
{
    const QDateTime first(QDate(2026, 12, 1), QTime(16, 0));
    const auto good = autobackup::run(*settings, *data, source, first);
    ASSERT_TRUE(good.ok) << good.error.toStdString();

    QString stopped;
    // The callback works out the folder of the run in progress, then throws once the first step is
    // done. Killed is no standard exception, and it must come out of run unchanged, with the
    // database already copied.
    EXPECT_THROW(autobackup::run(*settings, *data, source, first.addDays(1), [&](int done, int) {
        stopped = QDir(folder).filePath(autobackup::generationName(first.addDays(1)));
        if (done == 1)
            throw Killed{};
        return true;
    }),
                 Killed);
    ASSERT_TRUE(QFileInfo::exists(stopped + QStringLiteral("/Book/") + databaseFileName()));
    // Leaving by an exception lets destructors run, which a kill does not, so the lock file of a
    // dead process is put there by hand.
    leaveDeadLock(QDir(stopped).filePath(QStringLiteral("backup-running.lock")));
    const QString told = autobackup::pendingFailure(*settings);
    EXPECT_TRUE(told.contains(QStringLiteral("終わらないうちに止まりました"))) << told.toStdString();
    EXPECT_TRUE(autobackup::due(*settings, first.addDays(1).date()));

    const QDir at(folder);
    const QString running = at.filePath(QStringLiteral("2026-12-02_170000"));
    // An unfinished mark together with a lock held by a living process means a run still going.
    // otherRun holds the lock to the end of the test, so this folder must stay.
    writeFile(QDir(running).filePath(QStringLiteral("backup-unfinished.txt")), "");
    platform::HeldLockFile otherRun(QDir(running).filePath(QStringLiteral("backup-running.lock")));
    ASSERT_TRUE(otherRun.tryLock());
    // It has a generation's name and a partial database but neither mark nor lock, so nothing
    // shows that a run of this feature made it.
    writeFile(at.filePath(QStringLiteral("2026-12-02_120000/Book/data.sqlite.part")), "not ours");
    const QString nearlyDone = at.filePath(QStringLiteral("2026-12-02_150000"));
    // A full good backup that still carries the mark. The check of its content has to outweigh the
    // mark, so it is not cleared away.
    copyTree(good.folder, nearlyDone);
    writeFile(QDir(nearlyDone).filePath(QStringLiteral("backup-unfinished.txt")), "");

    // The starting text differs from the expected empty one, so the check below also fails if the
    // callback is never called.
    QString toldDuringRun = QStringLiteral("(not asked)");
    const auto next = autobackup::run(*settings, *data, source, first.addDays(2), [&](int, int) {
        toldDuringRun = autobackup::pendingFailure(*settings);
        return true;
    });
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    // A start while a run is going says nothing of it.
    EXPECT_EQ(toldDuringRun, QString());
    EXPECT_EQ(next.unfinished, QStringList{QFileInfo(stopped).fileName()});
    // Only 2026-12-02_160000 is gone, the stopped run. The verified backups fall on the 1st, 2nd
    // and 3rd, so the three days kept leave nothing to prune either.
    EXPECT_EQ(subfolders(folder), (QStringList{QFileInfo(good.folder).fileName(), QStringLiteral("2026-12-02_120000"),
                                               QStringLiteral("2026-12-02_150000"), QStringLiteral("2026-12-02_170000"),
                                               QFileInfo(next.folder).fileName()}));
    // A finished generation holds the data folder and nothing else: the unfinished mark and the
    // lock file are gone by then.
    EXPECT_EQ(QDir(next.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Book")});
    EXPECT_TRUE(autobackup::pendingFailure(*settings).isEmpty());
}

TEST_F(AutoBackupRun, TheCommandsBackUpAndRestoreWithTheirExitStatusAndCounts)
{
    // The copy a restore keeps goes beside the backups, not into the home folder.
    headrow::write(*settings, {{QStringLiteral("PathName2"), QDir(dir.path()).filePath(QStringLiteral("kept"))}});
    // Both are closed here because the commands find and open the databases themselves from the
    // working folder they are given.
    settings.reset();
    data.reset();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QStringList workdir{QStringLiteral("--workdir"), work};

    // Without --to this is the automatic backup, into the folder from the settings.
    EXPECT_EQ(backupCommand(workdir, prompter, out, err), 0) << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("2 books, 0 patrons, 0 loans"))) << outText.toStdString();
    const QString to = QDir(dir.path()).filePath(QStringLiteral("manual"));
    outText.clear();
    ASSERT_EQ(backupCommand(workdir + QStringList{QStringLiteral("--to"), to}, prompter, out, err), 0) << errText.toStdString();
    const QStringList made = QDir(to).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    const QString backupFolder = QDir(to).filePath(made[0] + QStringLiteral("/Book"));

    {
        // Its own scope closes this connection before the restore replaces the database. The same
        // is done around each later look at the live data.
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        live->exec(QStringLiteral("DELETE FROM BOOK"));
    }
    // Without --yes and nobody to answer: nothing happens.
    prompter.answers.push_back(Answer::No);
    // Status 1 for a restore not confirmed, and the data stays as it was, with no books.
    EXPECT_EQ(restoreCommand(QStringList{backupFolder} + workdir, prompter, out, err), 1);
    {
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        EXPECT_EQ(countRows(*live).books, 0);
    }
    // Emptied because earlier output could already contain the text looked for next.
    outText.clear();
    EXPECT_EQ(restoreCommand(QStringList{backupFolder, QStringLiteral("--yes")} + workdir, prompter, out, err), 0)
        << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("2 books"))) << outText.toStdString();
    {
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        EXPECT_EQ(countRows(*live).books, 2);
    }

    errText.clear();
    // No backup folder is named, which is a wrong command line and gives 2. The calls around it
    // are well formed but cannot be carried out, and give 1.
    EXPECT_EQ(restoreCommand({QStringLiteral("--yes")}, prompter, out, err), 2);
    EXPECT_EQ(backupCommand({QStringLiteral("--workdir"), dir.path()}, prompter, out, err), 1);
    EXPECT_TRUE(errText.contains(QStringLiteral("not a working folder"))) << errText.toStdString();
    EXPECT_EQ(restoreCommand(QStringList{dir.path(), QStringLiteral("--yes")} + workdir, prompter, out, err), 1);
}

// The command's own clock: a folder from a clock that ran ahead is told and
// kept, and the new backup with it.
TEST_F(AutoBackupRun, TheAutomaticBackupCommandKeepsItsNewBackupAndTellsFoldersDatedInTheFuture)
{
    autobackup::store(*settings, {true, folder, 1, 0});
    // Also makes the backup folder itself, which no run has made yet in this test.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("2099-01-01_000000"))));
    settings.reset();
    data.reset();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    ASSERT_EQ(backupCommand({QStringLiteral("--workdir"), work}, prompter, out, err), 0) << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("dated in the future"))) << outText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("2099-01-01_000000"))) << outText.toStdString();
    const QStringList left = subfolders(folder);
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    // Sorted by name, today's backup comes before 2099, so the first entry is the new one.
    EXPECT_TRUE(inspect(QDir(folder).filePath(left[0] + QStringLiteral("/Book"))).ok);
    EXPECT_EQ(left[1], QStringLiteral("2099-01-01_000000"));
}

// A backup refused because it would go into the data folder makes nothing there.
TEST_F(AutoBackupRun, ABackupCommandRefusedForTheDataFolderLeavesNothingInIt)
{
    settings.reset();
    data.reset();
    // Lists files and folders at any depth, hidden ones too, so even an empty folder left behind
    // would show. The iterator promises no order, hence the sort before two lists are compared.
    const auto everything = [this] {
        QStringList all;
        QDirIterator it(dataFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    };
    // Taken after both databases are closed, so that their log files do not come and go between
    // the two listings.
    const QStringList before = everything();
    // Once the data folder itself, once a folder two levels below it that does not exist. The
    // second shows that the refusal comes before any folder is made.
    for (const QString &to : {dataFolder, QDir(dataFolder).filePath(QStringLiteral("backups/today"))}) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        EXPECT_EQ(backupCommand({QStringLiteral("--workdir"), work, QStringLiteral("--to"), to}, prompter, out, err), 1);
        EXPECT_TRUE(errText.contains(QStringLiteral("重なっています"))) << errText.toStdString();
        EXPECT_EQ(everything(), before) << to.toStdString();
    }
}

}  // namespace
}  // namespace soramiru::test
