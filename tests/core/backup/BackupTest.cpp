/*
 * Checks the manual backup and restore from the choice of destination down to the files written.
 * The first tests need no data folder: they cover the naming of the destination and the test for a
 * database file that can be read without files beside it. The others share a fixture that builds a
 * small library with known counts, copies it with backupLocal and reads the copy back with inspect
 * or a connection of its own. Loans are written together with the values derived from them, so a
 * copy taken halfway through a loan would show as a disagreement. The failure cases then look at
 * both sides, the live data and the older copy.
 */
#include "support/DataFixtures.h"

#include "core/backup/BackupFiles.h"
#include "core/backup/BackupPlan.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/platform/FileSizeLimit.h"
#include "core/platform/Secrets.h"
#include "core/support/DamagedDatabase.h"
#include "core/support/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace soramiru::test {
namespace {

using namespace backup;

TEST(BackupPlan, DestinationByMethodAndItsProblems)
{
    // The 42 seconds are dropped: a destination by time goes down to the minute, so two backups
    // within one minute get the same name.
    const QDateTime at(QDate(2024, 4, 5), QTime(13, 7, 42));
    QString target = QStringLiteral("/srv/Backup/");
    EXPECT_EQ(destination(target, Method::TimeStamped, at), QStringLiteral("/srv/Backup/2024年04月05日13時07分"));
    EXPECT_EQ(destination(target, Method::Overwrite, at), QStringLiteral("/srv/Backup"));
    // An empty target is filled in with the default through the reference, so the caller can show
    // what was chosen.
    QString empty;
    // The destination has '/' inside; the picker shows the target as typed.
    EXPECT_EQ(destination(empty, Method::Overwrite, at), QDir::fromNativeSeparators(defaultTarget()));
    EXPECT_EQ(empty, defaultTarget());
#ifdef _WIN32
    QString typed = QStringLiteral("D:\\Backup\\");
    EXPECT_EQ(destination(typed, Method::TimeStamped, at), QStringLiteral("D:/Backup/2024年04月05日13時07分"));
    EXPECT_EQ(typed, QStringLiteral("D:\\Backup\\"));
#endif

    const QString wrong = QStringLiteral("保存先のデータパス名が正しくないので、確かめてください。");
    // The first argument is the finished destination, the second the target as typed. A bare drive
    // or root is refused even with a dated folder below it, though with a different message. These
    // checks do not depend on the system, so the drive paths are tried everywhere.
    EXPECT_EQ(destinationProblem(QStringLiteral("C:"), QStringLiteral("C:")), wrong);
    EXPECT_EQ(destinationProblem(QStringLiteral("/"), QStringLiteral("/")), wrong);
    EXPECT_EQ(destinationProblem(QStringLiteral("/x/2024年04月05日13時07分"), QStringLiteral("/")),
              QStringLiteral("保存先のデータパス名を確かめてみてください。"));
    // A result that tests false means there is no problem.
    EXPECT_FALSE(destinationProblem(QStringLiteral("C:\\BookBackUp"), QStringLiteral("C:\\BookBackUp")));
}

TEST(BackupFiles, OnlyAFileWithoutALogAndOutOfLogModeStandsAlone)
{
    QTemporaryDir dir;
    const QString live = QDir(dir.path()).filePath(databaseFileName());
    {
        auto db = Database::openSqlite(live, QStringLiteral("standsAlone"));
        db->exec(QStringLiteral("CREATE TABLE t (x)"));
        db->exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        EXPECT_FALSE(files::standsAlone(live));  // its log is beside it
    }
    // Closing the last connection writes the log back into the database and removes it. The file
    // header still names log mode, so the missing -wal file alone does not settle the question.
    ASSERT_FALSE(QFile::exists(live + QStringLiteral("-wal")));
    EXPECT_FALSE(files::standsAlone(live));  // still in log mode: a reader would make a -shm
    EXPECT_FALSE(files::standsAlone(QDir(dir.path()).filePath(QStringLiteral("missing.sqlite"))));
    QFile text(QDir(dir.path()).filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Begins like a real header, but a space follows the 3 where SQLite has a zero byte. Comparing
    // only the readable part would take this note for a database.
    text.write("SQLite format 3 is what this says, not what it is");
    text.close();
    EXPECT_FALSE(files::standsAlone(text.fileName()));
}

// A data folder with its database, a letter text and a logo in a subfolder.
class LocalBackup : public ::testing::Test {
protected:
    // Builds 200 books and 20 patrons with no loans, so both derived values start in agreement
    // with the empty register. The rows go in as one transaction, which spares a commit for each
    // of them.
    void SetUp() override
    {
        dataFolder = QDir(dir.path()).filePath(QStringLiteral("Book"));
        QDir().mkpath(dataFolder + QStringLiteral("/logo"));
        data = Database::openSqlite(QDir(dataFolder).filePath(databaseFileName()), QStringLiteral("AAA"));
        MakeTable(prompter).createAndConvertDataTables(*data);
        Transaction t(*data);
        for (int i = 1; i <= 200; ++i)
            Query(*data, QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1, kashidashiF) VALUES (:PM1, :PM2, FALSE)"))
                .bind(QStringLiteral("PM1"), i)
                .bind(QStringLiteral("PM2"), QStringLiteral("本%1").arg(i))
                .exec();
        // Patron 1 becomes NAME_ID 000001 and seito_No 10001. lend pads the number to six digits
        // in the same way; otherwise its update would match no patron.
        for (int i = 1; i <= 20; ++i)
            Query(*data, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, mihenkyakuSU) VALUES (:PM1, :PM2, 0)"))
                .bind(QStringLiteral("PM1"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')))
                .bind(QStringLiteral("PM2"), QStringLiteral("1%1").arg(i, 4, 10, QLatin1Char('0')))
                .exec();
        t.commit();
        writeFile(QStringLiteral("Memo1.txt"), "{\\rtf1 letter}");
        writeFile(QStringLiteral("logo/mark.png"), "PNG");
    }
    // Writes into the data folder, replacing what was there. It makes no folders, so a subfolder
    // such as logo must exist already.
    void writeFile(const QString &rel, const QByteArray &bytes)
    {
        QFile f(QDir(dataFolder).filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // One loan as the desk makes it: the register row and both derived values together.
    static void lend(Database &db, int book, int patron)
    {
        // All three changes are committed together, so another connection sees the whole loan or
        // none of it. A book may be lent again without a return: that adds a second open row,
        // leaves the flag TRUE and raises the patron's count once more, which still agrees with
        // the register.
        Transaction t(db);
        Query(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (:PM1, :PM2, '1')"))
            .bind(QStringLiteral("PM1"), book)
            .bind(QStringLiteral("PM2"), QStringLiteral("%1").arg(patron, 6, 10, QLatin1Char('0')))
            .exec();
        Query(db, QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE Book_ID = :PM1")).bind(QStringLiteral("PM1"), book).exec();
        Query(db, QStringLiteral("UPDATE name SET mihenkyakuSU = mihenkyakuSU + 1 WHERE NAME_ID = :PM1"))
            .bind(QStringLiteral("PM1"), QStringLiteral("%1").arg(patron, 6, 10, QLatin1Char('0')))
            .exec();
        t.commit();
    }
    // Rows whose derived values disagree with the register.
    static qint64 disagreements(Database &db)
    {
        // Adds the books whose flag differs from having an open loan to the patrons whose count
        // differs from their open rows. An empty flag counts as FALSE. After lend(db, 5, 3) the
        // result is 0; with the register row alone it would be 2, one for the book and one for the
        // patron.
        return Query(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM BOOK b WHERE COALESCE(b.kashidashiF, FALSE) <> "
                                        "EXISTS (SELECT 1 FROM kashibo k WHERE k.BOOK_ID = b.Book_ID AND k.kashidashiF = '1')) + "
                                        "(SELECT COUNT(*) FROM name n WHERE n.mihenkyakuSU <> "
                                        "(SELECT COUNT(*) FROM kashibo k WHERE k.NAME_ID = n.NAME_ID AND k.kashidashiF = '1'))"))
            .scalar()
            .toLongLong();
    }

    // Destroyed after the database below it, so no file in the folder is still open when it is
    // deleted.
    QTemporaryDir dir;
    QString dataFolder;
    std::unique_ptr<Database> data;
    RecordingPrompter prompter;
};

TEST_F(LocalBackup, CopiesEveryFileAndAVerifiedDatabaseThatRestoresExactly)
{
    lend(*data, 5, 3);
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("target/2024年04月05日13時07分"));
    const Outcome o = backupLocal(*data, dataFolder, dest);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    // The copy goes into a folder named after the data folder, one level below the destination.
    // Restoring and inspecting take this inner folder.
    EXPECT_EQ(o.folder, QDir(dest).filePath(QStringLiteral("Book")));
    EXPECT_EQ(o.counts.books, 200);
    EXPECT_EQ(o.counts.patrons, 20);
    EXPECT_EQ(o.counts.loans, 1);
    EXPECT_TRUE(QFile::exists(o.folder + QStringLiteral("/Memo1.txt")));
    EXPECT_TRUE(QFile::exists(o.folder + QStringLiteral("/logo/mark.png")));
    // The partial name is used only until the database is complete, so a finished backup must not
    // contain it.
    EXPECT_FALSE(QFile::exists(o.folder + QStringLiteral("/data.sqlite.part")));

    // The copy needs no file beside it, so reading it (as the automatic
    // backup does with every generation at each run) copies nothing and
    // writes nothing into the backup.
    const QString copy = QDir(o.folder).filePath(databaseFileName());
    EXPECT_TRUE(files::standsAlone(copy));
    const QStringList before = QDir(o.folder).entryList(QDir::Files | QDir::Hidden);
    const QDateTime modified = QFileInfo(copy).lastModified();
    const BackupInfo info = inspect(o.folder);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.counts.loans, 1);
    EXPECT_EQ(QDir(o.folder).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(QFileInfo(copy).lastModified(), modified);

    // Changes after the backup go away again; what was there comes back.
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 100"));
    // Before the restore the live data has 100 books and two loans, while the backup has 200 and
    // one. The different numbers tell below which state is where.
    lend(*data, 6, 4);
    writeFile(QStringLiteral("Memo1.txt"), "changed");
    const QString keep = QDir(dir.path()).filePath(QStringLiteral("kept"));
    // Takes the pointer itself, not the database, because the file under the open connection is
    // replaced. Afterwards data must hold an open database again, which is checked before it is
    // used.
    const Outcome r = restoreLocal(data, dataFolder, o.folder, keep, prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(data);
    EXPECT_EQ(countRows(*data).books, 200);
    EXPECT_EQ(countRows(*data).loans, 1);
    EXPECT_EQ(disagreements(*data), 0);
    QFile memo(QDir(dataFolder).filePath(QStringLiteral("Memo1.txt")));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    EXPECT_EQ(memo.readAll(), QByteArray("{\\rtf1 letter}"));
    // The data as it was before the restore is kept as a backup of its own.
    const BackupInfo kept = inspect(r.folder);
    ASSERT_TRUE(kept.ok) << kept.error.toStdString();
    EXPECT_EQ(kept.counts.books, 100);
    EXPECT_EQ(kept.counts.loans, 2);
}

TEST_F(LocalBackup, ABackupTakenWhileLoansAreWrittenIsAlwaysSoundAndConsistent)
{
    data->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 50"));
    std::atomic<int> loans{0};
    std::atomic<bool> writerEnded{false};
    std::string writerError;  // read after the join
    const QString file = data->filePath();
    // A failed assertion leaves the test early: the writer is stopped and
    // joined then too, instead of a joinable thread ending the whole program.
    std::jthread writer([&](std::stop_token stop) {
        // An exception that leaves a thread's function ends the whole program, so it is caught and
        // its text kept for the test to compare after the join.
        try {
            auto other = Database::openSqlite(file, QStringLiteral("writer"));
            for (int i = 0; !stop.stop_requested() && i < 100000; ++i) {
                // Goes round the 200 books and 20 patrons: i = 0 and i = 200 both lend book 1 to
                // patron 1.
                lend(*other, 1 + i % 200, 1 + i % 20);
                ++loans;
            }
        } catch (const std::exception &e) {
            writerError = e.what();
        }
        // Set after an error as well, so the wait below ends even if the writer never reaches 20
        // loans.
        writerEnded = true;
    });
    // The backups start only when loans are really being written; otherwise the early rounds could
    // run with nothing to disturb them.
    while (loans < 20 && !writerEnded)
        std::this_thread::yield();
    for (int round = 0; round < 8; ++round) {
        const QString dest = QDir(dir.path()).filePath(QStringLiteral("round%1").arg(round));
        const Outcome o = backupLocal(*data, dataFolder, dest);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        auto copy = Database::openSqlite(QDir(o.folder).filePath(databaseFileName()), QStringLiteral("copy%1").arg(round));
        EXPECT_EQ(Query(*copy, QStringLiteral("PRAGMA integrity_check")).scalar().toString(), QStringLiteral("ok"));
        EXPECT_EQ(disagreements(*copy), 0) << "round " << round;
        // The count in the outcome has to be that of the copy. The live database has moved on by
        // now and would give another number.
        EXPECT_EQ(countRows(*copy).loans, o.counts.loans);
    }
    writer.request_stop();
    // writerError is an ordinary string, and only after this join may this thread read it.
    writer.join();
    EXPECT_EQ(writerError, std::string());
    // The wait ended at 20 or a little later, so a higher number shows the writer at work beyond
    // it.
    EXPECT_GT(loans.load(), 20);
}

// Other programs hold the files a backup reads and the older copy it
// replaces ("上書保存"): an editor has the letter open for writing, the
// search reads the database, a scanner looks at the older copy for a moment.
TEST_F(LocalBackup, FilesThatOtherProgramsHoldDoNotStopABackupOverTheOlderCopy)
{
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("same"));
    const Outcome first = backupLocal(*data, dataFolder, dest);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    data->exec(QStringLiteral("DELETE FROM BOOK WHERE Book_ID > 150"));
    // Written before the editor opens the file, so the second backup has newer content to bring
    // over while it is held.
    writeFile(QStringLiteral("Memo1.txt"), "{\\rtf1 newer}");

    HeldFile editor(QDir(dataFolder).filePath(QStringLiteral("Memo1.txt")), std::nullopt, QIODevice::ReadWrite);
    HeldFile search(data->filePath());
    // This holds the very file that the second backup has to replace, for one second.
    HeldFile scanner(QDir(first.folder).filePath(databaseFileName()), std::chrono::milliseconds(1000));
    ASSERT_TRUE(editor.opened() && search.opened() && scanner.opened());
    const Outcome second = backupLocal(*data, dataFolder, dest);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.folder, first.folder);
    EXPECT_EQ(inspect(second.folder).counts.books, 150);
    QFile memo(QDir(second.folder).filePath(QStringLiteral("Memo1.txt")));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    EXPECT_EQ(memo.readAll(), QByteArray("{\\rtf1 newer}"));
}

TEST_F(LocalBackup, AFolderThatCannotBeMadeOrAFullDiskIsAFailureAndLeavesTheDataAlone)
{
    writeFile(QStringLiteral("plainfile"), "x");
    // plainfile is a file, so no folder can be made below it. The path also lies inside the data
    // folder, so the test asks only for a failure with some text.
    const Outcome blocked = backupLocal(*data, dataFolder, QDir(dataFolder).filePath(QStringLiteral("plainfile/sub")));
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.error.isEmpty());

    // A file size limit stands in for a full disk: writes fail with EFBIG.
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("full"));
    // Declared outside the scope so that the result outlives the limit. The checks run after it is
    // lifted, when other writes of this process are free again.
    std::optional<Outcome> tried;
    {
        platform::ScopedFileSizeLimit limit(16 * 1024);
        // Skipping returns from the test here, after the blocked folder has been checked.
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this system";
        tried = backupLocal(*data, dataFolder, dest);
    }
    const Outcome &full = *tried;
    EXPECT_FALSE(full.ok);
    // Neither the finished name nor the partial one may remain, as a cut-off database under either
    // could be taken for a backup.
    EXPECT_FALSE(QFile::exists(QDir(dest).filePath(QStringLiteral("Book/data.sqlite"))));
    EXPECT_FALSE(QFile::exists(QDir(dest).filePath(QStringLiteral("Book/data.sqlite.part"))));
    EXPECT_EQ(countRows(*data).books, 200);
    EXPECT_EQ(Query(*data, QStringLiteral("PRAGMA integrity_check")).scalar().toString(), QStringLiteral("ok"));
}

// A damaged page in the live database is copied as it is; the check of the
// copy stops the backup instead of replacing the older copy with it.
TEST_F(LocalBackup, ADamagedDatabaseIsNoBackupAndTheOlderCopyStays)
{
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("same"));
    const Outcome first = backupLocal(*data, dataFolder, dest);
    ASSERT_TRUE(first.ok) << first.error.toStdString();

    // This folder is also called Book, so the backup aims at the same inner folder as the first
    // one. With another name it would land beside the older copy and prove nothing about replacing
    // it.
    const QString damagedFolder = QDir(dir.path()).filePath(QStringLiteral("damaged/Book"));
    copyDamaged(*data, QDir(damagedFolder).filePath(databaseFileName()));
    auto damaged = Database::openSqlite(QDir(damagedFolder).filePath(databaseFileName()), QStringLiteral("damaged"));
    const Outcome o = backupLocal(*damaged, damagedFolder, dest);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QStringLiteral("データフォルダのデータベースに傷がある"))) << o.error.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(first.folder).filePath(QStringLiteral("data.sqlite.part"))));
    const BackupInfo older = inspect(first.folder);
    EXPECT_TRUE(older.ok) << older.error.toStdString();
    // The older copy must still pass its check with all 200 books, not merely exist.
    EXPECT_EQ(older.counts.books, 200);
}

// The copy holds the patrons' names as the live file does. On Windows the
// data folder's access list is shared by design, and both files are alike.
TEST_F(LocalBackup, TheCopyOfTheDatabaseIsAsClosedAsTheLiveOne)
{
    ASSERT_TRUE(platform::makeDatabaseOwnerOnly(data->filePath()));
    const Outcome o = backupLocal(*data, dataFolder, QDir(dir.path()).filePath(QStringLiteral("target")));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const QString copy = QDir(o.folder).filePath(databaseFileName());
    // Compares the two files instead of asking for true, since on Windows the answer may be no for
    // both.
    EXPECT_EQ(platform::isOwnerOnly(copy), platform::isOwnerOnly(data->filePath())) << copy.toStdString();
}

TEST_F(LocalBackup, RestoringFromAFolderWithoutABackupChangesNothing)
{
    const QString empty = QDir(dir.path()).filePath(QStringLiteral("nothing"));
    // The folder exists but is empty, so the refusal is about its content and not about a missing
    // path.
    QDir().mkpath(empty);
    const Outcome r = restoreLocal(data, dataFolder, empty, QDir(dir.path()).filePath(QStringLiteral("kept")), prompter);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("このフォルダにはバックアップがありません。"));
    ASSERT_TRUE(data);
    EXPECT_EQ(countRows(*data).books, 200);
    // The refusal comes before the present data is put aside, so no kept copy is made for a
    // restore that does not happen.
    EXPECT_FALSE(QDir(QDir(dir.path()).filePath(QStringLiteral("kept"))).exists());
}

}  // namespace
}  // namespace soramiru::test
