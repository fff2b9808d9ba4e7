#pragma once
// The register the circulation benchmarks run over: 100,000 books, 2,000
// patrons forty to a class (patron j, 0..1999: fixed number 100001 + j) and
// 1,000,000 loans from 2016/04/01 on, the last 5,000 of them open. One per
// engine for the whole run: SQLite in a temporary folder, and PostgreSQL
// when SORAMIRU_TEST_PG names a server (host:port:user:database).

#include "core/db/Database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace soramiru::bench {

inline constexpr int kRegisterLoans = 1000000;
inline constexpr int kOpenLoans = 5000;

struct RegisterShape {
    bool isbn = false;      // the books carry ISBNs 978000000001 on
    int reservedEvery = 0;  // every n-th book flagged reserved; 0: none
};

// Creates the tables (books, patrons, loans, reservations) and fills all but
// the reservations, then gathers the planner's statistics.
void fillRegister(Database &db, const RegisterShape &shape);

// The date `days` (an SQL expression) after 2016/04/01, in the engine's SQL.
QString dateAfterStart(const Database &db, const QString &days);

// A benchmark file's register on each engine, filled by `fill` on first use.
class EngineRegisters {
public:
    // `schema` is the file's own schema on the server, dropped and made anew.
    EngineRegisters(QString connection, QString schema, std::function<void(Database &)> fill);
    ~EngineRegisters();
    EngineRegisters(const EngineRegisters &) = delete;
    EngineRegisters &operator=(const EngineRegisters &) = delete;

    // The register of the engine in state.range(0) (0 SQLite, 1 PostgreSQL),
    // labelled with the engine; null, and the benchmark skipped, without a server.
    Database *forBenchmark(benchmark::State &state);

private:
    struct Register {
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<Database> db;
    };
    Database *on(int engine);
    // Closes both registers while the application, and with it Qt's list of
    // connections, still stands; a function static outlives both.
    void close();
    static void closeAll();

    QString connection_, schema_;
    std::function<void(Database &)> fill_;
    Register sqlite_, server_;
};

const char *engineLabel(int engine);

}  // namespace soramiru::bench
