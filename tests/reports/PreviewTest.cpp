// The preview window: navigation, saving, and what the user is told when
// something cannot be done.

#include "reports/ReportPreview.h"
#include "reports/Report.h"

#include "QtPrinting.h"
#include "controls/ExportSupport.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::report;

namespace {

// 60 rows of 10 mm: three pages.
Report threePages()
{
    // The tests below rely on how these rows split. Sixty rows on three pages means at least 20 to
    // a page, and row 55 is looked for on the last one, so the first two may hold no more than 27
    // each. A change to the row height, the footer or the default page moves those expectations
    // too.
    Report r(QStringLiteral(u"貸出中図書一覧表"));
    auto rows = std::make_shared<RowTable>(QStringList{QStringLiteral("n")});
    for (int i = 1; i <= 60; ++i)
        rows->addRow({QStringLiteral(u"行%1").arg(i)});
    r.setMasterData(10, rows).addText({0, 0, 50, 10}).setValue(field(QStringLiteral("n")));
    r.setPageFooter(7).addText({0, 0, 190, 7}, QStringLiteral("[PAGE#] of [TOTALPAGES#]"));
    return r;
}

}  // namespace

TEST(ReportPreview, NavigatesZoomsAndFinds)
{
    const Report r = threePages();
    test::RecordingPrompter prompter;
    TReportPreview preview(r, prompter);
    ASSERT_EQ(preview.document().pageCount(), 3);
    EXPECT_TRUE(preview.windowTitle().contains(QStringLiteral(u"貸出中図書一覧表")));

    // Page indexes start at 0 and are clamped rather than refused: 7 becomes 2, the last of three
    // pages, and -1 becomes 0. The Page Down check then starts from that 0.
    preview.setCurrentPage(7);
    EXPECT_EQ(preview.currentPage(), 2);
    preview.setCurrentPage(-1);
    EXPECT_EQ(preview.currentPage(), 0);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    EXPECT_EQ(preview.currentPage(), 1);

    auto *page = preview.findChild<QScrollArea *>()->widget();
    preview.setZoom(1.0);
    const QSize actual = page->size();
    // At zoom 1.0 a millimetre has its true size at 96 dpi: 210 / 25.4 * 96 is about 793.7 pixels,
    // and the tolerance of 2 takes up rounding.
    EXPECT_NEAR(actual.width(), 210 / 25.4 * 96, 2);
    preview.setZoom(2.0);
    EXPECT_NEAR(page->width(), 2 * actual.width(), 2);

    // The search starts from the second page, where Page Down left the preview, and has to move on
    // to the page holding the match.
    EXPECT_TRUE(preview.findNext(QStringLiteral(u"行55")));
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_FALSE(preview.findNext(QStringLiteral(u"行99")));
    // Comparing the whole list also shows that the successful search before it said nothing.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"「行99」は見つかりません。")});
}

TEST(ReportPreview, SavesPdfAndExplainsWhatFails)
{
    const Report r = threePages();
    test::RecordingPrompter prompter;
    TReportPreview preview(r, prompter);
    QTemporaryDir dir;

    const QString good = dir.filePath(QStringLiteral("list.pdf"));
    EXPECT_TRUE(preview.savePdf(good));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));

    // The folder "missing" is never created, so the file cannot be opened for writing, and the
    // warning has to name the path that failed.
    const QString bad = dir.filePath(QStringLiteral("missing/list.pdf"));
    EXPECT_FALSE(preview.savePdf(bad));
    // Fatal on a mismatch, because back() on an empty list is undefined. A count of 1 also shows
    // that the good save gave no warning.
    ASSERT_EQ(prompter.count(test::RecordingPrompter::Entry::Warn), 1);
    EXPECT_TRUE(prompter.entries.back().text.startsWith(QStringLiteral(u"PDFファイルに保存できませんでした。")));
    EXPECT_TRUE(prompter.entries.back().text.contains(bad));

    // No printer installed: a message, and no dialog.
    preview.setPrinterCheck([] { return false; });
    preview.print();
    EXPECT_EQ(prompter.entries.back().text, QStringLiteral(u"プリンタが見つかりません。\nプリンタの設定を確認してください。"));
}

// What could not be laid out is told before the preview opens.
TEST(ReportPreview, ShowTellsProblemsFirst)
{
    Report r;
    r.setReportTitle(40).addPicture({0, 0, 30, 30}, QStringLiteral("/no/such/logo.png"));
    test::RecordingPrompter prompter;
    // Queued before showPreview(), which holds this thread in the modal window's event loop. The
    // timer fires inside that loop and closes the window so that the call can return.
    QTimer::singleShot(0, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    showPreview(r, prompter);
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, test::RecordingPrompter::Entry::Warn);
    EXPECT_TRUE(prompter.entries[0].text.contains(QStringLiteral("/no/such/logo.png")));
}

TEST(ReportPreview, ExportsTheReportsRowsToASpreadsheet)
{
    const Report r = threePages();
    test::RecordingPrompter prompter;
    // A folder named in Japanese, which the sheet library's narrow file calls
    // reach on Windows under any code page.
    QTemporaryDir temp;
    const QDir dir(temp.filePath(QStringLiteral(u"学校図書館")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    TReportPreview preview(r, prompter);
    test::saveScreenshot(&preview, QStringLiteral("TReportPreview"));
    preview.setExportFolder(dir.path());
    QStringList opened;
    // Stands in for starting a spreadsheet program: it records the file it is given and reports
    // success.
    preview.setSheetOpener([&](const QString &file) {
        opened << file;
        return true;
    });
    ASSERT_TRUE(preview.exportSheet());
    ASSERT_EQ(opened, QStringList{preview.sheetPath()});
    EXPECT_EQ(QFileInfo(preview.sheetPath()).absolutePath(), QDir(dir.filePath(QStringLiteral("Sheets"))).absolutePath());
    const test::SheetFile sheet = test::SheetFile::read(preview.sheetPath());
    // The column name takes the first line, so row i lands in cell A(i+1): row 60 in A61, and
    // nothing in A62, not even the page footer.
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A1")).value, QStringLiteral("n"));
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A2")).value, QStringLiteral(u"行1"));
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A61")).value, QStringLiteral(u"行60"));
    EXPECT_FALSE(sheet.cells.contains(QStringLiteral("A62")));
    EXPECT_TRUE(prompter.entries.empty());

    // A document laid out elsewhere has no rows: nothing to export, and that is told.
    TReportPreview laidOut(r.layout(), prompter);
    laidOut.setExportFolder(dir.path());
    EXPECT_FALSE(laidOut.exportSheet());
    // The prompter is the one used above, still empty after the successful export, so this one
    // message comes from the refusal. Either kind will do.
    EXPECT_EQ(prompter.count(test::RecordingPrompter::Entry::Inform) + prompter.count(test::RecordingPrompter::Entry::Warn), 1);
}
