// Loans counted per key on both engines: every loan in exactly one count,
// whatever the key holds (NULL, a quote, a comma, a line break, kana), and
// the progress reaching the number read.

#include "ledgers/LedgerFixtures.h"
#include "ledgers/LoanCounts.h"

#include <map>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// The engine comes from the test parameter, and db in the test body is that engine's database.
class LoanCounts : public test::LedgerEngineTest {};

// Eight loans go in and seven lie within the period. They fall under six pairs of book and patron,
// so the counts in want add up to 7.
TEST_P(LoanCounts, EveryLoanCountedOnceUnderItsKey)
{
    // A key with a quote, a comma and a line break, stored once beside book 1 and once beside
    // NULL: grouping must neither break on it nor merge the two.
    const QString odd = QStringLiteral("a'b,\nc");
    const struct {
        QVariant book;
        QString patron;
        QDate day;
    } loans[] = {
        {1, QStringLiteral("P00001"), QDate(2026, 4, 1)},  {1, QStringLiteral("P00001"), QDate(2026, 4, 2)},
        {1, odd, QDate(2026, 5, 1)},                       {QVariant(), odd, QDate(2026, 5, 2)},
        {QVariant(), QStringLiteral("P00002"), QDate(2026, 6, 1)}, {2, QStringLiteral("P00002"), QDate(2027, 3, 31)},
        {2, QStringLiteral("P00002"), QDate(2027, 4, 1)},  // after the period
        {3, QStringLiteral(u"としょかんの"), QDate(2026, 7, 7)},
    };
    for (const auto &l : loans)
        Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, kashidashiF) "
                                  "VALUES (:PM1, :PM2, '10101', :PM3, '0')"))
            .bind(QStringLiteral("PM1"), l.book)
            .bind(QStringLiteral("PM2"), l.patron)
            .bind(QStringLiteral("PM3"), l.day)
            .exec();
    // Both ends of the period are inclusive: the loans of 2026-04-01 and 2027-03-31 count, the one
    // of 2027-04-01 does not. So book 2 with P00002 ends at 1 although two loans were inserted.
    const LoanFilter filter{QStringLiteral(" WHERE kashibo.kashidashibi >= :PM1 AND kashibo.kashidashibi <= :PM2"),
                            {{QStringLiteral("PM1"), QDate(2026, 4, 1)}, {QStringLiteral("PM2"), QDate(2027, 3, 31)}}};
    // The counts must be the same with a progress callback and with an empty one.
    for (const bool withProgress : {false, true}) {
        std::map<QString, qint64> got;
        qint64 lastDone = 0;
        countLoansBy(
            *db, filter, {QStringLiteral("kashibo.BOOK_ID"), QStringLiteral("kashibo.NAME_ID")},
            withProgress ? LoanCountProgress([&lastDone](qint64 done, qint64) { lastDone = done; }) : LoanCountProgress(),
            [&got](const QVariantList &key, qint64 n) {
                // The key's values come in the order of the columns passed in, book first. A
                // failing ASSERT_EQ leaves only this callback, not the test.
                ASSERT_EQ(key.size(), 2);
                // Adding instead of assigning makes a key that is delivered twice show up as too
                // high a count.
                got[(key[0].isNull() ? QStringLiteral("null") : key[0].toString()) + u'|' + key[1].toString()] += n;
            });
        const std::map<QString, qint64> want{{QStringLiteral("1|P00001"), 2},
                                             {QStringLiteral("1|") + odd, 1},
                                             {QStringLiteral("null|") + odd, 1},
                                             {QStringLiteral("null|P00002"), 1},
                                             {QStringLiteral("2|P00002"), 1},
                                             {QStringLiteral(u"3|としょかんの"), 1}};
        EXPECT_EQ(got, want) << "progress " << withProgress;
        // Progress is measured in loans, not keys: 7 at the last call against six keys. Without a
        // callback lastDone keeps its 0.
        EXPECT_EQ(lastDone, withProgress ? 7 : 0);
    }
}

}  // namespace

SORAMIRU_ON_BOTH_ENGINES(LoanCounts);
