// Figures, not tests: each step a scan at the desk triggers, on a register of
// 100,000 books, 2,000 patrons, 1,000,000 loans and 5,000 reservations
// (p50/p99 over many scans), and a 5-book loan against a raw SQLite
// transaction doing the same writes. PostgreSQL too when SORAMIRU_TEST_PG names a server.

#include "QuietPrompter.h"
#include "circulation/Desk.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/SettingsRows.h"
#include "core/ui/Prompter.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

using namespace soramiru;
using namespace soramiru::circulation;

namespace {

// fill() also writes 2000 and 100000 as literals inside its SQL, and the steps below pick book
// numbers such as 60000 and 70000, so a change here has to be carried through to those places.
constexpr int kBooks = 100000, kPatrons = 2000, kLoans = 1000000, kReservations = 5000;

// The register, filled by the engine itself (a recursive count on SQLite,
// generate_series on PostgreSQL).
void fill(Database &db)
{
    const bool lite = db.kind() == EngineKind::SQLite;
    // Gives a FROM item with one column x counting from 1 to n, under the same alias s on both
    // engines, so the statements below need no second version.
    const auto series = [&](int n) {
        return lite ? QStringLiteral("(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                     "SELECT x FROM c) s").arg(n)
                    : QStringLiteral("generate_series(1, %1) AS s(x)").arg(n);
    };
    // These three are templates whose %1 takes an SQL expression, not a value. On either engine
    // six turns 42 into '000042'.
    const QString six = lite ? QStringLiteral("printf('%06d', %1)") : QStringLiteral("lpad(CAST(%1 AS TEXT), 6, '0')");
    const QString five = lite ? QStringLiteral("printf('%05d', %1)") : QStringLiteral("lpad(CAST(%1 AS TEXT), 5, '0')");
    const QString isbn = lite ? QStringLiteral("'9784' || printf('%08d', %1)") : QStringLiteral("'9784' || lpad(CAST(%1 AS TEXT), 8, '0')");
    // Integer division gives neighbouring books one ISBN, as copies of a title: books 3, 4 and 5
    // all get 978400000001. The result has twelve digits. Both texts go in through one arg() call,
    // which does not search inserted text for markers again, so the printf widths in them survive.
    db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, ISBN, tourokubi, kashidashiF, yoyakuF, kintaiF, haikiF) "
                           "SELECT x, 'title ' || x, %1, '2020-04-01', FALSE, FALSE, FALSE, FALSE FROM %2")
                .arg(isbn.arg(QStringLiteral("x / 3")), series(kBooks)));
    db.exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) SELECT %1, %2, 'patron ' || x, 0 FROM %3")
                .arg(six.arg(QStringLiteral("x")), five.arg(QStringLiteral("10000 + x")), series(kPatrons)));
    // Loans already returned, 10 a book and 500 a patron. QString::arg has no escape for a percent
    // sign, so the modulo is written as a double one and reduced before the arguments go in: (x %%
    // %1) becomes (x % %1) and then (x % 100000).
    db.exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashidashiF, "
                           "henkyakubi, ISBN_ID) SELECT (x %% %1) + 1, %2, '10001', '2021-05-01', '2021-05-15', '', "
                           "'2021-05-10', NULL FROM %3")
                .replace(QStringLiteral("%%"), QStringLiteral("%"))
                .arg(kBooks)
                .arg(six.arg(QStringLiteral("(x % 2000) + 1")), series(kLoans)));
    // One open loan per patron: books 1..2000.
    db.exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashidashiF, ISBN_ID) "
                           "SELECT x, %1, '10001', '2026-12-01', '2026-12-15', '1', %2 FROM %3")
                .arg(six.arg(QStringLiteral("x")), isbn.arg(QStringLiteral("x / 3")), series(kPatrons)));
    // The open loans were inserted as bare rows, so the flag on the book and the count on the
    // patron have to be brought into line by hand, here and in the next statement.
    db.exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID <= %1").arg(kPatrons));
    db.exec(QStringLiteral("UPDATE name SET mihenkyakuSU = 1"));
    // Steps of 17 reach books 18 to 85001 without a repeat, since 5000 * 17 stays below 100000;
    // each reservation can therefore be number 1 for its book. The ISBN comes from the same book
    // number: x = 1 reserves book 18 with 978400000006, which books 19 and 20 carry too.
    db.exec(QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name, yoyakubi, yoyakuDTime, ISBN_ID) "
                           "SELECT ((x * 17) %% %1) + 1, 1, %2, '10001', 'r', '2026-12-01', '2026-12-01 10:00:00', %3 FROM %4")
                .replace(QStringLiteral("%%"), QStringLiteral("%"))
                .arg(kBooks)
                .arg(six.arg(QStringLiteral("(x % 2000) + 1")), isbn.arg(QStringLiteral("(((x * 17) % 100000) + 1) / 3")),
                     series(kReservations)));
    // Marks the reserved book itself, not the other copies that share its ISBN.
    db.exec(QStringLiteral("UPDATE BOOK SET yoyakuF = TRUE WHERE BOOK_ID IN (SELECT Book_ID FROM yoyaku)"));
    // Fresh statistics after the bulk load let the planner choose by the real table sizes; the
    // plans read in explainOnServer() depend on them.
    db.exec(lite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE"));
}

struct Figures {
    double p50 = 0, p99 = 0;
};

// Sorts its own copy and picks by index, without interpolation: 400 samples give elements 200 and
// 396, 100 samples give 50 and 99, the latter being the slowest. The list must not be empty.
Figures percentiles(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))]};
}

// Times each call of step on its own and passes it the index, so a step can take a different book
// each time. Whatever the step does to build its input is part of the figure.
template <class F>
Figures timeIt(int n, F step)
{
    std::vector<double> ms;
    ms.reserve(n);
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return percentiles(ms);
}

// The engine is part of the counter's name because both engines report into the same state;
// without it the second would overwrite the first.
void report(benchmark::State &state, const char *engine, const char *step, Figures f)
{
    std::printf("desk %-10s %-34s p50 %7.3f ms   p99 %7.3f ms\n", engine, step, f.p50, f.p99);
    state.counters[std::string(engine) + " " + step + " p50 ms"] = f.p50;
    state.counters[std::string(engine) + " " + step + " p99 ms"] = f.p99;
}

// The scan steps on one register.
Figures runSteps(benchmark::State &state, Database &data, const QString &folder, const char *engine)
{
    bench::QuietPrompter prompter{Answer::No};
    // The settings stay in a SQLite file in the given folder even when the data is on the server.
    auto settings = Database::openSqlite(QDir(folder).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
    MakeTable(prompter).settingsStep(*settings);
    settingsrows::writeReg(data, 2, {{QStringLiteral("N1"), 0}, {QStringLiteral("N2"), 0}});
    Desk desk(data, *settings, prompter, folder);
    desk.open();
    desk.groupLending = true;
    desk.options.confirmLoan = false;
    auto *rng = QRandomGenerator::global();
    const int n = 400;
    // Ignores its argument and draws a patron from 1 to kPatrons, as the upper bound of bounded()
    // is exclusive; 42 becomes 000042. The global generator makes the choice differ from run to
    // run.
    const auto patron = [&](int) { return QStringLiteral("%1").arg(rng->bounded(1, kPatrons + 1), 6, 10, QLatin1Char('0')); };

    report(state, engine, "patron entry (+ open loans)", timeIt(n, [&](int i) { desk.enterPatron(patron(i)); }));
    // Leaves a known patron at the desk for the book entries, in place of the last random one.
    desk.enterPatron(QStringLiteral("000001"));
    // Free books (above the open loans), the reservation query included.
    report(state, engine, "book entry (all checks)", timeIt(n, [&](int i) {
               desk.enterBook(QString::number(kPatrons + 1 + i * 97));
           }));
    // Thirteen digits are entered where fill() stored twelve: the first is 9784000050000, for the
    // stored 978400005000 of books 15000 to 15002.
    report(state, engine, "book entry by ISBN", timeIt(n, [&](int i) {
               desk.enterBook(QStringLiteral("9784%1").arg(5000 + i, 8, 10, QLatin1Char('0')) + QStringLiteral("0"));
           }));
    desk.focusPatronField();
    // The product is reduced before 1 is added, so the number stays within 1 to kBooks. The 400
    // checks run from book 1 to 84190, and the first ten hit books still on loan, which is why
    // this comes before the returns.
    report(state, engine, "loan check", timeIt(n, [&](int i) { desk.checkLoan(QString::number(1 + i * 211 % kBooks)); }));
    // Returns of the open loans 1..n, then cancellations of the loans made below.
    report(state, engine, "return", timeIt(n, [&](int i) { desk.enterReturn(QString::number(i + 1), false); }));

    // 5-book loans: patron and five lendable books scanned (not lent, and
    // reserved by nobody, so no copy is refused), then the execution timed.
    std::vector<qint64> lendable;
    {
        // 500 books are what 100 loans of five use up. A missing flag counts as not lent, and the
        // block ends the query before the loans start writing.
        Query q(data, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID >= 60000 AND COALESCE(kashidashiF, FALSE) = FALSE "
                                     "AND NOT EXISTS (SELECT 1 FROM yoyaku WHERE yoyaku.Book_ID = BOOK.BOOK_ID "
                                     "OR yoyaku.ISBN_ID = BOOK.ISBN) ORDER BY BOOK_ID LIMIT 500"));
        q.exec();
        while (q.next())
            lendable.push_back(q.value(0).toLongLong());
    }
    // The loop below takes lendable[next++] without a bounds check, so it relies on this test.
    if (lendable.size() < 500) {
        state.SkipWithError("fewer than 500 lendable books");
        return {};
    }
    std::vector<double> exec;
    QElapsedTimer t;
    std::size_t next = 0;
    for (int i = 0; i < 100; ++i) {
        desk.enterPatron(patron(i));
        for (int k = 0; k < 5; ++k)
            desk.enterBook(QString::number(lendable[next++]));
        // A loan with fewer books would be quicker and pull the figure down, so the run stops
        // instead.
        if (desk.selection().size() != 5) {
            state.SkipWithError("a 5-book loan did not get five books");
            return {};
        }
        // The clock starts after the patron and the books have been entered; the figure is that of
        // executeLoan() alone.
        t.start();
        const bool lent = desk.executeLoan();
        exec.push_back(t.nsecsElapsed() / 1e6);
        if (!lent) {
            state.SkipWithError("a 5-book loan failed");
            return {};
        }
    }
    const Figures f = percentiles(exec);
    report(state, engine, "5-book loan execute", f);
    desk.close();
    return f;
}

// Every raw call is checked: a failed step would make the raw figure a
// figure of nothing.
void sqliteOk(sqlite3 *h, int rc, int wanted, const char *what)
{
    // The expected code is passed in because success differs by call: SQLITE_DONE for a finished
    // step, SQLITE_OK for the rest. A mismatch ends the whole process, not just this benchmark.
    if (rc != wanted) {
        std::fprintf(stderr, "raw SQLite %s failed (%d): %s\n", what, rc, sqlite3_errmsg(h));
        std::abort();
    }
}

// The same writes as a 5-book loan in one raw transaction (WAL, synchronous FULL).
Figures rawLoan(const QString &file)
{
    sqlite3 *h = nullptr;
    sqliteOk(h, sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK, "open");
    // synchronous belongs to the connection, so this second connection to the file has to set it
    // for itself. With FULL in WAL mode each commit waits for the log to be synced.
    sqliteOk(h, sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), SQLITE_OK,
             "pragmas");
    // Prepared once, outside the timing, so the raw figure holds binding and running but no
    // parsing.
    sqlite3_stmt *ins = nullptr, *del = nullptr, *upd = nullptr, *pat = nullptr;
    sqliteOk(h, sqlite3_prepare_v2(h, "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                      "kashidashiF, ISBN_ID) VALUES (?, ?, '10001', '2026-12-15', '2026-12-29', '1', ?)",
                                   -1, &ins, nullptr),
             SQLITE_OK, "prepare insert");
    sqliteOk(h, sqlite3_prepare_v2(h, "DELETE FROM yoyaku WHERE (Book_ID = ? OR (ISBN_ID <> '' AND ISBN_ID = ?)) AND Name_ID = ?",
                                   -1, &del, nullptr),
             SQLITE_OK, "prepare delete");
    // The reservation flag is worked out from the rows left in yoyaku, so this has to run after
    // the delete. The book number is bound twice, once for each placeholder.
    sqliteOk(h, sqlite3_prepare_v2(h, "UPDATE BOOK SET kashidashiF = 1, yoyakuF = EXISTS (SELECT 1 FROM yoyaku WHERE Book_ID = ?) "
                                      "WHERE BOOK_ID = ?",
                                   -1, &upd, nullptr),
             SQLITE_OK, "prepare update");
    // The 5 matches the five books of the loop below; the count is raised once per loan, not per
    // book.
    sqliteOk(h, sqlite3_prepare_v2(h, "UPDATE name SET mihenkyakuSU = mihenkyakuSU + 5 WHERE NAME_ID = ?", -1, &pat, nullptr),
             SQLITE_OK, "prepare count");
    // Uses books 70000 to 70499. The desk's 500 loans start at 60000 and pass over about three
    // books in 17, so they end well short of this range.
    int next = 70000;
    // The reset makes the statement ready for the next binding. It keeps the old values, so each
    // parameter is bound again before a step.
    const auto step = [&](sqlite3_stmt *s, const char *what) {
        sqliteOk(h, sqlite3_step(s), SQLITE_DONE, what);
        sqliteOk(h, sqlite3_reset(s), SQLITE_OK, what);
    };
    const Figures f = timeIt(100, [&](int i) {
        const QByteArray who = QStringLiteral("%1").arg(i % kPatrons + 1, 6, 10, QLatin1Char('0')).toLatin1();
        // IMMEDIATE takes the write lock at the start instead of at the first insert.
        sqliteOk(h, sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK, "begin");
        for (int k = 0; k < 5; ++k, ++next) {
            // Same rule as in fill(): book 70000 gives 978400023333.
            const QByteArray isbn = QStringLiteral("9784%1").arg(next / 3, 8, 10, QLatin1Char('0')).toLatin1();
            sqliteOk(h, sqlite3_bind_int(ins, 1, next), SQLITE_OK, "bind");
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the statement does
            // not depend on the buffer's lifetime.
            sqliteOk(h, sqlite3_bind_text(ins, 2, who.constData(), -1, SQLITE_TRANSIENT), SQLITE_OK, "bind");
            sqliteOk(h, sqlite3_bind_text(ins, 3, isbn.constData(), -1, SQLITE_TRANSIENT), SQLITE_OK, "bind");
            step(ins, "insert");
            sqliteOk(h, sqlite3_bind_int(del, 1, next), SQLITE_OK, "bind");
            sqliteOk(h, sqlite3_bind_text(del, 2, isbn.constData(), -1, SQLITE_TRANSIENT), SQLITE_OK, "bind");
            sqliteOk(h, sqlite3_bind_text(del, 3, who.constData(), -1, SQLITE_TRANSIENT), SQLITE_OK, "bind");
            step(del, "delete");
            sqliteOk(h, sqlite3_bind_int(upd, 1, next), SQLITE_OK, "bind");
            sqliteOk(h, sqlite3_bind_int(upd, 2, next), SQLITE_OK, "bind");
            step(upd, "update");
        }
        sqliteOk(h, sqlite3_bind_text(pat, 1, who.constData(), -1, SQLITE_TRANSIENT), SQLITE_OK, "bind");
        step(pat, "count");
        // The commit lies inside the timed step, so the wait for the disk is part of the raw
        // figure.
        sqliteOk(h, sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
    });
    // sqlite3_close refuses with SQLITE_BUSY while statements are open, and sqliteOk would then
    // abort, so they are finalized first.
    for (auto *s : {ins, del, upd, pat})
        sqliteOk(h, sqlite3_finalize(s), SQLITE_OK, "finalize");
    sqliteOk(h, sqlite3_close(h), SQLITE_OK, "close");
    return f;
}

// The server's plans of the statements a scan runs: none reads a whole
// kashibo, BOOK or yoyaku (printed, with any sequential scan named).
void explainOnServer(Database &db)
{
    // The literals fit the register made by fill(): 978400001440 is the ISBN of book 4321, as 4321
    // / 3 is 1440.
    const QStringList statements{
        QStringLiteral("SELECT kashibo.BOOK_ID, BOOK.syomei2, kashibo.henkyakuyotei FROM kashibo LEFT JOIN BOOK ON "
                       "kashibo.BOOK_ID = BOOK.BOOK_ID WHERE kashibo.NAME_ID = '000123' AND kashibo.kashidashiF = '1'"),
        QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE ISBN = '978400001234' AND COALESCE(kashidashiF, FALSE) = FALSE"),
        QStringLiteral("SELECT yoyakuDTime, Book_ID, Name_ID FROM yoyaku WHERE Book_ID = 4321 OR "
                       "(ISBN_ID <> '' AND ISBN_ID = '978400001440') ORDER BY yoyakuDTime"),
        QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 4321 AND kashidashiF = '1'"),
        QStringLiteral("SELECT name.seito_No, kashibo.BOOK_ID FROM kashibo JOIN name ON name.NAME_ID = kashibo.NAME_ID "
                       "WHERE kashibo.kashidashiF = '1' AND kashibo.ISBN_ID = '978400000123'"),
        QStringLiteral("DELETE FROM yoyaku WHERE (Book_ID = 4321 OR (ISBN_ID <> '' AND ISBN_ID = '978400001440')) "
                       "AND Name_ID = '000001'"),
    };
    int scans = 0;
    for (const QString &sql : statements) {
        // EXPLAIN cannot be prepared on the server; run it as plain text.
        QSqlQuery plan(db.handle());
        // Plain EXPLAIN plans without executing, so the DELETE in the list removes nothing. If it
        // fails, the loop below gets no rows and the statement adds nothing to the count; a total
        // of zero has to be read together with these messages.
        if (!plan.exec(QStringLiteral("EXPLAIN ") + sql))
            std::printf("desk PostgreSQL EXPLAIN failed: %s\n", qPrintable(plan.lastError().text()));
        while (plan.next()) {
            const QString line = plan.value(0).toString();
            // PostgreSQL folds unquoted names to lower case, so BOOK shows up as book. Parallel
            // scans match too, since their line contains the same words. A scan of name is not
            // counted.
            if (line.contains(QStringLiteral("Seq Scan on kashibo")) || line.contains(QStringLiteral("Seq Scan on book"))
                || line.contains(QStringLiteral("Seq Scan on yoyaku"))) {
                ++scans;
                std::printf("desk PostgreSQL plan scans a table: %s\n   in %s\n", qPrintable(line), qPrintable(sql));
            }
        }
    }
    std::printf("desk PostgreSQL plans of %d scan statements: %d whole-table scans\n", int(statements.size()), scans);
}

// The single iteration covers building the registers as well, so its own time says little about
// the desk; the counters and printed lines carry the figures.
void BM_DeskSteps(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        bench::QuietPrompter prompter{Answer::No};
        auto data = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("data.sqlite")));
        MakeTable(prompter).createAndConvertDataTables(*data);
        MakeTable(prompter).upgradeDataTables(*data);
        QElapsedTimer filled;
        filled.start();
        fill(*data);
        std::printf("desk SQLite register filled in %.1f s\n", filled.elapsed() / 1000.0);
        const Figures desk = runSteps(state, *data, dir.path(), "SQLite");
        // Runs on the file the desk has just used, so both figures come from tables of the same
        // size.
        const Figures raw = rawLoan(data->filePath());
        report(state, "SQLite", "raw 5-book loan transaction", raw);
        // A value of 2.00 means the desk takes twice as long as the bare writes. If runSteps()
        // gave up early its figures are zero, and so is the ratio.
        std::printf("desk SQLite 5-book loan / raw transaction (p50): %.2f\n", desk.p50 / raw.p50);
        state.counters["loan ratio p50"] = desk.p50 / raw.p50;

        const QStringList pg = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
        if (pg.size() >= 4) {
            ServerSettings s;
            s.host = pg[0];
            s.port = pg[1].toInt();
            s.user = pg[2];
            s.database = pg[3];
            auto server = Database::openPostgres(s);
            // Clears what a run that broke off may have left behind.
            server->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_desk CASCADE"));
            server->exec(QStringLiteral("CREATE SCHEMA bench_desk"));
            // The statements name their tables without a schema; this setting makes them land in
            // bench_desk for this session.
            server->exec(QStringLiteral("SET search_path TO bench_desk"));
            MakeTable(prompter).createAndConvertDataTables(*server);
            MakeTable(prompter).upgradeDataTables(*server);
            fill(*server);
            // Placed after fill(), which gathers the statistics, and before the steps change any
            // rows.
            explainOnServer(*server);
            // Holds the settings file of this run. The returned figures are dropped, as the raw
            // comparison is made for SQLite.
            QTemporaryDir folder;
            runSteps(state, *server, folder.path(), "PostgreSQL");
            server->exec(QStringLiteral("DROP SCHEMA bench_desk CASCADE"));
        }
    }
}

}  // namespace

// Fixed at one iteration, because each one would build the million loans anew.
BENCHMARK(BM_DeskSteps)->Iterations(1)->Unit(benchmark::kSecond);
