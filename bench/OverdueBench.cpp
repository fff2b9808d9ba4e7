// Figures, not tests: the on-loan list and the overdue class list of 5,000
// open loans laid out, and the first rows of the lent-books list, over 2,000
// patrons, 100,000 books and 1,000,000 loans; on SQLite and, when
// SORAMIRU_TEST_PG names a server, on PostgreSQL.

#include "circulation/lentlist/LentList.h"
#include "circulation/overdue/Overdue.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "reports/Document.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace soramiru;

namespace {

constexpr int kLoans = 1000000;
constexpr int kOpen = 5000;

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
    db.exec(counter.arg(100000) + QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, ISBN, kashidashiF, yoyakuF) "
                                                 "SELECT i, 'book ' || CAST(i AS VARCHAR(10)), "
                                                 "CAST(978000000000 + i AS VARCHAR(12)), FALSE, i % 50 = 0 FROM c"));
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
                  .arg(kLoans - kOpen)
                  .arg(dateExpr(db, QStringLiteral("i / 300")), dateExpr(db, QStringLiteral("i / 300 + 14")),
                       dateExpr(db, QStringLiteral("i / 300 + 7"))));
    tx.commit();
    for (const char *t : {"BOOK", "name", "kashibo"})
        db.exec(QStringLiteral("ANALYZE %1").arg(QString::fromLatin1(t)));
}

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
            r.db = Database::openPostgres(s, QStringLiteral("overdue_bench"));
            r.db->exec(QStringLiteral("DROP SCHEMA IF EXISTS overdue_bench CASCADE"));
            r.db->exec(QStringLiteral("CREATE SCHEMA overdue_bench"));
            r.db->exec(QStringLiteral("SET search_path TO overdue_bench"));
        }
        fill(*r.db);
    }
    return r.db.get();
}

const char *engineLabel(int engine) { return engine == 0 ? "SQLite" : "PostgreSQL"; }

bool haveFonts(benchmark::State &state)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    state.SkipWithError("fonts need a QGuiApplication");
    return false;
}

// "印　刷" of the on-loan list: every open loan read and laid out.
void BM_OnLoanList(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    if (!haveFonts(state))
        return;
    int pages = 0;
    for (auto _ : state)
        pages = circulation::onLoanList(circulation::onLoanRows(*db, circulation::OnLoanOrder::ByNumber), QStringLiteral("bench"))
                    .layout()
                    .pageCount();
    state.counters["pages"] = pages;
    state.SetLabel(engineLabel(int(state.range(0))));
}

// The reading alone, to tell it from the layout.
void BM_OnLoanRows(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    std::size_t rows = 0;
    for (auto _ : state)
        rows = circulation::onLoanRows(*db, circulation::OnLoanOrder::ByNumber).size();
    state.counters["rows"] = double(rows);
    state.SetLabel(engineLabel(int(state.range(0))));
}

// "クラス別一覧表(改頁)" with every open loan overdue.
void BM_OverdueClassList(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    if (!haveFonts(state))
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
    state.SetLabel(engineLabel(int(state.range(0))));
}

// The lent-books list on opening and after each search: the first batch.
void BM_LentListFirstRows(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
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
    state.SetLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(engineLabel(int(state.range(0)))),
                                               QStringList{QStringLiteral("all"), QStringLiteral("book"), QStringLiteral("isbn"),
                                                           QStringLiteral("student")}[int(search)])
                       .toStdString());
}

// Scrolling on: the batch after the first 50,000 rows.
void BM_LentListDeepBatch(benchmark::State &state)
{
    Database *db = registerOn(int(state.range(0)));
    if (!db)
        return state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
    circulation::LentListModel model(*db);
    model.setFilter({});
    while (model.rowCount() < 50000)
        model.fetchMore({});
    for (auto _ : state)
        model.fetchMore({});
    state.SetLabel(engineLabel(int(state.range(0))));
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
