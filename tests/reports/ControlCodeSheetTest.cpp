// The desk's control code sheet, read back from its PDF by a barcode reader.

#include "reports/ControlCodeSheet.h"
#include "support/Golden.h"
#include "reports/Document.h"
#include "reports/FontMap.h"

#include "ExternalTools.h"
#include "QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru::report;

TEST(ControlCodeSheet, BarcodesReadBackFromThePdf)
{
    SORAMIRU_REQUIRE_TOOL("pdftoppm");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    QString error;
    ASSERT_TRUE(writeControlCodeSheet(pdf, &error)) << error.toStdString();

    // A modest resolution, as a desk printer and a cheap reader would see it.
    const QImage page = soramiru::test::pdfPage(pdf, dir.filePath(QStringLiteral("page")), 150);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(soramiru::test::readBarcodes(dir.filePath(QStringLiteral("page.png"))),
              (QStringList{QStringLiteral("CODE-39:ACTION"), QStringLiteral("CODE-39:CANCEL"),
                           QStringLiteral("CODE-39:LENDING"), QStringLiteral("CODE-39:RETURN")}));
}

// Each code sits under its caption inside the frame of its section: blue for
// switching pages, red for executing and cancelling a loan.
TEST(ControlCodeSheet, CodesSitUnderTheirCaptionsInColouredFrames)
{
    const Document doc = controlCodeSheet().layout();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pageSizeMm, QSizeF(210, 297));
    const Page &page = doc.pages[0];
    const struct {
        const char *code;
        const char16_t *caption;
        const char *frame;
        QColor color;
    } cases[] = {
        {"LENDING", u"貸出（かしだし）", "frame_lending", QColor(0, 0, 255)},
        {"RETURN", u"返却（へんきゃく）", "frame_lending", QColor(0, 0, 255)},
        {"ACTION", u"貸出実行（じっこう）", "frame_action", QColor(255, 0, 0)},
        {"CANCEL", u"取消（とりけし）", "frame_action", QColor(255, 0, 0)},
    };
    for (const auto &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        const auto bars = page.named(QStringLiteral("code_") + code.toLower());
        const auto caption = page.withText(QString::fromUtf16(c.caption));
        const auto frame = page.named(QString::fromLatin1(c.frame));
        ASSERT_EQ(bars.size(), 1u) << c.code;
        ASSERT_EQ(caption.size(), 1u) << c.code;
        ASSERT_EQ(frame.size(), 1u) << c.code;
        EXPECT_EQ(bars[0]->text(), code);
        EXPECT_DOUBLE_EQ(static_cast<const BarcodeObject *>(bars[0]->object)->ratio(), 2.0);
        EXPECT_LT(caption[0]->rect.bottom(), bars[0]->rect.top()) << c.code;
        EXPECT_NEAR(caption[0]->rect.center().x(), bars[0]->rect.center().x(), 0.01) << c.code;
        EXPECT_TRUE(frame[0]->rect.contains(bars[0]->rect)) << c.code;
        EXPECT_TRUE(frame[0]->rect.contains(caption[0]->rect)) << c.code;
        EXPECT_EQ(static_cast<const ShapeObject *>(frame[0]->object)->frameColor(), c.color) << c.code;
        // Inside the 10 mm margins.
        EXPECT_GE(bars[0]->rect.left(), 10);
        EXPECT_LE(bars[0]->rect.right(), 200);
    }
    for (const char16_t *heading : {u"がめんのきりかえ", u"貸出・返却画面の切替", u"かしだししょり", u"貸　出　処　理"})
        EXPECT_EQ(page.withText(QString::fromUtf16(heading)).size(), 1u);
}

// The whole sheet as laid out, against the copy kept with the tests.
TEST(ControlCodeSheet, LayoutMatchesGoldenFile)
{
    EXPECT_TRUE(soramiru::test::matchesGolden(controlCodeSheet().layout(), QStringLiteral("reports/golden/control_code_sheet.txt")));
}

TEST(ControlCodeSheet, UnwritablePathGivesAReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(writeControlCodeSheet(dir.filePath(QStringLiteral("no/such/folder/codes.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The Windows fonts the layouts name map to installed fonts that hold every
// glyph of the sheet and of common list texts: no tofu.
TEST(FontMap, NamedWindowsFontsHaveJapaneseGlyphs)
{
    const QString sample = QStringLiteral(u"貸出・返却画面の切替（かしだし）ｼﾞｬｰﾅﾘｽﾞﾑ、新聞＜総　記＞№①～ABC123");
    for (const char16_t *family : {u"メイリオ", u"ＭＳ Ｐ明朝", u"ＭＳ ゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐゴシック"}) {
        const QString resolved = resolveFontFamily(QString::fromUtf16(family));
        const QFont font = makeFont({QString::fromUtf16(family), 10});
        EXPECT_EQ(QFontInfo(font).family(), resolved);
        const QFontMetricsF fm(font);
        for (QChar ch : sample)
            EXPECT_TRUE(fm.inFont(ch)) << resolved.toStdString() << " lacks U+" << std::hex << static_cast<unsigned>(ch.unicode());
    }
}

// The tests load the project's fonts by file: every family a layout names,
// and any the machine happens to have, measures with those alone.
TEST(FontMap, LayoutsUseTheProjectFontsWhateverTheMachineHas)
{
    const struct {
        const char16_t *named;
        const char *used;
    } cases[] = {
        {u"メイリオ", "IPAexGothic"},          {u"ＭＳ Ｐゴシック", "IPAexGothic"}, {u"ＭＳ ゴシック", "IPAexGothic"},
        {u"ＭＳ Ｐ明朝", "IPAexMincho"},       {u"ＭＳ 明朝", "IPAexMincho"},       {u"Noto Sans CJK JP", "IPAexGothic"},
        {u"DejaVu Sans", "IPAexGothic"},       {u"IPAexMincho", "IPAexMincho"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveFontFamily(QString::fromUtf16(c.named)), QString::fromLatin1(c.used))
            << QString::fromUtf16(c.named).toStdString();
}
