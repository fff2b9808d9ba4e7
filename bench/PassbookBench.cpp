// Figures, not tests: a whole school's passbooks (1,000 pupils, 50,000 lines
// of reading record) collected, laid out and written to PDF; and what the
// reading record adds to a loan of five books (the same loan and return with
// the record off and on). SQLite, or the server SORAMIRU_BENCH_PG names.

#include "BenchDatabases.h"
#include "HaveFonts.h"
#include "QuietPrompter.h"

#include "circulation/passbook/Passbook.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/schema/MakeTable.h"
#include "reports/Document.h"
#include "reports/Renderer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

constexpr int kPupils = 1000;
constexpr int kLines = 50000;

// The constructor makes the tables and fills in pupils and reading record. dir is declared before
// db so that the database is destroyed first and its folder removed after it.
struct School {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    School()
    {
        db = bench::openBenchData(dir.path(), QStringLiteral("passbook"));
        bench::QuietPrompter prompter;
        MakeTable(prompter).createAndConvertDataTables(*db);
        // Six grades of five classes of 33 or 34 pupils.
        db->exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                "INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                "SELECT CAST(100000 + i AS VARCHAR(6)), "
                                "CAST(10101 + (i / 167) * 10000 + ((i % 167) / 34) * 100 + (i % 167) % 34 AS VARCHAR(5)), "
                                "'児童' || CAST(i AS VARCHAR(6)), 0 FROM c")
                     .arg(kPupils - 1));
        // Line i goes to pupil i % 1000, so each pupil has 50 lines, inserted in turns and not
        // side by side: i = 1234 becomes loan 1235 of pupil 100234.
        db->execScript(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                      "INSERT INTO dokusyo (NAME_ID, LOAN_ID, BOOK_ID, syomei, cyosya, NDC_ID, pageSuu, "
                                      "kashidashibi) SELECT CAST(100000 + i % %2 AS VARCHAR(6)), i + 1, i + 1, "
                                      "'ものがたりの本 その' || CAST(i AS VARCHAR(8)), '作者　花子', 913, '128p', :PM1 FROM c")
                           .arg(kLines - 1)
                           .arg(kPupils),
                       {{QStringLiteral("PM1"), QDate(2026, 4, 6)}});
        bench::analyze(*db);
    }
};

void BM_Passbook_WholeSchoolToPdf(benchmark::State &state)
{
    // Checked before the school is built, so a run without fonts does not pay for filling the
    // tables.
    if (!bench::haveFonts(state))
        return;
    static School school;
    const QString pdf = school.dir.filePath(QStringLiteral("passbooks.pdf"));
    // Sums over all passes, divided by the number of passes at the end; pages and lines hold the
    // last pass only.
    double collectMs = 0, layoutMs = 0, pdfMs = 0;
    int pages = 0;
    qint64 lines = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::vector<circulation::PassbookPupil> all;
        // One request per grade, its digit matching the start of the pupils' seito_No; the six
        // results are joined into one print run.
        for (int grade = 1; grade <= 6; ++grade) {
            circulation::PassbookRequest r;
            r.classPrefix = QString::number(grade);
            r.start = circulation::PassbookRequest::Start::FromStart;
            for (auto &p : circulation::Passbook(*school.db).collect(r))
                all.push_back(std::move(p));
        }
        collectMs += t.nsecsElapsed() / 1e6;
        t.restart();
        const report::Document doc = circulation::Passbook::layout(all, true).layout();
        layoutMs += t.nsecsElapsed() / 1e6;
        t.restart();
        // Each pass writes over the same file; a failed write ends the benchmark before any
        // counter is set.
        if (!report::writePdf(doc, pdf)) {
            state.SkipWithError("cannot write the PDF");
            return;
        }
        pdfMs += t.nsecsElapsed() / 1e6;
        pages = doc.pageCount();
        lines = 0;
        for (const auto &p : all)
            lines += qint64(p.lines.size());
    }
    const double n = double(state.iterations());
    state.counters["pupils_lines"] = double(lines);
    state.counters["pages"] = pages;
    state.counters["collect_ms"] = collectMs / n;
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["pdf_ms"] = pdfMs / n;
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / 1e6;
}
BENCHMARK(BM_Passbook_WholeSchoolToPdf)->Iterations(1)->Unit(benchmark::kSecond);

// A loan of five books and their return, the record off (0) or on (1).
void BM_Passbook_FiveBookLoan(benchmark::State &state)
{
    // Static, because the framework may call this function several times for each argument; the
    // school is filled once and shared by the runs with the record off and on.
    static School school;
    static bool books = false;
    Database &db = *school.db;
    if (!books) {
        // Books 1 to 5000, enough for the numbers the loop below lends. The flag keeps a later
        // call from inserting the same numbers again.
        db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5000) "
                               "INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, pageSuu, NDC_ID) "
                               "SELECT i, '本' || CAST(i AS VARCHAR(8)), '作者', '100p', 913 FROM c"));
        bench::analyze(db);
        books = true;
    }
    ReadingPolicy policy;
    policy.enabled = state.range(0) == 1;
    LoanStore loans(db, policy);
    qint64 first = 1;
    const QDate day(2026, 5, 1);
    for (auto _ : state) {
        const QList<qint64> five{first, first + 1, first + 2, first + 3, first + 4};
        // Only this call is timed. A refusal stops the run, since its time would not be that of a
        // loan.
        if (loans.lend(QStringLiteral("100001"), five, day, day.addDays(7)).kind != LendResult::Lent) {
            state.SkipWithError("the loan was refused");
            return;
        }
        state.PauseTiming();
        // The return is left out of the time but has to happen: the pupil would otherwise hold
        // ever more books, and the numbers come round again while still on loan.
        for (const qint64 id : five)
            loans.close(id, day, CloseHow::Return);
        // Moves on by five and starts over after 4991: 4991 + 5 = 4996 is above 4995, so the next
        // loan begins at 1 and 4995 is the highest number lent.
        first = first + 5 > 4995 ? 1 : first + 5;
        state.ResumeTiming();
    }
}
// One loan is short, so the passes are repeated for at least two seconds; the difference between
// the two rows is what the record costs.
BENCHMARK(BM_Passbook_FiveBookLoan)->Arg(0)->Arg(1)->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace
