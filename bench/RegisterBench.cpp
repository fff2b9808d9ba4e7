// Figures, not tests: the register readjustment and the leavers' deletion at
// 2,000 patrons, 100,000 books and 1,000,000 loans (5,000 of them open), on
// SQLite and, when SORAMIRU_TEST_PG names a server, on PostgreSQL. Under
// load compare the CPU column too: the wall time of SQLite includes waiting
// for a core, the CPU time of PostgreSQL only the client's share.

#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/Readjustment.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace soramiru;

namespace {

constexpr int kLoans = 1000000;

struct Register {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
};

QString dateExpr(const Database &db, const QString &days)
{
    return db.dialect().isSQLite() ? QStringLiteral("date('2016-04-01', '+' || (%1) || ' days')").arg(days)
                                   : QStringLiteral("(DATE '2016-04-01' + (%1))").arg(days);
}

void fill(Database &db)
{
    for (const TableDef *t : {&schema::book(), &schema::name(), &schema::kashibo(), &schema::yoyaku()})
        tables::create(db, *t);
    Transaction tx(db);
    const QString counter = QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) ");
    db.exec(counter.arg(100000) + QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, kashidashiF, yoyakuF) "
                                                 "SELECT i, 'book ' || CAST(i AS VARCHAR(10)), FALSE, FALSE FROM c"));
    // Patron j (0..1999): fixed number 100001 + j, forty to a class.
    db.exec(counter.arg(2000) + QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                               "SELECT CAST(100000 + i AS VARCHAR(6)), "
                                               "CAST(10101 + ((i - 1) / 40) * 100 + (i - 1) % 40 AS VARCHAR(5)), "
                                               "'pupil', 0 FROM c"));
    db.exec(counter.arg(kLoans)
            + QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, henkyakuyotei, "
                             "henkyakubi) SELECT 1 + i % 100000, CAST(100001 + i % 2000 AS VARCHAR(6)), "
                             "CAST(10101 + ((i % 2000) / 40) * 100 + (i % 2000) % 40 AS VARCHAR(5)), "
                             "CASE WHEN i > %1 THEN '1' ELSE '' END, %2, %3, CASE WHEN i > %1 THEN NULL ELSE %4 END "
                             "FROM c")
                  .arg(kLoans - 5000)
                  .arg(dateExpr(db, QStringLiteral("i / 300")), dateExpr(db, QStringLiteral("i / 300 + 14")),
                       dateExpr(db, QStringLiteral("i / 300 + 7"))));
    db.exec(counter.arg(500) + QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No) "
                                              "SELECT i * 7, 1, CAST(100001 + i AS VARCHAR(6)), "
                                              "CAST(10101 + ((i - 1) / 40) * 100 + (i - 1) % 40 AS VARCHAR(5)) FROM c"));
    tx.commit();
    for (const char *t : {"BOOK", "name", "kashibo", "yoyaku"})
        db.exec(QStringLiteral("ANALYZE %1").arg(QString::fromLatin1(t)));
    circulation::readjust(db);
}

// One register per engine for the whole run; null when the engine is not there.
Database *registerOn(int engine)
{
    static Register sqlite, server;
    Register &r = engine == 0 ? sqlite : server;
    if (!r.db) {
        if (engine == 0) {
            r.dir = std::make_unique<QTemporaryDir>();
            r.db = Database::openSqlite(r.dir->filePath(QStringLiteral("data.sqlite")));
        } else {
            const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
            if (parts.size() < 4)
                return nullptr;
            ServerSettings s;
            s.host = parts[0];
            s.port = parts[1].toInt();
            s.user = parts[2];
            s.database = parts[3];
            r.db = Database::openPostgres(s, QStringLiteral("bench"));
            r.db->exec(QStringLiteral("DROP SCHEMA IF EXISTS register_bench CASCADE"));
            r.db->exec(QStringLiteral("CREATE SCHEMA register_bench"));
            r.db->exec(QStringLiteral("SET search_path TO register_bench"));
        }
        fill(*r.db);
    }
    return r.db.get();
}

const char *engineLabel(int engine) { return engine == 0 ? "SQLite" : "PostgreSQL"; }

// The register in order: every pass reads, none writes.
void BM_Readjust_InOrder(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    for (auto _ : state)
        circulation::readjust(*db);
    state.SetLabel(engineLabel(int(state.range(0))));
}

// The usual drift: a hundred book flags and every patron count wrong.
void BM_Readjust_Drifted(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    for (auto _ : state) {
        state.PauseTiming();
        db->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID % 1000 = 0"));
        db->exec(QStringLiteral("UPDATE name SET mihenkyakuSU = 9"));
        state.ResumeTiming();
        circulation::readjust(*db);
    }
    state.SetLabel(engineLabel(int(state.range(0))));
}

// After the renumbering every loan of every pupil takes the new number.
void BM_Readjust_AfterRenumbering(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    bool up = true;
    for (auto _ : state) {
        state.PauseTiming();
        db->exec(QStringLiteral("UPDATE name SET seito_No = CAST(CAST(seito_No AS INTEGER) %1 AS VARCHAR(5))")
                     .arg(up ? QStringLiteral("+ 10000") : QStringLiteral("- 10000")));
        up = !up;
        state.ResumeTiming();
        circulation::readjust(*db);
    }
    state.SetLabel(engineLabel(int(state.range(0))));
}

// One class of forty pupils renumbered (20,000 loans): few enough to be
// rewritten through the indexes, which stay in place.
void BM_Readjust_OneClassRenumbered(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    bool up = true;
    for (auto _ : state) {
        state.PauseTiming();
        db->exec(QStringLiteral("UPDATE name SET seito_No = CAST(CAST(seito_No AS INTEGER) %1 AS VARCHAR(5)) "
                                "WHERE seito_No LIKE '%2%'")
                     .arg(up ? QStringLiteral("+ 60000") : QStringLiteral("- 60000"),
                          up ? QStringLiteral("101") : QStringLiteral("701")));
        up = !up;
        state.ResumeTiming();
        circulation::readjust(*db);
    }
    state.SetLabel(engineLabel(int(state.range(0))));
}

// A tenth of the pupils leave: their returned loans, themselves and their
// reservations. Undone after each run by an outer transaction.
void BM_DeleteLeavers(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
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
    state.SetLabel(engineLabel(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_Readjust_InOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_Drifted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_AfterRenumbering)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Readjust_OneClassRenumbered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteLeavers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
