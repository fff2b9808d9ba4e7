/*
 * Builds the test data that ledger and statistics tests share and the checks they read it with.
 * Code tables are filled before the books that refer to them, and a column whose fixture value is
 * unset is left out of the insert, so queries also meet books without a date, class, place or
 * funding source. LedgerEngineTest repeats this for the engine given as its parameter and writes
 * the head row into a settings database of its own, so a test starts from a fresh catalogue. The
 * expected counts and page texts in the tests depend on these exact rows, so a changed book can
 * shift results elsewhere.
 */
#pragma once
// A small catalogue for the ledgers and the registration statistics: eight
// books over a few classes, places and funding sources, on each engine, with a
// working folder's settings database beside it.

#include "support/Golden.h"
#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/startup/HeadRow.h"
#include "reports/DataSource.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {

// Relies on the naming rule of the code tables: the key column is the table name plus _ID and the
// name column repeats the table name. For NDC and 480 the row is NDC_ID = 480, NDC = 動物学.
inline void addCode(Database &db, const QString &table, double code, const QString &name)
{
    tables::insertRecord(db, table, {{table + QStringLiteral("_ID"), code}, {table, name}});
}

// An invalid date or a null QVariant means that the column gets no value at all; fillCatalogue
// tests for both.
struct FixtureBook {
    int id;
    QDate registered;
    QString title;
    QVariant ndc, hkn, zaigen;
    double price;
    bool discarded = false;
    QDate discardDate = {};
};

// The rows cover edge cases: book 2 is registered on the last day of school year 2026, book 5 has
// neither date nor codes, and book 7 has a discard date without the discard flag. Class 912.5 lies
// between the named classes 912 and 913.
inline const std::vector<FixtureBook> &fixtureBooks()
{
    static const std::vector<FixtureBook> books{
        {1, QDate(2026, 4, 10), QStringLiteral(u"はらぺこあおむし"), 913.4, 1, 1, 1320.9},
        {2, QDate(2027, 3, 31), QStringLiteral(u"ぐりとぐら"), 913.6, 2, 2, 1100},
        {3, QDate(2025, 6, 1), QStringLiteral(u"からすのパンやさん"), 912.5, 1, 6, 980},
        {4, QDate(2017, 5, 1), QStringLiteral(u"エルマーのぼうけん"), 913.5, 2, QVariant(), 2000},
        {5, QDate(), QStringLiteral(u"なまえのないほん"), QVariant(), QVariant(), QVariant(), 500},
        {6, QDate(2026, 5, 1), QStringLiteral(u"どうぶつずかん"), 480, 1, 3, 2500.5, true, QDate(2026, 6, 1)},
        {7, QDate(2026, 7, 1), QStringLiteral(u"うみのいきもの"), 480, 2, 1, 1800, false, QDate(2026, 6, 15)},
        {8, QDate(2018, 4, 1), QStringLiteral(u"むしのくらし"), 480, 1, 4, 1234},
    };
    return books;
}

inline void fillCatalogue(Database &db)
{
    addCode(db, QStringLiteral("NDC"), 480, QStringLiteral(u"動物学"));
    addCode(db, QStringLiteral("NDC"), 912, QStringLiteral(u"戯曲"));
    addCode(db, QStringLiteral("NDC"), 913, QStringLiteral(u"小説．物語"));
    addCode(db, QStringLiteral("NDC"), 914, QStringLiteral(u"評論．エッセイ"));
    addCode(db, QStringLiteral("HKN"), 1, QStringLiteral(u"図書室"));
    addCode(db, QStringLiteral("HKN"), 2, QStringLiteral(u"学級文庫"));
    const QStringList sources{QStringLiteral(u"一般財源"), QStringLiteral(u"ＰＴＡ"), QString(), QStringLiteral(u"寄贈"),
                              QStringLiteral(u"補助金"), QStringLiteral(u"その他")};
    // Codes count from 1 in list order, so the empty third entry becomes source 3, a code with an
    // empty name, which book 6 uses.
    for (int i = 0; i < sources.size(); ++i)
        addCode(db, QStringLiteral("ZAIGEN"), i + 1, sources[i]);
    addCode(db, QStringLiteral("UKEIRE"), 1, QStringLiteral(u"ＡＡ書店"));
    for (const FixtureBook &b : fixtureBooks()) {
        QVariantMap row{{QStringLiteral("BOOK_ID"), b.id},
                        {QStringLiteral("syomei2"), b.title},
                        {QStringLiteral("cyosya1"), QStringLiteral(u"さくしゃ%1").arg(b.id)},
                        {QStringLiteral("kakaku"), b.price},
                        {QStringLiteral("syuppansya"), QStringLiteral(u"ふくいん館")},
                        {QStringLiteral("kenmei1"), QStringLiteral(u"ちいさなあおむしが、たくさんたべて大きくなるおはなし。")},
                        {QStringLiteral("UKEIRE_ID"), 1},
                        {QStringLiteral("haikiF"), b.discarded}};
        if (b.registered.isValid())
            row[QStringLiteral("tourokubi")] = b.registered;
        if (b.discardDate.isValid())
            row[QStringLiteral("haiki_date")] = b.discardDate;
        if (!b.ndc.isNull())
            row[QStringLiteral("NDC_ID")] = b.ndc;
        if (!b.hkn.isNull())
            row[QStringLiteral("HKN_ID")] = b.hkn;
        if (!b.zaigen.isNull())
            row[QStringLiteral("ZAIGEN_ID")] = b.zaigen;
        tables::insertRecord(db, QStringLiteral("BOOK"), row);
    }
}

// The book numbers of rows, in order.
inline std::vector<int> bookIds(const report::DataSource &rows)
{
    // Rows keep the order of the source, so a test can check sorting and selection with one
    // comparison.
    std::vector<int> out;
    const int c = rows.column(QStringLiteral("BOOK_ID"));
    for (int r = 0; r < rows.rowCount(); ++r)
        out.push_back(rows.value(r, c).toInt());
    return out;
}

// The catalogue on SQLite and on PostgreSQL, and a working folder's settings database.
class LedgerEngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The order matters: the tables have to exist before fillCatalogue inserts into them, and
        // head has to exist before its row is written.
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        SORAMIRU_REQUIRE_DB(*scratch);
        db = scratch->get();
        MakeTable(prompter).createAndConvertDataTables(*db);
        fillCatalogue(*db);
        settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("www"));
        tables::createIfMissing(*settings, schema::regist());
        tables::createIfMissing(*settings, schema::head());
        headrow::write(*settings, {{QStringLiteral("nendo"), 2026}, {QStringLiteral("date1"), QDate(2026, 4, 1)},
                                   {QStringLiteral("date2"), QDate(2027, 3, 31)}});
    }

    // Members are destroyed in reverse order, so settings closes its file before dir removes the
    // folder. db only points into scratch and must not outlive it.
    std::unique_ptr<ScratchDatabase> scratch;
    Database *db = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<Database> settings;
    RecordingPrompter prompter;
};

// The laid-out page against the copy kept under tests/ledgers/golden.
inline void expectGolden(const QString &dump, const QString &name)
{
    EXPECT_TRUE(matchesGoldenText(dump, QStringLiteral("ledgers/golden/") + name + QStringLiteral(".txt")));
}

}  // namespace soramiru::test
