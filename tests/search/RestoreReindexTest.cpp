// After a restore every word index reads the catalogue again, also one that
// did not search in between and whose change-log position the restored
// log reaches again with other changes.

#include "search/HeldBuild.h"
#include "support/RecordingPrompter.h"

#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/schema/MakeTable.h"
#include "search/TFkensaku.h"
#include "search/WordIndex.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {
namespace {

TEST(RestoreReindex, AnIndexThatKeptTodaysTitlesFindsTheRestoredOnes)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Book"));
    QDir().mkpath(folder);
    RecordingPrompter prompter;
    auto data = Database::openSqlite(QDir(folder).filePath(backup::databaseFileName()), QStringLiteral("AAA"));
    MakeTable(prompter).createAndConvertDataTables(*data);
    for (int i = 1; i <= 40; ++i)
        Query(*data, QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (:PM1, :PM2)"))
            .bind(QStringLiteral("PM1"), i)
            .bind(QStringLiteral("PM2"), i == 1 ? QStringLiteral("ぐりとぐら") : QStringLiteral("ずかん%1").arg(i))
            .exec();
    search::WordIndex index;
    ASSERT_TRUE(index.available(*data));
    index.refresh(*data);
    const backup::Outcome older = backup::backupLocal(*data, folder, QDir(dir.path()).filePath(QStringLiteral("older")));
    ASSERT_TRUE(older.ok) << older.error.toStdString();

    // Today: the first book is renamed, and this workstation has read it.
    data->exec(QStringLiteral("UPDATE BOOK SET syomei1 = 'ねないこだれだ' WHERE Book_ID = 1"));
    for (int i = 2; i <= 20; ++i)
        data->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'きょう' WHERE Book_ID = %1").arg(i));
    index.refresh(*data);
    ASSERT_EQ(index.wordSearch(*data, {QStringLiteral("ねないこ")}), QList<qint64>{1});

    const backup::Outcome r =
        backup::restoreLocal(data, folder, older.folder, QDir(dir.path()).filePath(QStringLiteral("kept")), prompter);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Other workstations go on writing; the restored log climbs past where
    // this index stopped reading.
    for (int i = 21; i <= 40; ++i)
        data->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'あした' WHERE Book_ID = %1").arg(i));

    EXPECT_EQ(index.wordSearch(*data, {QStringLiteral("ぐりとぐら")}), QList<qint64>{1});
    EXPECT_TRUE(index.wordSearch(*data, {QStringLiteral("ねないこ")}).isEmpty());
}

// The index built in the background when the program starts holds its own
// connection to the data: a restore started while it still reads must not
// fail for it (Windows renames no open file), and the search then answers
// from the restored data, not from what the build had read before.
TEST(RestoreReindex, ABackgroundBuildStillReadingNeitherHoldsTheRestoreNorOutlivesIt)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Book"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(backup::databaseFileName());
    RecordingPrompter prompter;
    auto data = Database::openSqlite(file, QStringLiteral("AAA"));
    MakeTable(prompter).createAndConvertDataTables(*data);
    // More books than one batch, so that the build is held part-way.
    data->exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 600; ++i)
        Query(*data, QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (:PM1, :PM2)"))
            .bind(QStringLiteral("PM1"), i)
            .bind(QStringLiteral("PM2"), i == 1 ? QStringLiteral("ぐりとぐら") : QStringLiteral("ずかん%1").arg(i))
            .exec();
    data->exec(QStringLiteral("COMMIT"));
    const backup::Outcome older = backup::backupLocal(*data, folder, QDir(dir.path()).filePath(QStringLiteral("older")));
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    data->exec(QStringLiteral("UPDATE BOOK SET syomei1 = 'ねないこだれだ' WHERE Book_ID = 1"));

    HeldBuild held;
    search::WordIndex &index = search::sharedWordIndex(*data);
    index.buildInBackground([file] { return Database::openSqlite(file, QStringLiteral("search-index")); });
    held.waitUntilReading();

    const backup::Outcome r =
        backup::restoreLocal(data, folder, older.folder, QDir(dir.path()).filePath(QStringLiteral("kept")), prompter);
    held.letGo();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(data);
    // It let go before the swap rather than read on in the data let go of.
    EXPECT_TRUE(held.askedToStop());
    // The restored data, on a connection made anew, keeps the index that
    // builds again for it, not a second one beside it.
    ASSERT_EQ(&search::sharedWordIndex(*data), &index);

    EXPECT_EQ(index.wordSearch(*data, {QStringLiteral("ぐりとぐら")}), QList<qint64>{1});
    EXPECT_TRUE(index.wordSearch(*data, {QStringLiteral("ねないこ")}).isEmpty());
    EXPECT_EQ(index.bookCount(), 600);
}

}  // namespace
}  // namespace soramiru::test
