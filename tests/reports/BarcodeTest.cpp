// Code 39: the encoding, and bars a reader can read back at every ratio.

#include "reports/Code39.h"
#include "reports/Document.h"
#include "reports/Renderer.h"
#include "reports/Report.h"

#include "ExternalTools.h"
#include "QtPrinting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru::report;

TEST(Code39, EncodesStartStopAndEachCharacter)
{
    const auto p = code39::encode(QStringLiteral("a-1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, QStringLiteral("A-1"));
    // Five characters with the start and stop, nine elements each, and a gap between.
    ASSERT_EQ(p->elements.size(), 5 * 10 - 1);
    // The start/stop character: bar space bar space bar space bar space bar = n W n n W n W n n.
    const QByteArray star("\1\2\1\1\2\1\2\1\1", 9);
    EXPECT_EQ(p->elements.left(9), star);
    EXPECT_EQ(p->elements.right(9), star);
    for (qsizetype i = 0; i < p->elements.size(); i += 10) {
        // Three of the nine elements of every character are wide.
        EXPECT_EQ(p->elements.mid(i, 9).count('\2'), 3) << "character at " << i / 10;
    }
    // 9 characters of 6 narrow and 3 wide elements, and 8 narrow gaps.
    EXPECT_DOUBLE_EQ(code39::units(code39::encode(QStringLiteral("LENDING"))->elements, 2.0), 9 * (6 + 3 * 2) + 8);
    EXPECT_DOUBLE_EQ(code39::units(code39::encode(QStringLiteral("LENDING"))->elements, 3.0), 9 * (6 + 3 * 3) + 8);
}

TEST(Code39, RefusesWhatItCannotCarry)
{
    QString error;
    EXPECT_FALSE(code39::encode(QStringLiteral(u"貸出"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(code39::encode(QString()));

    // In a report the object is left out and the data reported once.
    Report r;
    r.setMasterData(20, RowTable::ofCount(3)).addBarcode({0, 0, 50, 15}, QStringLiteral(u"貸出"));
    const Document doc = r.layout();
    EXPECT_TRUE(doc.pages[0].items.empty());
    ASSERT_EQ(doc.problems.size(), 1);
    EXPECT_TRUE(doc.problems[0].contains(QStringLiteral(u"貸出")));
}

// Bars drawn at each wide-to-narrow ratio read back as their data.
TEST(Code39, DrawnBarsReadBackAtEveryRatio)
{
    QTemporaryDir dir;
    for (double ratio : {2.0, 2.5, 3.0}) {
        Report r;
        r.page().paperMm = {120, 40};
        r.page().setMargins(0, 0, 0, 0);
        const QString data = QStringLiteral("0012345");
        r.setReportTitle(40).addBarcode({10, 5, 100, 25}, data).setRatio(ratio).setNarrowWidth(0.4).setShowText(true);
        const Document doc = r.layout();
        const QString png = dir.filePath(QStringLiteral("r%1.png").arg(ratio));
        ASSERT_TRUE(renderPage(doc, 0, 300).save(png));
        EXPECT_EQ(soramiru::test::readBarcodes(png), QStringList{QStringLiteral("CODE-39:0012345")}) << "ratio " << ratio;
    }
}

// The narrow width fixes the code's size; 0 fits it to the object.
TEST(Code39, NarrowWidthOrFitDecidesTheWidth)
{
    Report r;
    r.page().paperMm = {200, 40};
    r.page().setMargins(0, 0, 0, 0);
    Band &b = r.setReportTitle(40);
    b.addBarcode({0, 0, 100, 10}, QStringLiteral("1")).setShowText(false).setNarrowWidth(1.0);
    b.addBarcode({0, 20, 100, 10}, QStringLiteral("1")).setShowText(false).setNarrowWidth(0);
    b.addBarcode({100, 0, 100, 10}, QStringLiteral("1")).setShowText(false).setNarrowWidth(1.0).setRatio(3);
    const QImage img = renderPage(r.layout(), 0, 254);  // 10 px per mm
    auto inkWidth = [&img](int y, int from = 0, int to = 1000) {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return last - first + 1;
    };
    // "*1*" at ratio 2: 3 characters of 12 units and 2 gaps = 38 mm.
    EXPECT_NEAR(inkWidth(50), 380, 2);
    EXPECT_NEAR(inkWidth(250), 1000, 2);
    // At ratio 3 every character takes 15 units.
    EXPECT_NEAR(inkWidth(50, 1000, 2000), 470, 2);
}
