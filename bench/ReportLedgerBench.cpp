// Figures, not tests: a book ledger of framed, stretched six-column lines with
// Japanese text, laid out and written to PDF. Prints pages per second, the
// time of each pass, and the memory the laid-out pages take.
//
// Text needs fonts, and fonts need a QGuiApplication: with a bare
// QCoreApplication the benchmark reports itself skipped.

#include "core/platform/ProcessMemory.h"
#include "reports/Document.h"
#include "reports/Renderer.h"
#include "reports/Report.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;
using namespace soramiru::report;

namespace {

// Six titles against five authors: a pair comes back only after 30 rows. The titles differ in
// length, so they do not all fill the column alike.
const QStringList kTitles{
    QStringLiteral(u"はらぺこあおむし"), QStringLiteral(u"ぐりとぐらのおきゃくさま"),
    QStringLiteral(u"からすのパンやさん"), QStringLiteral(u"エルマーのぼうけん（世界傑作童話シリーズ）"),
    QStringLiteral(u"かいけつゾロリのドラゴンたいじ"), QStringLiteral(u"日本の歴史　第三巻　平安時代の人びと"),
};
const QStringList kAuthors{QStringLiteral(u"エリック・カール"), QStringLiteral(u"なかがわりえこ"),
                           QStringLiteral(u"かこさとし"), QStringLiteral(u"ルース・スタイルス・ガネット"),
                           QStringLiteral(u"原ゆたか")};

// The values of a row must follow the order of the column names here. Everything is computed from
// the row number, so each run lays out the same ledger.
std::shared_ptr<RowTable> ledgerRows(int n)
{
    auto t = std::make_shared<RowTable>(QStringList{
        QStringLiteral("Book_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei1"), QStringLiteral("syomei2"),
        QStringLiteral("syomei3"), QStringLiteral("cyosya1"), QStringLiteral("cyosya2"), QStringLiteral("NDC"),
        QStringLiteral("HKN"), QStringLiteral("ZAIGEN"), QStringLiteral("UKEIRE"), QStringLiteral("kakaku"),
        QStringLiteral("syuppansya"), QStringLiteral("syuppannen"), QStringLiteral("ookisa"),
        QStringLiteral("pageSuu"), QStringLiteral("seikyu"), QStringLiteral("biko")});
    const QDate start(2015, 4, 1);
    for (int i = 1; i <= n; ++i) {
        // Row 1 is dated 2015-04-02, has neither third title line nor second author, and costs
        // 1155. Every third row has the one, every fourth the other, row 12 both. The second
        // author is the next in the list and so never repeats the first.
        t->addRow({i, start.addDays(i % 3000), QStringLiteral(u"こどもの本"), kTitles[i % kTitles.size()],
                   i % 3 ? QString() : QStringLiteral(u"新装版"), kAuthors[i % kAuthors.size()],
                   i % 4 ? QString() : kAuthors[(i + 1) % kAuthors.size()], QStringLiteral(u"日本文学"),
                   QStringLiteral(u"図書室"), QStringLiteral(u"一般消耗品費"), QStringLiteral(u"ＡＡ書店"),
                   1100 + (i % 20) * 55, QStringLiteral(u"福音館書店"), QString::number(1960 + i % 60),
                   QStringLiteral("27cm"), QString::number(24 + i % 200), QStringLiteral(u"913-ナ-%1").arg(i % 9),
                   QString()});
    }
    return t;
}

// The ledger's layout: six boxed columns of 20, 55, 35, 20, 20 and 20 mm.
Report ledger(std::shared_ptr<RowTable> rows)
{
    Report r(QStringLiteral(u"図書台帳"));
    r.page().setMargins(20, 19, 10, 5);
    // Together 170 mm, the length of the closing line in the report summary.
    const double widths[] = {20, 55, 35, 20, 20, 20};
    const QString heads[] = {QStringLiteral(u"登録番号\n\n登録日"), QStringLiteral(u"書　　名"), QStringLiteral(u"著作者"),
                             QStringLiteral(u"分　　類\n保管場所\n財　　源\n受 入 先"),
                             QStringLiteral(u"価　　格\n出 版 社\n出 版 年\n大 き さ"),
                             QStringLiteral(u"ページ数\n請求記号\n備　　考\n廃棄年月日")};
    Band &title = r.setReportTitle(16);
    title.addText({0, 0, 171, 9}, QStringLiteral(u"図　書　台　帳（登録番号指定）"))
        .setFont({QStringLiteral(u"メイリオ"), 14})
        .setAlignment(Qt::AlignHCenter);
    title.addText({0, 9, 100, 6}, QStringLiteral(u"ひまわり市立ひまわり小学校")).setFont({QStringLiteral(u"メイリオ"), 10});

    Band &head = r.setPageHeader(17);
    Band &line = r.setMasterData(5, rows);
    // The line is 5 high at least and grows with its cells, which hold two to four fields under
    // one another.
    line.setStretch();
    const auto cell = [](const QStringList &fields) {
        // The field list is captured by value because the function is called during layout, when
        // the array below no longer exists.
        return [fields](const RowContext &c) {
            QStringList out;
            // Book 42 is written 0000042. Each field adds an entry even when its text is empty, so
            // the fields after it keep their place.
            for (const QString &f : fields)
                out << (f == QStringLiteral("Book_ID") ? QString::asprintf("%.7lld", c.integer(f)) : c.text(f));
            return out.join(u'\n');
        };
    };
    // The row table has no column x; the name holds the place between number and date where the
    // heading has its empty line.
    const QStringList fields[] = {
        {QStringLiteral("Book_ID"), QStringLiteral("x"), QStringLiteral("tourokubi")},
        {QStringLiteral("syomei1"), QStringLiteral("syomei2"), QStringLiteral("syomei3")},
        {QStringLiteral("cyosya1"), QStringLiteral("cyosya2")},
        {QStringLiteral("NDC"), QStringLiteral("HKN"), QStringLiteral("ZAIGEN"), QStringLiteral("UKEIRE")},
        {QStringLiteral("kakaku"), QStringLiteral("syuppansya"), QStringLiteral("syuppannen"), QStringLiteral("ookisa")},
        {QStringLiteral("pageSuu"), QStringLiteral("seikyu"), QStringLiteral("biko")},
    };
    double x = 0;
    // Widths, headings and field lists are matched by index, so a new column needs an entry in all
    // three and a higher limit here. The left edges come out as 0, 20, 75, 110, 130 and 150.
    for (int i = 0; i < 6; ++i) {
        head.addText({x, 0, widths[i], 17}, heads[i])
            .setFont({QStringLiteral(u"メイリオ"), 9})
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setFrame(AllSides, 1.5);
        // A cell grows with its own text and is then stretched to the band, so that the frames of
        // a row end at the same height. The first five leave out the right side, which the next
        // cell's left side draws; the last closes the row with the thick frame.
        line.addText({x, 0, widths[i], 5})
            .setValue(cell(fields[i]))
            .setFont({QStringLiteral(u"ＭＳ Ｐ明朝"), 9})
            .setCanGrow()
            .setStretchToBand()
            .setFrame(i == 5 ? AllSides : (LeftSide | TopSide | BottomSide), i == 5 ? 1.5 : 0.5);
        x += widths[i];
    }
    r.setReportSummary(2).addHLine(0, 0, 170).setLineWidth(1.5);
    Band &foot = r.setPageFooter(6);
    foot.addText({0, 0, 171, 6}, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).setAlignment(Qt::AlignHCenter);
    foot.addText({171, 0, 15, 6}, QStringLiteral("[PAGE#]")).setAlignment(Qt::AlignRight);
    return r;
}

// Builds the report once, outside the clock, then lays it out and writes it in each pass, timing
// the two steps apart.
void BM_Report_Ledger_LayoutAndPdf(benchmark::State &state)
{
    // The cast gives null for a bare QCoreApplication and also when there is no application at
    // all.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        state.SkipWithError("fonts need a QGuiApplication; the bench main creates a QCoreApplication");
        return;
    }
    const Report report = ledger(ledgerRows(static_cast<int>(state.range(0))));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
    int pages = 0;
    double layoutMs = 0, pdfMs = 0, docMb = 0;
    for (auto _ : state) {
        // Read before the layout, so that the difference afterwards is what the document added.
        // The document of the pass before has been destroyed by then.
        const double before = platform::residentMb();
        QElapsedTimer t;
        t.start();
        Document doc = report.layout();
        layoutMs += t.nsecsElapsed() / 1e6;
        // Memory freed by one pass may stay with the process and be used again by the next, which
        // then shows less growth; the largest value is kept. Starting from 0, it cannot become
        // negative.
        docMb = std::max(docMb, platform::residentMb() - before);
        // Leaves the memory reading out of the PDF time.
        t.restart();
        if (!writePdf(doc, pdf)) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        pdfMs += t.nsecsElapsed() / 1e6;
        pages = doc.pageCount();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    // The library divides a rate counter by the elapsed time of all passes, so the pages are
    // multiplied by their number first. 200 pages in each of 3 passes over 6 seconds give 100 a
    // second.
    state.counters["pages_per_s"] = benchmark::Counter(pages * n, benchmark::Counter::kIsRate);
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    // Memory held by the laid-out pages, and the process's peak so far.
    state.counters["pages_MB"] = docMb;
    // 50 MB over 200 pages give 256 kB a page; a document without pages gives 0 instead of a
    // division by zero.
    state.counters["kB_per_page"] = pages ? docMb * 1024 / pages : 0;
    state.counters["peak_MB"] = platform::peakResidentMb();
    // Each pass writes to the same path, so this is the size of the last PDF.
    state.counters["pdf_kB"] = QFileInfo(pdf).size() / 1024.0;
}

}  // namespace

// The arguments are the numbers of ledger rows.
BENCHMARK(BM_Report_Ledger_LayoutAndPdf)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
