#pragma once
// Databases for engine tests: a fresh SQLite file, or a fresh schema on the
// throwaway PostgreSQL server that test.sh starts (SORAMIRU_TEST_PG).

#include "core/db/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace soramiru::test {

enum class Engine { SQLite, PostgreSQL };
std::string engineName(Engine e);
// How GoogleTest (and so ctest) prints a parameter: "SQLite", not its bytes.
void PrintTo(Engine e, std::ostream *out);

// The name generator of every suite run on both engines.
struct EngineParamName {
    std::string operator()(const ::testing::TestParamInfo<Engine> &info) const { return engineName(info.param); }
};

// The server named by SORAMIRU_TEST_PG ("host:port:user:database"), if any.
std::optional<ServerSettings> testServer();
// True when a missing server must fail the tests (CI) rather than skip them.
bool serverRequired();

// An empty database of the given engine, dropped again when destroyed.
class ScratchDatabase {
public:
    explicit ScratchDatabase(Engine engine);
    ~ScratchDatabase();
    // Null when the engine is not available here (the test should skip).
    Database *get() const { return db_.get(); }
    // Opens another connection to the same database (a second workstation).
    std::unique_ptr<Database> openAnother() const;
    QString folder() const { return dir_.path(); }

private:
    Engine engine_;
    QTemporaryDir dir_;
    QString schema_;
    std::unique_ptr<Database> db_;
};

}  // namespace soramiru::test

// Runs a parameterised suite (TestWithParam<Engine>) on both engines.
#define SORAMIRU_ON_BOTH_ENGINES(Suite)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                        \
                             ::testing::Values(::soramiru::test::Engine::SQLite, ::soramiru::test::Engine::PostgreSQL), \
                             ::soramiru::test::EngineParamName())

// Skips the test when the engine is not available (never in CI, where that fails).
#define SORAMIRU_REQUIRE_DB(scratch)                                                          \
    do {                                                                                      \
        if (!(scratch).get()) {                                                               \
            if (::soramiru::test::serverRequired())                                           \
                FAIL() << "SORAMIRU_TEST_PG is not set but CI requires PostgreSQL";           \
            GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";       \
        }                                                                                     \
    } while (0)
