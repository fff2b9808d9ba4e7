// "蔵書の状況" on screen: the charts drawn offscreen with the bars the figures
// call for, and the window under the keyboard: its pages, remembered
// settings, printing with the chart, list and PNG export, and weeding marks
// that the bulk deletion then lists for review.

#include "ledgers/CollectionFixtures.h"
#include "support/Screenshot.h"

#include "catalogue/stock/BulkDeletion.h"
#include "controls/grid/TLibXGrid.h"
#include "core/startup/TDM.h"
#include "core/startup/HeadRow.h"
#include "ledgers/collection/CollectionCharts.h"
#include "ledgers/collection/TargetDialog.h"
#include "ledgers/collection/TZosyo.h"
#include "reports/Document.h"
#include "reports/Renderer.h"
#include "reports/ReportPresenter.h"
#include "core/text/Cp932.h"

#include <QApplication>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace soramiru;
using namespace soramiru::ledgers::collection;

namespace {

CollectionFigures smallFigures(Database &db)
{
    CollectionSettings s;
    s.classes = 18;
    return computeFigures(db, s, defaultTargets(s.kind), 2026, test::kCollectionToday);
}

// The chart drawn as the report and the PNG get it, with the height in pixels
// of the bar of each set at the middle of each category's slot.
struct DrawnBars {
    QImage image;
    std::vector<std::vector<int>> heights;  // [set][category]
};

bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 12 && std::abs(qGreen(a) - b.green()) < 12 && std::abs(qBlue(a) - b.blue()) < 12;
}

DrawnBars draw(const ChartBars &bars)
{
    const QSize size(1200, 700);
    QGraphicsScene scene;
    QChart *chart = makeChart(bars);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    DrawnBars out{QImage(size, QImage::Format_ARGB32), {}};
    out.image.fill(Qt::white);
    {
        QPainter p(&out.image);
        scene.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QRectF plot = chart->plotArea();
    const auto sets = static_cast<QAbstractBarSeries *>(chart->series().first())->barSets();
    const int n = int(bars.categories.size());
    for (int s = 0; s < int(sets.size()); ++s) {
        std::vector<int> heights;
        for (int c = 0; c < n; ++c) {
            // Side by side, each set takes its share of the bar's width; stacked, all share the middle.
            double x = plot.left() + plot.width() * (c + 0.5) / n;
            if (!bars.stacked && sets.size() > 1)
                x += plot.width() / n * 0.5 * ((s + 0.5) / sets.size() - 0.5);
            int h = 0;
            for (int y = int(plot.top()) + 1; y < int(plot.bottom()); ++y)
                h += near(out.image.pixel(int(x), y), sets[s]->color());
            heights.push_back(h);
        }
        out.heights.push_back(heights);
    }
    return out;
}

class CollectionCharts : public test::CollectionEngineTest {};

TEST_P(CollectionCharts, BarsStandWhereTheFiguresSay)
{
    const CollectionFigures f = smallFigures(*db);

    // Loans per month: May twice June, March as June, nothing elsewhere.
    const DrawnBars months = draw(monthChart(f));
    const std::vector<int> &m = months.heights[0];
    EXPECT_GT(m[2], 20);
    EXPECT_NEAR(m[1], 2 * m[2], 3);
    EXPECT_NEAR(m[11], m[2], 2);
    for (int i : {0, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(m[size_t(i)], 0) << i;

    // Classes against targets, side by side: 文学 held 33.3 % against 30 %; 哲学 none against 2 %.
    const DrawnBars classes = draw(classChart(f));
    const auto &held = classes.heights[0], &target = classes.heights[1];
    EXPECT_EQ(held[1], 0);
    EXPECT_GT(target[1], 0);
    EXPECT_NEAR(double(held[9]) / target[9], 33.3 / 30.0, 0.05);
    EXPECT_NEAR(double(target[2]) / target[9], 18.0 / 30.0, 0.05);

    // Class and month, stacked: class 101 in May and June, 201 in March alone.
    const DrawnBars stacked = draw(classMonthChart(f));
    EXPECT_GT(stacked.heights[0][1], 0);
    EXPECT_EQ(stacked.heights[1][1], 0);
    EXPECT_EQ(stacked.heights[0][11], 0);
    EXPECT_GT(stacked.heights[1][11], 0);

    // The collection's age: three young books, two of 15-19 years, two of 20 and more, one unknown.
    const DrawnBars age = draw(ageChart(f));
    EXPECT_NEAR(age.heights[0][0], 1.5 * age.heights[0][3], 3);
    EXPECT_EQ(age.heights[0][1], 0);
    EXPECT_NEAR(age.heights[0][5], age.heights[0][3] / 2.0, 2);
}

class RecordingPresenter : public report::ReportPresenter {
public:
    void present(const report::Report &report, QWidget *) override { docs.push_back(report.layout()); }
    std::vector<report::Document> docs;
};

class CollectionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.values.workingFolder = dir.path();
        dm.values.schoolYear = 2026;
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        tables::createIfMissing(dm.settings(), schema::regist());
        tables::createIfMissing(dm.settings(), schema::head());
        headrow::write(dm.settings(), {{QStringLiteral("nendo"), 2026},
                                       {QStringLiteral("meisyou"), QStringLiteral(u"ひまわり市立ひまわり小学校")}});
        dm.setData(Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName()), QStringLiteral("aaa")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
        test::fillCollection(dm.data());
    }
    QTemporaryDir dir;
    TDM dm;
    test::RecordingPrompter prompter;
    RecordingPresenter presenter;
};

QString cell(TLibXGrid *grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

TEST_F(CollectionWindow, UnderTheKeyboard)
{
    TZosyo w(dm, prompter, &presenter, dir.path());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(u"蔵書の状況"));
    EXPECT_LE(w.width(), 1366);
    EXPECT_LE(w.height(), 768);
    test::saveScreenshot(&w, QStringLiteral("TZosyo"));

    auto *kind = w.findChild<QComboBox *>();
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), kind);
    QSpinBox *classes = nullptr;
    for (auto *s : w.findChildren<QSpinBox *>())
        if (s->accessibleName() == QStringLiteral(u"学級数"))
            classes = s;
    ASSERT_NE(classes, nullptr);

    // Enter walks from the kind to the classes; the figures are counted again on F5.
    QTest::keyClick(kind, Qt::Key_Down);  // 中学校
    QTest::keyClick(kind, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), classes);
    classes->selectAll();
    QTest::keyClicks(classes, QStringLiteral("15"));
    QTest::keyClick(classes, Qt::Key_F5);
    TLibXGrid *standard = w.grid(Section::Standard);
    EXPECT_EQ(cell(standard, 0, 1), QStringLiteral(u"中学校"));
    EXPECT_EQ(cell(standard, 2, 1), QStringLiteral("12,160"));
    EXPECT_EQ(cell(standard, 3, 1), QStringLiteral("8"));

    // The settings are remembered for the next opening.
    const CollectionSettings kept = loadSettings(dm.settings());
    EXPECT_EQ(kept.kind, SchoolKind::LowerSecondary);
    EXPECT_EQ(kept.classes, 15);

    // The pages come by Alt and their number; the chart of each page is drawn.
    auto *tabs = w.findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), kSections);
    QTest::keyClick(&w, Qt::Key_6, Qt::AltModifier);
    EXPECT_EQ(w.currentSection(), Section::Lending);
    ASSERT_NE(w.chartView(Section::Lending)->chart(), nullptr);
    EXPECT_EQ(w.chartView(Section::Lending)->chart()->series().size(), 1);

    // Printing hands over the table with its chart as a picture.
    w.printPage();
    ASSERT_EQ(presenter.docs.size(), size_t(1));
    EXPECT_FALSE(presenter.docs[0].pages.at(0).named(QStringLiteral("chart")).empty());
    EXPECT_TRUE(presenter.docs[0].find(QStringLiteral(u"蔵書の状況　月別貸出")).has_value());
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
    report::renderPage(presenter.docs[0], 0, 120)
        .save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/TZosyo-print.png"));

    // The chart as a PNG.
    const QString png = QDir(dir.path()).filePath(QStringLiteral("lending.png"));
    EXPECT_TRUE(w.saveChart(png));
    EXPECT_EQ(QImage(png).size(), QSize(1600, 1000));

    // The list like every list: the work file with the table's rows.
    QTest::keyClick(&w, Qt::Key_5, Qt::AltModifier);
    TLibXGrid *list = w.grid(Section::Candidates);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->CopyCsvFile(), 3);
    QFile csv(list->exporter().csvPath());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("\"0000002\""));
}

TEST_F(CollectionWindow, SurveyPageForAChosenYear)
{
    TZosyo w(dm, prompter, &presenter, dir.path());
    w.resize(1366, 768);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (auto *s : w.findChildren<QSpinBox *>())
        if (s->accessibleName() == QStringLiteral(u"学級数"))
            s->setValue(18);
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_7, Qt::AltModifier);
    ASSERT_EQ(w.currentSection(), Section::Survey);
    EXPECT_EQ(w.chartView(Section::Survey), nullptr);
    TLibXGrid *survey = w.grid(Section::Survey);
    EXPECT_EQ(cell(survey, 0, 0) + u' ' + cell(survey, 0, 1), QStringLiteral(u"2025年度 2025/04/01～2026/03/31"));  // the finished year first

    // Alt+Y reaches the year; one up is the current year, counted at once.
    QTest::keyClick(&w, Qt::Key_Y, Qt::AltModifier);
    auto *year = qobject_cast<QSpinBox *>(QApplication::focusWidget());
    ASSERT_NE(year, nullptr);
    QTest::keyClick(year, Qt::Key_Up);
    EXPECT_EQ(w.session().surveyYear(), 2026);
    EXPECT_EQ(cell(survey, 3, 0), QStringLiteral(u"2027年3月31日の蔵書冊数"));
    EXPECT_EQ(cell(survey, 3, 1), QStringLiteral("8"));
    EXPECT_EQ(cell(survey, 4, 1), QStringLiteral("2"));   // registered in the year
    EXPECT_EQ(cell(survey, 9, 1), QStringLiteral("4"));   // loans; the one of 2027/04/01 is the next year's
    EXPECT_EQ(cell(survey, 10, 1), QStringLiteral("3"));  // borrowers
    EXPECT_EQ(cell(survey, 6, 1), QStringLiteral("10,360"));  // 18 classes of an elementary school
    EXPECT_EQ(cell(survey, 8, 1), QStringLiteral(u"25％未満"));
    test::saveScreenshot(&w, QStringLiteral("zosyo-survey"));

    // Printed like every page, and its CSV for the board.
    w.printPage();
    ASSERT_EQ(presenter.docs.size(), size_t(1));
    EXPECT_TRUE(presenter.docs[0].find(QStringLiteral(u"蔵書の状況　調査用の数値（2026年度）")).has_value());
    EXPECT_TRUE(presenter.docs[0].pages.at(0).named(QStringLiteral("chart")).empty());
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
    report::renderPage(presenter.docs[0], 0, 120)
        .save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/zosyo-survey-print.png"));
    const QString csv = QDir(dir.path()).filePath(QStringLiteral(u"調査.csv"));
    ASSERT_TRUE(w.exportSurveyCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = cp932::decode(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(u"\"ひまわり市立ひまわり小学校\",\"2026\",\"小学校\",\"18\",\"8\",\"2\",\"0\",\"10360\",\"0.1\"")))
        << lines[1].toStdString();

    // A file that cannot be written is said so, and the page stays.
    EXPECT_FALSE(w.exportSurveyCsv(csv + QStringLiteral("/x.csv")));
    ASSERT_FALSE(prompter.texts().isEmpty());
    EXPECT_TRUE(prompter.texts().back().startsWith(QStringLiteral(u"CSVファイルを書けませんでした。")));
}

TEST_F(CollectionWindow, MarkedCandidatesAreReviewedByTheBulkDeletion)
{
    TZosyo w(dm, prompter, &presenter, dir.path());
    TLibXGrid *list = w.grid(Section::Candidates);
    ASSERT_EQ(list->model()->rowCount(), 2);
    // Nothing chosen: nothing marked.
    EXPECT_EQ(w.markCandidates(), 0);
    list->selectRow(1);  // book 2, the picture book
    EXPECT_EQ(w.markCandidates(), 1);

    catalogue::BulkDeletion deletion(dm.data(), prompter);
    const QStringList items = catalogue::deletionItems();
    const int item = int(items.indexOf(QStringLiteral(u"削除マーク済み図書(蔵書の状況)")));
    ASSERT_GE(item, 0);
    EXPECT_EQ(deletion.choose(item), 1);
    EXPECT_TRUE(deletion.marked(2));
    EXPECT_FALSE(deletion.marked(1));
    // Another choice still clears every mark first.
    EXPECT_EQ(deletion.choose(1), 2);  // the discarded books 6 and 7
    EXPECT_FALSE(deletion.marked(2));
}

TEST_F(CollectionWindow, TargetsMustAddUpToAHundred)
{
    TargetDialog dialog(SchoolKind::Elementary, defaultTargets(SchoolKind::Elementary), prompter);
    QDoubleSpinBox *literature = nullptr;
    for (auto *b : dialog.findChildren<QDoubleSpinBox *>())
        if (b->accessibleName() == className(9))
            literature = b;
    ASSERT_NE(literature, nullptr);
    literature->setValue(25);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"目標の合計が100％になっていません。")});
    for (auto *b : dialog.findChildren<QDoubleSpinBox *>())
        if (b->accessibleName() == className(0))
            b->setValue(11);  // 6 + 5: the five taken from 文学
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.targets()[0], 11);
    EXPECT_EQ(dialog.targets()[9], 25);
}

}  // namespace

SORAMIRU_ON_BOTH_ENGINES(CollectionCharts);
