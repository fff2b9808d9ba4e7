// Figures, not tests: the book ledger of a 100,000-book catalogue selected,
// laid out and written to PDF, and the registration statistics over the same
// catalogue. Prints the time of each pass, the pages and the process's peak
// memory (run one benchmark per process for a clean peak:
// --benchmark_filter=BM_Ledger_Book). SORAMIRU_BENCH_PG runs them on a
// PostgreSQL server instead of SQLite (see BenchDatabases.h).

#include "BenchDatabases.h"
#include "HaveFonts.h"
#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/platform/ProcessMemory.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/ui/ConsolePrompter.h"
#include "ledgers/Ledgers.h"
#include "ledgers/RegistrationStats.h"
#include "reports/Document.h"
#include "reports/PdfWriter.h"
#include "reports/Renderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// A catalogue of n books over 30 classes, 5 places and 8 funding sources.
struct Catalogue {
    // Declared first so that it is destroyed last, after both databases that may have files in it
    // are closed.
    QTemporaryDir dir;
    std::unique_ptr<Database> data, settings;

    explicit Catalogue(int n)
    {
        data = bench::openBenchData(dir.path(), QStringLiteral("benchdata"));
        // The settings are always a SQLite file in the temporary folder, whatever database holds
        // the catalogue.
        settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("benchwww"));
        ConsolePrompter prompter;
        MakeTable(prompter).createAndConvertDataTables(*data);
        tables::createIfMissing(*settings, schema::regist());
        // One transaction covers the lookup tables and the books. The inner block destroys the row
        // inserters before the commit.
        Transaction t(*data);
        {
            tables::RowInserter ndc(*data, QStringLiteral("NDC"), {QStringLiteral("NDC_ID"), QStringLiteral("NDC")});
            // Class numbers run in steps of 33 from 0 to 957, so thirty of them stay within three
            // digits.
            for (int i = 0; i < 30; ++i)
                ndc.insert({i * 33, QStringLiteral(u"分類%1").arg(i)});
            tables::RowInserter hkn(*data, QStringLiteral("HKN"), {QStringLiteral("HKN_ID"), QStringLiteral("HKN")});
            for (int i = 1; i <= 5; ++i)
                hkn.insert({i, QStringLiteral(u"書架%1").arg(i)});
            tables::RowInserter zgn(*data, QStringLiteral("ZAIGEN"), {QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN")});
            for (int i = 1; i <= 8; ++i)
                zgn.insert({i, QStringLiteral(u"財源%1").arg(i)});
            tables::RowInserter books(*data, QStringLiteral("BOOK"),
                                      {QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei1"),
                                       QStringLiteral("syomei2"), QStringLiteral("cyosya1"), QStringLiteral("cyosya2"),
                                       QStringLiteral("kakaku"), QStringLiteral("syuppansya"), QStringLiteral("syuppannen"),
                                       QStringLiteral("ookisa"), QStringLiteral("pageSuu"), QStringLiteral("seikyu"),
                                       QStringLiteral("NDC_ID"), QStringLiteral("HKN_ID"), QStringLiteral("ZAIGEN_ID"),
                                       QStringLiteral("UKEIRE_ID")});
            // Registration dates repeat after 5,000 days and run from 2012-04-01 to 2025-12-08.
            const QDate start(2012, 4, 1);
            // The values cycle with different periods so that the groups mix. Book 31 is
            // registered on 2012-05-02, costs 1100 + 11 * 55.5 = 1710.5, has class 33 + 3 * 0.1 =
            // 33.3, place 2 and funding source 8. Each fourth book has a second author; the others
            // get an empty one.
            for (int i = 1; i <= n; ++i)
                books.insert({i, start.addDays(i % 5000).toString(Qt::ISODate), QStringLiteral(u"こどもの本"),
                              QStringLiteral(u"エルマーのぼうけん（世界傑作童話シリーズ）%1").arg(i % 97),
                              QStringLiteral(u"ルース・スタイルス・ガネット"), i % 4 ? QString() : QStringLiteral(u"わたなべしげお"),
                              1100 + (i % 20) * 55.5, QStringLiteral(u"福音館書店"), QString::number(1960 + i % 60),
                              QStringLiteral("22cm"), QString::number(24 + i % 200), QStringLiteral(u"913-ガ-%1").arg(i % 9),
                              (i % 30) * 33 + (i % 7) * 0.1, 1 + i % 5, 1 + i % 8, 1});
        }
        t.commit();
        // Called after the commit, when the rows are in place.
        bench::analyze(*data);
    }
};

// The book ledger of every book (numbers 1 to 9999999) over a catalogue of
// state.range(0) books, and the file its PDF goes to.
struct BookLedger {
    // Must stay the first member: the path of the PDF below is built from its folder, and members
    // are initialised in the order of declaration.
    Catalogue cat;
    LedgerInputs in;
    QString pdf = cat.dir.filePath(QStringLiteral("ledger.pdf"));

    explicit BookLedger(const benchmark::State &state) : cat(static_cast<int>(state.range(0))) {}
    std::shared_ptr<report::RowTable> select() { return selectRows(*cat.data, Ledger::Prt, in); }
    // Title and range text are made from the same inputs as the selection, so the heading agrees
    // with the rows as long as the inputs are not changed between the two calls.
    report::Report report(std::shared_ptr<const report::DataSource> rows) const
    {
        return ledgerReport(Ledger::Prt, std::move(rows), titleText(Ledger::Prt, in.range), rangeText(Ledger::Prt, in),
                            QStringLiteral(u"ひまわり市立ひまわり小学校"));
    }
    // The process's peak memory, its growth since `peakBefore`, and the PDF's size.
    void memoryAndFileFigures(benchmark::State &state, double peakBefore) const
    {
        state.counters["peak_MB"] = platform::peakResidentMb();
        // The peak can only rise, so this is the amount by which the measured work exceeded
        // everything before it. A peak of 300 before and 420 after gives 120; work that stays
        // below the earlier peak gives 0.
        state.counters["peak_growth_MB"] = platform::peakResidentMb() - peakBefore;
        state.counters["pdf_MB"] = QFileInfo(pdf).size() / (1024.0 * 1024.0);
    }
};

// The kept document through Qt's PDF engine: the way every report went before
// PdfWriter.
void BM_Ledger_BookLedgerToPdf(benchmark::State &state)
{
    // Checked before the catalogue is built, so a run without fonts ends at once and does not
    // first insert all the books.
    if (!bench::haveFonts(state))
        return;
    BookLedger ledger(state);
    double selectMs = 0, layoutMs = 0, pdfMs = 0;
    int pages = 0;
    // Read after the catalogue has been filled, so the memory used for the setup is not counted as
    // growth.
    const double before = platform::peakResidentMb();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto rows = ledger.select();
        // The three stages are timed separately with one timer, restarted between them. The sums
        // are in milliseconds and are divided by the number of passes at the end.
        selectMs += t.nsecsElapsed() / 1e6;
        t.restart();
        const report::Report r = ledger.report(rows);
        report::Document doc = r.layout();
        layoutMs += t.nsecsElapsed() / 1e6;
        t.restart();
        if (!report::writePdfWithQt(doc, ledger.pdf)) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        pdfMs += t.nsecsElapsed() / 1e6;
        // Holds the page count of the last pass; it is not summed like the times.
        pages = doc.pageCount();
    }
    // An average per pass, which keeps the counters comparable if the number of iterations is
    // raised from 1.
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.counters["select_ms"] = selectMs / n;
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    ledger.memoryAndFileFigures(state, before);
}

// The same ledger laid out and written page by page (what the window's PDF
// output does): layout and writing interleave, so one time covers both.
void BM_Ledger_BookLedgerToPdfStreamed(benchmark::State &state)
{
    if (!bench::haveFonts(state))
        return;
    BookLedger ledger(state);
    double selectMs = 0, writeMs = 0;
    int pages = 0;
    const double before = platform::peakResidentMb();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto rows = ledger.select();
        selectMs += t.nsecsElapsed() / 1e6;
        t.restart();
        const report::Report r = ledger.report(rows);
        QString error;
        // Writes the page count through the last pointer, as no document is left here to ask for
        // it.
        if (!report::writeReportPdf(r, ledger.pdf, &error, &pages)) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        writeMs += t.nsecsElapsed() / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.counters["select_ms"] = selectMs / n;
    state.counters["layout_and_pdf_ms"] = writeMs / n;
    ledger.memoryAndFileFigures(state, before);
}

// The preview's way with a long ledger: laid out into packed pages, then
// saved from them as PDF.
void BM_Ledger_BookLedgerPackedToPdf(benchmark::State &state)
{
    if (!bench::haveFonts(state))
        return;
    BookLedger ledger(state);
    double layoutMs = 0, pdfMs = 0, packedMb = 0;
    int pages = 0;
    for (auto _ : state) {
        // The selection runs before the timer starts. It is part of the benchmark's total time but
        // not of layout_ms.
        auto rows = ledger.select();
        QElapsedTimer t;
        t.start();
        const report::Report r = ledger.report(rows);
        report::Document doc;
        // The packed pages are built on the document, so the document is declared first and
        // outlives them.
        report::PackedPages packed(doc);
        // Layout hands over each page as it is finished, and the callback packs it at once, so
        // this code never keeps a list of unpacked pages. The page number passed along is ignored
        // because pages are added in the order they arrive; the return value is the page count.
        pages = r.layout(r.page(), doc, [&packed](int, report::Page &&p) { packed.add(p); });
        layoutMs += t.nsecsElapsed() / 1e6;
        packedMb = packed.bytes() / (1024.0 * 1024.0);
        t.restart();
        report::PdfWriter writer;
        // Has to come after the layout, which is given the document to work on: the title and page
        // size are read from it here.
        if (!writer.open(ledger.pdf, doc.title, doc.pageSizeMm)) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        // Pages are written in the order they were packed, one at a time.
        for (int p = 0; p < packed.count(); ++p)
            writer.addPage(packed.page(p));
        // Finishing can fail just as opening can, and the file counts as written only when this
        // returns true.
        if (!writer.finish()) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        pdfMs += t.nsecsElapsed() / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    state.counters["packed_MB"] = packedMb;
    state.counters["peak_MB"] = platform::peakResidentMb();
}

void BM_Ledger_RegistrationStatistics(benchmark::State &state)
{
    // The second benchmark argument is the enum value as an integer, converted back here.
    const auto kind = static_cast<Statistic>(state.range(1));
    // Filled once before the loop, so the passes share one catalogue and its creation is not
    // timed.
    Catalogue cat(static_cast<int>(state.range(0)));
    int lines = 0;
    for (auto _ : state) {
        // The period of fifteen years contains the registration dates of the whole catalogue, so
        // no book falls outside it.
        const report::Report r = runStatistic(*cat.data, *cat.settings, kind, 2026, {QDate(2012, 4, 1), QDate(2027, 3, 31)},
                                              QStringLiteral(u"ひまわり市立ひまわり小学校"));
        // Counts the rows behind the finished report, which become the "classes" counter.
        lines = r.masterRows()->rowCount();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["classes"] = lines;
}

}  // namespace

// The argument is the number of books. A single pass is run, and UseRealTime reports wall-clock
// time, so waiting for a database server or the disk is included.
BENCHMARK(BM_Ledger_BookLedgerToPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Ledger_BookLedgerToPdfStreamed)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Ledger_BookLedgerPackedToPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Each pair gives the number of books and the statistic to run, read back as range(0) and
// range(1).
BENCHMARK(BM_Ledger_RegistrationStatistics)
    ->Args({100000, static_cast<int>(Statistic::YearCount)})
    ->Args({100000, static_cast<int>(Statistic::ZaigenAmount)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
