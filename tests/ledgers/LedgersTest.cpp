// The ledgers and registration statistics without windows: what each member
// selects and in what order, what it remembers, the tables the statistics
// build, and the laid-out first page of every report against its golden copy.

#include "ledgers/LedgerFixtures.h"

#include "core/AppError.h"
#include "ledgers/Ledgers.h"
#include "ledgers/RegistrationStats.h"
#include "reports/Document.h"

using namespace soramiru;
using namespace soramiru::ledgers;
using test::bookIds;

namespace {

// Empty subclass that gives the parameterised tests below their own suite name. The open db and
// settings connections the tests use come from the base, and the instantiation at the end of the
// file supplies the parameter each TEST_P runs with.
class Ledgers : public test::LedgerEngineTest {};

// Builds the inputs of a run by book number. The bounds stay text, just as the window would hand
// them over, so a test can pass something that is no number at all. The code bounds are null
// unless given and matter only to the ledgers grouped by a code.
LedgerInputs numbers(const QString &from, const QString &to, const QString &codeFrom = {}, const QString &codeTo = {})
{
    LedgerInputs in;
    in.range = RangeKind::BookNumbers;
    in.firstNumber = from;
    in.lastNumber = to;
    in.firstCode = codeFrom;
    in.lastCode = codeTo;
    return in;
}

// Goes through numbers() so that the code bounds are filled in one place, then switches the range
// kind. The number bounds stay null because a period run does not select by them.
LedgerInputs period(const QDate &from, const QDate &to, const QString &codeFrom = {}, const QString &codeTo = {})
{
    LedgerInputs in = numbers({}, {}, codeFrom, codeTo);
    in.range = RangeKind::Period;
    in.firstDate = from;
    in.lastDate = to;
    return in;
}

TEST_P(Ledgers, EachMemberSelectsItsRowsInItsOrder)
{
    // The first and last day of school year 2026. Both ends are used as bounds, so books
    // registered on the boundary days decide whether a comparison is inclusive.
    const QDate april(2026, 4, 1), march(2027, 3, 31);
    // The ids are a vector because the order is part of the expectation. The class ledger goes by
    // class and then by number: books 6, 7 and 8 are all 480, followed by 3 (912.5), 1 (913.4), 4
    // (913.5) and 2 (913.6). The place ledger likewise lists 1, 3, 6, 8 of place 1 before 2, 4, 7
    // of place 2. A period run does not go by number, as book 2 comes after 6 and 7. Reversed
    // bounds give an empty list, not an error and not a swap.
    struct Case {
        const char *what;
        Ledger kind;
        LedgerInputs in;
        std::vector<int> ids;
    } cases[] = {
        {"plain by numbers", Ledger::Prt, numbers(QStringLiteral("2"), QStringLiteral("6")), {2, 3, 4, 5, 6}},
        {"first above last", Ledger::Prt, numbers(QStringLiteral("6"), QStringLiteral("2")), {}},
        {"number text with SQL counts as 0", Ledger::Prt, numbers(QStringLiteral("1 OR 1=1"), QStringLiteral("3")), {1, 2, 3}},
        {"plain by period, both ends in", Ledger::Prt, period(april, march), {1, 6, 7, 2}},
        {"period later to earlier", Ledger::Prt, period(march, april), {}},
        {"class 0 to 999 leaves out the book without class", Ledger::Ndc,
         numbers(QStringLiteral("1"), QStringLiteral("9999999"), QStringLiteral("0"), QStringLiteral("999")), {6, 7, 8, 3, 1, 4, 2}},
        {"class by period", Ledger::Ndc, period(april, march, QStringLiteral("900"), QStringLiteral("999")), {1, 2}},
        {"class bounds are inclusive", Ledger::Ndc,
         numbers(QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("480"), QStringLiteral("480")), {6, 7, 8}},
        {"place", Ledger::Hkn, numbers(QStringLiteral("1"), QStringLiteral("9999999"), QStringLiteral("1"), QStringLiteral("99")),
         {1, 3, 6, 8, 2, 4, 7}},
        {"funding source by period", Ledger::Zgn, period(QDate(2017, 4, 1), march, QStringLiteral("1"), QStringLiteral("3")),
         {1, 7, 2, 6}},
        {"discard list: flag set and date in the period", Ledger::Haiki, period(april, march), {6}},
        {"new books by registration date", Ledger::NewBooks, period(QDate(2025, 1, 1), QDate(2026, 5, 1)), {3, 1, 6}},
    };
    // EXPECT rather than ASSERT, so one wrong ledger does not hide the results of the others; the
    // streamed text tells which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(bookIds(*selectRows(*db, c.kind, c.in)), c.ids) << c.what;
}

// Codes are stricter than book numbers. A number text such as "1 OR 1=1" counts as 0 and the run
// goes on, whereas a code bound has to be a whole number or selectRows throws before giving any
// rows.
TEST_P(Ledgers, ACodeThatIsNotAnIntegerStopsTheRun)
{
    // The lower bound is at fault here. 913.4 is a class a book may carry, but it is still refused
    // as a bound.
    EXPECT_THROW(selectRows(*db, Ledger::Ndc, numbers(QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("913.4"),
                                                     QStringLiteral("999"))),
                 AppError);
    // Here the upper bound is at fault, so both ends of the code range are shown to be checked.
    EXPECT_THROW(selectRows(*db, Ledger::Hkn, numbers(QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("1"),
                                                     QStringLiteral("1'; DROP TABLE Book; --"))),
                 AppError);
}

// Walks the whole life of a ledger's remembered inputs: load with no row yet, which stores the
// defaults, then save, then load again. The two loads must differ, otherwise the second would only
// be showing the defaults once more.
TEST_P(Ledgers, FirstOpeningCreatesTheRowAndClosingKeepsTheInputs)
{
    // The date is handed in instead of read from the clock, so the default period can be compared
    // exactly.
    const QDate today(2026, 12, 15);
    for (Ledger kind : allLedgers()) {
        const LedgerInfo &li = info(kind);
        const LedgerInputs first = loadInputs(*settings, kind, today);
        EXPECT_EQ(first.firstDate, today) << li.window.toStdString();
        EXPECT_EQ(first.lastDate, today);
        // A ledger that knows only periods must not open on book numbers, since its window has no
        // such choice; the others start with the full number range.
        EXPECT_EQ(first.range, li.periodOnly ? RangeKind::Period : RangeKind::BookNumbers);
        if (!li.periodOnly) {
            EXPECT_EQ(first.firstNumber, QStringLiteral("1"));
            EXPECT_EQ(first.lastNumber, QStringLiteral("9999999"));
        }
        EXPECT_EQ(first.firstCode, li.codeFrom);
        EXPECT_EQ(first.lastCode, li.codeTo);
        // Loading alone must have written the row, and just one of it, because saveInputs has not
        // been called yet.
        EXPECT_EQ(Query(*settings, QStringLiteral("SELECT COUNT(*) FROM Regist WHERE ID = :PM1")).bind(QStringLiteral("PM1"), li.registId).scalar().toInt(), 1);

        // Each value differs from the defaults checked above. The range kind becomes Period for
        // every ledger, which for those that opened on book numbers is a change as well.
        LedgerInputs changed = period(QDate(2025, 4, 1), QDate(2026, 3, 31), QStringLiteral("400"), QStringLiteral("499"));
        changed.firstNumber = QStringLiteral("12");
        // A text that is no number has to survive saving as typed. It is only interpreted when
        // rows are selected, so storing it as an integer would lose what the user entered.
        changed.lastNumber = QStringLiteral("abc");
        saveInputs(*settings, kind, changed);
        // Passes the same today as before, which proves that stored dates win over the default:
        // the period comes back as 2025-04-01 to 2026-03-31 and not as 2026-12-15.
        const LedgerInputs again = loadInputs(*settings, kind, today);
        EXPECT_EQ(again.firstDate, QDate(2025, 4, 1));
        EXPECT_EQ(again.lastDate, QDate(2026, 3, 31));
        EXPECT_EQ(again.range, RangeKind::Period);
        // Number bounds are compared only where the ledger has them, and the code bound below only
        // where it groups by a code.
        if (!li.periodOnly) {
            EXPECT_EQ(again.lastNumber, QStringLiteral("abc"));
        }
        if (li.grouped()) {
            EXPECT_EQ(again.firstCode, QStringLiteral("400"));
        }
    }
}

// The texts are compared to the character, including the full-width spaces and the trailing blank,
// because they are printed as they stand. Ledgers that offer both range kinds name the chosen one
// in the title, while the discard list has a fixed title.
TEST_P(Ledgers, TitlesAndRangeTexts)
{
    EXPECT_EQ(titleText(Ledger::Ndc, RangeKind::BookNumbers), QStringLiteral(u"ＮＤＣ分類別の図書台帳（登録番号指定）"));
    EXPECT_EQ(titleText(Ledger::Zgn, RangeKind::Period), QStringLiteral(u"財源別別の図書台帳（登録期間指定）"));
    EXPECT_EQ(titleText(Ledger::Haiki, RangeKind::Period), QStringLiteral(u"廃 棄 図 書 一 覧"));
    EXPECT_EQ(rangeText(Ledger::Prt, numbers(QStringLiteral("1"), QStringLiteral("9999999"))),
              QStringLiteral(u"図書番号 1 ～　9999999 "));
    // Dates print with slashes and two-digit months and days, so 6 May 2026 becomes 2026/05/06.
    EXPECT_EQ(rangeText(Ledger::NewBooks, period(QDate(2026, 4, 1), QDate(2026, 5, 6))),
              QStringLiteral(u"期間 2026/04/01 ～　2026/05/06 "));
}

// Seven books in two places make two pages although they would not fill one: the page break comes
// from the change of place, not from the number of rows.
TEST_P(Ledgers, GroupsStartNewPagesWithTheirOwnLine)
{
    const auto doc = runLedger(*db, Ledger::Hkn,
                               numbers(QStringLiteral("1"), QStringLiteral("9999999"), QStringLiteral("1"), QStringLiteral("99")),
                               QStringLiteral(u"ひまわり小学校"))
                         .layout();
    // An ASSERT, because the lines below index pages 0 and 1 and would read past the end if the
    // layout had fewer.
    ASSERT_EQ(doc.pageCount(), 2);
    const auto key1 = doc.pages[0].named(QStringLiteral("group_key"));
    const auto key2 = doc.pages[1].named(QStringLiteral("group_key"));
    // The sizes are asserted before key1[0] and key2[0] are read. One key line per page also shows
    // that it belongs to the group and is not repeated for each book.
    ASSERT_EQ(key1.size(), 1u);
    ASSERT_EQ(key2.size(), 1u);
    EXPECT_EQ(key1[0]->text(), QStringLiteral(u"1   図書室"));
    EXPECT_EQ(key2[0]->text(), QStringLiteral(u"2   学級文庫"));
    // The column headings have to come again on the second page, unlike the title.
    EXPECT_EQ(doc.pages[1].withText(QStringLiteral(u"書　　名")).size(), 1u);
    EXPECT_EQ(doc.pages[1].withText(QStringLiteral("2 of 2")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("1")).size(), 1u);  // the bare number in the margin
    // The title prints on the first page only.
    EXPECT_EQ(doc.pages[1].named(QStringLiteral("memo_title")).size(), 0u);
}

// Compares page 0 of each report as dumped text with a stored copy filed under the window name. A
// deliberate change of layout therefore needs new copies, and a changed window name looks for
// another one.
TEST_P(Ledgers, FirstPagesMatchTheirGoldenCopies)
{
    // The period is ten school years wide so that the reports have rows from old and new
    // registrations alike.
    const QDate april(2017, 4, 1), march(2027, 3, 31);
    const QString school = QStringLiteral(u"ひまわり市立ひまわり小学校");
    // Full number range, with only the code bounds left to the caller.
    const auto all = [](const QString &from, const QString &to) {
        return numbers(QStringLiteral("1"), QStringLiteral("9999999"), from, to);
    };
    // The ledgers grouped by class and place run by number and the funding ledger by period, so
    // both kinds of range text appear among the grouped pages.
    const std::pair<Ledger, LedgerInputs> runs[] = {
        {Ledger::Prt, numbers(QStringLiteral("1"), QStringLiteral("9999999"))},
        {Ledger::Ndc, all(QStringLiteral("0"), QStringLiteral("999"))},
        {Ledger::Hkn, all(QStringLiteral("1"), QStringLiteral("99"))},
        {Ledger::Zgn, period(april, march, QStringLiteral("1"), QStringLiteral("99"))},
        {Ledger::Haiki, period(april, march)},
        {Ledger::NewBooks, period(april, march)},
    };
    for (const auto &[kind, in] : runs)
        test::expectGolden(runLedger(*db, kind, in, school).layout().dump(0), info(kind).window);

    // Year and period are passed to all four statistics, though the year tables go by the year and
    // the funding tables by the period.
    for (Statistic s : {Statistic::YearCount, Statistic::YearAmount, Statistic::ZaigenCount, Statistic::ZaigenAmount})
        test::expectGolden(runStatistic(*db, *settings, s, 2026, {april, march}, school).layout().dump(0), info(s).window);
}

// "key name k01..k10 goukei kubun" of each row of WTBL.
std::string tableLines(const report::DataSource &rows)
{
    // One text line per row, so that a failed comparison shows the whole table at once. A book
    // class without a name leaves an empty cell, seen as two blanks in a row, as in "912  0 1".
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (const char *f : {"NDC_ID", "NDC", "k01", "k02", "k03", "k04", "k05", "k06", "k07", "k08", "k09", "k10", "goukei", "kubun"}) {
            // Columns are looked up by name, so their order in the query does not matter.
            const QVariant v = rows.value(r, rows.column(QString::fromLatin1(f)));
            // Doubles are written through QString::number, which gives 4300 and not 4300.0, so a
            // column may be integer or double without changing the text. It keeps six significant
            // digits; amounts of a million and more would turn into exponent form and need another
            // format.
            cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString());
        }
        out << cells.join(u' ');
    }
    return out.join(u'\n').toStdString();
}

// Joins the expected rows exactly as tableLines does, so the two strings can be compared directly.
std::string expected(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

TEST_P(Ledgers, YearTablesRoundClassesAndSpreadOverSchoolYears)
{
    // The count table has ten columns: the given year in k01, each earlier year one further on,
    // and the last one taking everything up to nine years back, hence 2017 for 2026.
    const SpreadColumns counts = spreadColumns(*db, Statistic::YearCount, 2026);
    EXPECT_EQ(counts.headings.first(), QStringLiteral(u"2026年度"));
    EXPECT_EQ(counts.headings.last(), QStringLiteral(u"2017年度以前"));
    EXPECT_EQ(counts.fields.last(), QStringLiteral("k10"));
    // 913.4 → 913, 913.6 → 914, 912.5 → 912, 913.5 → 914; 31 March 2027 is
    // still 2026; 1 April 2018 is eight years back; no date counts as earlier.
    // The name comes from the class of the book itself, so 913.4 names no key.
    EXPECT_EQ(tableLines(*buildTable(*db, *settings, Statistic::YearCount, 2026, {}, counts)),
              expected({QStringLiteral("0  0 0 0 0 0 0 0 0 0 1 1 0"),
                           QStringLiteral(u"480 動物学 2 0 0 0 0 0 0 0 1 0 3 4"),
                           QStringLiteral(u"912  0 1 0 0 0 0 0 0 0 0 1 9"),
                           QStringLiteral(u"913  1 0 0 0 0 0 0 0 0 0 1 9"),
                           QStringLiteral(u"914  1 0 0 0 0 0 0 0 0 1 2 9")}));
    // The table is also left in WTBL in the settings database, one record per class row: 0 for the
    // book without class, then 480, 912, 913 and 914.
    EXPECT_EQ(Query(*settings, QStringLiteral("SELECT COUNT(*) FROM WTBL")).scalar().toInt(), 5);

    // Amounts have only six columns, but the last still goes to k10 and not k06. That is why the
    // 1234 of the book from 2018 stands in k10 here, while in the count table the same book is in
    // k09.
    const SpreadColumns amounts = spreadColumns(*db, Statistic::YearAmount, 2026);
    EXPECT_EQ(amounts.headings, (QStringList{QStringLiteral(u"2026年度"), QStringLiteral(u"2025年度"), QStringLiteral(u"2024年度"),
                                             QStringLiteral(u"2023年度"), QStringLiteral(u"2022年度"), QStringLiteral(u"2021年度以前")}));
    // Prices are truncated before they are summed (1320.9 → 1320, 2500.5 → 2500).
    EXPECT_EQ(tableLines(*buildTable(*db, *settings, Statistic::YearAmount, 2026, {}, amounts)),
              expected({QStringLiteral("0  0 0 0 0 0 0 0 0 0 500 500 0"),
                           QStringLiteral(u"480 動物学 4300 0 0 0 0 0 0 0 0 1234 5534 4"),
                           QStringLiteral(u"912  0 980 0 0 0 0 0 0 0 0 980 9"),
                           QStringLiteral(u"913  1320 0 0 0 0 0 0 0 0 0 1320 9"),
                           QStringLiteral(u"914  1100 0 0 0 0 0 0 0 0 2000 3100 9")}));
}

// The year argument plays no part in these tables; the period decides which books count and the
// source decides the column.
TEST_P(Ledgers, FundingTablesTakeTheFirstFiveSources)
{
    // The third source has an empty name and keeps its place as an empty heading, so the fourth
    // does not move up. The sixth heading collects whatever fits none of the five.
    const SpreadColumns spread = spreadColumns(*db, Statistic::ZaigenCount, 2026);
    EXPECT_EQ(spread.headings, (QStringList{QStringLiteral(u"一般財源"), QStringLiteral(u"ＰＴＡ"), QString(), QStringLiteral(u"寄贈"),
                                            QStringLiteral(u"補助金"), QStringLiteral(u"その他の財源")}));
    const Period all{QDate(2017, 4, 1), QDate(2027, 3, 31)};
    // Book 6's source has no name and counts with the others, as do the sixth
    // source (book 3) and no source (book 4); the undated book 5 is outside any period.
    EXPECT_EQ(tableLines(*buildTable(*db, *settings, Statistic::ZaigenCount, 2026, all, spread)),
              expected({QStringLiteral(u"480 動物学 1 0 0 1 0 1 0 0 0 0 3 4"),
                           QStringLiteral(u"912  0 0 0 0 0 1 0 0 0 0 1 9"),
                           QStringLiteral(u"913  1 0 0 0 0 0 0 0 0 0 1 9"),
                           QStringLiteral(u"914  0 1 0 0 0 1 0 0 0 0 2 9")}));
    // A short period leaves only books 1, 6 and 7. Classes 912 and 914 have nothing in it and get
    // no row instead of a row of zeros. Book 6 adds 2500 under the other sources and book 7 adds
    // 1800 under the first, which makes 4300.
    EXPECT_EQ(tableLines(*buildTable(*db, *settings, Statistic::ZaigenAmount, 2026, {QDate(2026, 4, 1), QDate(2026, 7, 1)}, spread)),
              expected({QStringLiteral(u"480 動物学 1800 0 0 0 0 2500 0 0 0 0 4300 4"),
                           QStringLiteral(u"913  1320 0 0 0 0 0 0 0 0 0 1320 9")}));
}

// The first load reads the period the settings already hold; the second must return what
// savePeriod wrote, for both ends.
TEST_P(Ledgers, FundingPeriodStartsFromTheSettingsRow)
{
    Period p = loadPeriod(*settings);
    EXPECT_EQ(p.first, QDate(2026, 4, 1));
    EXPECT_EQ(p.last, QDate(2027, 3, 31));
    savePeriod(*settings, {QDate(2025, 4, 1), QDate(2025, 9, 30)});
    p = loadPeriod(*settings);
    EXPECT_EQ(p.first, QDate(2025, 4, 1));
    EXPECT_EQ(p.last, QDate(2025, 9, 30));
}

// Needs no database, so it is a plain TEST outside the engine suite.
TEST(ClassKey, HalvesGoToTheEvenNeighbour)
{
    // Halves round to the even number, not upwards: 912.5 gives 912 but 913.5 gives 914, and 0.5
    // gives 0. A null class gives 0 as well, so such books share the row of class 0. The result
    // may leave the three-digit range, as 999.5 gives 1000.
    const std::pair<QVariant, int> cases[] = {{913.4, 913}, {913.6, 914}, {912.5, 912}, {913.5, 914},
                                              {0.5, 0},     {999.5, 1000}, {QVariant(), 0}, {480, 480}};
    for (const auto &[ndc, key] : cases)
        EXPECT_EQ(classKey(ndc), key) << ndc.toString().toStdString();
    // The school year changes on 1 April: the last day of March 2027 still belongs to the year
    // that began in 2026.
    EXPECT_EQ(schoolYear(QDate(2027, 3, 31)), 2026);
    EXPECT_EQ(schoolYear(QDate(2026, 4, 1)), 2026);
}

}  // namespace

// TEST_P bodies only run for the parameters a suite is instantiated with, so without this line
// none of the ledger tests above would run.
SORAMIRU_ON_BOTH_ENGINES(Ledgers);
