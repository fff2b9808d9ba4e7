/*
 * Fills a register with ten books, five patrons and nine loans whose figures can be worked out by
 * hand, and offers a fixture that does so for each engine. CollectionEngineTest takes db from
 * DataTablesTest, fills it through fillCollection() and opens a separate settings database in a
 * temporary folder. fillCollection() writes to whatever Database it is given, so it also works
 * without the fixture, but the tables have to exist first. Expected numbers in the tests rest on
 * these rows and on kCollectionToday, so a changed row or date means working them out again.
 */
#pragma once
// A small catalogue and register for "蔵書の状況": ten books over a few
// classes (a picture book, an unclassified one, two discarded, one out for
// years) and nine loans around the school years 2022-2026, on each engine.
// The figures are for 2027/03/15, in the school year 2026.

#include "support/DataFixtures.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {

inline const QDate kCollectionToday(2027, 3, 15);

inline void fillCollection(Database &db)
{
    struct Book {
        int id;
        QVariant ndc, colour;
        QDate registered;
        QString published;
        bool discarded;
        QDate discardDate;
        bool out;
    };
    // Rows at the edges: the number 0 of book 9 is a real class and not a missing one, book 7 is
    // discarded without a date, and book 8 is out, with its year in full-width digits.
    const Book books[] = {
        {1, 913.6, 9, QDate(2010, 5, 1), QStringLiteral("2009"), false, {}, false},
        {2, 910, 11, QDate(2012, 4, 10), QString(), false, {}, false},
        {3, 480, 4, QDate(2026, 5, 1), QStringLiteral(u"2025年"), false, {}, false},
        {4, 210, 2, QDate(2005, 1, 1), QStringLiteral(u"平成元年"), false, {}, false},
        {5, QVariant(), QVariant(), QDate(), QString(), false, {}, false},
        {6, 480, 4, QDate(2000, 4, 1), QString(), true, QDate(2024, 7, 1), false},
        {7, 100, 1, QDate(2001, 4, 1), QString(), true, {}, false},
        {8, 913, 9, QDate(2004, 6, 1), QStringLiteral(u"１９９０"), false, {}, true},
        {9, 0, 0, QDate(2023, 11, 11), QStringLiteral("2023"), false, {}, false},
        {10, 490, 4, QDate(2027, 3, 1), QString(), false, {}, false},
    };
    for (const Book &b : books) {
        QVariantMap row{{QStringLiteral("BOOK_ID"), b.id},
                        {QStringLiteral("syomei2"), QStringLiteral(u"本%1").arg(b.id)},
                        {QStringLiteral("seikyu"), QStringLiteral(u"%1-ア").arg(b.id)},
                        {QStringLiteral("syuppannen"), b.published},
                        {QStringLiteral("haikiF"), b.discarded},
                        {QStringLiteral("kashidashiF"), b.out}};
        // A null value is left out of the row, so the column stays unset; the 0 of book 9 is not
        // null and is written.
        if (!b.ndc.isNull())
            row[QStringLiteral("NDC_ID")] = b.ndc;
        if (!b.colour.isNull())
            row[QStringLiteral("yobi1_ID")] = b.colour;
        if (b.registered.isValid())
            row[QStringLiteral("tourokubi")] = b.registered;
        if (b.discardDate.isValid())
            row[QStringLiteral("haiki_date")] = b.discardDate;
        tables::insertRecord(db, QStringLiteral("BOOK"), row);
    }
    const std::tuple<const char *, const char *> patrons[] = {
        {"P00001", "10101"}, {"P00002", "10102"}, {"P00003", "20101"}, {"P00004", "20102"}, {"P00005", ""}};
    for (const auto &[id, no] : patrons)
        tables::insertRecord(db, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QString::fromLatin1(id)},
                                                          {QStringLiteral("seito_No"), QString::fromLatin1(no)}});
    // The number is kept per loan, apart from the patron's own: P00003 is registered under 20101
    // but has 10201 on the loan of 2022.
    struct Loan {
        int book;
        const char *patron, *no;
        QDate day;
        bool open;
    };
    // 2022/04/01 is the first day of a school year; 2027/04/01 lies after both the school year
    // 2026 and kCollectionToday, so it shows whether later loans stay out.
    const Loan loans[] = {
        {1, "P00001", "10101", QDate(2019, 6, 1), false},  {3, "P00001", "10101", QDate(2026, 5, 10), false},
        {3, "P00002", "10102", QDate(2026, 6, 1), false},  {4, "P00003", "20101", QDate(2023, 9, 1), false},
        {8, "P00001", "10101", QDate(2015, 1, 10), true},  {9, "P00002", "10102", QDate(2026, 5, 20), false},
        {10, "P00003", "20101", QDate(2027, 3, 5), false}, {4, "P00003", "10201", QDate(2022, 4, 1), false},
        {3, "P00001", "10101", QDate(2027, 4, 1), false},
    };
    for (const Loan &l : loans)
        tables::insertRecord(db, QStringLiteral("kashibo"),
                             {{QStringLiteral("BOOK_ID"), l.book},
                              {QStringLiteral("NAME_ID"), QString::fromLatin1(l.patron)},
                              {QStringLiteral("seitoNo"), QString::fromLatin1(l.no)},
                              {QStringLiteral("kashidashibi"), l.day},
                              {QStringLiteral("henkyakuyotei"), l.day.addDays(14)},
                              {QStringLiteral("kashidashiF"), l.open ? QStringLiteral("1") : QStringLiteral("0")}});
}

// The register on SQLite and on PostgreSQL, and a working folder's settings database.
class CollectionEngineTest : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // A skip inside the base SetUp() ends that function, not this one, so without the return
        // the lines below would go on with a db that was not prepared.
        if (IsSkipped())
            return;
        fillCollection(*db);
        settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("www"));
        tables::createIfMissing(*settings, schema::regist());
    }

    // settings is declared after dir and so destroyed first: the file is closed before its folder
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> settings;
};

}  // namespace soramiru::test
