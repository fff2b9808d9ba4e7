/*
 * Turns computed collection figures into bar data, and bar data into a Qt chart or an image.
 * chartBars() picks the builder for a section, and the builders pair values with category labels
 * by index. makeChart() derives the series, axes and legend from that data alone, so it needs no
 * figures. renderChart() lays such a chart out in a temporary scene and paints it. Nothing is kept
 * between calls.
 */
#include "ledgers/collection/CollectionCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <memory>

namespace soramiru::ledgers::collection {

namespace {

// School-year order: the loan arrays are matched to these labels by index, so slot 0 has to hold
// April and slot 11 March.
QStringList monthNames()
{
    QStringList out;
    for (int m : {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3})
        out << QStringLiteral(u"%1月").arg(m);
    return out;
}

template <class Container>
std::vector<double> values(const Container &c)
{
    return std::vector<double>(c.begin(), c.end());
}

ChartBars standardChart(const CollectionFigures &f)
{
    ChartBars b{QStringLiteral(u"図書標準と蔵書数"), {QStringLiteral(u"図書標準"), QStringLiteral(u"蔵書数")}, {}, false,
                QStringLiteral(u"冊")};
    // Without a standard the first bar is drawn at zero, so the books held still show.
    b.sets.push_back({QStringLiteral(u"冊数"), {double(f.standard.standard.value_or(0)), double(f.standard.held)}});
    return b;
}

ChartBars yearChart(const CollectionFigures &f)
{
    ChartBars b{QStringLiteral(u"年度ごとの受入と廃棄"), {}, {}, false, QStringLiteral(u"冊")};
    ChartBars::Set in{QStringLiteral(u"受入"), {}}, out{QStringLiteral(u"廃棄"), {}};
    for (const YearLine &y : f.years) {
        b.categories << QStringLiteral(u"%1年度").arg(y.year);
        in.values.push_back(double(y.registered));
        out.values.push_back(double(y.discarded));
    }
    // The sets are copied here, so this has to follow the loop that fills them.
    b.sets = {in, out};
    return b;
}

}  // namespace

ChartBars classChart(const CollectionFigures &f)
{
    ChartBars b{QStringLiteral(u"分類別構成と目標"), {}, {}, false, QStringLiteral(u"％")};
    ChartBars::Set held{QStringLiteral(u"蔵書"), {}}, target{QStringLiteral(u"目標"), {}};
    // A class without a target is left out of the labels and both sets alike, which keeps their
    // indexes aligned.
    for (const ClassLine &l : f.classes)
        if (l.hasTarget) {
            b.categories << className(l.row);
            held.values.push_back(l.share);
            target.values.push_back(l.target);
        }
    b.sets = {held, target};
    return b;
}

ChartBars monthChart(const CollectionFigures &f)
{
    return {QStringLiteral(u"%1年度 月別貸出冊数").arg(f.schoolYear), monthNames(),
            {{QStringLiteral(u"貸出冊数"), values(f.monthLoans)}}, false, QStringLiteral(u"冊")};
}

ChartBars classMonthChart(const CollectionFigures &f)
{
    ChartBars b{QStringLiteral(u"%1年度 クラス別・月別貸出冊数").arg(f.schoolYear), monthNames(), {}, true, QStringLiteral(u"冊")};
    for (size_t i = 0; i < f.classMonthLoans.size(); ++i)
        b.sets.push_back({f.patronClasses.value(int(i)), values(f.classMonthLoans[i])});
    return b;
}

ChartBars ageChart(const CollectionFigures &f)
{
    return {QStringLiteral(u"蔵書の年数"), ageBucketNames(), {{QStringLiteral(u"蔵書数"), values(f.ageBuckets)}}, false,
            QStringLiteral(u"冊")};
}

ChartBars chartBars(Section s, const CollectionFigures &f)
{
    switch (s) {
    case Section::Standard:
        return standardChart(f);
    case Section::Classes:
        return classChart(f);
    case Section::Years:
        return yearChart(f);
    case Section::Ages:
        return ageChart(f);
    case Section::Candidates:
    case Section::Survey:
        return {};
    case Section::Lending:
        // Stacking needs at least two classes; with one or none the plain monthly totals are
        // shown.
        return f.classMonthLoans.size() > 1 ? classMonthChart(f) : monthChart(f);
    }
    return {};
}

QChart *makeChart(const ChartBars &bars)
{
    auto *chart = new QChart;
    chart->setTitle(bars.title);
    chart->setAnimationOptions(QChart::NoAnimation);
    QAbstractBarSeries *series = bars.stacked ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                              : static_cast<QAbstractBarSeries *>(new QBarSeries);
    double top = 0;
    // Running height of each category's stack, since a stacked axis must fit the sum and not the
    // tallest single part. Parts of 30 and 20 in one month raise top to 30, then 50; side by side
    // it would stay 30.
    std::vector<double> stackTops(size_t(bars.categories.size()), 0);
    for (const ChartBars::Set &s : bars.sets) {
        auto *set = new QBarSet(s.name);
        for (size_t i = 0; i < s.values.size(); ++i) {
            *set << s.values[i];
            if (bars.stacked && i < stackTops.size())
                top = std::max(top, stackTops[i] += s.values[i]);
            else
                top = std::max(top, s.values[i]);
        }
        series->append(set);
    }
    // The chart takes ownership of the series, and both series and axis must belong to it before
    // attachAxis() can link them.
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(bars.categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    // Leaves a tenth of headroom, so a top of 50 gives 0 to 55 before rounding to even ticks. With
    // no bar above zero the range is 0 to 1, as an axis needs some height.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(bars.unit);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setVisible(bars.sets.size() > 1);
    // Many sets (the classes of a school) get a column of their own at the
    // side; a row under the chart would cut their names away.
    chart->legend()->setAlignment(bars.sets.size() > 6 ? Qt::AlignRight : Qt::AlignBottom);
    return chart;
}

QImage renderChart(const ChartBars &bars, const QSize &size, qreal scale)
{
    QImage image(size * scale, QImage::Format_ARGB32);
    // Painting stays in the units of size while the pixels grow: 400 by 300 at scale 2 is drawn in
    // those coordinates onto 800 by 600 pixels.
    image.setDevicePixelRatio(scale);
    // Filled before the empty check, because a new QImage has undefined pixels.
    image.fill(Qt::white);
    if (bars.empty())
        return image;
    QGraphicsScene scene;
    QChart *chart = makeChart(bars);
    scene.addItem(chart);  // the scene owns it
    // No view sizes the chart here, so its geometry is set by hand before rendering.
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

}  // namespace soramiru::ledgers::collection
