/*
 * Gives each desk test its databases and the helpers that write rows straight into the tables,
 * past the desk's own checks. SetUp brings both schemas up to date before it stores default
 * settings, since those rows need their tables. A test adds its rows, changes settings where it
 * must, and works through the desk that makeDesk opens on the same connections. expectConsistent
 * then compares stored flags and counts with the rows they derive from.
 */
#pragma once
// A data database on either engine, a settings database in a working folder
// of its own, and a few books and patrons written directly.

#include "support/DataFixtures.h"

#include "circulation/Desk.h"
#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/HeadRow.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

#include <QDateTime>

namespace soramiru::test {

class DeskFixture : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // The return leaves only this function, so a derived SetUp has to test db again before
        // using it.
        if (!db)
            return;
        MakeTable(prompter).upgradeDataTables(*db);
        settings = Database::openSqlite(QDir(work.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        MakeTable(prompter).settingsStep(*settings);
        // The tests count on these values: a due date 14 days after lending and a limit of 3
        // books.
        headrow::write(*settings, {{QStringLiteral("PM1"), 14}, {QStringLiteral("kashisuu"), 3}});
        settingsrows::writeReg(*db, 2, {{QStringLiteral("N1"), 0}, {QStringLiteral("N2"), 0}});
    }

    std::unique_ptr<circulation::Desk> makeDesk()
    {
        auto desk = std::make_unique<circulation::Desk>(*db, *settings, prompter, work.path());
        desk->open();
        return desk;
    }

    // The default date lies far enough back that an embargo on new books does not touch ordinary
    // test books.
    void addBook(qint64 id, const QString &title, const QString &isbn = {}, QDate registered = QDate(2020, 4, 1))
    {
        Query(*db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, ISBN, tourokubi, seikyu, HKN_ID) "
                                  "VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, 1)"))
            .bind(QStringLiteral("PM1"), id)
            .bind(QStringLiteral("PM2"), title)
            .bind(QStringLiteral("PM3"), isbn)
            .bind(QStringLiteral("PM4"), registered)
            .bind(QStringLiteral("PM5"), QStringLiteral("913"))
            .exec();
    }
    void addPatron(const QString &nameId, const QString &seitoNo, const QString &name)
    {
        Query(*db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (:PM1, :PM2, :PM3, 0)"))
            .bind(QStringLiteral("PM1"), nameId)
            .bind(QStringLiteral("PM2"), seitoNo)
            .bind(QStringLiteral("PM3"), name)
            .exec();
    }
    void setFlag(qint64 id, const QString &field)
    {
        // A column name cannot be bound, so it is spliced in. Setting kashidashiF this way adds no
        // kashibo row, which expectConsistent would count as a mismatch.
        Query(*db, QStringLiteral("UPDATE BOOK SET %1 = TRUE WHERE BOOK_ID = :PM1").arg(field))
            .bind(QStringLiteral("PM1"), id)
            .exec();
    }
    qint64 scalar(const QString &sql)
    {
        return Query(*db, sql).scalar().toLongLong();
    }
    // The derived values agree with the register.
    void expectConsistent()
    {
        // COALESCE matters: a NULL flag compared with <> yields NULL, and the row would drop out
        // of the count unnoticed.
        EXPECT_EQ(0, scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM BOOK WHERE (CASE WHEN COALESCE(kashidashiF, FALSE) THEN 1 ELSE 0 END) <> "
                         "(CASE WHEN EXISTS (SELECT 1 FROM kashibo WHERE kashibo.BOOK_ID = BOOK.BOOK_ID AND "
                         "kashibo.kashidashiF = '1') THEN 1 ELSE 0 END)")));
        EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM name WHERE COALESCE(mihenkyakuSU, 0) <> "
                                           "(SELECT COUNT(*) FROM kashibo WHERE kashibo.NAME_ID = name.NAME_ID AND "
                                           "kashibo.kashidashiF = '1')")));
        EXPECT_EQ(0, scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM BOOK WHERE (CASE WHEN COALESCE(yoyakuF, FALSE) THEN 1 ELSE 0 END) <> "
                         "(CASE WHEN EXISTS (SELECT 1 FROM yoyaku WHERE yoyaku.Book_ID = BOOK.BOOK_ID) THEN 1 ELSE 0 END)")));
    }

    // Declared before settings, so it is destroyed after it: the database object goes first, then
    // its folder.
    QTemporaryDir work;
    std::unique_ptr<Database> settings;
};

}  // namespace soramiru::test
