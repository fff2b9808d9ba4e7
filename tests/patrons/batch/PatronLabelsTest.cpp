// Patron labels and cards: the selection with its skip rows, the four papers'
// geometry, the logo question, and barcodes that scan.

#include "patrons/batch/BatchFixtures.h"
#include "reports/ExternalTools.h"
#include "reports/QtPrinting.h"

#include "patrons/batch/ClassList.h"
#include "patrons/batch/PatronLabels.h"
#include "patrons/batch/PatronRange.h"
#include "reports/Document.h"
#include "reports/Renderer.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::patrons;
using soramiru::test::RecordingPrompter;

namespace {

// Six patrons in the data tables of the engine under test, with selectLabelRows run against them.
// The stored set holds three numbers of class 101, one each of 102 and 201, and a patron with an
// empty number who must not turn up in any result.
class LabelSelectionTest : public test::PatronEngineTest {
protected:
    void SetUp() override
    {
        test::PatronEngineTest::SetUp();
        // The base SetUp can return before it assigns db, and that return does not end this
        // override. Without the check the inserts would dereference null.
        if (!db)
            return;
        // Inserted out of number order, so a sorted result has to come from the selection and not
        // from the order of storage.
        for (const auto &[id, no] : {std::pair{"000005", "10102"}, {"000003", "10101"}, {"000009", "10199"},
                                     {"000001", "10201"}, {"000002", "20101"}, {"000004", ""}})
            test::addPatron(*db, QString::fromLatin1(id), QString::fromLatin1(no), QStringLiteral(u"なまえ"));
    }
    // The rows stay alive until the whole expression ends, long enough for idsAndNumbers to copy
    // them into strings.
    QStringList select(const PatronSelection &s) { return test::idsAndNumbers(*selectLabelRows(*db, s)); }
};

TEST_P(LabelSelectionTest, RangeComparesAsTextAndSkipRowsComeFirst)
{
    // Both ends of the range are inclusive: 10101 and 10199 are returned. The two skip rows carry
    // the ids -1 and -2 and an empty number, hence "-1/" and "-2/".
    EXPECT_EQ(select({QStringLiteral("10101"), QStringLiteral("10199"), false, {}, 2}),
              QStringList({QStringLiteral("-1/"), QStringLiteral("-2/"), QStringLiteral("000003/10101"),
                           QStringLiteral("000005/10102"), QStringLiteral("000009/10199")}));
    // The next run rebuilds the work table: no fillers are left over.
    EXPECT_EQ(select({QStringLiteral("10200"), QStringLiteral("29999"), false, {}, 0}),
              QStringList({QStringLiteral("000001/10201"), QStringLiteral("000002/20101")}));
    // WTBL is empty although the run has just returned two patrons, so it holds neither them nor
    // the two fillers of the run before.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WTBL")), 0);
    // A range whose start lies after its end selects nothing; the ends are not swapped.
    EXPECT_TRUE(select({QStringLiteral("10199"), QStringLiteral("10101"), false, {}, 0}).isEmpty());
}

TEST_P(LabelSelectionTest, ListedNumbersAreValuesUpToTheFirstEmptyRow)
{
    // Each entry tests one rule: a plain number, a quote that would match every patron if it were
    // spliced into the SQL, blanks to be trimmed, the empty row that ends the list, and a stored
    // number after it that must not be read.
    const QStringList typed{QStringLiteral("20101"), QStringLiteral("10101' OR '1'='1"), QStringLiteral(" 10102 "),
                            QString(), QStringLiteral("10199")};
    // With listed set, the range is ignored: patron 000003 has number 10101 and is absent. The
    // result is ordered by number, 10102 before 20101, although 20101 was typed first. By id the
    // order would be the reverse.
    EXPECT_EQ(select({QStringLiteral("10101"), QStringLiteral("10101"), true, typed, 1}),
              QStringList({QStringLiteral("-1/"), QStringLiteral("000005/10102"), QStringLiteral("000002/20101")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM name")), 6);
    // An empty list gives no rows, not even the patron whose own number is empty.
    EXPECT_TRUE(select({{}, {}, true, {}, 0}).isEmpty());

    // A full list of 98 numbers, and a 99th row that is not read.
    QStringList full;
    // Gives 30001 to 30099, none of which is stored, so only the two entries replaced below can
    // match.
    for (int i = 1; i <= 99; ++i)
        full << QString::asprintf("3%.4d", i);
    // Index 97 is the 98th entry and the last one read. Index 98 gets 20101, a stored number, so
    // reading one row too many would add patron 000002 to the result.
    full[97] = QStringLiteral("10199");
    full[98] = QStringLiteral("20101");
    EXPECT_EQ(select({{}, {}, true, full, 0}), QStringList({QStringLiteral("000009/10199")}));
}

TEST_P(LabelSelectionTest, OnlyTheSkipRowsPrintBlank)
{
    // A patron whose number begins with "-" (stored before numbers were checked) still gets a label.
    test::addPatron(*db, QStringLiteral("-5"), QStringLiteral("10150"), QStringLiteral(u"まいなす"));
    // One filler with id -1 and one patron with id -5: a minus sign in the id cannot tell them
    // apart, so blank printing has to depend on something else in the row.
    const auto rows = selectLabelRows(*db, {QStringLiteral("10150"), QStringLiteral("10150"), false, {}, 1});
    ASSERT_EQ(test::idsAndNumbers(*rows), QStringList({QStringLiteral("-1/"), QStringLiteral("-5/10150")}));
    LabelLayout layout;
    const report::Document doc = patronLabelReport(layout, rows).layout();
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral(u"まいなす")).size(), 1u);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("SeitoNo")).size(), 1u);  // the skip row prints nothing
}

// TEST_P bodies run only once their suite is instantiated with parameters, so a new
// engine-dependent suite needs a line like this too.
SORAMIRU_ON_BOTH_ENGINES(LabelSelectionTest);

// The layout of the first page of a report over the given rows.
report::Document layoutOf(const LabelLayout &layout, int patrons, int skip = 0)
{
    return patronLabelReport(layout, test::labelRows(patrons, skip)).layout();
}

// Finds the "Name" object whose text equals name exactly, on the zero-based page, which must
// exist. Returns null when there is none, so callers assert before they read its rectangle.
const report::Item *nameItem(const report::Document &doc, const QString &name, int page = 0)
{
    for (const report::Item *it : doc.pages[static_cast<size_t>(page)].named(QStringLiteral("Name")))
        if (it->text() == name)
            return it;
    return nullptr;
}

// Lengths are in millimetres. The first label starts at 19 from the left and 21.5 from the top;
// the next column is 57.3 further right and the next row 25.4 further down. Labels fill a column
// downwards before the next one starts.
TEST(LabelLayout, SkippedLabelsStayBlankAtTheTopOfTheFirstColumn)
{
    LabelLayout l;
    l.paper = LabelPaper::Sheet3x10;
    const report::Document doc = layoutOf(l, 8, 3);
    // Nothing prints above the fourth label of the first column.
    const double fourthTop = 21.5 + 3 * 25.4;
    // Anything that starts left of 76.3 belongs to the first column and must not begin above 97.7,
    // the top of the fourth label. This covers all kinds of items, not just names.
    for (const report::Item &it : doc.pages[0].items) {
        if (it.rect.left() < 19 + 57.3) {
            EXPECT_GE(it.rect.top(), fourthTop - 1e-6) << it.name().toStdString();
        }
    }
    const report::Item *first = nameItem(doc, QStringLiteral("P01"));
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->rect.left(), 19 + 15, 1e-6);
    EXPECT_NEAR(first->rect.top(), fourthTop + 1.5, 1e-6);
    // Labels 4 to 10 of the column take P01..P07; P08 heads the second column.
    const report::Item *eighth = nameItem(doc, QStringLiteral("P08"));
    // Three skipped labels and seven patrons use up the ten rows of the first column, so P08 is
    // expected at 91.3 across and 23.0 down.
    ASSERT_TRUE(eighth);
    EXPECT_NEAR(eighth->rect.left(), 19 + 57.3 + 15, 1e-6);
    EXPECT_NEAR(eighth->rect.top(), 21.5 + 1.5, 1e-6);
}

TEST(LabelLayout, EachPaperHoldsItsLabelsPerPage)
{
    // The object named for each paper is one that prints once per label, so counting it counts
    // labels. The card back is counted by its text instead of a barcode.
    const struct {
        LabelPaper paper;
        int perPage;
        const char *object;
    } papers[] = {{LabelPaper::Sheet3x10, 30, "Barcode"}, {LabelPaper::Sheet4x11, 44, "Barcode"},
                  {LabelPaper::CardFront, 10, "Barcode"}, {LabelPaper::CardBack, 10, "BackText"}};
    for (const auto &p : papers) {
        LabelLayout l;
        l.paper = p.paper;
        l.backText.text = QStringLiteral(u"大切に使いましょう");
        // One patron more than a page holds: 31 on the 3x10 sheet must give 30 labels and then a
        // second page with a single one.
        const report::Document doc = layoutOf(l, p.perPage + 1);
        ASSERT_EQ(doc.pageCount(), 2) << static_cast<int>(p.paper);
        EXPECT_EQ(doc.pages[0].named(QString::fromLatin1(p.object)).size(), static_cast<size_t>(p.perPage));
        EXPECT_EQ(doc.pages[1].named(QString::fromLatin1(p.object)).size(), 1u);
    }
}

TEST(LabelLayout, AdjustmentsMoveEveryLabelAndOptionsShowOrHideTheNumber)
{
    // left and top are the unadjusted corner of the first label. Hiding the number on the 4x11
    // sheet moves the name from 15 to 5 within the label, into the room the number leaves.
    const struct {
        LabelPaper paper;
        bool hide;
        double nameLeft;  // from the label's left edge
        double left, top;
    } cases[] = {
        {LabelPaper::Sheet3x10, false, 15, 19, 21.5},
        {LabelPaper::Sheet4x11, true, 5, 8.4, 8.8},
        {LabelPaper::Sheet4x11, false, 15, 8.4, 8.8},
    };
    for (const auto &c : cases) {
        LabelLayout l;
        l.paper = c.paper;
        l.hideSeitoNo = c.hide;
        l.topAdjustMm = 5;
        l.leftAdjustMm = -3;
        l.schoolNameSizePt = 14;
        l.organisationName = QStringLiteral(u"ひまわり小学校");
        const report::Document doc = layoutOf(l, 2);
        const report::Item *name = nameItem(doc, QStringLiteral("P01"));
        ASSERT_TRUE(name);
        // For the first case the name is expected at 19 - 3 + 15 = 31 across and 21.5 + 5 + 1.5 =
        // 28 down. A negative adjustment moves labels left, a positive top adjustment moves them
        // down.
        EXPECT_NEAR(name->rect.left(), c.left - 3 + c.nameLeft, 1e-6);
        EXPECT_NEAR(name->rect.top(), c.top + 5 + 1.5, 1e-6);
        const auto numbers = doc.pages[0].named(QStringLiteral("SeitoNo"));
        if (c.hide) {
            EXPECT_TRUE(numbers.empty());
        } else {
            ASSERT_EQ(numbers.size(), 2u);
            EXPECT_EQ(numbers[0]->text(), QStringLiteral("10101"));
            EXPECT_NEAR(numbers[0]->rect.left(), c.left - 3 + 3, 1e-6);
        }
        const auto school = doc.pages[0].named(QStringLiteral("SchoolName"));
        ASSERT_EQ(school.size(), 2u);
        EXPECT_EQ(school[0]->text(), QStringLiteral(u"ひまわり小学校"));
        // The cast is unchecked, so it relies on "SchoolName" being a text object.
        EXPECT_EQ(static_cast<const report::TextObject *>(school[0]->object)->font().sizePt, 14);
    }
}

TEST(LabelLayout, CardsCarryTitleLogoNumberNameAndTheBackText)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The front needs a real image file on disk, since the layout is given only its path.
    ASSERT_TRUE(img.save(logo));

    LabelLayout front;
    front.paper = LabelPaper::CardFront;
    front.cardTitle = QStringLiteral(u"ひまわり小学校　図書館利用者カード");
    front.logoFile = logo;
    report::Document doc = layoutOf(front, 3);
    EXPECT_EQ(doc.pages[0].withText(front.cardTitle).size(), 3u);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("Logo")).size(), 3u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral(u"氏　　名")).size(), 3u);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("SeitoNo")).size(), 3u);
    EXPECT_TRUE(nameItem(doc, QStringLiteral("P03")));
    EXPECT_TRUE(doc.problems.isEmpty());

    // An empty path leaves the logo object out altogether, and hideSeitoNo does the same for the
    // number.
    front.logoFile.clear();
    front.hideSeitoNo = true;
    doc = layoutOf(front, 3);
    EXPECT_TRUE(doc.pages[0].named(QStringLiteral("Logo")).empty());
    EXPECT_TRUE(doc.pages[0].named(QStringLiteral("SeitoNo")).empty());

    LabelLayout back;
    back.paper = LabelPaper::CardBack;
    back.backText = {QStringLiteral(u"一、本は大切に。\n二、返却日を守ろう。"), 12, {}};
    doc = layoutOf(back, 3, 1);
    const auto texts = doc.pages[0].named(QStringLiteral("BackText"));
    ASSERT_EQ(texts.size(), 3u);  // one back per patron, the skipped card blank
    EXPECT_EQ(texts[0]->text(), back.backText.text);
    EXPECT_EQ(static_cast<const report::TextObject *>(texts[0]->object)->font().sizePt, 12);
    // The skipped card takes the first place, so the first text sits on the card below it: 11 for
    // the page top, 55 for one card and 4 inside the card, 70 in all.
    EXPECT_NEAR(texts[0]->rect.top(), 11 + 55 + 4, 1e-6);
}

// Runs prepareLabels as a whole on a SQLite file with one patron, 10101. It also prepares two logo
// candidates, a readable picture and a text file that cannot be loaded as one.
class LabelRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
        MakeTable(prompter).createAndConvertDataTables(*db);
        test::addPatron(*db, QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral(u"あおき"));
        QImage img(30, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        logo = dir.filePath(QStringLiteral("logo.png"));
        ASSERT_TRUE(img.save(logo));
        notAPicture = dir.filePath(QStringLiteral("logo.txt"));
        // Closed and flushed when SetUp returns, before a test reads the file.
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // The range covers the single stored patron, so a run that is not refused has one label to
    // print.
    LabelRequest request(LabelPaper paper, const QString &remembered)
    {
        LabelRequest r;
        r.selection = {QStringLiteral("10101"), QStringLiteral("10199"), false, {}, 0};
        r.layout.paper = paper;
        r.rememberedLogo = remembered;
        return r;
    }

    // Declared before db so that it is destroyed after it: the database is closed before the
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    RecordingPrompter prompter;
    QString logo;
    QString notAPicture;
};

TEST_F(LabelRunTest, RangesOfOtherThanFiveCharactersAreRefused)
{
    // The lengths tried are 4, 0 and 6. In the last case listed is set and the short start is
    // still refused, so the check applies even when the range is not used for selecting.
    for (const auto &[from, to, listed] : {std::tuple{"1010", "10199", false}, {"10101", "", false},
                                          {"101010", "10199", false}, {"1010", "10101", true}}) {
        // A fresh prompter for each case lets the check below demand exactly one message.
        RecordingPrompter p;
        LabelRequest r = request(LabelPaper::Sheet4x11, {});
        r.selection.from = QString::fromLatin1(from);
        r.selection.to = QString::fromLatin1(to);
        r.selection.listed = listed;
        r.selection.numbers = {QStringLiteral("10101")};
        EXPECT_FALSE(prepareLabels(*db, r, p, {})) << from << " " << to;
        EXPECT_EQ(p.texts(), QStringList{rangeRefusedMessage()});
    }
    // With the inputs left at their defaults, listed numbers print.
    LabelRequest r = request(LabelPaper::Sheet4x11, {});
    r.selection = {QStringLiteral("10101"), QStringLiteral("10101"), true, {QStringLiteral("10101")}, 0};
    const auto run = prepareLabels(*db, r, prompter, {});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->report.layout().pages[0].named(QStringLiteral("Barcode")).size(), 1u);
    // SetUp hands this same prompter to MakeTable, so creating the tables must not have prompted
    // either.
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_F(LabelRunTest, TheCardFrontAsksForTheLogo)
{
    // A picture that cannot be used gives one warning, prints no logo and leaves the remembered
    // path alone. Cancelling the dialog falls back to the remembered logo, while answering no
    // prints none but still remembers it.
    const struct {
        const char *label;
        Answer answer;
        QString chosen;  // what the picture dialog gives; empty: cancelled
        QString remembered;
        bool logoShown;
        QString rememberedAfter;
        int warnings;
    } cases[] = {
        {"yes and a picture", Answer::Yes, logo, QString(), true, logo, 0},
        {"yes and a file that is no picture", Answer::Yes, notAPicture, logo, false, logo, 1},
        {"yes and a missing file", Answer::Yes, dir.filePath(QStringLiteral("gone.png")), logo, false, logo, 1},
        {"yes, then cancelled", Answer::Yes, QString(), logo, true, logo, 0},
        {"no", Answer::No, logo, logo, false, logo, 0},
    };
    for (const auto &c : cases) {
        RecordingPrompter p;
        p.answers = {c.answer};
        // A marker and not an empty string, because the first case opens the dialog with an empty
        // remembered path, which must differ from not opening it at all.
        QString startedAt = QStringLiteral("(not asked)");
        const auto run = prepareLabels(*db, request(LabelPaper::CardFront, c.remembered), p, [&](const QString &start) {
            startedAt = start;
            return c.chosen;
        });
        ASSERT_TRUE(run) << c.label;
        EXPECT_EQ(p.entries.front().text, logoQuestion()) << c.label;
        EXPECT_EQ(p.count(RecordingPrompter::Entry::Warn), c.warnings) << c.label;
        EXPECT_EQ(startedAt, c.answer == Answer::Yes ? c.remembered : QStringLiteral("(not asked)")) << c.label;
        const report::Document doc = run->report.layout();
        EXPECT_EQ(doc.pages[0].named(QStringLiteral("Logo")).size(), c.logoShown ? 1u : 0u) << c.label;
        EXPECT_EQ(run->rememberedLogo, c.rememberedAfter) << c.label;
    }
    // Only the card front asks.
    RecordingPrompter p;
    // No picture callback is passed, as the card back has no use for one even with a remembered
    // logo.
    ASSERT_TRUE(prepareLabels(*db, request(LabelPaper::CardBack, logo), p, {}));
    EXPECT_TRUE(p.entries.empty());
}

// The printed codes read back, at the position of their label, as each patron's fixed number.
TEST(LabelBarcodes, EveryLabelOfASheetScans)
{
    QTemporaryDir dir;
    for (const LabelPaper paper : {LabelPaper::Sheet3x10, LabelPaper::Sheet4x11, LabelPaper::CardFront}) {
        LabelLayout l;
        l.paper = paper;
        l.organisationName = QStringLiteral(u"ひまわり小学校");
        l.cardTitle = QStringLiteral(u"図書館利用者カード");
        const int perPage = paper == LabelPaper::Sheet3x10 ? 30 : paper == LabelPaper::Sheet4x11 ? 44 : 10;
        // Two fillers and perPage - 2 patrons fill exactly one page, for example 2 + 28 on the
        // 3x10 sheet, so page 0 holds every code.
        const report::Document doc = layoutOf(l, perPage - 2, 2);
        const QString png = dir.filePath(QStringLiteral("paper%1.png").arg(static_cast<int>(paper)));
        ASSERT_TRUE(report::renderPage(doc, 0, 300).save(png));
        QStringList expected;
        for (int i = 1; i <= perPage - 2; ++i)
            expected << QString::asprintf("CODE-39:%.6d", i);
        // Six-digit zero padding makes text order the same as number order; the comparison below
        // depends on the order of both lists.
        expected.sort();
        EXPECT_EQ(test::readBarcodes(png), expected) << "paper " << static_cast<int>(paper);
    }
    // The class list's narrower bars too.
    auto rows = std::make_shared<report::RowTable>(QStringList{QStringLiteral("NAME_ID"), QStringLiteral("Seito_No"), QStringLiteral("NAME")});
    QStringList expected;
    for (int i = 1; i <= 52; ++i) {
        // The ids start at 900001 while the class numbers run from 10101 to 10152, so a code built
        // from the wrong column would not match.
        rows->addRow({QString::asprintf("%.6d", 900000 + i), QString::asprintf("101%.2d", i), QStringLiteral(u"なまえ")});
        expected << QString::asprintf("CODE-39:%.6d", 900000 + i);
    }
    const QString png = dir.filePath(QStringLiteral("classlist.png"));
    // Only the first page is rendered, so all 52 patrons have to fit on it.
    ASSERT_TRUE(report::renderPage(classListReport(rows).layout(), 0, 300).save(png));
    EXPECT_EQ(test::readBarcodes(png), expected);
}

}  // namespace
