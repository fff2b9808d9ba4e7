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

// Makes the engine refuse every new book titled "NG" with the error
// "refused": a refusal in the middle of a write, on either engine.
inline void refuseBooksTitledNG(Database &db)
{
    if (db.dialect().isSQLite()) {
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON BOOK WHEN NEW.syomei2 = 'NG' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        return;
    }
    db.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                           "IF NEW.syomei2 = 'NG' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON book FOR EACH ROW EXECUTE FUNCTION refuse()"));
}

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
