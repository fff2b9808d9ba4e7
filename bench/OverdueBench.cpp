// Figures, not tests: the on-loan list and the overdue class list of 5,000
// open loans laid out, and the first rows of the lent-books list, over 2,000
// patrons, 100,000 books and 1,000,000 loans; on SQLite and, when
// SORAMIRU_TEST_PG names a server, on PostgreSQL.

#include "RegisterFixture.h"
#include "HaveFonts.h"
#include "circulation/lentlist/LentList.h"
#include "circulation/overdue/Overdue.h"
#include "reports/Document.h"


#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

// Every fiftieth book reserved; the books carry ISBNs for the ISBN search.
Database *registerFor(benchmark::State &state)
{
    static bench::EngineRegisters registers(QStringLiteral("overdue_bench"), QStringLiteral("overdue_bench"), [](Database &db) {
        bench::fillRegister(db, {.isbn = true, .reservedEvery = 50});
    });
    return registers.forBenchmark(state);
}

// "印　刷" of the on-loan list: every open loan read and laid out.
void BM_OnLoanList(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db || !bench::haveFonts(state))
        return;
    int pages = 0;
    for (auto _ : state)
        pages = circulation::onLoanList(circulation::onLoanRows(*db, circulation::OnLoanOrder::ByNumber), QStringLiteral("bench"))
                    .layout()
                    .pageCount();
    state.counters["pages"] = pages;
}

// The reading alone, to tell it from the layout.
void BM_OnLoanRows(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    std::size_t rows = 0;
    for (auto _ : state)
        rows = circulation::onLoanRows(*db, circulation::OnLoanOrder::ByNumber).size();
    state.counters["rows"] = double(rows);
}

// "クラス別一覧表(改頁)" with every open loan overdue.
void BM_OverdueClassList(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db || !bench::haveFonts(state))
        return;
    int pages = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto overdue = circulation::overdueLoans(*db, QDate(2040, 1, 1), QStringLiteral("10101"), QStringLiteral("99999"),
                                                       circulation::OverdueOrder::ByNumber);
        rows = overdue.size();
        pages = circulation::classList(overdue, QStringLiteral("bench"), true).layout().pageCount();
    }
    state.counters["rows"] = double(rows);
    state.counters["pages"] = pages;
}

// The lent-books list on opening and after each search: the first batch.
void BM_LentListFirstRows(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    using circulation::LentSearch;
    const auto search = LentSearch(state.range(1));
    const QString typed = search == LentSearch::BookNumber ? QStringLiteral("54321")
                          : search == LentSearch::Isbn     ? QStringLiteral("978000054321")
                                                           : QStringLiteral("12001");
    circulation::LentListModel model(*db);
    int rows = 0;
    for (auto _ : state) {
        model.setFilter(circulation::LentFilter::from(search, typed));
        rows = model.rowCount();
    }
    state.counters["rows"] = rows;
    state.SetLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(bench::engineLabel(int(state.range(0)))),
                                               QStringList{QStringLiteral("all"), QStringLiteral("book"), QStringLiteral("isbn"),
                                                           QStringLiteral("student")}[int(search)])
                       .toStdString());
}

// Scrolling on: the batch after the first 50,000 rows.
void BM_LentListDeepBatch(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    circulation::LentListModel model(*db);
    model.setFilter({});
    while (model.rowCount() < 50000)
        model.fetchMore({});
    for (auto _ : state)
        model.fetchMore({});
}

}  // namespace

BENCHMARK(BM_OnLoanList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OnLoanRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OverdueClassList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LentListFirstRows)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LentListDeepBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
