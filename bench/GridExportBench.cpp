// Figures, not tests: the list grid's export of 100,000 books from a SQLite
// query, to the CSV work file alone and with the sheet file. Prints rows per
// second and the longest the cancel button went without being looked at.

#include "controls/grid/GridExport.h"
#include "controls/grid/GridModel.h"
#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/ui/Prompter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace soramiru;

namespace {

// Times the grid's export of one catalogue, as CSV alone or with a sheet. The catalogue is filled
// once, on the first call of books(), and both benchmarks share it through run. For each pass run
// builds a new query, model, exporter and observer with timing paused, then times the single
// export call. The observer travels into that call and records how often and how regularly it is
// called back, and run turns its figures into counters.
constexpr int kRows = 100000;

// Nothing here waits for a user: messages go to stderr, apart from the results on stdout, and a
// question is answered with No at once.
struct QuietPrompter : Prompter {
    void inform(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void warn(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::No; }
};

// Stands in for the progress window: lets events run at each refresh and
// notes the longest gap between two refreshes, the delay a cancel click waits.
struct PumpObserver : Progress {
    // The clock starts here, so the stretch before the first step counts as a gap too.
    void begin() override { sinceLast.start(); }
    void step(qint64, qint64, const QString &) override
    {
        // The gap is taken before events are processed and the clock restarts after them, so time
        // spent handling events is not part of it. Nanoseconds become milliseconds: 2,500,000
        // gives 2.5.
        longestGapMs = std::max(longestGapMs, sinceLast.nsecsElapsed() / 1e6);
        ++refreshes;
        QCoreApplication::processEvents();
        sinceLast.restart();
    }
    // Never cancels, so the export is left to run to its end.
    bool cancelled() const override { return false; }
    // Counts the stretch after the last step, which no further step would measure. It is not
    // counted as a refresh.
    void end() override { longestGapMs = std::max(longestGapMs, sinceLast.nsecsElapsed() / 1e6); }

    QElapsedTimer sinceLast;
    double longestGapMs = 0;
    int refreshes = 0;
};

struct Books {
    // Members are destroyed in reverse order, so the database closes before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    Books()
    {
        db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
        tables::create(*db, schema::book());
        Transaction t(*db);
        tables::RowInserter insert(*db, QStringLiteral("BOOK"),
                                   {QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei2"),
                                    QStringLiteral("cyosya1"), QStringLiteral("syuppansya"), QStringLiteral("kakaku"),
                                    QStringLiteral("NDC_ID"), QStringLiteral("ISBN"), QStringLiteral("kashidashiF")});
        // The values follow from the book number. Book 7, for example, is registered on
        // 2015-04-08, costs 1100 + 7 * 55 = 1485 and is marked as lent, because 7 % 7 is 0.
        const QDate day(2015, 4, 1);
        for (int i = 1; i <= kRows; ++i)
            insert.insert({i, day.addDays(i % 3000), QStringLiteral(u"はらぺこあおむし 第%1巻").arg(i % 50),
                           QStringLiteral(u"エリック・カール"), QStringLiteral(u"偕成社"), 1100.0 + (i % 20) * 55,
                           913.6, QStringLiteral("978403328001"), i % 7 == 0});
        t.commit();
    }
};

Books &books()
{
    // Built on the first call and kept until the program ends. Since run calls this before its
    // loop, filling the table is not timed.
    static Books b;
    return b;
}

GridColumn column(const QString &field, const QString &title, int width, const QString &format = {})
{
    GridColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.format = format;
    return c;
}

void run(benchmark::State &state, bool sheet)
{
    Books &b = books();
    QTemporaryDir out;
    QuietPrompter prompter;
    double longestGapMs = 0, refreshesPerS = 0, fileMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The order of declaration matters: the exporter is destroyed before the model it works
        // on, and the model before its source.
        QSqlQueryModel source;
        QSqlQuery query(b.db->handle());
        query.exec(QStringLiteral("SELECT * FROM BOOK ORDER BY BOOK_ID"));
        // SQLite does not report the size of a result, so QSqlQueryModel fetches the rows in
        // batches and has not loaded them all at this point.
        source.setQuery(std::move(query));
        GridModel model;
        model.setSourceModel(&source);
        model.setColumns({column(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号."), 70, QStringLiteral("0000000")),
                          column(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 200),
                          column(QStringLiteral("cyosya1"), QStringLiteral(u"著者"), 120),
                          column(QStringLiteral("syuppansya"), QStringLiteral(u"出版社"), 100),
                          column(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 60, QStringLiteral("#,#")),
                          column(QStringLiteral("NDC_ID"), QStringLiteral(u"分類"), 50),
                          column(QStringLiteral("ISBN"), QStringLiteral("ISBN"), 0),
                          column(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"), 80),
                          column(QStringLiteral("kashidashiF"), QStringLiteral(u"貸出"), 40)});
        GridExport exporter(model, prompter);
        exporter.setWorkingFolder(out.path());
        // This opener ignores the path and reports success, so it starts no program during the
        // benchmark.
        exporter.setOpener([](const QString &) { return true; });
        PumpObserver observer;
        QElapsedTimer t;
        state.ResumeTiming();
        t.start();
        // The CSV export returns a count, which must be 100,001, one more than the number of
        // books. The sheet export only reports whether it succeeded.
        const bool ok = sheet ? exporter.copyExcel(observer) : exporter.copyCsvFile(observer) == kRows + 1;
        // A timer of its own is needed because the refresh rate below is worked out from the
        // seconds of this one call.
        const double seconds = t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("the export failed");
            return;
        }
        // The longest gap is kept over all passes, while the refresh rate and file size are those
        // of the last pass.
        longestGapMs = std::max(longestGapMs, observer.longestGapMs);
        refreshesPerS = observer.refreshes / seconds;
        fileMb = QFileInfo(sheet ? exporter.sheetPath() : exporter.csvPath()).size() / (1024.0 * 1024.0);
        // The output folder is shared by the passes, so the sheet is removed once its size is
        // known. The CSV file stays.
        if (sheet)
            QFile::remove(exporter.sheetPath());
        state.ResumeTiming();
    }
    // A rate counter is divided by the measured time: 300,000 rows in 6 seconds would show as
    // 50,000.
    state.counters["rows_per_s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    // The longest stretch without a look at the cancel button (includes
    // writing the sheet file at the end, which cannot be interrupted).
    state.counters["cancel_gap_ms"] = longestGapMs;
    state.counters["refresh_per_s"] = refreshesPerS;
    state.counters["file_MB"] = fileMb;
}

void BM_GridExport_Csv(benchmark::State &state)
{
    run(state, false);
}

void BM_GridExport_CsvAndSheet(benchmark::State &state)
{
    run(state, true);
}

}  // namespace

// UseRealTime bases the figures on wall-clock time, so waiting for the disk counts as well as CPU
// time.
BENCHMARK(BM_GridExport_Csv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GridExport_CsvAndSheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
