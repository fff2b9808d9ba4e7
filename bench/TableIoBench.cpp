// Figures: a 100,000-line book CSV into BOOK (keyed mode) and BOOK back out,
// on SQLite and, when SORAMIRU_TEST_PG names a server, on PostgreSQL.

#include "QuietPrompter.h"
#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"
#include "core/ui/Prompter.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

// Also serves as the factor for items processed, so the reported rate follows when the count
// changes: 2 iterations give 200,000 items.
constexpr int kLines = 100000;

// Gives a SQLite file inside dir, or a PostgreSQL session working in a newly made schema. Null
// means the variable split into fewer than four parts; an unset one gives a single empty part. dir
// must outlive the returned database, whose file lies in it.
std::unique_ptr<Database> openBench(bool server, const QTemporaryDir &dir)
{
    if (!server)
        return Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("data.sqlite")));
    const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
    if (parts.size() < 4)
        return nullptr;
    ServerSettings s{parts[0], parts[1].toInt(), parts[2], parts[3], {}, 5};
    auto db = Database::openPostgres(s);
    // Nothing drops the schema at the end, so one left by an earlier run has to go first or CREATE
    // SCHEMA would fail.
    db->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench CASCADE"));
    db->exec(QStringLiteral("CREATE SCHEMA bench"));
    // Holds for this session only; the unqualified table names used from here on then resolve to
    // the bench schema.
    db->exec(QStringLiteral("SET search_path TO bench"));
    return db;
}

void fillBooks(Database &db)
{
    // One transaction for the whole load, so the engine does not commit each of the 100,000 rows
    // by itself.
    Transaction t(db);
    tables::RowInserter insert(db, QStringLiteral("BOOK"),
                               {QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei2"),
                                QStringLiteral("cyosya1"), QStringLiteral("syuppansya"), QStringLiteral("kakaku"),
                                QStringLiteral("NDC_ID"), QStringLiteral("ISBN"), QStringLiteral("kintaiF")});
    for (int i = 1; i <= kLines; ++i)
        insert.insert({i, QDate(2023, 4, 1), QStringLiteral(u"からすのパンやさん %1").arg(i), QStringLiteral(u"かこさとし"),
                       QStringLiteral(u"偕成社"), 1100, 913.6, QStringLiteral("978403206055"), false});
    t.commit();
}

// A database of the argument's engine with 100,000 books; null (the run skipped) without a server.
std::unique_ptr<Database> booksFor(benchmark::State &state, const QTemporaryDir &dir, Prompter &prompter)
{
    auto db = openBench(state.range(0) == 1, dir);
    if (!db) {
        state.SkipWithError("no PostgreSQL (SORAMIRU_TEST_PG)");
        return nullptr;
    }
    MakeTable(prompter).createAndConvertDataTables(*db);
    fillBooks(*db);
    return db;
}

void BM_TableToCsv(benchmark::State &state)
{
    // Declared before db, so the database closes before the directory is removed.
    QTemporaryDir dir;
    bench::QuietPrompter prompter;
    auto db = booksFor(state, dir, prompter);
    if (!db)
        return;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("book.csv"));
    for (auto _ : state)
        tableio::tableToCsv(*db, QStringLiteral("BOOK"), file, prompter);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_CsvToTableKeyed(benchmark::State &state)
{
    QTemporaryDir dir;
    bench::QuietPrompter prompter;
    auto db = booksFor(state, dir, prompter);
    if (!db)
        return;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("book.csv"));
    // The import reads a file exported here from the same table, outside the timed loop, so its
    // columns match BOOK by construction.
    tableio::tableToCsv(*db, QStringLiteral("BOOK"), file, prompter);
    for (auto _ : state) {
        // Emptying stays out of the figure. Without it each import would meet the 100,000 BOOK_IDs
        // already in the table.
        state.PauseTiming();
        tables::empty(*db, QStringLiteral("BOOK"));
        state.ResumeTiming();
        tableio::csvToTable(*db, file, QStringLiteral("BOOK"), 1, prompter);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

// Argument 0: SQLite, 1: PostgreSQL.
BENCHMARK(BM_TableToCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CsvToTableKeyed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
