#pragma once
// Registration statistics: the books of the catalogue counted (or their
// prices summed) by class key, spread over the school years of registration
// or over the funding sources. The table is built in the scratch table WTBL
// and read back for the report.

#include "core/db/Database.h"
#include "reports/DataSource.h"
#include "reports/Report.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace soramiru::ledgers {

enum class Statistic { YearCount, YearAmount, ZaigenCount, ZaigenAmount };

struct StatisticInfo {
    Statistic kind;
    QString window;   // class name: TSyukei04, TSyukei04B, TSyukei05, TSyukei05B
    QString caption;  // window caption
    QString title;    // report title
    bool byYear;
    bool amount;
};
const StatisticInfo &info(Statistic kind);

// The class key: NDC_ID rounded to the nearest whole number, halves to the
// even neighbour; a book without class has the key 0.
int classKey(const QVariant &ndcId);
// The school year of a date (April to March, held as the year of its April).
int schoolYear(const QDate &date);

// The spread columns k01..k10 in order and their headings. The year
// windows use k01..k09 (or k01..k05) and k10; the funding-source windows
// k01..k06. sourceIds: the first five rows of ZAIGEN (0 for a row without name).
struct SpreadColumns {
    QStringList fields;
    QStringList headings;
    QString totalHeading;
    std::vector<int> sourceIds;
};
SpreadColumns spreadColumns(Database &data, Statistic kind, int currentYear);

// The period of the funding-source windows, Regist row 41; a missing row
// takes the period of head (date1, date2).
struct Period {
    QDate first, last;
};
Period loadPeriod(Database &settings);
void savePeriod(Database &settings, const Period &p);

// Rebuilds WTBL in the settings database and reads it back in key order,
// within one transaction so that no other run's rows are seen. progress is
// called with (books read, books in all).
std::shared_ptr<report::RowTable> buildTable(Database &data, Database &settings, Statistic kind, int currentYear,
                                             const Period &period, const SpreadColumns &spread,
                                             const std::function<void(int, int)> &progress = {});

report::Report statisticReport(Statistic kind, std::shared_ptr<const report::DataSource> rows,
                               const SpreadColumns &spread, const QString &organisation);

// The whole run of "実　　行".
report::Report runStatistic(Database &data, Database &settings, Statistic kind, int currentYear, const Period &period,
                            const QString &organisation, const std::function<void(int, int)> &progress = {});

}  // namespace soramiru::ledgers
