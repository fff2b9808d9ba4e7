// "蔵書の状況" without windows: the book standard of every school kind, the
// shipped target distributions, and the figures of a small register on both
// engines, worked out by hand.

#include "ledgers/CollectionFixtures.h"

#include "ledgers/collection/CollectionFigures.h"
#include "ledgers/collection/CollectionReport.h"
#include "ledgers/collection/CollectionTables.h"
#include "reports/Document.h"
#include "support/Golden.h"

#include <numeric>

using namespace soramiru;
using namespace soramiru::ledgers::collection;

namespace {

TEST(BookStandard, FollowsThePublishedTableForEveryKind)
{
    const int classes[] = {1, 2, 6, 7, 18, 31};
    const std::map<SchoolKind, std::vector<qint64>> expected{
        {SchoolKind::Elementary, {2400, 3000, 5080, 5560, 10360, 12880}},
        {SchoolKind::LowerSecondary, {4800, 4800, 7360, 7920, 13600, 17600}},
        {SchoolKind::SpecialElementaryVisual, {2400, 2600, 3292, 3452, 5050, 5894}},
        {SchoolKind::SpecialElementary, {2400, 2520, 2936, 3032, 3992, 4496}},
        {SchoolKind::SpecialLowerSecondaryVisual, {4800, 4800, 5652, 5839, 7734, 9071}},
        {SchoolKind::SpecialLowerSecondary, {4800, 4800, 5312, 5424, 6560, 7360}},
    };
    for (const auto &[kind, counts] : expected)
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(standardBooks(kind, classes[i]), std::optional<qint64>(counts[i]))
                << schoolKindName(kind).toStdString() << " " << classes[i];
    // Worked through two bands: 7,360 at 6 classes plus 6 × 560 is 10,720 at 12, and 3 × 480 more
    // is 12,160; three further steps of 480 reach the 13,600 expected at 18.
    EXPECT_EQ(standardBooks(SchoolKind::LowerSecondary, 15), std::optional<qint64>(12160));
    EXPECT_EQ(standardBooks(SchoolKind::Elementary, 0), std::nullopt);
}

TEST(BookStandard, EachBandStartsWhereThePreviousEnds)
{
    // The published bands join without a step: a wrong line in the data file shows here.
    for (int k = 1; k <= kSchoolKinds; ++k) {
        const SchoolKind kind = SchoolKind(k);
        for (int boundary : {6, 12, 18, 30}) {
            // For elementary schools at the edge of 6 classes: 5,080 below and 5,560 above, a step
            // of 480 against 520 a class in the band before. A band starting from the wrong base
            // would make that first step too large or not positive.
            const qint64 below = *standardBooks(kind, boundary);
            const qint64 growthBefore = below - *standardBooks(kind, boundary - 1);
            const qint64 above = *standardBooks(kind, boundary + 1);
            EXPECT_GT(above, below) << k << " " << boundary;
            EXPECT_LE(above - below, growthBefore) << k << " " << boundary;
        }
        // Past 30 classes the last band has no upper end, so the growth per class at 60 has to
        // equal that at 32.
        EXPECT_EQ(*standardBooks(kind, 60) - *standardBooks(kind, 59), *standardBooks(kind, 32) - *standardBooks(kind, 31));
    }
}

TEST(BookStandard, AchievementAndBooksMissing)
{
    const StandardFigures short_ = standardFigures(SchoolKind::Elementary, 18, 8288);
    EXPECT_EQ(short_.standard, std::optional<qint64>(10360));
    EXPECT_DOUBLE_EQ(short_.percent, 80.0);
    EXPECT_EQ(short_.missing, 2072);
    const StandardFigures over = standardFigures(SchoolKind::LowerSecondary, 15, 13000);
    // 13,000 is 840 over the standard of 12,160; the surplus is reported as nothing missing, not
    // as a negative number.
    EXPECT_EQ(over.missing, 0);
    EXPECT_GT(over.percent, 100.0);
    const StandardFigures none = standardFigures(SchoolKind::Elementary, 0, 500);
    EXPECT_FALSE(none.standard.has_value());
    EXPECT_EQ(none.missing, 0);
}

TEST(ClassTargets, ShippedDistributionsAreWholeAndTheTargetsRoundToBooks)
{
    for (int k = 1; k <= kSchoolKinds; ++k) {
        const Targets t = defaultTargets(SchoolKind(k));
        EXPECT_DOUBLE_EQ(std::accumulate(t.begin(), t.end(), 0.0), 100.0) << k;
    }
    // The classes in the distribution hold 1,000 books: 60 + 340 + 200 + 400. Row 9 holds 340
    // against 30 %, or 300, hence 40 over; row 1 holds none against 2 %, hence 20 short. The 77
    // picture books stay out of the base; with them the share of row 9 would be about 31.6 instead
    // of 34.
    std::array<qint64, kClassRows> held{};
    held[0] = 60;
    held[9] = 340;
    held[2] = 200;
    held[4] = 400;
    held[kPictureBooks] = 77;  // outside the distribution
    const auto lines = classLines(held, defaultTargets(SchoolKind::Elementary));
    ASSERT_EQ(lines.size(), size_t(kClassRows));
    EXPECT_EQ(lines[9].targetBooks, 300);
    EXPECT_EQ(lines[9].difference, 40);
    EXPECT_DOUBLE_EQ(lines[9].share, 34.0);
    EXPECT_EQ(lines[1].targetBooks, 20);
    EXPECT_EQ(lines[1].difference, -20);
    EXPECT_FALSE(lines[kPictureBooks].hasTarget);
    EXPECT_EQ(lines[kPictureBooks].held, 77);
}

TEST(PublicationYear, FourDigitYearsOnly)
{
    // The second argument is the latest year accepted, and 0 stands for a year that cannot be
    // read. Digits may be full-width and text may follow them, but a run of five digits is refused
    // rather than cut to four.
    EXPECT_EQ(publicationYear(QStringLiteral("2009"), 2027), 2009);
    EXPECT_EQ(publicationYear(QStringLiteral(u"2015年3月"), 2027), 2015);
    EXPECT_EQ(publicationYear(QStringLiteral(u"１９９０"), 2027), 1990);
    EXPECT_EQ(publicationYear(QStringLiteral(u"平成元年"), 2027), 0);
    EXPECT_EQ(publicationYear(QStringLiteral("12345"), 2027), 0);
    EXPECT_EQ(publicationYear(QStringLiteral("2031"), 2027), 0);  // a typing error, not a future book
}

class CollectionFiguresOnEngine : public test::CollectionEngineTest {};

TEST_P(CollectionFiguresOnEngine, FiguresOfTheSmallRegister)
{
    CollectionSettings s;
    s.kind = SchoolKind::Elementary;
    s.classes = 1;
    // The school year 2026 runs to the end of March 2027, so the day passed here lies inside it
    // and a loan of March 2027 counts for 2026.
    const CollectionFigures f = computeFigures(*db, s, defaultTargets(s.kind), 2026, test::kCollectionToday);

    EXPECT_EQ(f.standard.held, 8);
    EXPECT_EQ(f.standard.standard, std::optional<qint64>(2400));
    EXPECT_EQ(f.standard.missing, 2392);

    std::vector<qint64> held, target, difference;
    for (const ClassLine &l : f.classes) {
        held.push_back(l.held);
        target.push_back(l.targetBooks);
        difference.push_back(l.difference);
    }
    // Book 2 has a literature number but colour 11, and counts in the kPictureBooks row instead of
    // row 9; book 5, with neither, has its own row for unclassified books.
    EXPECT_EQ(held, (std::vector<qint64>{1, 0, 1, 0, 2, 0, 0, 0, 0, 2, 1, 1}));
    // The targets share out six books, since the picture book and the unclassified one are outside
    // the distribution: 30 % of 6 is 1.8, rounded to 2, and 18 % is 1.08, rounded to 1. The last
    // two rows have no target, so their difference stays 0.
    EXPECT_EQ(target, (std::vector<qint64>{0, 0, 1, 1, 1, 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(difference, (std::vector<qint64>{1, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0}));

    ASSERT_EQ(f.years.size(), size_t(5));
    std::vector<std::vector<qint64>> years;
    for (const YearLine &y : f.years)
        years.push_back({y.year, y.registered, y.discarded, y.heldAtEnd, y.loans, y.patrons});
    // The six books at the end of 2022 include book 5, which has no registration date, and leave
    // out book 7, which is discarded without a date. Book 6 leaves in 2024, the school year of its
    // discard date. The 2026 line has four loans by three patrons; the loan of 2027/04/01 falls in
    // the next school year.
    EXPECT_EQ(years, (std::vector<std::vector<qint64>>{{2022, 0, 0, 6, 1, 1},
                                                       {2023, 1, 0, 7, 1, 1},
                                                       {2024, 0, 1, 6, 0, 0},
                                                       {2025, 0, 0, 6, 0, 0},
                                                       {2026, 2, 0, 8, 4, 3}}));
    EXPECT_NEAR(f.years[4].perPatron, 4.0 / 3.0, 1e-9);

    // The twelve months start with April, so May is index 1 and March index 11.
    EXPECT_EQ(f.monthLoans, (std::array<qint64, 12>{0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.patronClasses, (QStringList{QStringLiteral("101"), QStringLiteral("201")}));
    ASSERT_EQ(f.classMonthLoans.size(), size_t(2));
    EXPECT_EQ(f.classMonthLoans[0], (std::array<qint64, 12>{0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.classMonthLoans[1], (std::array<qint64, 12>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    // Books 3, 9 and 10 are in the first bucket, 1 and 2 in the fourth, 4 and 8 in the fifth; book
    // 5, with no date at all, is in the last.
    EXPECT_EQ(f.ageBuckets, (std::array<qint64, kAgeBuckets>{3, 0, 0, 2, 2, 1}));
    const AgeLine &all = f.ages[kClassRows];
    EXPECT_EQ(std::vector<qint64>({all.held, all.over10, all.over20, all.unknown}), (std::vector<qint64>{8, 4, 2, 1}));
    // The base is the seven books whose age is known, not all eight.
    EXPECT_NEAR(all.share10, 400.0 / 7, 1e-9);
    const AgeLine &literature = f.ages[9];
    EXPECT_EQ(std::vector<qint64>({literature.held, literature.over10, literature.over20}), (std::vector<qint64>{2, 2, 1}));

    // Book 8 was last lent in 2015 but is still out, and book 4 was lent in 2023, so neither is
    // listed. Book 2 has no loan at all, which gives an invalid lastLoan.
    ASSERT_EQ(f.candidates.size(), size_t(2));
    EXPECT_EQ(f.candidates[0].id, 1);
    EXPECT_EQ(f.candidates[0].row, 9);
    EXPECT_EQ(f.candidates[0].lastLoan, QDate(2019, 6, 1));
    EXPECT_EQ(f.candidates[0].title, QStringLiteral(u"本1"));
    EXPECT_EQ(f.candidates[1].id, 2);
    EXPECT_EQ(f.candidates[1].row, kPictureBooks);
    EXPECT_FALSE(f.candidates[1].lastLoan.isValid());
}

TEST_P(CollectionFiguresOnEngine, WeedingThresholdsMoveTheList)
{
    CollectionSettings s;
    // Book 4, last lent 2023/09/01, has been idle for three years but not five.
    s.idleYears = 3;
    s.ageYears = 10;
    auto ids = [&] {
        std::vector<qint64> out;
        for (const Candidate &c : computeFigures(*db, s, defaultTargets(s.kind), 2026, test::kCollectionToday).candidates)
            out.push_back(c.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<qint64>{4, 1, 2}));  // by class: 2 歴史, 9 文学, 絵本
    s.idleYears = 5;
    s.ageYears = 15;  // registered before 2012/03/15
    // Book 2, registered 2012/04/10, is now too young by a few weeks, and book 4 drops out again
    // because of its 2023 loan.
    EXPECT_EQ(ids(), (std::vector<qint64>{1}));
}

TEST_P(CollectionFiguresOnEngine, SettingsAndTargetsAreRemembered)
{
    EXPECT_EQ(proposedClasses(*db), 2);  // 101 and 201; a patron without a number has no class
    const CollectionSettings first = loadSettings(*settings);
    EXPECT_EQ(first.kind, SchoolKind::Elementary);
    EXPECT_EQ(first.idleYears, 5);
    EXPECT_EQ(first.ageYears, 10);
    saveSettings(*settings, {SchoolKind::SpecialLowerSecondary, 9, 4, 12});
    const CollectionSettings again = loadSettings(*settings);
    EXPECT_EQ(again.kind, SchoolKind::SpecialLowerSecondary);
    EXPECT_EQ(again.classes, 9);
    EXPECT_EQ(again.idleYears, 4);
    EXPECT_EQ(again.ageYears, 12);

    // Targets are kept per school kind: a kind without saved ones gets its defaults, and saving
    // for this kind leaves the elementary ones alone.
    EXPECT_EQ(loadTargets(*settings, SchoolKind::LowerSecondary), defaultTargets(SchoolKind::LowerSecondary));
    Targets mine = defaultTargets(SchoolKind::LowerSecondary);
    mine[9] = 20;
    mine[2] = 22;
    saveTargets(*settings, SchoolKind::LowerSecondary, mine);
    EXPECT_EQ(loadTargets(*settings, SchoolKind::LowerSecondary), mine);
    EXPECT_EQ(loadTargets(*settings, SchoolKind::Elementary), defaultTargets(SchoolKind::Elementary));
}

TEST_P(CollectionFiguresOnEngine, TablesAndPrintedPageAsKept)
{
    CollectionSettings s;
    s.kind = SchoolKind::Elementary;
    s.classes = 18;
    const CollectionFigures f = computeFigures(*db, s, defaultTargets(s.kind), 2026, test::kCollectionToday);
    // Every table as the window shows it, one tab-separated line per row.
    QString text;
    for (int i = 0; i < kSections; ++i) {
        const FigureTable t = table(Section(i), f, s);
        text += QStringLiteral("== ") + t.title + u'\n' + t.headings.join(u'\t') + u'\n';
        for (const QStringList &row : t.rows)
            text += row.join(u'\t') + u'\n';
        for (const QString &note : t.notes)
            text += QStringLiteral("# ") + note + u'\n';
    }
    EXPECT_TRUE(test::matchesGoldenText(text, QStringLiteral("ledgers/golden/collection_tables.txt")));

    const report::Report r = collectionReport(classTable(f), QStringLiteral(u"ひまわり小学校"), test::kCollectionToday);
    const report::Document doc = r.layout();
    // Page 0 is what gets compared; a second page would go unseen without this check.
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_TRUE(test::matchesGoldenText(doc.dump(0), QStringLiteral("ledgers/golden/collection_classes.txt")));
}

}  // namespace

SORAMIRU_ON_BOTH_ENGINES(CollectionFiguresOnEngine);
