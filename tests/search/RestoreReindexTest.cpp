// After a restore every word index reads the catalogue again, also one that
// did not search in between and whose change-log position the restored
// log reaches again with other changes.

#include "support/RecordingPrompter.h"

#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/schema/MakeTable.h"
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

}  // namespace
}  // namespace soramiru::test
