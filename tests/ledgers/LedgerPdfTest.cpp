// The ledgers written to PDF page by page: the same pages and text as the
// laid-out document through Qt's PDF engine.

#include "ledgers/Ledgers.h"
#include "reports/Document.h"
#include "reports/PdfWriter.h"
#include "reports/ExternalTools.h"
#include "reports/Renderer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// Rows as selectRows gives them: three classes, titles of one to three lines.
std::shared_ptr<report::RowTable> books(int n)
{
    // The column names here and the values in addRow below pair up by position alone, 22 of each,
    // so a column added or moved in one list has to change in the other as well.
    auto t = std::make_shared<report::RowTable>(QStringList{
        QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei1"), QStringLiteral("syomei2"),
        QStringLiteral("syomei3"), QStringLiteral("cyosya1"), QStringLiteral("cyosya2"), QStringLiteral("cyosya3"),
        QStringLiteral("cyosya4"), QStringLiteral("kakaku"), QStringLiteral("syuppansya"), QStringLiteral("syuppannen"),
        QStringLiteral("ookisa"), QStringLiteral("pageSuu"), QStringLiteral("seikyu"), QStringLiteral("biko"),
        QStringLiteral("haiki_date"), QStringLiteral("NDC_ID"), QStringLiteral("NDC"), QStringLiteral("HKN"),
        QStringLiteral("ZAIGEN"), QStringLiteral("UKEIRE")});
    for (int i = 1; i <= n; ++i) {
        // Integer division keeps the rows of a class together. With n = 90, rows 1 to 29 get 0,
        // rows 30 to 59 get 1, rows 60 to 89 get 2 and row 90 gets 3, which makes NDC_ID 300, 400,
        // 500 and 600.
        const int cls = i * 3 / n;
        t->addRow({i, QDate(2026, 4, 1).addDays(i), QStringLiteral(u"こどもの本"),
                   QStringLiteral(u"エルマーのぼうけん　その%1").arg(i), i % 3 ? QString() : QStringLiteral(u"新装版"),
                   QStringLiteral(u"ルース・スタイルス・ガネット"), i % 4 ? QString() : QStringLiteral(u"わたなべしげお"),
                   QString(), QString(), 1100 + i * 55, QStringLiteral(u"福音館書店"), QString::number(1960 + i % 60),
                   QStringLiteral("22cm"), QString::number(24 + i), QStringLiteral(u"913-ガ-%1").arg(i % 9), QString(),
                   i % 10 ? QVariant() : QVariant(QDate(2026, 12, 1)), 300 + cls * 100,
                   QStringLiteral(u"分類%1").arg(cls), QStringLiteral(u"図書室"), QStringLiteral(u"一般"),
                   QStringLiteral(u"ＡＡ書店")});
    }
    return t;
}

// Gives one string per page with all white space removed and compatibility forms folded, so two
// PDFs compare by their characters and not by spacing. If pdftotext yields nothing, the list is
// empty.
QStringList pageTexts(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page, which is dropped below.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // Qt's engine maps some glyphs back to look-alike characters (一 to ⼀, ～ to
    // 〜): fold them.
    for (QString &page : pages)
        page = page.replace(QChar(0x301C), QChar(0xFF5E)).normalized(QString::NormalizationForm_KC).remove(QRegularExpression(QStringLiteral("\\s")));
    return pages;
}

}  // namespace

TEST(LedgerPdf, StreamedLedgersReadLikeTheKeptDocument)
{
    SORAMIRU_REQUIRE_TOOL("pdftotext");
    for (Ledger kind : {Ledger::Prt, Ledger::Ndc}) {
        SCOPED_TRACE(info(kind).window.toStdString());
        const report::Report r = ledgerReport(kind, books(90), titleText(kind, RangeKind::BookNumbers),
                                              QStringLiteral(u"図書番号 1 ～　90 "), QStringLiteral(u"ひまわり小学校"));
        ASSERT_TRUE(report::PdfWriter::canWrite(r));
        QTemporaryDir dir;
        const QString streamed = dir.filePath(QStringLiteral("streamed.pdf")), kept = dir.filePath(QStringLiteral("kept.pdf"));
        // The whole document is laid out once for the expected file; writeReportPdf below gets the
        // report itself and has to arrive at the same pages.
        const report::Document doc = r.layout();
        ASSERT_TRUE(report::writePdfWithQt(doc, kept));
        int pages = 0;
        QString error;
        ASSERT_TRUE(report::writeReportPdf(r, streamed, &error, &pages)) << error.toStdString();
        EXPECT_EQ(pages, doc.pageCount());
        ASSERT_GE(pages, 3);

        const QStringList expected = pageTexts(kept), actual = pageTexts(streamed);
        // The count is checked first because two empty lists would compare equal, and last() and
        // first() below need at least one page.
        ASSERT_EQ(actual.size(), pages);
        EXPECT_EQ(actual, expected);
        // Both %1 take the page count, so five pages give "5of5"; the blanks around "of" are
        // already gone.
        EXPECT_TRUE(actual.last().contains(QStringLiteral("%1of%1").arg(pages)));
        EXPECT_TRUE(actual.first().contains(QStringLiteral(u"エルマーのぼうけんその1")));

        // For a look at the page (the screenshots folder beside the binary).
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // QFile::copy does not overwrite, so the copy of an earlier run must go first. The copy is
        // made here because the temporary folder is deleted at the end of each round.
        QFile::remove(shots + QStringLiteral("/ledger-%1.pdf").arg(info(kind).window));
        QFile::copy(streamed, shots + QStringLiteral("/ledger-%1.pdf").arg(info(kind).window));
    }
}
