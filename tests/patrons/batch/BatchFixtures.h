#pragma once
// Patrons to print and delete, on each engine or in a local data module.

#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/startup/TDM.h"
#include "reports/DataSource.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test {

inline void addPatron(Database &db, const QString &id, const QString &seito, const QString &name)
{
    tables::insertRecord(db, QStringLiteral("name"),
                         {{QStringLiteral("NAME_ID"), id}, {QStringLiteral("seito_No"), seito}, {QStringLiteral("sex"), 1},
                          {QStringLiteral("NAME"), name}, {QStringLiteral("mihenkyakuSU"), 0}});
}

// "Name_ID/Seito_No" of each row, in order.
inline QStringList idsAndNumbers(const report::DataSource &rows)
{
    QStringList out;
    const int id = rows.column(QStringLiteral("Name_ID"));
    const int no = rows.column(QStringLiteral("Seito_No"));
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, id).toString() + u'/' + rows.value(r, no).toString();
    return out;
}

// Label rows as the print query gives them: n patrons "00000k" in class 101 named P01.., after skip fillers.
inline std::shared_ptr<report::RowTable> labelRows(int n, int skip = 0)
{
    auto t = std::make_shared<report::RowTable>(
        QStringList{QStringLiteral("Name_ID"), QStringLiteral("Seito_No"), QStringLiteral("Name"), QStringLiteral("filler")});
    for (int i = 1; i <= skip; ++i)
        t->addRow({QString::number(-i), QString(), QString(), 1});
    for (int i = 1; i <= n; ++i)
        t->addRow({QString::asprintf("%.6d", i), QString::asprintf("101%.2d", i), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 0});
    return t;
}

// The data tables on SQLite and on PostgreSQL.
class PatronEngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        SORAMIRU_REQUIRE_DB(*scratch);
        db = scratch->get();
        MakeTable(prompter).createAndConvertDataTables(*db);
    }
    qint64 count(const QString &sql)
    {
        return Query(*db, sql).scalar().toLongLong();
    }

    std::unique_ptr<ScratchDatabase> scratch;
    Database *db = nullptr;
    RecordingPrompter prompter;
};

// A working folder with its settings database and a data folder with its data database.
class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        dm.values.workingFolder = dir.path();
        dm.values.dataFolder = QDir(dir.path()).filePath(QStringLiteral("data")) + u'/';
        dm.values.organisationName = QStringLiteral(u"ひまわり市立ひまわり小学校");
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        tables::createIfMissing(dm.settings(), schema::regist());
        dm.setData(Database::openSqlite(dm.values.dataFolder + TDM::dataFileName(), QStringLiteral("aaa")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
    }
    QVariant regist(const QString &field)
    {
        return Query(dm.settings(), QStringLiteral("SELECT %1 FROM Regist WHERE ID = 11").arg(field)).scalar();
    }

    QTemporaryDir dir;
    TDM dm;
    RecordingPrompter prompter;
};

}  // namespace soramiru::test
