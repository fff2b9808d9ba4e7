#pragma once
// Fixtures over a data database that already has its tables.

#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {

// Runs on SQLite and on PostgreSQL (instantiate with SORAMIRU_ON_BOTH_ENGINES).
class DataTablesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        SORAMIRU_REQUIRE_DB(*scratch);
        db = scratch->get();
        MakeTable(prompter).createAndConvertDataTables(*db);
    }
    QString path(const QString &name) const { return QDir(scratch->folder()).filePath(name); }

    std::unique_ptr<ScratchDatabase> scratch;
    Database *db = nullptr;
    RecordingPrompter prompter;
};

// A data module on a local data database, the temporary folder as working folder.
class LocalDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.setData(Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName())));
        dm.values.workingFolder = dir.path();
        MakeTable(prompter).createAndConvertDataTables(dm.data());
    }

    QTemporaryDir dir;
    TDM dm;
    RecordingPrompter prompter;
};

}  // namespace soramiru::test
