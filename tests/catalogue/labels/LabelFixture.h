#pragma once
// Books to label on either engine, and a window fixture with a settings and a
// data database in a temporary working folder.

#include "support/DataFixtures.h"
#include "support/RecordingPrompter.h"

#include "catalogue/labels/BookLabels.h"
#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/startup/TDM.h"
#include "reports/DataSource.h"
#include "reports/ReportPresenter.h"
#include "reports/Document.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace soramiru::test::labels {

// Books with the given numbers; the title is "本<n>", the call number "913-ア-<n>".
inline void addBooks(Database &db, const std::vector<qint64> &ids, const BookRow &extra = {})
{
    BookStore store(db);
    for (const qint64 id : ids) {
        BookRow row = extra;
        row.insert(QStringLiteral("BOOK_ID"), id);
        if (!row.contains(QStringLiteral("syomei2")))
            row.insert(QStringLiteral("syomei2"), QStringLiteral(u"本%1").arg(id));
        if (!row.contains(QStringLiteral("seikyu")))
            row.insert(QStringLiteral("seikyu"), QStringLiteral(u"913-ア-%1").arg(id % 100));
        ASSERT_TRUE(store.insert(row)) << id;
    }
}

inline std::vector<qint64> numbers(qint64 from, qint64 to)
{
    std::vector<qint64> out;
    for (qint64 i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// The key column of the rows, in order (skip rows included).
inline std::vector<qint64> keys(const report::DataSource &rows, const QString &field)
{
    std::vector<qint64> out;
    const int c = rows.column(field);
    for (int r = 0; r < rows.rowCount(); ++r)
        out.push_back(rows.value(r, c).toLongLong());
    return out;
}

class LabelReportRecorder : public report::ReportPresenter {
public:
    void present(const report::Report &report, QWidget *) override { docs.push_back(report.layout()); }
    std::vector<report::Document> docs;
};

// A working folder with its settings database and a data folder with its data database.
class LabelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        dm.values.workingFolder = dir.path();
        dm.values.dataFolder = QDir(dir.path()).filePath(QStringLiteral("data")) + u'/';
        dm.values.organisationName = QStringLiteral(u"ひまわり小学校");
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        tables::createIfMissing(dm.settings(), schema::regist());
        dm.setData(Database::openSqlite(dm.values.dataFolder + TDM::dataFileName(), QStringLiteral("aaa")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
    }
    QVariant regist(const QString &field)
    {
        return Query(dm.settings(), QStringLiteral("SELECT %1 FROM Regist WHERE ID = 1").arg(field)).scalar();
    }
    qint64 marked()
    {
        // This workstation's marks.
        return Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yobi5_ID = :PM1"))
            .bind(QStringLiteral("PM1"), catalogue::labels::marks::workstationMark(dm.settings()))
            .scalar()
            .toLongLong();
    }

    QTemporaryDir dir;
    TDM dm;
    RecordingPrompter prompter;
    LabelReportRecorder reports;
};

}  // namespace soramiru::test::labels
