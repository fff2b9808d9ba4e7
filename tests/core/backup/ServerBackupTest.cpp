/*
 * Backs up and restores a PostgreSQL library through the server's own dump, comparing rows and
 * counts before and after. Each test gets a fresh database with 300 books and one loan, made and
 * dropped over a separate admin connection; without a configured server the tests are skipped or,
 * where one is required, fail. A restore first keeps the present data as another dump, which can
 * be inspected or restored in turn. Connections announce themselves through serveruse::share, and
 * a restore is refused while another one has done so.
 */
#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/backup/DataBackup.h"
#include "core/backup/ServerUse.h"
#include "core/db/Query.h"
#include "core/schema/MakeTable.h"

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
    void SetUp() override
    {
        const auto server = testServer();
        if (!server) {
            // Where a server is required, a missing setting has to fail; a skip would let the run
            // pass without testing anything.
            if (serverRequired())
                FAIL() << "SORAMIRU_TEST_PG is not set but CI requires PostgreSQL";
            GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";
        }
        // PostgreSQL does not drop a database from a connection to that same database, so creating
        // and dropping go through this one.
        admin = Database::openPostgres(*server, QStringLiteral("admin"));
        settings = *server;
        // The process id keeps test runs going on at the same time out of each other's database.
        settings.database = QStringLiteral("soramiru_bk_%1").arg(QCoreApplication::applicationPid());
        // A crashed run with the same process id may have left its database behind. FORCE ends the
        // connections still open to it, which would otherwise block the drop.
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
        admin->exec(QStringLiteral("CREATE DATABASE %1").arg(settings.database));
        data = Database::openPostgres(settings, QStringLiteral("AAA"));
        MakeTable(prompter).createAndConvertDataTables(*data);
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) SELECT g, '本' || g FROM generate_series(1, 300) g"));
        data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (7, '000001', '1')"));
        ASSERT_TRUE(serveruse::share(*data));  // as every program does when it connects
    }
    QString rows()
    {
        QStringList out;
        Query q(*data, QStringLiteral("SELECT Book_ID, syomei1 FROM BOOK ORDER BY Book_ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + u'|' + q.value(1).toString();
        return out.join(u'\n');
    }
    void TearDown() override
    {
        // Also runs after a skipped SetUp, when admin is still null. The test's own connection is
        // closed before its database is dropped.
        data.reset();
        if (admin)
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
    }

    ServerSettings settings;
    std::unique_ptr<Database> admin;
    std::unique_ptr<Database> data;
    RecordingPrompter prompter;
    QTemporaryDir dir;
};

TEST_F(ServerBackup, TheServersDumpIsCheckedAndRestoresTheBackedUpRowsInOneStep)
{
    // settings goes along with the open connection because the dump tool makes a connection of its
    // own.
    const Outcome o = backupServer(*data, settings, dir.path());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.counts.books, 300);
    const BackupInfo info = inspect(o.folder);
    ASSERT_TRUE(info.ok);
    // Tells a server dump from the copied SQLite file of a local backup.
    EXPECT_TRUE(info.isDump);
    EXPECT_EQ(info.counts.loans, 1);

    // Leaves 10 books and no loan, so 300 and 1 can only come from the dump, and 10 in the kept
    // copy shows that it was taken before the restore.
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    data->exec(QStringLiteral("DELETE FROM kashibo"));
    // Takes the database by reference, so the same connection has to work after the restore.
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
    // This dump lacks the index, and so does the one that the first restore keeps, because the
    // live table has lost it too.
    const Outcome older = backupServer(*data, settings, QDir(dir.path()).filePath(QStringLiteral("older")));
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    const QString olderRows = rows();
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 120"));
    // A changed title besides the deleted rows: a restore that only filled in missing books would
    // leave it as it is.
    data->exec(QStringLiteral("UPDATE BOOK SET syomei1 = 'きょうの本' WHERE Book_ID = 3"));
    const QString todayRows = rows();
    const QString keep = QDir(dir.path()).filePath(QStringLiteral("kept"));
    const QDateTime minute(QDate(2024, 4, 5), QTime(13, 7));

    // The fixed time makes both restores ask for the same folder name under keep.
    const Outcome first = restoreServer(*data, settings, older.folder, keep, prompter, minute);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(rows(), olderRows);
    const auto openLoansIndexes = [&] {
        return Query(*data, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'kashibo_open_loans'"))
            .scalar()
            .toInt();
    };
    // Neither dump contains the index, so 1 here and again after the undo means that each restore
    // put it back.
    EXPECT_EQ(openLoansIndexes(), 1);
    const Outcome undo = restoreServer(*data, settings, first.folder, keep, prompter, minute);
    ASSERT_TRUE(undo.ok) << undo.error.toStdString();
    EXPECT_EQ(rows(), todayRows);
    // With one shared name the undo would write over the dump it is reading.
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
        QFile good(QDir(o.folder).filePath(dumpFileName()));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        QFile cut(QDir(damaged).filePath(dumpFileName()));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Keeps the first third, so the file begins like a proper dump and breaks off. The block
        // closes it before inspect looks.
        cut.write(good.read(good.size() / 3));
    }
    EXPECT_FALSE(inspect(damaged).ok);
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    const QString keep = QDir(dir.path()).filePath(QStringLiteral("kept"));
    EXPECT_FALSE(restoreServer(*data, settings, damaged, keep, prompter).ok);
    // Still 10 and not 300 or 0: the damaged dump was turned away before any row was touched.
    EXPECT_EQ(countRows(*data).books, 10);

    // A second connection to the same database plays the other workstation; it counts as one only
    // after sharing.
    auto other = Database::openPostgres(settings, QStringLiteral("other"));
    ASSERT_TRUE(serveruse::share(*other));
    const Outcome refused = restoreServer(*data, settings, o.folder, keep, prompter);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("ほかのワークステーション"))) << refused.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 10);
    // Closing the connection is enough to give up its share, so a workstation that goes away does
    // not block restores.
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
    // Only the settings are wrong. The connection in data still works and could count rows, so the
    // failure has to be reported from the dump.
    ServerSettings wrong = settings;
    wrong.database = QStringLiteral("no_such_database_here");
    const Outcome o = backupServer(*data, wrong, dir.path());
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.isEmpty());
    // A failed dump must leave nothing under the name that a restore would look for.
    EXPECT_FALSE(QFile::exists(QDir(o.folder).filePath(dumpFileName())));
}

}  // namespace
}  // namespace soramiru::test
