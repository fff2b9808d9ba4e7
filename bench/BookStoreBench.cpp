// Figures: 10,000 books inserted through BookStore into an empty catalogue in
// one transaction, as an import does; on SQLite (first argument 0) and, when
// SORAMIRU_TEST_PG names a server, on PostgreSQL (1). The second argument 1
// installs the search index's change log first, so its triggers fire per row.
// The update runs change the fields of every book, as a re-read CSV does.
//
// Wall time for 10,000 books on a loaded two-core machine, PostgreSQL on
// 127.0.0.1, before -> after keeping one prepared statement per column set and
// checking the number inside the insert:
//   insert        SQLite 466 -> 217 ms   PostgreSQL 13.0 -> 1.9 s
//   insert + log  SQLite 858 -> 199 ms   PostgreSQL 18.5 -> 2.0 s
//   update        SQLite 467 -> 247 ms   PostgreSQL 4.5 -> 2.6 s
//   update + log  SQLite 988 -> 1000 ms  PostgreSQL 8.2 -> 2.5 s
//   MARC import   SQLite 1221 -> 336 ms  PostgreSQL 13.0 -> 2.6 s
//   CSV import    SQLite 1527 -> 606 ms  PostgreSQL 10.4 -> 2.6 s

#include "core/books/BookStore.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"
#include "search/WordIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

struct SilentPrompter : Prompter {
    void inform(const QString &) override {}
    void warn(const QString &) override {}
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::Yes; }
};

constexpr int kStoreBooks = 10000;

std::unique_ptr<Database> freshCatalogue(bool server, const QTemporaryDir &dir, bool changeLog)
{
    std::unique_ptr<Database> db;
    if (!server) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("store.sqlite"));
        QFile::remove(file);
        db = Database::openSqlite(file, QStringLiteral("bench-store"));
    } else {
        const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
        if (parts.size() < 4)
            return nullptr;
        ServerSettings s{parts[0], parts[1].toInt(), parts[2], parts[3], {}, 5};
        db = Database::openPostgres(s, QStringLiteral("bench-store"));
        db->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_store CASCADE"));
        db->exec(QStringLiteral("CREATE SCHEMA bench_store"));
        db->exec(QStringLiteral("SET search_path TO bench_store"));
    }
    SilentPrompter prompter;
    MakeTable(prompter).createAndConvertDataTables(*db);
    if (changeLog)
        search::WordIndex::installChangeLog(*db);
    return db;
}

BookRow bookRow(int i)
{
    return {{QStringLiteral("BOOK_ID"), i},
            {QStringLiteral("tourokubi"), QDate(2026, 4, 1)},
            {QStringLiteral("syomei2"), QStringLiteral(u"ほんのなまえ%1").arg(i)},
            {QStringLiteral("key1"), QStringLiteral(u"ホンノナマエ")},
            {QStringLiteral("cyosya1"), QStringLiteral(u"やまだ たろう")},
            {QStringLiteral("syuppansya"), QStringLiteral(u"ふくいんかん")},
            {QStringLiteral("kakaku"), QStringLiteral("1,200")},
            {QStringLiteral("NDC_ID"), 913},
            {QStringLiteral("ISBN"), QStringLiteral("978483400001")}};
}

void BM_BookStoreInsert10000(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshCatalogue(state.range(0) == 1, dir, state.range(1) == 1);
        if (!db) {
            state.SkipWithError("no PostgreSQL (SORAMIRU_TEST_PG)");
            return;
        }
        state.ResumeTiming();
        BookStore store(*db);
        Transaction tx(*db);
        int added = 0;
        for (int i = 1; i <= kStoreBooks; ++i)
            added += store.insert(bookRow(i)) ? 1 : 0;
        tx.commit();
        if (added != kStoreBooks)
            state.SkipWithError("not every book was added");
    }
    state.SetItemsProcessed(state.iterations() * kStoreBooks);
}

void BM_BookStoreUpdate10000(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshCatalogue(state.range(0) == 1, dir, state.range(1) == 1);
        if (!db) {
            state.SkipWithError("no PostgreSQL (SORAMIRU_TEST_PG)");
            return;
        }
        {
            BookStore store(*db);
            Transaction tx(*db);
            for (int i = 1; i <= kStoreBooks; ++i)
                store.insert(bookRow(i));
            tx.commit();
        }
        state.ResumeTiming();
        BookStore store(*db);
        Transaction tx(*db);
        for (int i = 1; i <= kStoreBooks; ++i) {
            BookRow row = bookRow(i);
            row.remove(QStringLiteral("BOOK_ID"));
            row.insert(QStringLiteral("syomei2"), QStringLiteral(u"かいてい%1").arg(i));
            store.update(i, row);
        }
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * kStoreBooks);
}

}  // namespace

BENCHMARK(BM_BookStoreInsert10000)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pg", "log"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BookStoreUpdate10000)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pg", "log"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
