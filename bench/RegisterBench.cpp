// Figures, not tests: the register readjustment and the leavers' deletion at
// 2,000 patrons, 100,000 books and 1,000,000 loans (5,000 of them open), on
// SQLite and, when SORAMIRU_TEST_PG names a server, on PostgreSQL. Under
// load compare the CPU column too: the wall time of SQLite includes waiting
// for a core, the CPU time of PostgreSQL only the client's share.

#include "RegisterFixture.h"
#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/Readjustment.h"
#include "core/db/Transaction.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace soramiru;

namespace {

// With 500 reservations, readjusted once so that every pass starts in order.
Database *registerFor(benchmark::State &state)
{
    static bench::EngineRegisters registers(QStringLiteral("bench"), QStringLiteral("register_bench"), [](Database &db) {
        bench::fillRegister(db, {});
        db.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 500) "
                               "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No) "
                               "SELECT i * 7, 1, CAST(100001 + i AS VARCHAR(6)), "
                               "CAST(10101 + ((i - 1) / 40) * 100 + (i - 1) % 40 AS VARCHAR(5)) FROM c"));
        db.exec(QStringLiteral("ANALYZE yoyaku"));
        circulation::readjust(db);
    });
    return registers.forBenchmark(state);
}

// The readjustment timed alone, each pass after `upset` (untimed) has put the
// register out of step; `up` alternates so that two passes undo each other.
void readjustAfter(benchmark::State &state, Database &db, const std::function<void(bool up)> &upset)
{
    bool up = true;
    for (auto _ : state) {
        state.PauseTiming();
        upset(up);
        up = !up;
        state.ResumeTiming();
        circulation::readjust(db);
    }
}

// The register in order: every pass reads, none writes.
void BM_Readjust_InOrder(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    for (auto _ : state)
        circulation::readjust(*db);
}

// The usual drift: a hundred book flags and every patron count wrong.
void BM_Readjust_Drifted(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    readjustAfter(state, *db, [db](bool) {
        db->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID % 1000 = 0"));
        db->exec(QStringLiteral("UPDATE name SET mihenkyakuSU = 9"));
    });
}

// After the renumbering every loan of every pupil takes the new number.
void BM_Readjust_AfterRenumbering(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    readjustAfter(state, *db, [db](bool up) {
        db->exec(QStringLiteral("UPDATE name SET seito_No = CAST(CAST(seito_No AS INTEGER) %1 AS VARCHAR(5))")
                     .arg(up ? QStringLiteral("+ 10000") : QStringLiteral("- 10000")));
    });
}

// One class of forty pupils renumbered (20,000 loans): few enough to be
// rewritten through the indexes, which stay in place.
void BM_Readjust_OneClassRenumbered(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    readjustAfter(state, *db, [db](bool up) {
        db->exec(QStringLiteral("UPDATE name SET seito_No = CAST(CAST(seito_No AS INTEGER) %1 AS VARCHAR(5)) "
                                "WHERE seito_No LIKE '%2%'")
                     .arg(up ? QStringLiteral("+ 60000") : QStringLiteral("- 60000"),
                          up ? QStringLiteral("101") : QStringLiteral("701")));
    });
}

// A tenth of the pupils leave: their returned loans, themselves and their
// reservations. Undone after each run by an outer transaction.
void BM_DeleteLeavers(benchmark::State &state)
{
    Database *db = registerFor(state);
    if (!db)
        return;
    const QString from = QStringLiteral("14501");
    qint64 loans = 0;
    for (auto _ : state) {
        Transaction outer(*db);
        loans = circulation::deleteLeavers(*db, from, QStringLiteral("14999")).loans;
        state.PauseTiming();
        outer.rollback();
        state.ResumeTiming();
    }
    state.counters["loans_deleted"] = double(loans);
}

}  // namespace

BENCHMARK(BM_Readjust_InOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_Drifted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_AfterRenumbering)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_OneClassRenumbered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteLeavers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
