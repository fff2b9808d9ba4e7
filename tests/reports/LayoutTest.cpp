// The layout pass: which text lands on which page, and where.

#include "reports/Document.h"
#include "reports/Renderer.h"
#include "reports/Report.h"
#include "QtPrinting.h"

#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace soramiru::report;

namespace {

// Builds small reports in code, lays them out and compares the resulting items' pages, positions
// in millimetres and texts with figures worked out by hand. Each test sets up its own Report, adds
// bands and row tables, and calls layout() last, since the Document shows the report as it stood
// at that call. The helpers below supply numbered rows and look items up by text or by page. Two
// tests also render a page to an image and measure its dark pixels, because an item's rectangle
// alone does not show where ink falls.
std::shared_ptr<RowTable> numbers(int from, int count, const QString &field = QStringLiteral("n"))
{
    auto t = std::make_shared<RowTable>(QStringList{field});
    for (int i = 0; i < count; ++i)
        t->addRow({from + i});
    return t;
}

// Where the item showing `text` is: page index and its rectangle.
struct Found {
    // Stays -1 when nothing matches, so a missing text fails the caller's page check instead of
    // passing as page 0.
    int page = -1;
    QRectF rect;
};

// Searches pages in order and returns the first hit, so a text that repeats on later pages is
// reported at its earliest place. Tests therefore look up texts that are unique in their report.
Found locate(const Document &doc, const QString &text)
{
    for (int p = 0; p < doc.pageCount(); ++p) {
        const auto hits = doc.pages[static_cast<size_t>(p)].withText(text);
        if (!hits.empty())
            return {p, hits.front()->rect};
    }
    return {};
}

// Keeps the page's own item order, which some tests compare as a whole list. The pointers refer
// into doc, so the Document must outlive the result; never pass a temporary.
std::vector<const Item *> textsOn(const Document &doc, int page)
{
    std::vector<const Item *> out;
    for (const Item &it : doc.pages[static_cast<size_t>(page)].items)
        if (it.kind() == ObjectKind::Text)
            out.push_back(&it);
    return out;
}

// In millimetres. Positions are sums of doubles, so they are compared with this slack and not for
// equality.
constexpr double kTol = 0.01;

}  // namespace

// Three columns per page, each filled from top to bottom before the next, the
// column header at the top of every column used.
TEST(ReportLayout, ColumnsFillDownThenAcrossWithHeaderInEachColumn)
{
    Report r;
    // The arguments go left, right, top, bottom: the first row is expected at 10 + 15 + 6 = 31 mm,
    // which makes the third value the top margin. QMarginsF, used for the label sheets, has
    // another order.
    r.page().setMargins(20, 20, 10, 10);
    // Three columns of 56 mm from the 20 mm left margin start at 20, 76 and 132 mm, the x values
    // in the cases below.
    r.page().setColumns(3, 56);
    r.setPageHeader(15).addText({0, 0, 170, 10}, QStringLiteral(u"NDCコード一覧表"));
    Band &head = r.setColumnHeader(6);
    head.addText({0, 0, 10, 6}, QStringLiteral(u"コード")).setName(QStringLiteral("head"));
    Band &row = r.setMasterData(5, numbers(0, 200));
    row.addText({0, 0, 10, 5}).setValue(field(QStringLiteral("n")));

    const Document doc = r.layout();
    // Rows start at 31 mm (margin, page header, column header); 51 fit above 287 mm.
    ASSERT_EQ(doc.pageCount(), 2);
    struct Case {
        int n, page;
        double x, y;
    };
    // The cases are the first and last row of each column. Row 50 is the 51st, at 31 + 50 * 5 =
    // 281 mm. Page 0 takes 3 * 51 = 153 rows, so row 153 opens page 1 and row 199 lies 46 rows
    // further down, at 31 + 230 = 261 mm.
    const Case cases[] = {
        {0, 0, 20, 31},  {50, 0, 20, 281}, {51, 0, 76, 31},  {101, 0, 76, 281},
        {102, 0, 132, 31}, {152, 0, 132, 281}, {153, 1, 20, 31}, {199, 1, 20, 261},
    };
    for (const Case &c : cases) {
        const Found f = locate(doc, QString::number(c.n));
        EXPECT_EQ(f.page, c.page) << "row " << c.n;
        EXPECT_NEAR(f.rect.x(), c.x, kTol) << "row " << c.n;
        EXPECT_NEAR(f.rect.y(), c.y, kTol) << "row " << c.n;
    }
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("head")).size(), 3u);
    // The last page uses only its first column.
    ASSERT_EQ(doc.pages[1].named(QStringLiteral("head")).size(), 1u);
    // The column header sits right under the page header: 10 + 15 = 25 mm.
    EXPECT_NEAR(doc.pages[1].named(QStringLiteral("head"))[0]->rect.y(), 25, kTol);
}

// Label sheets: rows with a negative key print blank labels, so printing can
// start in the middle of a partly used sheet.
struct LabelCase {
    const char *name;
    ColumnOrder order;
    int columns;
    double width;
    // Offsets of the columns from the left margin, for sheets whose columns are not evenly spaced.
    // When empty, the columns stand side by side, one width apart.
    std::vector<double> lefts;
    QMarginsF margins;  // left, top, right, bottom
    double labelHeight;
    // Rows with a negative key placed before the numbers, and how many numbers follow them.
    int skip, count;
    // The label of the (0-based) probe-th number.
    int probe, page;
    // The expected top left corner of the probed label itself, not of the barcode inside it.
    double x, y;
    int pages;
    // GoogleTest finds this by argument lookup and prints the case by its name; without it a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }
};

class LabelSheet : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelSheet, SkippedLabelsStayBlankAndNumbersFollow)
{
    const LabelCase &c = GetParam();
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("SNo")});
    // The skipped rows are real rows with keys -11, -12 and so on, so each uses up one label
    // position.
    for (int i = 0; i < c.skip; ++i)
        rows->addRow({-11 - i});
    // Numbers run on from 100, which lets the probe-th one be found as 100 + probe.
    for (int i = 0; i < c.count; ++i)
        rows->addRow({100 + i});

    Report r;
    // Assigned directly, so the order is that of QMarginsF: left, top, right, bottom.
    r.page().marginsMm = c.margins;
    r.page().setColumns(c.columns, c.width, c.lefts);
    r.page().order = c.order;
    Band &label = r.setMasterData(c.labelHeight, rows);
    // A blank band keeps its place on the sheet and prints none of its objects. Hiding it instead
    // would let the numbers move up into the used labels.
    label.setBlankWhen([](const RowContext &ctx) { return ctx.integer(QStringLiteral("SNo")) < 0; });
    label.addText({0, 0, c.width, 5}, QStringLiteral(u"ひまわり小学校")).setName(QStringLiteral("school"));
    // The precision in the format pads with zeros to seven digits, so 100 becomes 0000100. The
    // text searched for below must be formatted the same way.
    label.addBarcode({2, 6, c.width - 4, 12})
        .setValue([](const RowContext &ctx) { return QString::asprintf("%.7lld", ctx.integer(QStringLiteral("SNo"))); })
        .setName(QStringLiteral("code"));

    const Document doc = r.layout();
    EXPECT_EQ(doc.pageCount(), c.pages);

    const QString wanted = QString::asprintf("%.7d", 100 + c.probe);
    Found f;
    // Numbers are unique, so the outer loop can stop at the first page with a match. If none
    // matches, the page stays -1 and the check below fails.
    for (int p = 0; p < doc.pageCount() && f.page < 0; ++p)
        for (const Item *it : doc.pages[static_cast<size_t>(p)].named(QStringLiteral("code")))
            if (it->text() == wanted)
                f = {p, it->rect};
    EXPECT_EQ(f.page, c.page);
    // The barcode sits 2 mm right of and 6 mm below its label's corner; taking that off gives the
    // label's position.
    EXPECT_NEAR(f.rect.x() - 2, c.x, kTol);
    EXPECT_NEAR(f.rect.y() - 6, c.y, kTol);

    // Every label printed is a number; the skipped ones print nothing at all.
    int printed = 0;
    for (const Page &p : doc.pages)
        printed += static_cast<int>(p.named(QStringLiteral("school")).size());
    EXPECT_EQ(printed, c.count);
    // The first code on the first sheet is already the first real number, so the blank labels left
    // no barcode items behind.
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("code")).front()->text(), QStringLiteral("0000100"));
}

// Labels are counted from 0, with the skipped ones included. Across first, number 0 takes label 5,
// which is row 1, column 1 of four columns; number 82 takes label 87, the 44th and last of sheet
// two. Down first, number 7 takes label 10, the top of the second column of ten. How many labels
// fit in a column follows from the page and label heights. The case names become part of the test
// names, so they may hold just letters, digits and underscores, and must differ.
INSTANTIATE_TEST_SUITE_P(
    Sheets, LabelSheet,
    ::testing::Values(
        // 4 x 11 labels across then down, two sheets, five skipped: 83 numbers.
        LabelCase{"first_number_after_five_blanks", ColumnOrder::AcrossThenDown, 4, 48.3, {}, {8.4, 8.8, 8.4, 5},
                  25.4, 5, 83, 0, 0, 8.4 + 48.3, 8.8 + 25.4, 2},
        LabelCase{"last_label_of_second_sheet", ColumnOrder::AcrossThenDown, 4, 48.3, {}, {8.4, 8.8, 8.4, 5}, 25.4,
                  5, 83, 82, 1, 8.4 + 3 * 48.3, 8.8 + 10 * 25.4, 2},
        // 3 x 10 labels down then across, three skipped: the first patron on the
        // fourth label of the first column.
        LabelCase{"down_first_after_three_blanks", ColumnOrder::DownThenAcross, 3, 57.3, {0, 57.3, 114.7},
                  {19, 21.5, 19, 5}, 25.4, 3, 30, 0, 0, 19, 21.5 + 3 * 25.4, 2},
        LabelCase{"down_next_column_from_its_top", ColumnOrder::DownThenAcross, 3, 57.3, {0, 57.3, 114.7},
                  {19, 21.5, 19, 5}, 25.4, 3, 30, 7, 0, 19 + 57.3, 21.5, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Group headers start new pages and repeat on the pages a group continues
// on; footers and the summary count and sum their own rows.
TEST(ReportLayout, GroupsStartNewPagesRepeatHeadersAndTotalTheirRows)
{
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("cls"), QStringLiteral("price")});
    const struct {
        const char *cls;
        int count;
    } groups[] = {{"A", 3}, {"B", 60}, {"C", 1}};
    // Rows of one group are added next to each other, since a group is a run of rows with the same
    // key.
    for (const auto &g : groups)
        for (int i = 0; i < g.count; ++i)
            rows->addRow({QString::fromLatin1(g.cls), 100});

    Report r;
    r.page().setMargins(10, 10, 10, 10);
    // A total has one name, but its value depends on the band that asks: the group footer gets its
    // group's rows and the report summary gets the whole report's.
    r.addCount(QStringLiteral("rows"));
    r.addSum(QStringLiteral("price"), [](const RowContext &c) { return c.number(QStringLiteral("price")); });
    Group &g = r.addGroup([](const RowContext &c) { return c.value(QStringLiteral("cls")); });
    // Group A is still expected on page 0, so the new page comes between groups and not before the
    // first.
    g.setStartNewPage().setRepeatHeader();
    g.setHeader(10).addText({0, 0, 50, 10}).setValue(field(QStringLiteral("cls"))).setName(QStringLiteral("gh"));
    // B's footer must say 60 although it prints on the page with the last 7 rows: neither the page
    // break nor the repeated header resets the group's totals.
    g.setFooter(6).addText({0, 0, 100, 6}).setValue([](const RowContext &c) {
        return QStringLiteral(u"計 %1 %2").arg(c.total(QStringLiteral("rows"))).arg(c.total(QStringLiteral("price")));
    });
    // line() counts within the group. It restarts at 1 for B and runs on over the page break,
    // which is why B-54 is the first row of page 2.
    r.setMasterData(5, rows).addText({0, 0, 50, 5}).setValue([](const RowContext &c) {
        return QStringLiteral("%1-%2").arg(c.text(QStringLiteral("cls"))).arg(c.line());
    });
    r.setReportSummary(6).addText({0, 0, 100, 6}).setValue([](const RowContext &c) {
        return QStringLiteral(u"合計 %1 %2").arg(c.total(QStringLiteral("rows"))).arg(c.total(QStringLiteral("price")));
    });

    const Document doc = r.layout();
    // B's 53 rows fill page 2 below its header (20..285 mm); 7 more go to page 3.
    ASSERT_EQ(doc.pageCount(), 4);
    EXPECT_EQ(locate(doc, QStringLiteral("A")).page, 0);
    EXPECT_EQ(locate(doc, QStringLiteral("B-1")).page, 1);
    EXPECT_EQ(locate(doc, QStringLiteral("B-53")).page, 1);
    const Found b54 = locate(doc, QStringLiteral("B-54"));
    EXPECT_EQ(b54.page, 2);
    // The 10 mm top margin plus the repeated 10 mm header puts the first continued row at 20 mm.
    EXPECT_NEAR(b54.rect.y(), 20, kTol);
    const auto repeated = doc.pages[2].named(QStringLiteral("gh"));
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0]->text(), QStringLiteral("B"));
    EXPECT_NEAR(repeated[0]->rect.y(), 10, kTol);
    EXPECT_EQ(locate(doc, QStringLiteral("C")).page, 3);

    EXPECT_EQ(locate(doc, QStringLiteral(u"計 3 300")).page, 0);
    EXPECT_EQ(locate(doc, QStringLiteral(u"計 60 6000")).page, 2);
    EXPECT_EQ(locate(doc, QStringLiteral(u"計 1 100")).page, 3);
    // 3 + 60 + 1 rows at 100 each.
    EXPECT_EQ(locate(doc, QStringLiteral(u"合計 64 6400")).page, 3);
}

// Nested groups: inner footers close before outer ones, each with its own sums.
TEST(ReportLayout, NestedGroupFootersCloseInnermostFirst)
{
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("class")});
    // The change from 102 to 201 ends both groups at once, which is the case where the order of
    // the footers matters.
    for (const char *cls : {"101", "101", "102", "201"})
        rows->addRow({QString::fromLatin1(cls)});
    Report r;
    r.addCount(QStringLiteral("n"));
    // Groups are added from the outside in: the grade, the key's first character, comes before the
    // whole class.
    Group &grade = r.addGroup([](const RowContext &c) { return c.text(QStringLiteral("class")).left(1); });
    Group &cls = r.addGroup([](const RowContext &c) { return c.value(QStringLiteral("class")); });
    // The footer prints its key from the row context, and must show the grade that is closing, not
    // that of the row which caused the change.
    grade.setFooter(5).addText({0, 0, 60, 5}).setValue([](const RowContext &c) {
        return QStringLiteral(u"学年計 %1 %2").arg(c.text(QStringLiteral("class")).left(1)).arg(c.total(QStringLiteral("n")));
    });
    cls.setFooter(5).addText({0, 0, 60, 5}).setValue([](const RowContext &c) {
        return QStringLiteral("class %1 %2").arg(c.text(QStringLiteral("class"))).arg(c.total(QStringLiteral("n")));
    });
    // The rows have no objects, so they print no text but are still counted. That leaves just
    // footers and the summary in the list compared below.
    r.setMasterData(5, rows);
    r.setReportSummary(5).addText({0, 0, 60, 5}).setValue(
        [](const RowContext &c) { return QStringLiteral(u"合計 %1").arg(c.total(QStringLiteral("n"))); });

    const Document doc = r.layout();
    QStringList order;
    for (const Item *it : textsOn(doc, 0))
        order << it->text();
    EXPECT_EQ(order, (QStringList{QStringLiteral("class 101 2"), QStringLiteral("class 102 1"),
                                  QStringLiteral(u"学年計 1 3"), QStringLiteral("class 201 1"),
                                  QStringLiteral(u"学年計 2 1"), QStringLiteral(u"合計 4")}));
}

// The cells of a table line all take the height of the tallest, and the next
// line starts below it.
TEST(ReportLayout, StretchedBandTakesTheTallestCell)
{
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("title")});
    // The two line breaks fix the cell at three lines, whatever the font's width.
    rows->addRow({QStringLiteral(u"はらぺこあおむし\n第二巻\nえほん")});
    rows->addRow({QStringLiteral(u"ぐりとぐら")});

    Report r;
    Band &b = r.setMasterData(5, rows);
    b.setStretch();
    b.addText({0, 0, 20, 5}, QStringLiteral("no")).setFrame(AllSides).setStretchToBand().setName(QStringLiteral("left"));
    // This cell sets the height: it grows with its text, the band stretches to it, and the objects
    // stretched to the band follow.
    b.addText({20, 0, 55, 5})
        .setValue(field(QStringLiteral("title")))
        .setCanGrow()
        .setFrame(AllSides)
        .setStretchToBand()
        .setName(QStringLiteral("title"));
    // A rectangle of zero width gives a vertical rule, here at 20 + 55 = 75 mm, the right edge of
    // the title cell.
    b.addLine({75, 0, 0, 5}).setStretchToBand().setName(QStringLiteral("rule"));

    const Document doc = r.layout();
    const auto lefts = doc.pages[0].named(QStringLiteral("left"));
    const auto titles = doc.pages[0].named(QStringLiteral("title"));
    const auto rules = doc.pages[0].named(QStringLiteral("rule"));
    ASSERT_EQ(titles.size(), 2u);
    ASSERT_EQ(titles[0]->lines.size(), 3);
    const double tall = titles[0]->rect.height();
    // Three lines plus twice px(1), the space a text keeps free in its height. px turns pixels at
    // 96 to the inch into millimetres, so px(1) is about 0.26 mm.
    EXPECT_NEAR(tall, 3 * titles[0]->lineHeight + 2 * px(1), 0.01);
    // Makes sure the cell really outgrew the band's 5 mm; otherwise the equal heights below would
    // prove nothing.
    EXPECT_GT(tall, 5.0);
    EXPECT_NEAR(lefts[0]->rect.height(), tall, kTol);
    EXPECT_NEAR(rules[0]->rect.height(), tall, kTol);
    // The one-line row keeps the band's own height and starts where the first ended.
    EXPECT_NEAR(titles[1]->rect.y(), titles[0]->rect.bottom(), kTol);
    EXPECT_NEAR(lefts[1]->rect.height(), 5, kTol);
}

// "[PAGE#] of [TOTALPAGES#]" and a page sum in every page footer.
TEST(ReportLayout, PageFooterShowsPageOfTotalAndPageSums)
{
    Report r;
    r.page().setMargins(10, 10, 10, 10);
    // Asked from a page footer, this total covers that page's rows alone: 27, 27 and the remaining
    // 6.
    r.addCount(QStringLiteral("rows"));
    r.setMasterData(10, numbers(1, 60)).addText({0, 0, 20, 10}).setValue(field(QStringLiteral("n")));
    Band &foot = r.setPageFooter(7);
    // The total is known once the last page is laid out, yet the items of page 1 must already hold
    // the finished text "1 of 3".
    foot.addText({0, 0, 190, 7}, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).setName(QStringLiteral("pages"));
    foot.addText({150, 0, 40, 7})
        .setValue([](const RowContext &c) { return QStringLiteral("%1/%2").arg(c.page()).arg(c.total(QStringLiteral("rows"))); })
        .setName(QStringLiteral("sum"));

    const Document doc = r.layout();
    // 270 mm between the top margin and the footer: 27 rows a page.
    ASSERT_EQ(doc.pageCount(), 3);
    const char *expected[] = {"1 of 3", "2 of 3", "3 of 3"};
    const char *sums[] = {"1/27", "2/27", "3/6"};
    for (int p = 0; p < 3; ++p) {
        const auto pages = doc.pages[static_cast<size_t>(p)].named(QStringLiteral("pages"));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->text(), QString::fromLatin1(expected[p]));
        // The footer stands at the bottom margin, 280 mm, also on the last page, where six rows
        // end far above it.
        EXPECT_NEAR(pages[0]->rect.y(), 297 - 10 - 7, kTol);
        EXPECT_EQ(doc.pages[static_cast<size_t>(p)].named(QStringLiteral("sum"))[0]->text(), QString::fromLatin1(sums[p]));
    }
}

// A text turned by 90 degrees breaks along the cell's height and is drawn upright.
TEST(ReportLayout, RotatedTextRunsAlongTheCellHeight)
{
    Report r;
    r.page().setMargins(0, 0, 0, 0);
    Band &b = r.setReportTitle(70);
    // Both cells have the same size, text and font and differ only in the rotation, so the second
    // shows what the turn changes.
    b.addText({10, 10, 6, 50}, QStringLiteral("0001234")).setRotation(90).setWordWrap(false).setFont({QStringLiteral(u"ＭＳ ゴシック"), 12})
        .setName(QStringLiteral("turned"));
    b.addText({30, 10, 6, 50}, QStringLiteral("0001234")).setWordWrap(false).setFont({QStringLiteral(u"ＭＳ ゴシック"), 12})
        .setName(QStringLiteral("upright"));

    const Document doc = r.layout();
    const Item *turned = doc.pages[0].named(QStringLiteral("turned"))[0];
    const Item *upright = doc.pages[0].named(QStringLiteral("upright"))[0];
    EXPECT_EQ(turned->text(), QStringLiteral("0001234"));
    // Unturned, the same text is cut at the 6 mm width.
    EXPECT_LT(upright->text().size(), 3);

    // The ink of the turned text is tall and narrow, inside its cell.
    const QImage img = renderPage(doc, 0, 200);
    // Pixels per millimetre at the 200 dpi used for rendering, about 7.9.
    const double perMm = 200 / 25.4;
    // Starting from reversed limits lets the first dark pixel set all four. If there is none, maxX
    // stays -1 and the assertion after the loop stops the test.
    int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
    // The scan ends at x = 20 mm, so the upright text at 30 mm cannot mix into the measurement.
    for (int y = 0; y < static_cast<int>(70 * perMm); ++y)
        for (int x = 0; x < static_cast<int>(20 * perMm); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    // Seven digits in a row are much longer than one digit is high, so a factor of 3 tells turned
    // text from unturned without depending on exact glyph sizes.
    EXPECT_GT(maxY - minY, 3 * (maxX - minX));
    // One pixel of slack at either side of the 10 to 16 mm cell allows for rounding and smoothed
    // edges.
    EXPECT_GE(minX, static_cast<int>(10 * perMm) - 1);
    EXPECT_LE(maxX, static_cast<int>(16 * perMm) + 1);
}

// A text longer than its cell is cut or wrapped, never drawn into the next cell.
TEST(ReportLayout, LongTextNeverLeavesItsCell)
{
    const QString longText = QStringLiteral(u"としょかんのほんをたいせつにしましょう。よみおわったらかえしましょう。");
    Report r;
    r.page().setMargins(0, 0, 0, 0);
    Band &b = r.setReportTitle(40);
    b.addText({10, 5, 30, 6}, longText).setWordWrap(false).setName(QStringLiteral("cut"));
    b.addText({10, 15, 30, 6}, longText).setName(QStringLiteral("wrapped"));
    // One row without named fields is enough to print the band once.
    Band &grow = r.setMasterData(6, RowTable::ofCount(1));
    grow.setStretch();
    grow.addText({10, 0, 30, 6}, longText).setCanGrow().setName(QStringLiteral("grown"));

    const Document doc = r.layout();
    const Item *cut = doc.pages[0].named(QStringLiteral("cut"))[0];
    const Item *wrapped = doc.pages[0].named(QStringLiteral("wrapped"))[0];
    const Item *grown = doc.pages[0].named(QStringLiteral("grown"))[0];
    ASSERT_EQ(cut->lines.size(), 1);
    // What is left must be the beginning of the text, and shorter than the whole.
    EXPECT_TRUE(longText.startsWith(cut->lines[0]));
    EXPECT_LT(cut->lines[0].size(), longText.size());
    EXPECT_EQ(wrapped->lines.size(), 1);  // one line fits 6 mm; the rest is dropped
    EXPECT_TRUE(longText.startsWith(wrapped->lines[0]));
    EXPECT_GT(grown->lines.size(), 2);
    // Joining the lines gives the text back, so wrapping lost or doubled no character. This works
    // because the text has no spaces at which a line could break.
    EXPECT_EQ(grown->lines.join(QString()), longText);

    // No ink right of the cells.
    const QImage img = renderPage(doc, 0, 200);
    const double perMm = 200 / 25.4;
    // The cells end at 10 + 30 = 40 mm; the extra 0.3 mm, about two pixels, leaves room for
    // smoothed edges. The limit of 200 also catches faint grey. The scan covers the 40 mm title
    // band, which holds the cut and the wrapped text.
    for (int y = 0; y < static_cast<int>(40 * perMm); ++y)
        for (int x = static_cast<int>(40.3 * perMm); x < static_cast<int>(80 * perMm); ++x)
            ASSERT_GE(qGray(img.pixel(x, y)), 200) << "ink at " << x / perMm << "," << y / perMm << " mm";
}

// No rows: one page with its headings, footer and a zero summary.
TEST(ReportLayout, EmptyDataGivesHeadingsOnly)
{
    Report r;
    r.addCount(QStringLiteral("rows"));
    r.setReportTitle(10).addText({0, 0, 100, 10}, QStringLiteral(u"貸出図書一覧表"));
    r.setPageHeader(8).addText({0, 0, 100, 8}, QStringLiteral(u"氏　　　　名"));
    r.setColumnHeader(6).addText({0, 0, 100, 6}, QStringLiteral(u"書　　　名"));
    r.setMasterData(5, RowTable::ofCount(0)).addText({0, 0, 100, 5}, QStringLiteral("row")).setName(QStringLiteral("row"));
    // The key is the same for any row, so a header could appear only if a group were opened
    // without rows. The expected texts have no "group".
    r.addGroup([](const RowContext &) { return QVariant(1); }).setHeader(5).addText({0, 0, 50, 5}, QStringLiteral("group"));
    // A total without rows reads as 0 and not as an empty text.
    r.setReportSummary(6).addText({0, 0, 100, 6}).setValue(
        [](const RowContext &c) { return QStringLiteral(u"件数　　%1").arg(c.total(QStringLiteral("rows"))); });
    r.setPageFooter(6).addText({0, 0, 100, 6}, QStringLiteral("[PAGE#] of [TOTALPAGES#]"));

    const Document doc = r.layout();
    ASSERT_EQ(doc.pageCount(), 1);
    QStringList texts;
    for (const Item *it : textsOn(doc, 0))
        texts << it->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral(u"貸出図書一覧表"), QStringLiteral(u"氏　　　　名"),
                                  QStringLiteral(u"書　　　名"), QStringLiteral(u"件数　　0"),
                                  QStringLiteral("1 of 1")}));
}

// A missing picture prints nothing in its place and is reported; the rest prints.
TEST(ReportLayout, MissingPictureIsReportedNotFatal)
{
    QTemporaryDir dir;
    // The directory was just created and is empty, so the file is sure to be missing.
    const QString missing = dir.filePath(QStringLiteral("logo.bmp"));
    Report r;
    Band &b = r.setReportTitle(60);
    b.addPicture({0, 0, 30, 30}, missing);
    b.addText({40, 0, 50, 10}, QStringLiteral(u"利用者カード"));

    const Document doc = r.layout();
    ASSERT_EQ(doc.problems.size(), 1);
    EXPECT_TRUE(doc.problems[0].contains(missing));
    EXPECT_EQ(locate(doc, QStringLiteral(u"利用者カード")).page, 0);
    QString error;
    // A reported problem must not stop the output: the PDF is still written.
    EXPECT_TRUE(writePdf(doc, dir.filePath(QStringLiteral("card.pdf")), &error)) << error.toStdString();
}

// Detail rows follow their master row and see it; hidden bands take no space.
TEST(ReportLayout, DetailRowsFollowTheirMasterRow)
{
    auto books = std::make_shared<RowTable>(QStringList{QStringLiteral("Book_ID"), QStringLiteral("syomei2")});
    books->addRow({1, QStringLiteral(u"ぐりとぐら")});
    // Book_ID also decides how many detail rows a book gets: 1, 2 and 3.
    books->addRow({2, QStringLiteral(u"からすのパンやさん")});
    books->addRow({3, QStringLiteral(u"ねないこだれだ")});

    Report r;
    // Counts printed detail rows in place of master rows. The two hidden rows of book 2 are left
    // out, so the summary shows 1 + 3 = 4.
    r.addCount(QStringLiteral("borrowings"), BandKind::DetailData);
    r.setMasterData(6, books).addText({0, 0, 80, 6}).setValue(field(QStringLiteral("syomei2")));
    // Called with a master row to build the detail table that belongs to it.
    Band &detail = r.setDetailData(5, [](const RowContext &m) {
        auto t = std::make_shared<RowTable>(QStringList{QStringLiteral("name")});
        for (int i = 0; i < m.integer(QStringLiteral("Book_ID")); ++i)
            t->addRow({QStringLiteral(u"児童%1").arg(i + 1)});
        return t;
    });
    // A detail row reaches the fields of its book through master(); its own table has just the
    // name.
    detail.setVisibleWhen([](const RowContext &c) { return c.master()->integer(QStringLiteral("Book_ID")) != 2; });
    detail.addText({10, 0, 80, 5}).setValue([](const RowContext &c) {
        return QStringLiteral("%1:%2").arg(c.master()->integer(QStringLiteral("Book_ID"))).arg(c.text(QStringLiteral("name")));
    });
    r.setReportSummary(5).addText({0, 0, 50, 5}).setValue(
        [](const RowContext &c) { return QString::number(c.total(QStringLiteral("borrowings"))); });

    const Document doc = r.layout();
    QStringList texts;
    QList<double> tops;
    // Texts and tops are filled in step, so an index means the same item in both.
    for (const Item *it : textsOn(doc, 0)) {
        texts << it->text();
        tops << it->rect.y();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral(u"ぐりとぐら"), QStringLiteral(u"1:児童1"),
                                  QStringLiteral(u"からすのパンやさん"), QStringLiteral(u"ねないこだれだ"),
                                  QStringLiteral(u"3:児童1"), QStringLiteral(u"3:児童2"), QStringLiteral(u"3:児童3"),
                                  QStringLiteral("4")}));
    // The hidden detail rows of book 2 leave no gap.
    EXPECT_NEAR(tops[3] - tops[2], 6, kTol);
}

// The template can be changed by object name before it is laid out.
TEST(ReportLayout, ObjectsFoundByNameCanBeChanged)
{
    Report r;
    r.page().setMargins(20, 19, 10, 5);
    Band &t = r.setReportTitle(30);
    t.addText({0, 0, 100, 10}).setName(QStringLiteral("memo_title"));
    t.addText({0, 10, 100, 10}, QStringLiteral("hidden")).setName(QStringLiteral("Memo_Hani"));
    t.addShape(ShapeKind::Rectangle, {0, 20, 10, 10}).setName(QStringLiteral("cover"));

    // An unknown name gives null, and so does a known name with the wrong type below. Callers must
    // check before using the result.
    EXPECT_EQ(r.find(QStringLiteral("absent")), nullptr);
    // Names match without regard to case: the object was named in small letters.
    ASSERT_NE(r.find<TextObject>(QStringLiteral("MEMO_TITLE")), nullptr);
    EXPECT_EQ(r.find<ShapeObject>(QStringLiteral("memo_title")), nullptr);
    r.find<TextObject>(QStringLiteral("MEMO_TITLE"))->setText(QStringLiteral(u"図　書　台　帳（登録番号指定）")).setFontSize(14);
    r.find(QStringLiteral("memo_hani"))->setVisible(false);
    // px(96) is one inch, 25.4 mm. The position is relative to the band, so the left margin is
    // added at layout.
    r.find(QStringLiteral("cover"))->setLeft(px(96));
    r.find<ShapeObject>(QStringLiteral("cover"))->setFill(Qt::white);
    // Margins changed after the bands were filled still count, since places on the page are worked
    // out in layout(). The title is thus expected at 25 and 12 mm, left and top.
    r.page().setMargins(25, 19, 12, 5);

    const Document doc = r.layout();
    const Found title = locate(doc, QStringLiteral(u"図　書　台　帳（登録番号指定）"));
    EXPECT_EQ(title.page, 0);
    EXPECT_NEAR(title.rect.x(), 25, kTol);
    EXPECT_NEAR(title.rect.y(), 12, kTol);
    // A hidden object leaves no item in the document at all.
    EXPECT_TRUE(doc.pages[0].named(QStringLiteral("memo_hani")).empty());
    EXPECT_NEAR(doc.pages[0].named(QStringLiteral("cover"))[0]->rect.x(), 25 + 25.4, kTol);
}

// A row taller than a whole page is cut at the page's bottom instead of
// pushing pages without end.
TEST(ReportLayout, RowTallerThanAPageIsCut)
{
    QString huge;
    for (int i = 0; i < 400; ++i)
        huge += QStringLiteral(u"内容紹介\n");
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("kenmei1")});
    // The short row puts something on page 0 first, so the huge row has to move to a fresh page
    // before it is cut. That gives the two pages expected below.
    rows->addRow({QStringLiteral("short")});
    rows->addRow({huge});
    Report r;
    r.page().setMargins(10, 10, 10, 10);
    r.setPageFooter(7).addText({0, 0, 190, 7}, QStringLiteral("[PAGE#]"));
    Band &b = r.setMasterData(5, rows);
    b.setStretch();
    b.addText({0, 0, 60, 5}).setValue(field(QStringLiteral("kenmei1"))).setCanGrow().setName(QStringLiteral("memo"));

    const Document doc = r.layout();
    EXPECT_EQ(doc.pageCount(), 2);
    const Item *cut = doc.pages[1].named(QStringLiteral("memo"))[0];
    // The row must stop above the page footer, at 280 mm, and not run on to the paper's edge.
    EXPECT_LE(cut->rect.bottom(), 297 - 10 - 7 + kTol);
    // The lines that do not fit are dropped from the item itself, not just hidden by a shorter
    // rectangle.
    EXPECT_LT(cut->lines.size(), 400);
    // A lower bound, so that a row cut down to almost nothing does not pass.
    EXPECT_GT(cut->lines.size(), 10);
}
