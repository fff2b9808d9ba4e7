// Printed label sheets: every barcode of a full sheet reads back as its book
// number, the labels sit where the sheets need them, the spine labels take
// the colours of their codes, and first pages match their golden dumps.

#include "catalogue/labels/LabelFixture.h"
#include "reports/ExternalTools.h"
#include "support/Golden.h"

#include "reports/Renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

using namespace soramiru;
using namespace soramiru::catalogue::labels;
using soramiru::test::RecordingPrompter;

namespace {

// Takes label requests from selection to page: selectRows turns a request into rows, a report
// function lays them out as a document, and the tests measure the laid-out objects or render the
// first page to an image. Rendered pages are read back as barcodes or sampled for colour, so a
// drawing error shows even where the layout is right. The fixture gives each test a new book table
// in its own temporary folder, and tests that need books add them before selecting rows. Positions
// are compared in millimetres, with pixel values converted by report::px.
class LabelPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::openSqlite(dir.filePath(QStringLiteral("labels.sqlite")), QStringLiteral("label-print"));
        MakeTable(prompter).createAndConvertDataTables(*db);
    }
    // The skip value is the number of label places left blank at the start of the first sheet. The
    // organisation name is the text the tests expect in the Name objects.
    Common common(int skip = 0)
    {
        Common c;
        c.skip = skip;
        c.organisationName = QStringLiteral(u"ひまわり小学校");
        return c;
    }
    // Every code read on the first page, sorted.
    QStringList scan(const report::Document &doc, const QString &name, int dpi = 300)
    {
        // The barcode reader takes a file path, so the rendered page has to be saved first. Each
        // call in a test needs its own name, or the later page replaces the earlier one.
        const QString png = dir.filePath(name + QStringLiteral(".png"));
        const QImage page = report::renderPage(doc, 0, dpi);
        EXPECT_TRUE(page.save(png));
        keep(page, name);
        return test::readBarcodes(png);
    }
    // A copy beside the test binary, for a person to look at.
    static void keep(const QImage &page, const QString &name)
    {
        // QImage::save does not create folders, so the screenshots folder is made first. The
        // result of this save is not checked: a copy that can't be written does not fail the test.
        QDir out(QCoreApplication::applicationDirPath());
        out.mkpath(QStringLiteral("screenshots"));
        page.scaledToWidth(1240, Qt::SmoothTransformation).save(out.filePath(QStringLiteral("screenshots/labels-%1.png").arg(name)));
    }
    // Builds the list that scan should return. Seven is a minimum width: 101 becomes
    // CODE-39:0000101, while 123456700 keeps its nine digits.
    static QStringList codes(qint64 from, qint64 count)
    {
        QStringList out;
        for (qint64 i = 0; i < count; ++i)
            out << QString::asprintf("CODE-39:%.7lld", from + i);
        // Both lists are in text order, so the comparison does not depend on the order in which
        // the reader finds the bars.
        out.sort();
        return out;
    }

    // Members are destroyed in reverse order, so the database object goes before the folder that
    // holds its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    RecordingPrompter prompter;
};

// No books are added here: number labels are made from the start number alone and fill the sheet.
TEST_F(LabelPrint, EveryNumberLabelOfEachSheetScans)
{
    struct Case {
        Sheet sheet;
        QString start;
        bool nameBelow;
        Emphasis emphasis;
        // Distance from the left edge of a label to its bars, in the pixels that report::px
        // converts.
        double barcodeLeftPx;
    };
    // The same sheet appears with short and long numbers because the length moves the bars: on
    // Sheet4x11 they start at 33.2596 for seven digits and at 20.4093 for eight.
    const Case cases[] = {
        {Sheet::Sheet3x10, QStringLiteral("1234560"), false, Emphasis::None, 50.26735},
        {Sheet::Sheet4x11, QStringLiteral("0000101"), true, Emphasis::Black, 33.2596},
        {Sheet::Sheet5x13, QStringLiteral("88001"), false, Emphasis::Yellow, 24.56675},
        {Sheet::Sheet5x13, QStringLiteral("123456700"), true, Emphasis::Blue, 12.8503},  // longer than seven: bars further left
        {Sheet::Sheet4x11, QStringLiteral("12345678"), false, Emphasis::Red, 20.4093},
    };
    for (const Case &c : cases) {
        const std::string label = c.start.toStdString();
        NumberLabels r;
        r.sheet = c.sheet;
        r.start = c.start;
        r.common = common(2);
        // Set after common(2), which replaces the whole Common and would put these two options
        // back to their defaults.
        r.common.nameBelow = c.nameBelow;
        r.common.emphasis = c.emphasis;
        const auto rows = selectRows(*db, r, prompter);
        ASSERT_TRUE(rows) << label;
        const report::Document doc = numberLabelReport(r, *rows).layout();
        const SheetGeometry &g = geometry(c.sheet);
        ASSERT_EQ(doc.pageCount(), 1) << label;
        const auto bars = doc.pages[0].named(QStringLiteral("Barcode"));
        // Checked before bars[0] and bars[1] are used. Two places are skipped, so a sheet of 44
        // carries 42 barcodes.
        ASSERT_EQ(static_cast<int>(bars.size()), g.perSheet() - 2) << label;
        // Sheet number and start together make the picture name unique, since two of the sheets
        // occur twice in the cases.
        EXPECT_EQ(scan(doc, QString::number(static_cast<int>(c.sheet)) + c.start),
                  codes(c.start.toLongLong(), g.perSheet() - 2))
            << label;

        // The first printed label is the third of the top row; labels fill rows left to right.
        const double labelLeft = g.leftMm + 2 * g.labelWidthMm;
        // Rectangles are measured from the edge of the page, so the label's own left edge is taken
        // off to get the place within the label.
        EXPECT_NEAR(bars[0]->rect.left() - labelLeft, report::px(c.barcodeLeftPx), 0.01) << label;
        // Name and bars change places: with the name below, the bars move up to 7.559, the height
        // the name has otherwise.
        EXPECT_NEAR(bars[0]->rect.top() - g.topMm, report::px(c.nameBelow ? 7.559 : 30.236), 0.01) << label;
        // The next one starts the second row when the sheet has three columns.
        const double nextLeft = g.leftMm + (3 % g.columns) * g.labelWidthMm;
        // Place 3, counted from zero, gives row 3 / 3 = 1 and column 0 on three columns. On four
        // columns it gives row 0 and column 3, the last label of the top row.
        const double nextTop = g.topMm + (3 / g.columns) * g.labelHeightMm;
        EXPECT_NEAR(bars[1]->rect.left() - nextLeft, report::px(c.barcodeLeftPx), 0.01) << label;
        EXPECT_NEAR(bars[1]->rect.top() - nextTop, bars[0]->rect.top() - g.topMm, 0.01) << label;
        // Guards the long numbers, whose wider bars could otherwise run into the next label.
        EXPECT_LE(bars[0]->rect.right(), labelLeft + g.labelWidthMm) << label;
        const auto names = doc.pages[0].named(QStringLiteral("Name"));
        ASSERT_FALSE(names.empty());
        const double nameTop = !c.nameBelow ? 7.559 : c.sheet == Sheet::Sheet5x13 ? 48.75555 : 68.031;
        EXPECT_NEAR(names[0]->rect.top() - g.topMm, report::px(nameTop), 0.01) << label;
        EXPECT_EQ(names[0]->text(), QStringLiteral(u"ひまわり小学校"));
        // A laid-out item points back to the report object it came from, which holds colours and
        // font. The cast is unchecked and relies on Name being a text object.
        const auto *name = static_cast<const report::TextObject *>(names[0]->object);
        EXPECT_EQ(name->background(), emphasisColours(c.emphasis).background) << label;
        EXPECT_EQ(name->color(), emphasisColours(c.emphasis).text) << label;
        EXPECT_TRUE(name->font().bold);
    }
}

TEST_F(LabelPrint, TwoPagesAndMarginAdjustments)
{
    NumberLabels r;
    r.sheet = Sheet::Sheet4x11;
    r.start = QStringLiteral("500");
    r.pages = QStringLiteral("2");
    // Only the first page loses the skipped places: 44 - 5 = 39 labels there and 44 on the second,
    // 83 in all, so the last number is 500 + 82 = 582.
    r.common = common(5);
    r.common.topMm = 4;  // lower on the sheet: all eleven rows still fit
    r.common.leftMm = -3;
    const auto rows = selectRows(*db, r, prompter);
    ASSERT_TRUE(rows);
    const report::Document doc = numberLabelReport(r, *rows).layout();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("Barcode")).size(), 39u);
    const auto second = doc.pages[1].named(QStringLiteral("Barcode"));
    ASSERT_EQ(second.size(), 44u);
    EXPECT_EQ(second.back()->text(), QStringLiteral("0000582"));
    // The sheet's own margins are 8.8 and 8.4 mm, and the adjustments are added to them. Measuring
    // on the second page shows that they apply there too, and that its first label is back in the
    // top left corner.
    EXPECT_NEAR(second[0]->rect.top(), 8.8 + 4 + report::px(30.236), 0.01);
    EXPECT_NEAR(second[0]->rect.left(), 8.4 - 3 + report::px(33.2596), 0.01);
}

TEST_F(LabelPrint, EveryTitleLabelScansAndOnlyBooksAreLabelled)
{
    // The range asked for below runs to 2050, but only these forty books exist. With four places
    // skipped, 26 labels fit on the first page and 14 are left for the second.
    test::labels::addBooks(*db, test::labels::numbers(2001, 2040), {{QStringLiteral("syomei1"), QStringLiteral(u"かいけつゾロリ")}});
    for (const bool below : {false, true}) {
        TitleLabels r{QStringLiteral("2001"), QStringLiteral("2050"), common(4)};
        r.common.nameBelow = below;
        const auto rows = selectRows(*db, r, prompter);
        ASSERT_TRUE(rows);
        const report::Document doc = titleLabelReport(r, *rows).layout();
        ASSERT_EQ(doc.pageCount(), 2);
        EXPECT_EQ(scan(doc, QStringLiteral("wk2-%1").arg(below)), codes(2001, 26)) << below;
        const auto titles = doc.pages[0].named(QStringLiteral("Title"));
        ASSERT_EQ(titles.size(), 26u);
        EXPECT_EQ(titles[0]->text(), QStringLiteral(u"本2001"));
        // Four skipped labels: the first title is on the second row.
        EXPECT_NEAR(titles[0]->rect.top() - 21.5 - report::px(96), report::px(below ? 15.12 : 30.24), 0.01);
        // Place 4 on three columns is the second label of the second row, so one label width of
        // 57.33 mm comes off as well as the left margin of 19 mm.
        EXPECT_NEAR(titles[0]->rect.left() - 19 - 57.33, report::px(4), 0.01);
        EXPECT_EQ(doc.pages[1].named(QStringLiteral("Barcode")).size(), 14u);
    }
}

// The colour of a spine label's frame, sampled in the middle of its left side.
QColor frameColour(const QImage &page, int dpi, double labelLeftMm, double labelTopMm, double frameLeftPx, double frameTopPx)
{
    // An inch is 25.4 mm, so 150 dpi gives about 5.9 dots per millimetre.
    const double dotsPerMm = dpi / 25.4;
    // The sample point lies 2.8 pixels in from the frame's outer left edge, to hit the coloured
    // line. A change to the frame's width or place must be followed here.
    const double x = labelLeftMm + report::px(frameLeftPx + 2.8);
    const double y = labelTopMm + report::px(frameTopPx + 35);
    return page.pixelColor(static_cast<int>(x * dotsPerMm), static_cast<int>(y * dotsPerMm));
}

TEST_F(LabelPrint, SpineLabelsTakeTheColoursOfTheirCodes)
{
    // Codes 0 to 12, one out of the table and one empty.
    for (int code = 0; code <= 12; ++code)
        test::labels::addBooks(*db, {100 + code}, {{QStringLiteral("yobi1_ID"), code}});
    test::labels::addBooks(*db, {113}, {{QStringLiteral("yobi1_ID"), 42}});
    test::labels::addBooks(*db, {114}, {{QStringLiteral("seikyu"), QStringLiteral("913")}});
    // In the order of the book numbers 100 to 114, so codes[i] belongs to the label at index i.
    // The -1 stands for the book without a code.
    const std::vector<int> codes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 42, -1};
    // Indexed by the code itself. Codes 0, 42 and -1 are expected in black and don't read the
    // table.
    const QRgb table[] = {0x000000, 0x000080, 0xFF8000, 0x00FFFF, 0xB48C43, 0xFFFF00, 0x808080,
                          0x00FF00, 0x800000, 0xFF0000, 0x008000, 0x008080, 0x8000FF};
    constexpr int dpi = 150;
    for (const Sheet sheet : {Sheet::Hisago6x10, Sheet::Spine5x13}) {
        SpineLabels r;
        r.sheet = sheet;
        r.start = QStringLiteral("100");
        r.common = common(1);
        const auto rows = selectRows(*db, r, prompter);
        ASSERT_TRUE(rows);
        const report::Document doc = spineLabelReport(r, *rows).layout();
        const QImage page = report::renderPage(doc, 0, dpi);
        const SheetGeometry &g = geometry(sheet);
        const bool aone = sheet == Sheet::Spine5x13;
        for (int i = 0; i < static_cast<int>(codes.size()); ++i) {
            const int slot = i + 1;  // after the skipped label
            const double left = g.leftMm + (slot % g.columns) * g.labelWidthMm;
            // Place 6 on five columns, for example, is row 1 and column 1.
            const double top = g.topMm + (slot / g.columns) * g.labelHeightMm;
            const QColor expected = codes[i] >= 1 && codes[i] <= 12 ? QColor(table[codes[i]]) : QColor(Qt::black);
            // On Spine5x13 the frame starts 30 pixels further right than on the other sheet,
            // beside the strip.
            const QColor got = frameColour(page, dpi, left, top, aone ? 38.56 : 8.56, aone ? 3.56 : 4.56);
            // The mask drops the alpha byte, so only red, green and blue are compared.
            EXPECT_EQ(got.rgb() & 0xFFFFFF, expected.rgb() & 0xFFFFFF)
                << "code " << codes[i] << " sheet " << static_cast<int>(sheet) << " got " << got.name().toStdString();
            // Checks the colour lookup apart from the drawing, which tells a wrong table from a
            // wrong frame.
            EXPECT_EQ(spineColour(codes[i]), expected);
        }
        // The call number on three lines, the book number under the frame or in the strip.
        const auto a = doc.pages[0].named(QStringLiteral("LineA"));
        const auto b = doc.pages[0].named(QStringLiteral("LineB"));
        const auto c = doc.pages[0].named(QStringLiteral("LineC"));
        ASSERT_EQ(a.size(), codes.size());
        // Book 100 has the call number 913-ア-0, which is split at its hyphens, one part to a line.
        EXPECT_EQ(a[0]->text() + b[0]->text() + c[0]->text(), QStringLiteral(u"913ア0"));
        EXPECT_EQ(a.back()->text(), QStringLiteral("913"));
        // A call number without hyphens fills the first line only. The second may then have no
        // lines at all or an empty text, and both are accepted.
        EXPECT_TRUE(b.back()->lines.isEmpty() || b.back()->text().isEmpty());
        EXPECT_NEAR(a[0]->rect.top() - g.topMm, report::px(aone ? 9.34 : 10.34), 0.01);
        const auto numbers = doc.pages[0].named(QStringLiteral("BookNo"));
        ASSERT_EQ(numbers.size(), codes.size());
        EXPECT_EQ(numbers[0]->text(), QStringLiteral("0000100"));
        if (aone) {
            EXPECT_EQ(static_cast<const report::TextObject *>(numbers[0]->object)->rotation(), 90);
            EXPECT_EQ(doc.pages[0].named(QStringLiteral("MainClass"))[2]->text(), QStringLiteral("2"));
        }
        keep(page, QStringLiteral("spine-%1").arg(static_cast<int>(sheet)));
    }
}

TEST_F(LabelPrint, FirstPagesMatchTheirGoldenDumps)
{
    test::labels::addBooks(*db, test::labels::numbers(7, 10), {{QStringLiteral("syomei1"), QStringLiteral(u"ずかん")}});
    NumberLabels n;
    n.sheet = Sheet::Sheet3x10;
    n.listed = true;
    // Not in rising order, and 12 has no book here, so the dump covers a list that is more than a
    // simple range of books.
    n.numbers = {QStringLiteral("12"), QStringLiteral("9")};
    n.common = common(2);
    const auto numberRows = selectRows(*db, n, prompter);
    ASSERT_TRUE(numberRows);
    EXPECT_TRUE(test::matchesGolden(numberLabelReport(n, *numberRows).layout(), QStringLiteral("catalogue/labels/golden/wk1.txt")));

    // Books 7 and 10 lie just outside this range.
    TitleLabels t{QStringLiteral("8"), QStringLiteral("9"), common(1)};
    const auto titleRows = selectRows(*db, t, prompter);
    ASSERT_TRUE(titleRows);
    EXPECT_TRUE(test::matchesGolden(titleLabelReport(t, *titleRows).layout(), QStringLiteral("catalogue/labels/golden/wk2.txt")));

    SpineLabels s;
    // The sheet is left at its default, so a change of that default can also change this dump.
    s.start = QStringLiteral("9");
    s.common = common(1);
    const auto spineRows = selectRows(*db, s, prompter);
    ASSERT_TRUE(spineRows);
    EXPECT_TRUE(test::matchesGolden(spineLabelReport(s, *spineRows).layout(), QStringLiteral("catalogue/labels/golden/wk3.txt")));
}

}  // namespace
