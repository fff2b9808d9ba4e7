/*
 * Checks the text shown to the user when a statement fails. One test feeds made-up driver errors
 * straight to engineMessage, and the other makes a real SQLite file run out of room and reads the
 * message off the DbError that comes back. Both expect a Japanese sentence first and the engine's
 * own words after a line break.
 */
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/EngineMessage.h"
#include "core/db/Query.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {
namespace {

const QString kFull = QStringLiteral("ディスクがいっぱいで、データを書き込めませんでした。");
const QString kHeld = QStringLiteral("ほかのコンピュータか画面がデータを使っていたので、");
const QString kOther = QStringLiteral("データベースの操作が出来ませんでした。");

TEST(EngineMessage, AJapaneseSentenceFirstThenTheEnginesWordsOnTheirOwnLine)
{
    // The row with an empty code must be recognised by its words alone. The last row has neither
    // code nor words and still gets the general sentence.
    const struct {
        const char *code;
        const char *database;
        const char *driver;
        const QString &lead;
    } cases[] = {
        {"13", "database or disk is full", "Unable to fetch row", kFull},
        {"53100", "ERROR:  could not extend file: No space left on device", "QPSQL: Unable to create query", kFull},
        {"", "could not write: No space left on device", "", kFull},
        {"5", "database is locked", "Unable to fetch row", kHeld},
        {"40P01", "ERROR:  deadlock detected", "QPSQL: Unable to create query", kHeld},
        {"19", "UNIQUE constraint failed: NDC.NDC", "Unable to fetch row", kOther},
        {"", "", "", kOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.database);
        const QSqlError e(QString::fromUtf8(c.driver), QString::fromUtf8(c.database), QSqlError::StatementError,
                          QString::fromUtf8(c.code));
        const QString message = engineMessage(e);
        EXPECT_TRUE(message.startsWith(c.lead)) << message.toStdString();
        // QSqlError::text() puts the database's words before the driver's, so the whole joined
        // text has to close the message.
        const QString engine = e.text().trimmed();
        if (engine.isEmpty())
            EXPECT_FALSE(message.contains(u'\n'));
        else
            EXPECT_TRUE(message.endsWith(u'\n' + engine)) << message.toStdString();
    }
}

// A database that may not grow is full as a full disk is, through the same path.
TEST(EngineMessage, AFullDatabaseIsNamedAsSuch)
{
    QTemporaryDir dir;
    auto db = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("full.sqlite")), QStringLiteral("full"));
    db->exec(QStringLiteral("CREATE TABLE t (x TEXT)"));
    const qint64 pages = Query(*db, QStringLiteral("PRAGMA page_count")).scalar().toLongLong();
    // The limit is counted from the size after CREATE TABLE, so the table itself fits and only the
    // inserts can hit it.
    db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    try {
        for (int i = 0; i < 100; ++i)
            Query(*db, QStringLiteral("INSERT INTO t VALUES (:PM1)")).bind(QStringLiteral("PM1"), QString(2000, u'x')).exec();
        FAIL() << "the database took 200 KB in three pages";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(kFull)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\ndatabase or disk is full"))) << e.message().toStdString();
    }
}

}  // namespace
}  // namespace soramiru::test
