// Figures, not tests: every figure of "蔵書の状況" (book standard, class
// spread, five school years, age, weeding candidates, loans per class and
// month) over the register of RegisterFixture: 100,000 books and 1,000,000
// loans, on SQLite and on PostgreSQL when SORAMIRU_TEST_PG names a server.
// The books are given classes, registration and publication years and a few
// discards first, and every 17th book is never lent; the figures are for
// 2025/03/15, in the school year 2024, whose five years hold about 550,000 of
// the loans.

#include "RegisterFixture.h"

#include "core/db/Database.h"
#include "ledgers/collection/CollectionCharts.h"
#include "ledgers/collection/CollectionFigures.h"

#include <benchmark/benchmark.h>

using namespace soramiru;
using namespace soramiru::ledgers::collection;

namespace {

// days (an SQL expression, maybe negative) after 2016/04/01.
QString daysFromStart(const Database &db, const QString &days)
{
    return db.dialect().isSQLite() ? QStringLiteral("date('2016-04-01', (%1) || ' days')").arg(days)
                                   : QStringLiteral("(DATE '2016-04-01' + (%1))").arg(days);
}

Database *collectionRegister(benchmark::State &state)
{
    static bench::EngineRegisters registers(QStringLiteral("collection_bench"), QStringLiteral("collection_bench"), [](Database &db) {
        bench::fillRegister(db, {});
        // Classes 000..990, every 13th a picture book; registered over 19 years
        // before the register starts, published over 45 years; every 50th discarded.
        db.exec(QStringLiteral("UPDATE BOOK SET NDC_ID = (BOOK_ID % 10) * 100 + (BOOK_ID % 7) * 10, "
                               "yobi1_ID = CASE WHEN BOOK_ID % 13 = 0 THEN 11 ELSE BOOK_ID % 10 END, "
                               "tourokubi = %1, syuppannen = CAST(1980 + BOOK_ID % 45 AS VARCHAR(14)), "
                               "haikiF = (BOOK_ID % 50 = 0), haiki_date = CASE WHEN BOOK_ID % 50 = 0 THEN %2 ELSE NULL END")
                    .arg(daysFromStart(db, QStringLiteral("-(BOOK_ID % 7000)")),
                         daysFromStart(db, QStringLiteral("BOOK_ID % 3300"))));
        // Every 17th book was never lent (its loans went to the next book): the weeding list.
        db.exec(QStringLiteral("UPDATE kashibo SET BOOK_ID = BOOK_ID + 1 WHERE BOOK_ID % 17 = 0"));
        for (const char *t : {"BOOK", "kashibo"})
            db.exec(QStringLiteral("ANALYZE %1").arg(QString::fromLatin1(t)));
    });
    return registers.forBenchmark(state);
}

void BM_CollectionFigures(benchmark::State &state)
{
    Database *db = collectionRegister(state);
    if (!db)
        return;
    CollectionSettings s;
    s.classes = 18;
    qint64 candidates = 0, held = 0, loans = 0;
    for (auto _ : state) {
        const CollectionFigures f = computeFigures(*db, s, defaultTargets(s.kind), 2024, QDate(2025, 3, 15));
        candidates = qint64(f.candidates.size());
        held = f.standard.held;
        loans = 0;
        for (const YearLine &y : f.years)
            loans += y.loans;
        benchmark::DoNotOptimize(f);
    }
    state.counters["held"] = double(held);
    state.counters["loans5y"] = double(loans);
    state.counters["candidates"] = double(candidates);
}

// The six pages' tables and the five charts drawn as the report prints them.
void BM_CollectionTablesAndCharts(benchmark::State &state)
{
    Database *db = collectionRegister(state);
    if (!db)
        return;
    CollectionSettings s;
    s.classes = 18;
    const CollectionFigures f = computeFigures(*db, s, defaultTargets(s.kind), 2024, QDate(2025, 3, 15));
    for (auto _ : state)
        for (int i = 0; i < kSections; ++i) {
            benchmark::DoNotOptimize(table(Section(i), f, s));
            const ChartBars bars = chartBars(Section(i), f);
            if (!bars.empty())
                benchmark::DoNotOptimize(renderChart(bars, QSize(900, 500), 2));
        }
}

}  // namespace

BENCHMARK(BM_CollectionFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CollectionTablesAndCharts)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
