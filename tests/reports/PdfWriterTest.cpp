// The page-streaming path: layout handed page by page to a sink, and the PDF
// writer of our own, checked against the kept document and Qt's PDF engine
// (text read back with pdftotext, pages with pdfinfo, barcodes with the
// readers of ExternalTools.h).

#include "reports/Document.h"
#include "reports/PdfWriter.h"
#include "reports/Renderer.h"
#include "reports/Report.h"
#include "reports/ReportPreview.h"
#include "ExternalTools.h"
#include "support/RecordingPrompter.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru::report;

namespace {

// A long list with growing cells, a group starting new pages, a rotated text,
// shapes, a barcode per row and "[PAGE#] of [TOTALPAGES#]" in the footer.
Report sample(int rows)
{
    auto t = std::make_shared<RowTable>(QStringList{QStringLiteral("n"), QStringLiteral("title"), QStringLiteral("g")});
    for (int i = 1; i <= rows; ++i)
        t->addRow({i, QStringLiteral(u"としょかんのほん　だい%1かん").arg(i).repeated(1 + i % 3), i / 40});
    Report r(QStringLiteral(u"見本"));
    r.page().setMargins(15, 15, 10, 10);
    Band &title = r.setReportTitle(14);
    title.addShape(ShapeKind::RoundedRectangle, {0, 0, 180, 12}).setFill(QColor(240, 240, 255));
    title.addText({0, 0, 180, 8}, QStringLiteral(u"図　書　一　覧")).setFont({QStringLiteral(u"メイリオ"), 14})
        .setAlignment(Qt::AlignHCenter);
    Group &g = r.addGroup([](const RowContext &c) { return c.value(QStringLiteral("g")); });
    g.setStartNewPage();
    g.setHeader(8).addText({0, 0, 100, 7}).setValue([](const RowContext &c) {
        return QStringLiteral(u"グループ %1").arg(c.text(QStringLiteral("g")));
    });
    Band &line = r.setMasterData(12, t);
    line.setStretch();
    line.addText({0, 0, 20, 12}).setValue(field(QStringLiteral("n"))).setAlignment(Qt::AlignRight)
        .setFrame(AllSides);
    line.addText({20, 0, 80, 12}).setValue(field(QStringLiteral("title"))).setFont({QStringLiteral(u"ＭＳ Ｐ明朝"), 9})
        .setCanGrow().setStretchToBand().setFrame(AllSides, 1.5);
    line.addBarcode({105, 0, 50, 11}).setValue([](const RowContext &c) {
        return QString::asprintf("%07lld", c.integer(QStringLiteral("n")));
    });
    line.addText({160, 0, 10, 12}, QStringLiteral(u"縦")).setRotation(90);
    line.addShape(ShapeKind::Ellipse, {172, 1, 6, 6}).setFill(Qt::red).setFrame(Qt::black, 0);
    Band &foot = r.setPageFooter(6);
    foot.addText({0, 0, 180, 6}, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).setAlignment(Qt::AlignHCenter);
    return r;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, blanks left out (the two writers place words alike
// but not to the last blank) and compatibility forms folded (Qt's engine maps
// some kanji back to their look-alike radicals, 一 to ⼀).
QStringList pageTexts(const QString &pdf)
{
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &p : pages)
        p = p.normalized(QString::NormalizationForm_KC).remove(QRegularExpression(QStringLiteral("\\s")));
    return pages;
}

int pdfPages(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// Streaming hands over exactly the pages layout() keeps, in order, with the
// page count left for the sink to fill in.
TEST(PageStreaming, SinkGetsThePagesLayoutKeeps)
{
    const Report r = sample(130);
    const Document kept = r.layout();
    ASSERT_GT(kept.pageCount(), 4);

    Document streamed;
    std::vector<Page> pages;
    std::vector<int> order;
    const int count = r.layout(r.page(), streamed, [&](int index, Page &&p) {
        order.push_back(index);
        pages.push_back(std::move(p));
    });
    EXPECT_EQ(count, kept.pageCount());
    EXPECT_TRUE(streamed.pages.empty());
    ASSERT_EQ(static_cast<int>(pages.size()), kept.pageCount());
    const QString total = QString::number(count);
    for (int p = 0; p < count; ++p) {
        EXPECT_EQ(order[static_cast<size_t>(p)], p);
        const auto &a = kept.pages[static_cast<size_t>(p)].items;
        const auto &b = pages[static_cast<size_t>(p)].items;
        ASSERT_EQ(a.size(), b.size()) << "page " << p;
        for (size_t i = 0; i < a.size(); ++i) {
            QStringList lines = b[i].lines;
            lines.replaceInStrings(QStringLiteral("[TOTALPAGES#]"), total);
            EXPECT_EQ(a[i].lines, lines) << "page " << p << " item " << i;
            EXPECT_EQ(a[i].rect, b[i].rect) << "page " << p << " item " << i;
            EXPECT_EQ(a[i].kind(), b[i].kind());
        }
    }
}

// The streamed PDF has the pages and the text of Qt's engine's PDF of the same
// report, the page count filled in on every page.
TEST(PageStreaming, StreamedPdfReadsLikeQtsPdf)
{
    SORAMIRU_REQUIRE_TOOL("pdftotext");
    SORAMIRU_REQUIRE_TOOL("pdfinfo");
    const Report r = sample(130);
    ASSERT_TRUE(PdfWriter::canWrite(r));
    QTemporaryDir dir;
    const QString qt = dir.filePath(QStringLiteral("qt.pdf")), ours = dir.filePath(QStringLiteral("ours.pdf"));
    const Document doc = r.layout();
    ASSERT_TRUE(writePdfWithQt(doc, qt));
    QString error;
    int pages = 0;
    ASSERT_TRUE(writeReportPdf(r, ours, &error, &pages)) << error.toStdString();
    EXPECT_EQ(pages, doc.pageCount());
    EXPECT_EQ(pdfPages(ours), doc.pageCount());

    const QStringList expected = pageTexts(qt), actual = pageTexts(ours);
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype p = 0; p < actual.size(); ++p)
        EXPECT_EQ(actual[p], expected[p]) << "page " << p + 1;
    const QString last = QStringLiteral("%1of%1").arg(pages);
    EXPECT_TRUE(actual.last().contains(last)) << actual.last().toStdString();
    EXPECT_TRUE(actual.first().contains(QStringLiteral(u"としょかんのほん")));
}

// Bars drawn by our writer scan as the data they carry.
TEST(PageStreaming, StreamedBarcodesScan)
{
    SORAMIRU_REQUIRE_TOOL("pdftoppm");
    const Report r = sample(3);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    ASSERT_TRUE(writeReportPdf(r, pdf));
    const QImage page = soramiru::test::pdfPage(pdf, dir.filePath(QStringLiteral("page")), 300);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(soramiru::test::readBarcodes(dir.filePath(QStringLiteral("page.png"))),
              (QStringList{QStringLiteral("CODE-39:0000001"), QStringLiteral("CODE-39:0000002"),
                           QStringLiteral("CODE-39:0000003")}));
}

// A report with a picture goes through Qt's engine; a file that cannot be
// written is a failure with a reason, not a silent empty file.
TEST(PageStreaming, PicturesFallBackAndUnwritableFilesFail)
{
    QTemporaryDir dir;
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    Report r = sample(2);
    r.reportTitle()->addPicture({150, 0, 12, 12}).setImage(logo);
    EXPECT_FALSE(PdfWriter::canWrite(r));
    QString error;
    int pages = 0;
    EXPECT_TRUE(writeReportPdf(r, dir.filePath(QStringLiteral("logo.pdf")), &error, &pages)) << error.toStdString();
    EXPECT_EQ(pages, 1);
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("logo.pdf"))).size(), 0);

    EXPECT_FALSE(writeReportPdf(sample(2), dir.filePath(QStringLiteral("no/such/folder/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A long report's preview keeps its pages packed and still shows, finds and
// saves every page as the fully kept document would.
TEST(PageStreaming, PreviewOfALongReportKeepsPagesPacked)
{
    const int before = TReportPreview::packedFromRows();
    TReportPreview::setPackedFromRows(100);
    const Report r = sample(130);
    const Document kept = r.layout();
    soramiru::test::RecordingPrompter prompter;
    TReportPreview preview(r, prompter);
    TReportPreview::setPackedFromRows(before);
    ASSERT_TRUE(preview.keepsPagesPacked());
    ASSERT_EQ(preview.document().pageCount(), kept.pageCount());
    for (int p : {0, 3, kept.pageCount() - 1}) {
        preview.setCurrentPage(p);
        EXPECT_EQ(preview.document().dump(p), kept.dump(p)) << "page " << p;
    }
    // Only the page shown is unpacked.
    EXPECT_TRUE(preview.document().pages[0].items.empty());

    preview.setCurrentPage(0);
    const QString wanted = QStringLiteral(u"だい120かん");
    ASSERT_TRUE(preview.findNext(wanted));
    EXPECT_EQ(preview.currentPage(), kept.find(wanted)->page);

    SORAMIRU_REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    const QString packed = dir.filePath(QStringLiteral("packed.pdf")), whole = dir.filePath(QStringLiteral("whole.pdf"));
    ASSERT_TRUE(preview.savePdf(packed));
    ASSERT_TRUE(writePdfWithQt(kept, whole));
    EXPECT_EQ(pageTexts(packed), pageTexts(whole));
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// The Japanese faces have no bold: bold text is drawn heavier, as Qt's engine
// does, not silently regular.
TEST(PageStreaming, BoldWithoutABoldFaceIsDrawnHeavier)
{
    SORAMIRU_REQUIRE_TOOL("pdftoppm");
    QTemporaryDir dir;
    const auto ink = [&](bool bold) {
        Report r;
        r.setReportTitle(20).addText({0, 0, 150, 15}, QStringLiteral(u"図書台帳　太字の見出し")).setFont({QStringLiteral(u"メイリオ"), 20, bold});
        const QString pdf = dir.filePath(bold ? QStringLiteral("bold.pdf") : QStringLiteral("plain.pdf"));
        EXPECT_TRUE(writeReportPdf(r, pdf));
        const QImage page = soramiru::test::pdfPage(pdf, pdf + QStringLiteral(".page"), 100);
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };
    const int plain = ink(false), bold = ink(true);
    EXPECT_GT(plain, 0);
    EXPECT_GT(bold, plain * 11 / 10);
}
