// Figures, not tests: the lending statistics over one school year with
// 100,000 books, 2,000 patrons and 1,000,000 loans on SQLite, or on the
// PostgreSQL server named by SORAMIRU_BENCH_PG (see BenchDatabases.h). Each ranking
// (by book number, ISBN and title; by borrower) and the class-by-month table,
// from the statements to the rows the report is built on.

#include "BenchDatabases.h"
#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/ui/ConsolePrompter.h"
#include "ledgers/LendingStats.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// Fills a register of books, patrons and random loans, and times the lending statistics over it.
// The constructor creates the tables, inserts books, patrons and loans in one transaction and
// calls analyze after the commit. The register is built on the first call of shared() and used by
// all the benchmarks, which only read statistics from it, so its creation is never timed. The loan
// dates and the period returned by schoolYear cover the same days, so each loan falls inside the
// period.
struct LoanRegister {
    QTemporaryDir dir;
    std::unique_ptr<Database> data, settings;

    LoanRegister(int books, int patrons, int loans)
    {
        data = bench::openBenchData(dir.path(), QStringLiteral("lendingdata"));
        settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("lendingwww"));
        ConsolePrompter prompter;
        MakeTable(prompter).createAndConvertDataTables(*data);
        tables::createIfMissing(*settings, schema::regist());
        // The fixed seed gives the same loans on each run with the same standard library, so
        // figures can be compared.
        std::mt19937 rng(15);
        Transaction t(*data);
        {
            // A multiple of five takes its title number modulo 4000: books 5, 4005 and 8005 all
            // get 5, which makes 25 copies in 100,000 books. Other books keep their own number,
            // which is never a multiple of five, so the two kinds do not collide. ISBNs repeat
            // after 60,000 books, so 12 and 60012 share 978400000012, and each tenth book has
            // none.
            tables::RowInserter insert(*data, QStringLiteral("BOOK"),
                                       {QStringLiteral("BOOK_ID"), QStringLiteral("syomei2"), QStringLiteral("ISBN")});
            // Every fifth title has several copies; most books carry a 12-digit ISBN.
            for (int i = 1; i <= books; ++i)
                insert.insert({i, QStringLiteral(u"としょかんのほん　だい%1かん").arg(i % 5 ? i : i % 4000),
                               i % 10 ? QStringLiteral("9784%1").arg(i % 60000, 8, 10, QLatin1Char('0')) : QString()});
        }
        // Kept outside the block because the loans below look up patrons by index in both lists.
        std::vector<QString> ids, numbers;
        {
            tables::RowInserter insert(*data, QStringLiteral("name"),
                                       {QStringLiteral("NAME_ID"), QStringLiteral("seito_No"), QStringLiteral("NAME")});
            // Patron 1000 gets the id P01000 and the number 40111: grade 1 + 3 = 4, class 1 + 33 %
            // 11 = 1 written as 01, and place 1 + 10 = 11.
            for (int i = 0; i < patrons; ++i) {
                ids.push_back(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')));
                // Six grades of about eleven classes of thirty.
                numbers.push_back(QStringLiteral("%1%2%3").arg(1 + i / 333 % 6).arg(1 + i / 30 % 11, 2, 10, QLatin1Char('0')).arg(1 + i % 30, 2, 10, QLatin1Char('0')));
                insert.insert({ids.back(), numbers.back(), QStringLiteral(u"りようしゃ　%1").arg(i)});
            }
        }
        {
            tables::RowInserter insert(*data, QStringLiteral("kashibo"),
                                       {QStringLiteral("BOOK_ID"), QStringLiteral("NAME_ID"), QStringLiteral("seitoNo"),
                                        QStringLiteral("kashidashibi"), QStringLiteral("henkyakubi"), QStringLiteral("kashidashiF")});
            const QDate april(2026, 4, 1);
            // Both bounds are inclusive. Books are numbered from 1, but patrons are vector indexes
            // and so end at patrons - 1. Days 0 to 364 run from 2026-04-01 to 2027-03-31.
            std::uniform_int_distribution<int> book(1, books), patron(0, patrons - 1), day(0, 364);
            for (int i = 0; i < loans; ++i) {
                // Drawn once per loan, so that the id and the number belong to the same patron.
                // The order of the draws is part of the data: patron, day, then book.
                const int p = patron(rng);
                const QDate d = april.addDays(day(rng));
                insert.insert({book(rng), ids[p], numbers[p], d, d.addDays(7), QStringLiteral("0")});
            }
        }
        t.commit();
        bench::analyze(*data);
    }
};

LoanRegister &shared()
{
    static LoanRegister r(100000, 2000, 1000000);
    return r;
}

// Sets only the period. Callers get their own copy and add a key, a minimum or names to it.
LendingInputs schoolYear()
{
    LendingInputs in;
    in.first = QDate(2026, 4, 1);
    in.last = QDate(2027, 3, 31);
    return in;
}

void BM_Lending_BookRanking(benchmark::State &state)
{
    LoanRegister &r = shared();
    LendingInputs in = schoolYear();
    in.key = static_cast<RankKey>(state.range(0));
    // A million loans over 100,000 books is ten a book on average, so a minimum of 20 asks for
    // twice the average.
    in.minimum = static_cast<int>(state.range(1));
    int groups = 0;
    for (auto _ : state) {
        groups = rankBooks(*r.data, in)->rowCount();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = groups;
}

void BM_Lending_BookRankingWithBorrowers(benchmark::State &state)
{
    LoanRegister &r = shared();
    LendingInputs in = schoolYear();
    in.minimum = 20;
    in.names = true;
    for (auto _ : state) {
        auto groups = rankBooks(*r.data, in);
        // Takes a plain pointer to the ranking, so groups must stay alive during this call.
        auto borrowers = bookBorrowers(*r.data, in, groups.get());
        benchmark::DoNotOptimize(borrowers->size());
    }
}

void BM_Lending_PatronRanking(benchmark::State &state)
{
    LoanRegister &r = shared();
    int rows = 0;
    for (auto _ : state) {
        rows = rankPatrons(*r.data, *r.settings, schoolYear())->rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["patrons"] = rows;
}

void BM_Lending_ClassMonthTable(benchmark::State &state)
{
    LoanRegister &r = shared();
    // Declared outside the loop so that the totals of the last pass can still be read after it.
    std::vector<qint64> sums;
    for (auto _ : state) {
        // The table is a temporary that lives until the end of this statement, long enough for the
        // totals to be computed into a vector of their own.
        sums = classMonthTotals(*classMonthTable(*r.data, *r.settings, schoolYear()));
        benchmark::DoNotOptimize(sums);
    }
    // The last total is the one reported as loans; back() needs at least one pass to have filled
    // the vector.
    state.counters["loans"] = static_cast<double>(sums.back());
}

}  // namespace

// Arguments: key (0 number, 1 ISBN, 2 title) and minimum count.
BENCHMARK(BM_Lending_BookRanking)
    ->Args({0, 1})->Args({0, 20})->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Runs a single pass, while the other benchmarks here run three.
BENCHMARK(BM_Lending_BookRankingWithBorrowers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Lending_PatronRanking)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Lending_ClassMonthTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
