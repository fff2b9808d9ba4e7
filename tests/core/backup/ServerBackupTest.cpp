/*
 * Runs backups and restores against a real PostgreSQL server and checks the rows, the stored
 * counts and the messages they leave behind. For each test the fixture creates a scratch database
 * through an admin connection, fills it with 300 books and one loan, and drops it afterwards.
 * Tests then back up, change the rows, restore and count again; the folder a restore returns holds
 * the rows as they stood just before it, so it can be inspected or itself restored. Failures are
 * staged through the hooks in serverStepHooks(), which are shared state: a test sets them before
 * the call they should hit and clears them when a later call must run undisturbed.
 */
#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/backup/BackupCommands.h"
#include "core/backup/DataBackup.h"
#include "core/backup/ServerUse.h"
#include "core/db/Query.h"
#include "core/schema/MakeTable.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {
namespace {

using namespace backup;

// The dump covers a whole database, so this test makes one of its own.
class ServerBackup : public ::testing::Test {
protected:
    // FAIL and GTEST_SKIP return from here at once, and GoogleTest then leaves out the test body
    // but still runs TearDown, with admin and data null.
    void SetUp() override
    {
        const auto server = testServer();
        if (!server) {
            if (serverRequired())
                FAIL() << "SORAMIRU_TEST_PG is not set but CI requires PostgreSQL";
            GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";
        }
        admin = Database::openPostgres(*server, QStringLiteral("admin"));
        settings = *server;
        // The process id keeps test processes on the same server apart. Tests within one process
        // share the name, so a database left under it is dropped before the new one is created.
        // FORCE ends sessions still open on it; without that the DROP would fail.
        settings.database = QStringLiteral("soramiru_bk_%1").arg(QCoreApplication::applicationPid());
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
        admin->exec(QStringLiteral("CREATE DATABASE %1").arg(settings.database));
        data = Database::openPostgres(settings, QStringLiteral("AAA"));
        MakeTable(prompter).createAndConvertDataTables(*data);
        // Gives books 1 to 300 the titles 本1 to 本300, so a title can be worked out from its
        // number. The single lent row after it is what the tests expect as a loan count of 1.
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) SELECT g, '本' || g FROM generate_series(1, 300) g"));
        data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (7, '000001', '1')"));
        ASSERT_TRUE(serveruse::share(*data));  // as every program does when it connects
    }
    QString rows()
    {
        QStringList out;
        // SQL promises no order without ORDER BY, and the joined text is compared as a whole
        // before and after a restore.
        Query q(*data, QStringLiteral("SELECT Book_ID, syomei1 FROM BOOK ORDER BY Book_ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + u'|' + q.value(1).toString();
        return out.join(u'\n');
    }
    // Ends every connection to the test database but the admin's (which is
    // on another one), and refuses new ones until letIn(): the server went
    // away for them (a connection that is merely cut connects again at its
    // next statement).
    void cutConnections()
    {
        // New connections are refused first and the open ones ended second. The other way round, a
        // client could connect again between the two statements and carry on.
        admin->exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(settings.database));
        admin->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                        .arg(settings.database));
    }
    void letIn() { admin->exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(settings.database)); }
    QString keep() const { return QDir(dir.path()).filePath(QStringLiteral("kept")); }
    void TearDown() override
    {
        // Hooks outlast the test object and some capture it, so they go first: one left set would
        // call into a destroyed fixture in the next test. The data connection is closed before its
        // database is dropped, and admin is null when SetUp stopped early.
        serverStepHooks() = {};
        data.reset();
        if (admin)
            letIn();
        if (admin)
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
    }

    // The server's settings with the scratch database's name put in; admin was opened with the
    // name the server settings came with.
    ServerSettings settings;
    std::unique_ptr<Database> admin;
    std::unique_ptr<Database> data;
    RecordingPrompter prompter;
    // Deletes itself with the fixture, taking the backups and kept copies written below it along.
    QTemporaryDir dir;
};

TEST_F(ServerBackup, TheServersDumpIsCheckedAndRestoresTheBackedUpRowsInOneStep)
{
    const Outcome o = backupServer(*data, settings, dir.path());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.counts.books, 300);
    const BackupInfo info = inspect(o.folder);
    ASSERT_TRUE(info.ok);
    EXPECT_TRUE(info.isDump);
    EXPECT_EQ(info.counts.loans, 1);

    // Leaves 10 books and no loans, so the 300 and 1 counted after the restore can only come from
    // the dump, and the 10 in the kept copy only from the moment before it.
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    data->exec(QStringLiteral("DELETE FROM kashibo"));
    const Outcome r = restoreServer(*data, settings, o.folder, QDir(dir.path()).filePath(QStringLiteral("kept")), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 300);
    EXPECT_EQ(countRows(*data).loans, 1);
    EXPECT_EQ(Query(*data, QStringLiteral("SELECT syomei1 FROM BOOK WHERE Book_ID = 300")).scalar().toString(),
              QStringLiteral("本300"));
    const BackupInfo kept = inspect(r.folder);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.counts.books, 10);
}

TEST_F(ServerBackup, UndoingARestoreWithinTheSameMinuteBringsBackTheRowsAndTodaysIndexes)
{
    // A dump of an older version: an index that came later is missing from it.
    data->exec(QStringLiteral("DROP INDEX kashibo_open_loans"));
    const Outcome older = backupServer(*data, settings, QDir(dir.path()).filePath(QStringLiteral("older")));
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    const QString olderRows = rows();
    // Today's rows differ from the older dump both in number (120 against 300) and in content (the
    // title of book 3), so mixing the two states up shows in rows().
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 120"));
    data->exec(QStringLiteral("UPDATE BOOK SET syomei1 = 'きょうの本' WHERE Book_ID = 3"));
    const QString todayRows = rows();
    const QString keep = QDir(dir.path()).filePath(QStringLiteral("kept"));
    // Both restores are given this same time, so their kept copies must end in different folders
    // although the minute cannot tell them apart.
    const QDateTime minute(QDate(2024, 4, 5), QTime(13, 7));

    const Outcome first = restoreServer(*data, settings, older.folder, keep, prompter, minute);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(rows(), olderRows);
    const auto openLoansIndexes = [&] {
        return Query(*data, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'kashibo_open_loans'"))
            .scalar()
            .toInt();
    };
    // The index was dropped before the dump was taken, so a count of 1 means the restore created
    // it again.
    EXPECT_EQ(openLoansIndexes(), 1);
    // Restores the copy the first restore kept, which has the 120 books. The 300 older ones are in
    // the database at this point, so they are what this second restore keeps in its own folder.
    const Outcome undo = restoreServer(*data, settings, first.folder, keep, prompter, minute);
    ASSERT_TRUE(undo.ok) << undo.error.toStdString();
    EXPECT_EQ(rows(), todayRows);
    EXPECT_NE(undo.folder, first.folder);
    EXPECT_EQ(inspect(first.folder).counts.books, 120);
    EXPECT_EQ(inspect(undo.folder).counts.books, 300);
    EXPECT_EQ(openLoansIndexes(), 1);
}

TEST_F(ServerBackup, ADamagedDumpIsRefusedAndARestoreWaitsForTheOtherWorkstations)
{
    const Outcome o = backupServer(*data, settings, dir.path());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const QString damaged = QDir(dir.path()).filePath(QStringLiteral("damaged"));
    QDir().mkpath(damaged);
    {
        // Copies the first third of a good dump. The enclosing block closes both files, which
        // writes out the buffered bytes before inspect() reads the folder.
        QFile good(QDir(o.folder).filePath(dumpFileName()));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        QFile cut(QDir(damaged).filePath(dumpFileName()));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(good.read(good.size() / 3));
    }
    EXPECT_FALSE(inspect(damaged).ok);
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    const QString keep = QDir(dir.path()).filePath(QStringLiteral("kept"));
    EXPECT_FALSE(restoreServer(*data, settings, damaged, keep, prompter).ok);
    EXPECT_EQ(countRows(*data).books, 10);

    auto other = Database::openPostgres(settings, QStringLiteral("other"));
    // This second connection now counts as a workstation in use, which makes the next restore
    // refuse. Closing it with reset() gives the share back, and the same restore then goes
    // through.
    ASSERT_TRUE(serveruse::share(*other));
    const Outcome refused = restoreServer(*data, settings, o.folder, keep, prompter);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("ほかのワークステーション"))) << refused.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 10);
    other.reset();
    const Outcome r = restoreServer(*data, settings, o.folder, keep, prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 300);
    // Held alone no longer: another workstation may start again.
    auto later = Database::openPostgres(settings, QStringLiteral("later"));
    EXPECT_TRUE(serveruse::share(*later));
}

TEST_F(ServerBackup, AnUnreachableServerIsAFailure)
{
    ServerSettings wrong = settings;
    // Only the settings name a missing database; the data connection still works. The backup must
    // therefore fail on what it does through the settings, and leave no dump file.
    wrong.database = QStringLiteral("no_such_database_here");
    const Outcome o = backupServer(*data, wrong, dir.path());
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(o.folder).filePath(dumpFileName())));
}

TEST_F(ServerBackup, ARestoreCutOffBeforeTheUpgradeSaysTheDataIsTheBackupsAndWhereTodaysWasKept)
{
    const Outcome o = backupServer(*data, settings, dir.path());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    // Runs once the backup's rows are in place but before the upgrade, so the restore fails with
    // the data already replaced. That is the case restoredButNotUpgraded marks.
    serverStepHooks().beforeUpgrade = [this] { cutConnections(); };

    const Outcome r = restoreServer(*data, settings, o.folder, keep(), prompter);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.restoredButNotUpgraded);
    EXPECT_TRUE(r.error.contains(QStringLiteral("次にサーバに接続するとき"))) << r.error.toStdString();
    EXPECT_EQ(inspect(r.folder).counts.books, 10);
    // Connections are still refused here, so the database must be opened up before a new one can
    // count the rows.
    letIn();
    auto next = Database::openPostgres(settings, QStringLiteral("next"));
    EXPECT_EQ(countRows(*next).books, 300);
}

// The restore command and the window tell the same apart from a restore
// that changed nothing.
TEST_F(ServerBackup, TheRestoreCommandSaysARestoreCutOffBeforeTheUpgradeReplacedTheData)
{
    const Outcome o = backupServer(*data, settings, QDir(dir.path()).filePath(QStringLiteral("backup")));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    data.reset();  // the command is the only workstation
    const QString work = QDir(dir.path()).filePath(QStringLiteral("work"));
    ASSERT_TRUE(installer::initWorkingFolder(work, QDir(dir.path()).filePath(QStringLiteral("Book")), prompter).ok);
    {
        auto local = Database::openSqlite(QDir(work).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        // The command gets its connection from this row instead of from the fixture. PathName2 is
        // set to keep(), the folder the message about the kept data must name. The block closes
        // the SQLite file before the command uses it.
        headrow::write(*local, {{QStringLiteral("PM4"), 1}, {QStringLiteral("HostName"), settings.host},
                                {QStringLiteral("portNo"), settings.port}, {QStringLiteral("UserName"), settings.user},
                                {QStringLiteral("DataBaseName"), settings.database},
                                {QStringLiteral("PathName2"), keep()}});
    }
    serverStepHooks().beforeUpgrade = [this] { cutConnections(); };
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Drops what was recorded during the setup, so the texts checked below come from the command
    // alone.
    prompter.entries.clear();
    EXPECT_EQ(restoreCommand({o.folder, QStringLiteral("--yes"), QStringLiteral("--workdir"), work}, prompter, out, err), 3)
        << errText.toStdString();
    EXPECT_TRUE(errText.contains(QStringLiteral("next connection upgrades"))) << errText.toStdString();
    const QString told = prompter.texts().join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("データを復元しました。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(keep()))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("復元できませんでした"))) << told.toStdString();

    serverStepHooks() = {};
    letIn();
    outText.clear();
    // With the hook cleared and connections allowed, a plain backup reports 300 books: the
    // interrupted restore did replace the 10 that were left.
    EXPECT_EQ(backupCommand({QStringLiteral("--workdir"), work}, prompter, out, err), 0) << errText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("300 books"))) << outText.toStdString();
}

TEST_F(ServerBackup, TheStoredCountsAreThoseOfTheDumpWhileAnotherWorkstationWrites)
{
    auto other = Database::openPostgres(settings, QStringLiteral("other"));
    // Adds books 301 to 305 and a second loan just before the dump is written. Counts taken at
    // another moment than the dump would differ from it, as 300 against 305 books. The test
    // accepts either state, provided counts and dump agree.
    serverStepHooks().beforeDump = [&](const QString &) {
        other->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) SELECT g, '新' || g FROM generate_series(301, 305) g"));
        other->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (8, '000002', '1')"));
    };
    const Outcome o = backupServer(*data, settings, QDir(dir.path()).filePath(QStringLiteral("backup")));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    // A restore dumps today's data too and would run this hook again, through a connection that
    // the next line closes.
    serverStepHooks() = {};
    other.reset();
    const Counts stored = inspect(o.folder).counts;

    const Outcome r = restoreServer(*data, settings, o.folder, keep(), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Counts dumped = countRows(*data);
    EXPECT_EQ(stored.books, dumped.books);
    EXPECT_EQ(stored.loans, dumped.loans);
    EXPECT_EQ(stored.patrons, dumped.patrons);
    EXPECT_EQ(stored.reservations, dumped.reservations);
}

TEST_F(ServerBackup, ADumpDamagedAfterItWasWrittenFailsTheBackup)
{
    // Cuts the finished file to a third of its size, so the backup can only notice by checking the
    // dump after writing it.
    serverStepHooks().afterDump = [](const QString &dump) {
        QFile f(dump);
        ASSERT_TRUE(f.resize(f.size() / 3));
    };
    const Outcome o = backupServer(*data, settings, dir.path());
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QStringLiteral("書き出したデータが正しくありません"))) << o.error.toStdString();
    // The backup's folder is named after the database; the damaged dump must not stay there, where
    // it could pass for a usable one.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(settings.database + u'/' + dumpFileName())));
}

TEST_F(ServerBackup, ARestoreWhoseCopyOfTodaysDataCannotBeWrittenChangesNothing)
{
    const Outcome o = backupServer(*data, settings, QDir(dir.path()).filePath(QStringLiteral("backup")));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    // The kept copy's folder becomes a file: pg_dump cannot write into it, also as root.
    serverStepHooks().beforeDump = [](const QString &folder) {
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    const Outcome r = restoreServer(*data, settings, o.folder, keep(), prompter);
    EXPECT_FALSE(r.ok);
    // Failing with this flag false means nothing was replaced, unlike a restore cut off before the
    // upgrade. The 10 books left by the DELETE confirm it.
    EXPECT_FALSE(r.restoredButNotUpgraded);
    EXPECT_TRUE(r.error.contains(QStringLiteral("今のデータを保存できなかった"))) << r.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 10);
}

}  // namespace
}  // namespace soramiru::test
