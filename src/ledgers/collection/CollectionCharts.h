#pragma once
// The charts of "蔵書の状況", for what a person would rather look at than
// read: the standard against the books held, the class spread against its
// targets, the years' intake and discards, the collection's age, and the
// loans per month (overall, and stacked by class). ChartBars is the chart's
// data without widgets; the chart itself is drawn with Qt Charts, on screen
// or into an image for the report and the PNG export.

#include "ledgers/collection/CollectionTables.h"

#include <QImage>
#include <QSize>
#include <QStringList>

#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace soramiru::ledgers::collection {

struct ChartBars {
    struct Set {
        QString name;
        std::vector<double> values;  // one per category
    };
    QString title;
    QStringList categories;
    std::vector<Set> sets;
    bool stacked = false;
    QString unit;  // the value axis' title

    bool empty() const { return sets.empty(); }
};

// Empty for a page without a chart (the weeding list).
ChartBars chartBars(Section s, const CollectionFigures &f);
// The class spread against its targets, in percent of classes 0..9.
ChartBars classChart(const CollectionFigures &f);
ChartBars monthChart(const CollectionFigures &f);
ChartBars classMonthChart(const CollectionFigures &f);
ChartBars ageChart(const CollectionFigures &f);

// A new chart of the bars; the caller owns it (or hands it to a QChartView).
QChart *makeChart(const ChartBars &bars);
// The chart laid out at size (in the screen's units) and drawn, on white,
// into an image scale times as large: a printed chart keeps legible type.
QImage renderChart(const ChartBars &bars, const QSize &size, qreal scale = 1);

}  // namespace soramiru::ledgers::collection
