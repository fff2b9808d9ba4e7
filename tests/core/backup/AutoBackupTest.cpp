// The daily automatic backup: generations kept and pruned, failures recorded
// for the next start, and the command-line steps over the same code.

#include "support/RecordingPrompter.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/BackupCommands.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/schema/AppConfig.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/support/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {
namespace {

using namespace backup;

TEST(AutoBackupGenerations, TheNewestOfEachRecentDayAndWeekAreKept)
{
    QStringList names;
    const QDate last(2026, 12, 15);  // a Tuesday
    for (int back = 29; back >= 0; --back)
        names << autobackup::generationName(QDateTime(last.addDays(-back), QTime(17, 30)));
    names << autobackup::generationName(QDateTime(last, QTime(18, 45)));
    names << QStringLiteral("2026-12-15_184500(2)") << QStringLiteral("notes") << QStringLiteral("2026-13-01_000000");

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
    EXPECT_TRUE(autobackup::toPrune({QStringLiteral("2026-12-15_184500")}, 1, 0).isEmpty());
}

class AutoBackupRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = QDir(dir.path()).filePath(QStringLiteral("work"));
        dataFolder = QDir(dir.path()).filePath(QStringLiteral("Book"));
        ASSERT_TRUE(installer::initWorkingFolder(work, dataFolder, prompter).ok);
        settings = Database::openSqlite(QDir(work).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        data = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("AAA"));
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (1, 'はらぺこあおむし'), (2, 'ぐりとぐら')"));
        folder = QDir(dir.path()).filePath(QStringLiteral("auto"));
        autobackup::store(*settings, {true, folder, 3, 1});
        source.dataFolder = dataFolder;
    }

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
    for (int day = 0; day < 10; ++day) {
        const auto r = autobackup::run(*settings, *data, source, start.addDays(day));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_FALSE(autobackup::due(*settings, start.addDays(day).date()));
    }
    // Three days and the newest of one week: the 10th, 9th and 8th.
    QStringList left = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("2026-12-08_160000"), QStringLiteral("2026-12-09_160000"),
                                 QStringLiteral("2026-12-10_160000")}));
    for (const QString &g : left) {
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
    autobackup::store(*settings, {true, blocked, 1, 0});
    const auto failed = autobackup::run(*settings, *data, source, start.addDays(11));
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(autobackup::due(*settings, start.addDays(11).date()));
    EXPECT_FALSE(autobackup::pendingFailure(*settings).isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), left);

    // Into the data folder itself: refused, nothing written there.
    autobackup::store(*settings, {true, dataFolder + QStringLiteral("/auto"), 1, 0});
    EXPECT_FALSE(autobackup::run(*settings, *data, source, start.addDays(11)).ok);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/auto")));

    autobackup::store(*settings, {true, folder, 3, 1});
    ASSERT_TRUE(autobackup::run(*settings, *data, source, start.addDays(11)).ok);
    EXPECT_TRUE(autobackup::pendingFailure(*settings).isEmpty());
}

// The search's background build holds the database open while the backup
// is taken, and a scanner looks at the old generation as it is pruned.
TEST_F(AutoBackupRun, FilesThatOtherProgramsHoldStopNeitherTheBackupNorThePruning)
{
    autobackup::store(*settings, {true, folder, 1, 0});
    const QDateTime first(QDate(2026, 12, 1), QTime(16, 0));
    const auto older = autobackup::run(*settings, *data, source, first);
    ASSERT_TRUE(older.ok) << older.error.toStdString();

    HeldFile search(QDir(dataFolder).filePath(databaseFileName()));
    HeldFile scanner(QDir(older.folder).filePath(QStringLiteral("Book/") + databaseFileName()), std::chrono::milliseconds(1000));
    ASSERT_TRUE(search.opened() && scanner.opened());
    const auto next = autobackup::run(*settings, *data, source, first.addDays(1));
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(next.counts.books, 2);
    EXPECT_EQ(next.removed, QStringList{QFileInfo(older.folder).fileName()});
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(next.folder).fileName()});
}

TEST_F(AutoBackupRun, TheCommandsBackUpAndRestoreWithTheirExitStatusAndCounts)
{
    // The copy a restore keeps goes beside the backups, not into the home folder.
    headrow::write(*settings, {{QStringLiteral("PathName2"), QDir(dir.path()).filePath(QStringLiteral("kept"))}});
    settings.reset();
    data.reset();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QStringList workdir{QStringLiteral("--workdir"), work};

    EXPECT_EQ(backupCommand(workdir, prompter, out, err), 0) << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("2 books, 0 patrons, 0 loans"))) << outText.toStdString();
    const QString to = QDir(dir.path()).filePath(QStringLiteral("manual"));
    outText.clear();
    ASSERT_EQ(backupCommand(workdir + QStringList{QStringLiteral("--to"), to}, prompter, out, err), 0) << errText.toStdString();
    const QStringList made = QDir(to).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    const QString backupFolder = QDir(to).filePath(made[0] + QStringLiteral("/Book"));

    {
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        live->exec(QStringLiteral("DELETE FROM BOOK"));
    }
    // Without --yes and nobody to answer: nothing happens.
    prompter.answers.push_back(Answer::No);
    EXPECT_EQ(restoreCommand(QStringList{backupFolder} + workdir, prompter, out, err), 1);
    {
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        EXPECT_EQ(countRows(*live).books, 0);
    }
    outText.clear();
    EXPECT_EQ(restoreCommand(QStringList{backupFolder, QStringLiteral("--yes")} + workdir, prompter, out, err), 0)
        << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("2 books"))) << outText.toStdString();
    {
        auto live = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("live"));
        EXPECT_EQ(countRows(*live).books, 2);
    }

    errText.clear();
    EXPECT_EQ(restoreCommand({QStringLiteral("--yes")}, prompter, out, err), 2);
    EXPECT_EQ(backupCommand({QStringLiteral("--workdir"), dir.path()}, prompter, out, err), 1);
    EXPECT_TRUE(errText.contains(QStringLiteral("not a working folder"))) << errText.toStdString();
    EXPECT_EQ(restoreCommand(QStringList{dir.path(), QStringLiteral("--yes")} + workdir, prompter, out, err), 1);
}

}  // namespace
}  // namespace soramiru::test
