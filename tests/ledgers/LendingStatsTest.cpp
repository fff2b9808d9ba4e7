// The lending statistics without windows: the groups each ranking keeps, the
// bound minimum count, the WTBL tables, the saved inputs and the laid-out
// first page of each report against its golden copy.

#include "ledgers/LendingFixtures.h"

#include "core/books/BookStore.h"
#include "ledgers/LendingStats.h"
#include "reports/Document.h"

#include <QRegularExpression>

#include <map>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// Each test starts from the same filled loans: nine in the school year 2026, of books 1, 2, 3, 4
// and 8, by four patrons. The expected counts below all add up from these, so a change to
// fillLoans changes most of them.
class LendingStats : public test::LedgerEngineTest {
protected:
    void SetUp() override
    {
        // The base class has to run first because it provides db; where it leaves db null, there
        // is nothing to fill.
        test::LedgerEngineTest::SetUp();
        if (db)
            test::fillLoans(*db);
    }
};

const QString kSchool = QStringLiteral(u"ひまわり市立ひまわり小学校");

// The school year from 1 April to 31 March, both days included. The patron numbers are filled in
// but have no effect until ranged() switches the range on: book 1 counts 3 loans here and 2 within
// 10101 to 10199.
LendingInputs year(int minimum = 1, RankKey key = RankKey::BookNumber, bool names = false)
{
    LendingInputs in;
    in.first = QDate(2026, 4, 1);
    in.last = QDate(2027, 3, 31);
    in.firstNo = QStringLiteral("10101");
    in.lastNo = QStringLiteral("10199");
    in.minimum = minimum;
    in.key = key;
    in.names = names;
    return in;
}

// Takes the inputs by value, so the caller's own copy stays without a range. Both ends belong to
// the range.
LendingInputs ranged(LendingInputs in, const QString &from, const QString &to)
{
    in.range = true;
    in.firstNo = from;
    in.lastNo = to;
    return in;
}

// "key:count" of each group in order; ties are compared as a set by sorting within equal counts.
QStringList groups(const report::DataSource &rows)
{
    // A multimap keeps equal keys in the order they were inserted, so groups of equal count come
    // out as the query gave them. Callers therefore sort before they compare.
    std::multimap<qint64, QString, std::greater<>> byCount;
    const int k = rows.column(QStringLiteral("KEYV")), c = rows.column(QStringLiteral("cnt"));
    // Starts at the largest value so that the first row passes the order check whatever its count.
    qint64 previous = LLONG_MAX;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const qint64 n = rows.value(r, c).toLongLong();
        EXPECT_LE(n, previous) << "largest count first";
        previous = n;
        byCount.emplace(n, rows.value(r, k).toString());
    }
    QStringList out;
    for (const auto &[n, key] : byCount)
        out << key + u':' + QString::number(n);
    return out;
}

TEST_P(LendingStats, BookRankingGroupsByEachKey)
{
    // The minimum applies to the count of the whole group, not of one book. Book 1 has 3 loans and
    // book 8 has 1, so their shared title passes a minimum of 3 with 4. By ISBN, the 3 loans of
    // book 1 and the 2 of book 2 make 5. In the empty period the first day is 1 April 2027, one
    // day after the last.
    struct Case {
        const char *what;
        LendingInputs in;
        QStringList expected;  // within equal counts in the multimap's insertion order: the query's
    } cases[] = {
        // Both ends of the period count, returned loans too; each copy is its own group.
        {"by number", year(), {"1:3", "2:2", "4:2", "3:1", "8:1"}},
        {"by number, minimum 2 bound", year(2), {"1:3", "2:2", "4:2"}},
        {"by number, range 10101-10199", ranged(year(), "10101", "10199"), {"1:2", "2:1", "4:1"}},
        // Books 1 and 2 share a 12-digit ISBN; book 4's short one and book 8 without one are left out.
        {"by ISBN", year(1, RankKey::Isbn), {"978483400001:5", "978483400002:1"}},
        {"by title joins books 1 and 8", year(3, RankKey::Title), {QString::fromUtf16(u"はらぺこあおむし:4")}},
        {"minimum above every count", year(6), {}},
        {"empty period", [] { auto in = year(); in.first = in.last.addDays(1); return in; }(), {}},
    };
    for (const Case &c : cases) {
        // The row table lives until the end of this statement, and groups() copies the keys out,
        // so no pointer to it is needed afterwards.
        QStringList got = groups(*rankBooks(*db, c.in));
        QStringList want = c.expected;
        // Equal counts follow one another in no defined order.
        const auto norm = [](QStringList l) {
            // Sorts by the number after the last colon, largest first, then by the whole text.
            // Counting from the end keeps the count readable even if a title holds a colon itself.
            std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) {
                return a.section(u':', -1).toInt() > b.section(u':', -1).toInt() ||
                       (a.section(u':', -1) == b.section(u':', -1) && a < b);
            });
            return l;
        };
        EXPECT_EQ(norm(got), norm(want)) << c.what;
    }
    // The title groups of equal count are all there.
    EXPECT_EQ(rankBooks(*db, year(2, RankKey::Title))->rowCount(), 3);
}

// Deleting books keeps their loans: the rankings of the year still count
// them, under the book's number and under the ISBN the loans stored, each
// group with a borrower line per loan.
TEST_P(LendingStats, DeletedBooksStayInTheRankingsUnderTheirNumberAndStoredIsbn)
{
    // Must stop the test if it fails: with the books still there, the unchanged rankings below
    // would prove nothing.
    ASSERT_EQ(BookStore(*db).removeMany({1, 3}), 2);
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // The same groups as before the deletion. A plain sort is enough here, since groups() has
    // already checked that the counts fall.
    EXPECT_EQ(sorted(groups(*rankBooks(*db, year()))), sorted({"1:3", "2:2", "4:2", "3:1", "8:1"}));
    // This group now joins the deleted book 1 with book 2, which is still in stock, so 3 + 2 must
    // still give 5.
    EXPECT_EQ(sorted(groups(*rankBooks(*db, year(1, RankKey::Isbn)))), sorted({"978483400001:5", "978483400002:1"}));
    // A minimum of 1 keeps both ISBN groups; 2 drops the one with a single loan, which belongs to
    // deleted book 3.
    for (const int minimum : {1, 2}) {
        const LendingInputs in = year(minimum, RankKey::Isbn);
        const auto rows = rankBooks(*db, in);
        const auto borrowers = bookBorrowers(*db, in, rows.get());
        const int k = rows->column(QStringLiteral("KEYV")), c = rows->column(QStringLiteral("cnt"));
        for (int r = 0; r < rows->rowCount(); ++r) {
            const auto lines = borrowers->value(rows->value(r, k).toString());
            // A key without borrowers gives a null pointer, so this has to stop the test before
            // lines is used.
            ASSERT_TRUE(lines) << rows->value(r, k).toString().toStdString();
            EXPECT_EQ(lines->rowCount(), rows->value(r, c).toInt()) << rows->value(r, k).toString().toStdString();
        }
    }
    // Unrestricted, the borrowers of every group.
    const auto all = bookBorrowers(*db, year(1, RankKey::Isbn), nullptr);
    // The 5 lines are the 3 loans of the deleted book 1 and the 2 of book 2.
    ASSERT_TRUE(all->value(QStringLiteral("978483400001")));
    EXPECT_EQ(all->value(QStringLiteral("978483400001"))->rowCount(), 5);
}

TEST_P(LendingStats, ByTitleAMissingAndAnEmptyTitleAreOneGroupWithItsOwnLines)
{
    // SQL keeps NULL and '' apart when grouping, but both read back as an empty key. Unjoined,
    // books 3 and 4 would give ":1" and ":2", and both rows would look up the same borrowers.
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = NULL WHERE BOOK_ID = 3"));
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = '' WHERE BOOK_ID = 4"));
    const LendingInputs in = year(1, RankKey::Title);
    const auto rows = rankBooks(*db, in);
    // The pattern picks the groups with nothing before the colon. There must be exactly one, with
    // 1 loan of book 3 and 2 of book 4.
    EXPECT_EQ(groups(*rows).filter(QRegularExpression(QStringLiteral("^:"))), QStringList{QStringLiteral(":3")});
    const auto borrowers = bookBorrowers(*db, in, rows.get());
    const int k = rows->column(QStringLiteral("KEYV")), c = rows->column(QStringLiteral("cnt"));
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QString key = rows->value(r, k).toString();
        const auto lines = borrowers->value(key);
        ASSERT_TRUE(lines) << key.toStdString();
        EXPECT_EQ(lines->rowCount(), rows->value(r, c).toInt()) << key.toStdString();
    }
}

TEST_P(LendingStats, BorrowersOfTheRankedGroupsOnlyAndEachOfTheirLoans)
{
    // The ranked groups' loans are read by their books; every group has as
    // many lines as it counts, and no other group is read.
    for (const RankKey key : {RankKey::BookNumber, RankKey::Isbn, RankKey::Title}) {
        // No group reaches 6, so the last round passes an empty ranking. That must give no
        // borrowers at all, unlike a null ranking, which lifts the restriction.
        for (const int minimum : {1, 2, 6}) {
            const LendingInputs in = year(minimum, key);
            const auto rows = rankBooks(*db, in);
            const auto borrowers = bookBorrowers(*db, in, rows.get());
            const int k = rows->column(QStringLiteral("KEYV")), c = rows->column(QStringLiteral("cnt"));
            // Equal sizes rule out groups beyond the ranked ones, and the loop below finds each
            // ranked one, so together they show that the two sets of keys match.
            EXPECT_EQ(borrowers->size(), rows->rowCount()) << int(key) << " min " << minimum;
            for (int r = 0; r < rows->rowCount(); ++r) {
                const auto lines = borrowers->value(rows->value(r, k).toString());
                ASSERT_TRUE(lines) << rows->value(r, k).toString().toStdString();
                EXPECT_EQ(lines->rowCount(), rows->value(r, c).toInt()) << rows->value(r, k).toString().toStdString();
            }
        }
    }
}

TEST_P(LendingStats, BorrowerLinesBelongToTheirGroup)
{
    const auto borrowers = bookBorrowers(*db, year(1, RankKey::Isbn));
    const auto lines = [&](const QString &key) {
        QStringList out;
        const auto rows = borrowers->value(key);
        // A missing key gives a null pointer and so an empty list, which fails the comparison
        // instead of crashing.
        for (int r = 0; rows && r < rows->rowCount(); ++r)
            out << rows->value(r, 0).toString() + u' ' + rows->value(r, 1).toString();
        return out;
    };
    // Not sorted first, so the order by patron number is part of what is expected. Patron 10101
    // appears twice because each loan has its own line.
    EXPECT_EQ(lines(QStringLiteral("978483400001")),
              (QStringList{QStringLiteral(u"10101 あおき　はると"), QStringLiteral(u"10101 あおき　はると"),
                           QStringLiteral(u"10102 うえだ　そうた"), QStringLiteral(u"10305 いとう　ゆい"),
                           QStringLiteral(u"30101 えんどう　めい")}));
    // The last argument of year() switches the borrowers' names on: the name stands once on the
    // first page here, and not at all in the plain report below.
    const auto doc = runBookRanking(*db, year(1, RankKey::Isbn, true), kSchool).layout();
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral(u"30101 えんどう　めい")).size(), 1u);
    const auto plain = runBookRanking(*db, year(1, RankKey::Isbn, false), kSchool).layout();
    EXPECT_TRUE(plain.pages[0].withText(QStringLiteral(u"30101 えんどう　めい")).empty());
}

TEST_P(LendingStats, PatronRankingCountsByFixedNumberAndPrintsTheCurrentOne)
{
    const auto rows = rankPatrons(*db, *settings, year());
    QStringList got;
    for (int r = 0; r < rows->rowCount(); ++r)
        got << QStringLiteral("%1 %2 %3").arg(rows->value(r, rows->column(QStringLiteral("Name_ID"))).toString(),
                                              rows->value(r, rows->column(QStringLiteral("Seito_No"))).toString(),
                                              rows->value(r, rows->column(QStringLiteral("suu"))).toString());
    // P00003 has two loans under two different numbers. They count together because the fixed
    // number makes the group, and the line shows the present number, 20102.
    EXPECT_EQ(got, (QStringList{"P00001 10101 3", "P00002 10305 2", "P00003 20102 2", "P00004 30101 2"}));
    EXPECT_EQ(rankPatrons(*db, *settings, year(3))->rowCount(), 1);
    // The range applies to the number on the loan: P00003 borrowed once as 10102.
    const auto first = rankPatrons(*db, *settings, ranged(year(), "10102", "10102"));
    ASSERT_EQ(first->rowCount(), 1);
    EXPECT_EQ(first->value(0, first->column(QStringLiteral("Seito_No"))).toString(), QStringLiteral("20102"));
    // The first ranking had four rows and this last one has one, so a count of 1 shows that each
    // run replaces the contents of WTBL and does not add to them. The check has to follow the
    // ranged ranking directly.
    EXPECT_EQ(Query(*settings, QStringLiteral("SELECT COUNT(*) FROM WTBL")).scalar().toInt(), 1);
}

TEST_P(LendingStats, ClassTableSpreadsLoansOverTheSchoolYear)
{
    std::vector<std::pair<qint64, qint64>> gauge;
    const auto rows = classMonthTable(*db, *settings, year(), [&](qint64 done, qint64 all) { gauge.emplace_back(done, all); });
    QStringList got;
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStringList cells;
        // The 14 cells are the class, the twelve months from April to March and the row's total.
        for (int c = 0; c < 14; ++c)
            cells << rows->value(r, c).toString();
        got << cells.join(u' ');
    }
    // 30 April is April (t01), 15 January is t10; 10305 is class 103 of grade 1.
    EXPECT_EQ(got, (QStringList{"101 1 0 1 0 0 1 0 0 0 1 0 0 4", "103 1 1 0 0 0 0 0 0 0 0 0 0 2",
                                "201 0 0 0 0 0 0 1 0 0 0 0 0 1", "301 0 0 0 0 0 0 0 0 1 0 0 1 2"}));
    // Twelve month sums and the grand total, which equals the nine loans of the year.
    EXPECT_EQ(classMonthTotals(*rows), (std::vector<qint64>{2, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 9}));
    ASSERT_FALSE(gauge.empty());
    // The last report must be 9 of 9, so that a progress bar ends full.
    EXPECT_EQ(gauge.back(), std::make_pair(qint64(9), qint64(9)));

    LendingInputs none = year();
    // The last day falls before the first, so no loan can match; the totals must still have all 13
    // places, each zero.
    none.last = none.first.addDays(-1);
    const auto empty = classMonthTable(*db, *settings, none);
    EXPECT_EQ(empty->rowCount(), 0);
    EXPECT_EQ(classMonthTotals(*empty), std::vector<qint64>(13, 0));
    EXPECT_EQ(monthColumn(QDate(2027, 3, 1)), 12);
    EXPECT_EQ(monthColumn(QDate(2026, 12, 31)), 9);
}

TEST_P(LendingStats, RecordsGoByCurrentNumberAndLoanDate)
{
    // Here the range is tested against the present number, unlike in the patron ranking. The loan
    // made as 10102 in June therefore appears under 20102, and patron 30101 is left out.
    const auto rows = borrowerRecords(*db, ranged(year(), "10101", "20199"));
    QStringList got;
    for (int r = 0; r < rows->rowCount(); ++r)
        got << rows->value(r, rows->column(QStringLiteral("Seito_No"))).toString() + u' ' +
                   value::toDate(rows->value(r, rows->column(QStringLiteral("kashidashibi")))).toString(Qt::ISODate);
    EXPECT_EQ(got, (QStringList{"10101 2026-04-01", "10101 2026-09-01", "10101 2027-01-15", "10305 2026-04-30",
                                "10305 2026-05-20", "20102 2026-06-10", "20102 2026-10-10"}));
    const auto doc = borrowerRecordReport(year(), rows, kSchool).layout();
    // Seven loans of three patrons give three pages, as each patron starts a new one; the third
    // belongs to the patron now numbered 20102.
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.pages[2].withText(QStringLiteral(u"うえだ　そうた")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("3")).size(), 1u);  // 貸出図書数 of the first section
}

TEST_P(LendingStats, FirstOpeningTakesHeadAndClosingKeepsTheInputs)
{
    // Has to be written before the first load, which takes the patron numbers from here because no
    // inputs are saved yet.
    headrow::write(*settings, {{QStringLiteral("seito_No1"), QStringLiteral("10101")}, {QStringLiteral("seito_No2"), QStringLiteral("69999")}});
    LendingInputs in = loadLendingInputs(*settings, ledgers::Lending::Books);
    EXPECT_EQ(in.first, QDate(2026, 4, 1));
    EXPECT_EQ(in.last, QDate(2027, 3, 31));
    EXPECT_EQ(in.firstNo, QStringLiteral("10101"));
    EXPECT_EQ(in.lastNo, QStringLiteral("69999"));
    EXPECT_EQ(in.minimum, 1);  // 0 in a new row becomes 1
    EXPECT_FALSE(in.range);
    // With the range off, fromNo() gives the lowest number although firstNo holds 10101; with it
    // on, toNo() below gives the number entered.
    EXPECT_EQ(in.fromNo(), QStringLiteral("00000"));

    in = ranged(year(4, RankKey::Title, true), "20101", "20199");
    saveLendingInputs(*settings, ledgers::Lending::Books, in);
    const LendingInputs back = loadLendingInputs(*settings, ledgers::Lending::Books);
    EXPECT_EQ(back.minimum, 4);
    EXPECT_EQ(back.key, RankKey::Title);
    EXPECT_TRUE(back.names);
    EXPECT_TRUE(back.range);
    EXPECT_EQ(back.toNo(), QStringLiteral("20199"));

    // The class window always starts with "なし"; the record window always uses its range.
    saveLendingInputs(*settings, ledgers::Lending::ClassMonth, in);
    // The inputs were saved with the range on, so this shows that loading switches it off. The
    // record window has saved nothing in this test and still loads with it on.
    EXPECT_FALSE(loadLendingInputs(*settings, ledgers::Lending::ClassMonth).range);
    EXPECT_TRUE(loadLendingInputs(*settings, ledgers::Lending::Record).range);
}

TEST_P(LendingStats, FirstPagesMatchTheirGoldenCopies)
{
    // Only page 0 is compared, so changes on later pages go unnoticed here. The two book rankings
    // have a copy each because their key and their range differ.
    test::expectGolden(runBookRanking(*db, year(1, RankKey::BookNumber, true), kSchool).layout().dump(0), QStringLiteral("Tsyukei01"));
    test::expectGolden(runBookRanking(*db, ranged(year(1, RankKey::Isbn), "10101", "39999"), kSchool).layout().dump(0),
                       QStringLiteral("Tsyukei01_ISBN"));
    test::expectGolden(patronRankingReport(year(), rankPatrons(*db, *settings, year()), kSchool).layout().dump(0),
                       QStringLiteral("Tsyukei02"));
    test::expectGolden(classMonthReport(year(), classMonthTable(*db, *settings, year()), kSchool).layout().dump(0),
                       QStringLiteral("Tsyukei03"));
    test::expectGolden(borrowerRecordReport(year(), borrowerRecords(*db, ranged(year(), "10101", "39999")), kSchool).layout().dump(0),
                       QStringLiteral("TSyukei06"));
}

}  // namespace

// The TEST_P bodies above run only through this instantiation, once for each database engine.
SORAMIRU_ON_BOTH_ENGINES(LendingStats);
