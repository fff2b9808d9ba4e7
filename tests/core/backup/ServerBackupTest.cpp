#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/backup/DataBackup.h"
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
            if (serverRequired())
                FAIL() << "SORAMIRU_TEST_PG is not set but CI requires PostgreSQL";
            GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";
        }
        admin = Database::openPostgres(*server, QStringLiteral("admin"));
        settings = *server;
        settings.database = QStringLiteral("soramiru_bk_%1").arg(QCoreApplication::applicationPid());
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
        admin->exec(QStringLiteral("CREATE DATABASE %1").arg(settings.database));
        data = Database::openPostgres(settings, QStringLiteral("AAA"));
        MakeTable(prompter).createAndConvertDataTables(*data);
        data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) SELECT g, '本' || g FROM generate_series(1, 300) g"));
        data->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (7, '000001', '1')"));
    }
    void TearDown() override
    {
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
    const Outcome o = backupServer(*data, settings, dir.path());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.counts.books, 300);
    const BackupInfo info = inspect(o.folder);
    ASSERT_TRUE(info.ok);
    EXPECT_TRUE(info.isDump);
    EXPECT_EQ(info.counts.loans, 1);

    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 10"));
    data->exec(QStringLiteral("DELETE FROM kashibo"));
    const Outcome r = restoreServer(*data, settings, o.folder, QDir(dir.path()).filePath(QStringLiteral("kept")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(countRows(*data).books, 300);
    EXPECT_EQ(countRows(*data).loans, 1);
    EXPECT_EQ(Query(*data, QStringLiteral("SELECT syomei1 FROM BOOK WHERE Book_ID = 300")).scalar().toString(),
              QStringLiteral("本300"));
    const BackupInfo kept = inspect(r.folder);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.counts.books, 10);
}

TEST_F(ServerBackup, AnUnreachableServerIsAFailure)
{
    ServerSettings wrong = settings;
    wrong.database = QStringLiteral("no_such_database_here");
    const Outcome o = backupServer(*data, wrong, dir.path());
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(o.folder).filePath(dumpFileName())));
}

}  // namespace
}  // namespace soramiru::test
