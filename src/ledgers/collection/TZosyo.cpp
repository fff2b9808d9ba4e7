/*
 * Builds the collection window and links its widgets to a CollectionSession, which holds the
 * settings and figures. The section number ties everything together: it is the tab index, the
 * index into pages_ and the key for the session's tables and the charts. Changing a setting only
 * stores it in the session; runFigures then recounts and redraws all the pages, while a new survey
 * year redraws just its own page. Printing, chart saving and the survey CSV work from the
 * session's figures, whereas the weeding marks take their book numbers from the rows selected on
 * screen.
 */
#include "ledgers/collection/TZosyo.h"

#include "controls/grid/TLibXGrid.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "ledgers/TDaicyo.h"
#include "ledgers/collection/CollectionCharts.h"
#include "ledgers/collection/TargetDialog.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace soramiru {

using namespace ledgers::collection;

namespace {

// The accessible name is given apart from the visible label, because some labels are only pieces
// of a sentence running across two boxes and carry a shortcut letter.
QSpinBox *spin(QWidget *parent, const QString &name, int lowest, int highest)
{
    auto *s = new QSpinBox(parent);
    s->setRange(lowest, highest);
    s->setAccessibleName(name);
    return s;
}

// The buddy makes the label's Alt shortcut move the focus to the input beside it.
QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

// The order matters: the session comes first because the inputs take their values from it, the
// pages next because three of the buttons are created with them, then the connections, and last
// the first count, which fills widgets that must all exist.
TZosyo::TZosyo(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, const QString &exportFolder, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), reports_(reports), exportFolder_(exportFolder)
{
    setWindowTitle(QStringLiteral(u"蔵書の状況"));
    session_ = std::make_unique<CollectionSession>(dm_.data(), dm_.settings(), dm_.values.schoolYear, QDate::currentDate());
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    kind_ = new QComboBox(this);
    kind_->addItems(schoolKindNames());
    kind_->setAccessibleName(QStringLiteral(u"学校種別"));
    classes_ = spin(this, QStringLiteral(u"学級数"), 0, 200);
    propose_ = new QPushButton(QStringLiteral(u"在籍から提案(&S)"), this);
    propose_->setToolTip(QStringLiteral(u"利用者の運用番号にあるクラスの数を学級数にします。"));
    idle_ = spin(this, QStringLiteral(u"貸出なしの年数"), 1, 50);
    age_ = spin(this, QStringLiteral(u"登録後の年数"), 0, 100);
    run_ = new QPushButton(QStringLiteral(u"集計(&R)"), this);
    top->addWidget(label(QStringLiteral(u"学校種別(&K)"), kind_, this));
    top->addWidget(kind_);
    top->addWidget(label(QStringLiteral(u"学級数(&C)"), classes_, this));
    top->addWidget(classes_);
    top->addWidget(propose_);
    top->addSpacing(16);
    top->addWidget(label(QStringLiteral(u"廃棄候補：貸出なし(&N)"), idle_, this));
    top->addWidget(idle_);
    top->addWidget(label(QStringLiteral(u"年　登録後(&M)"), age_, this));
    top->addWidget(age_);
    top->addWidget(new QLabel(QStringLiteral(u"年"), this));
    top->addStretch();
    top->addWidget(run_);
    layout->addLayout(top);

    tabs_ = new QTabWidget(this);
    // Tabs must be added in the order of Section, without gaps: currentSection() casts the tab
    // index straight back to a Section.
    for (int i = 0; i < kSections; ++i) {
        const Section s = Section(i);
        auto *page = new QWidget(tabs_);
        auto *pageLayout = new QVBoxLayout(page);
        auto *split = new QSplitter(Qt::Horizontal, page);
        Page &p = pages_[size_t(i)];
        p.grid = new TLibXGrid(split, &prompter_);
        p.grid->setAccessibleName(sectionTitle(s) + QStringLiteral(u"の表"));
        p.grid->exporter().setWorkingFolder(exportFolder_);
        p.grid->exportSettings().sheetName = sectionTitle(s);
        p.model = new QStandardItemModel(this);
        p.grid->setSourceModel(p.model);
        p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Several books can be picked at once only in the weeding list, where they are marked
        // together; elsewhere a selection is just one row.
        p.grid->setSelectionMode(s == Section::Candidates ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
        p.grid->verticalHeader()->setDefaultSectionSize(22);
        split->addWidget(p.grid);
        // The weeding list and the survey have no chart view, so p.chart stays null there and
        // showSection must test it.
        if (s != Section::Candidates && s != Section::Survey) {
            p.chart = new QChartView(split);
            p.chart->setRenderHint(QPainter::Antialiasing);
            p.chart->setAccessibleName(sectionTitle(s) + QStringLiteral(u"のグラフ"));
            p.chart->setFocusPolicy(Qt::NoFocus);
            p.chart->setMinimumWidth(420);
            split->addWidget(p.chart);
            split->setStretchFactor(0, 3);
            split->setStretchFactor(1, 2);
        }
        pageLayout->addWidget(split, 1);
        p.notes = new QLabel(page);
        p.notes->setWordWrap(true);
        pageLayout->addWidget(p.notes);
        if (s == Section::Classes) {
            targets_ = new QPushButton(QStringLiteral(u"目標の編集(&T)"), page);
            pageLayout->addWidget(targets_, 0, Qt::AlignLeft);
        }
        if (s == Section::Candidates) {
            mark_ = new QPushButton(QStringLiteral(u"選んだ図書に削除マーク(&D)"), page);
            mark_->setToolTip(QStringLiteral(u"図書登録の「一括図書削除」で「削除マーク済み図書(蔵書の状況)」を選ぶと確認して削除できます。"));
            pageLayout->addWidget(mark_, 0, Qt::AlignLeft);
        }
        if (s == Section::Survey) {
            auto *row = new QHBoxLayout;
            surveyYear_ = spin(page, QStringLiteral(u"調査の年度"), 1990, 2200);
            surveyYear_->setSuffix(QStringLiteral(u" 年度"));
            surveyCsv_ = new QPushButton(QStringLiteral(u"調査用CSV出力(&V)"), page);
            surveyCsv_->setToolTip(QStringLiteral(u"教育委員会が学校ごとのファイルを集めるためのCSV（シフトJIS）を書きます。"));
            row->addWidget(label(QStringLiteral(u"年度(&Y)"), surveyYear_, page));
            row->addWidget(surveyYear_);
            row->addWidget(surveyCsv_);
            row->addStretch();
            // Goes in at position 0, above the table, although the table and notes were added
            // before it.
            pageLayout->insertLayout(0, row);
        }
        // The number after "&" gives each tab its own Alt shortcut: the first section becomes "&1
        // " and its title.
        tabs_->addTab(page, QStringLiteral("&%1 ").arg(i + 1) + sectionTitle(s));
    }
    layout->addWidget(tabs_, 1);

    auto *bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    bottom->addWidget(status_, 1);
    auto *print = new QPushButton(QStringLiteral(u"印　　刷(&P)"), this);
    auto *excel = new QPushButton(QStringLiteral(u"エクセル出力(&E)"), this);
    auto *png = new QPushButton(QStringLiteral(u"グラフ保存(&G)"), this);
    auto *close = new QPushButton(QStringLiteral(u"閉じる"), this);
    // In a dialog Qt makes push buttons auto-default, so Enter in an input would press one of
    // them; here Enter is meant to step through the inputs. The loop has to follow the pages,
    // which create mark_, targets_ and surveyCsv_.
    for (QPushButton *b : {run_, propose_, print, excel, png, close, mark_, targets_, surveyCsv_})
        b->setAutoDefault(false);
    bottom->addWidget(print);
    bottom->addWidget(excel);
    bottom->addWidget(png);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(run_, &QPushButton::clicked, this, guard(prompter_, [this] { runFigures(); }));
    connect(propose_, &QPushButton::clicked, this, guard(prompter_, [this] { proposeClasses(); }));
    connect(print, &QPushButton::clicked, this, guard(prompter_, [this] { printPage(); }));
    connect(excel, &QPushButton::clicked, this, guard(prompter_, [this] { exportList(); }));
    connect(png, &QPushButton::clicked, this, guard(prompter_, [this] { saveChart(); }));
    connect(mark_, &QPushButton::clicked, this, guard(prompter_, [this] { markCandidates(); }));
    connect(targets_, &QPushButton::clicked, this, guard(prompter_, [this] { editTargets(); }));
    connect(surveyCsv_, &QPushButton::clicked, this, guard(prompter_, [this] { exportSurveyCsv(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, guard(prompter_, [this] { runFigures(); }));

    const CollectionSettings &s = session_->settings();
    // The stored settings are put into the inputs before their change signals are connected, and
    // loading_ makes settingsChanged ignore anything in between; otherwise a half-filled set of
    // inputs could be written back over the stored settings.
    loading_ = true;
    // The combo counts from 0 and the school kinds from 1; settingsChanged adds the 1 again.
    kind_->setCurrentIndex(int(s.kind) - 1);
    classes_->setValue(s.classes);
    idle_->setValue(s.idleYears);
    age_->setValue(s.ageYears);
    surveyYear_->setValue(session_->surveyYear());
    loading_ = false;
    connect(surveyYear_, &QSpinBox::valueChanged, this, guard(prompter_, [this] { setSurveyYear(surveyYear_->value()); }));
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { settingsChanged(); });
    for (QSpinBox *b : {classes_, idle_, age_})
        connect(b, &QSpinBox::valueChanged, this, [this] { settingsChanged(); });

    EnterOrder::install(this, {kind_, classes_, idle_, age_})->setAfterLast(run_);
    resize(1280, 700);
    kind_->setFocus();
    guarded(prompter_, [this] { runFigures(); });
}

TZosyo::~TZosyo() = default;

Section TZosyo::currentSection() const { return Section(tabs_->currentIndex()); }

QString TZosyo::organisation() const { return organisationName(dm_); }

// Takes all the inputs over into the session as one set of settings, whichever of them changed.
// Nothing is counted here: the tables on screen keep their old figures until runFigures, which is
// why the status line asks for it.
void TZosyo::settingsChanged()
{
    if (loading_)
        return;
    CollectionSettings s;
    s.kind = schoolKindOf(kind_->currentIndex() + 1);
    s.classes = classes_->value();
    s.idleYears = idle_->value();
    s.ageYears = age_->value();
    session_->setSettings(s);
    status_->setText(QStringLiteral(u"設定が変わりました。［集計］(F5) で数え直します。"));
}

// Recounts through the session and redraws all the sections, not just the visible tab, so
// switching tabs needs no further work.
void TZosyo::runFigures()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    session_->refresh();
    QApplication::restoreOverrideCursor();
    for (int i = 0; i < kSections; ++i)
        showSection(Section(i));
    const CollectionFigures &f = session_->figures();
    // The loans shown are those of the last entry of years, or 0 when there is none; back() on an
    // empty list would be undefined.
    status_->setText(QStringLiteral(u"%1 現在　蔵書 %2 冊　%3年度の貸出 %4 冊")
                         .arg(session_->today().toString(QStringLiteral("yyyy/MM/dd")), count(f.standard.held))
                         .arg(f.schoolYear)
                         .arg(count(f.years.empty() ? 0 : f.years.back().loans)));
}

// Rebuilds one page from the session's table: cells, column widths, notes and, where the page has
// one, the chart. It recounts nothing by itself, so the session must be up to date before the
// call.
void TZosyo::showSection(Section s)
{
    Page &p = pages_[size_t(s)];
    const FigureTable t = session_->table(s);
    // clear() also removes the headings and columns, so both are set again before the rows go in.
    p.model->clear();
    p.model->setColumnCount(int(t.headings.size()));
    p.model->setHorizontalHeaderLabels(t.headings);
    for (const QStringList &row : t.rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < t.headings.size(); ++c) {
            // value() gives an empty cell when a row is shorter than the headings; the numeric
            // flags and widths below may be shorter too and are checked against their own size.
            auto *item = new QStandardItem(row.value(c));
            if (size_t(c) < t.numeric.size() && t.numeric[size_t(c)])
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        p.model->appendRow(items);
    }
    p.grid->setSourceModel(p.model);
    // Widths are set after the model has its columns again. The table gives them in millimetres
    // for the page; 3.2 pixels for each make a 20 mm column 64 pixels wide.
    for (int c = 0; c < t.headings.size() && size_t(c) < t.widthsMm.size(); ++c)
        p.grid->setColumnWidth(c, int(t.widthsMm[size_t(c)] * 3.2));
    p.notes->setText(t.notes.join(u'\n'));
    if (p.chart) {
        const ChartBars bars = chartBars(s, session_->figures());
        // setChart takes ownership of the new chart and hands the old one back to the caller, so
        // the old one must be deleted here or each redraw would leak a chart. Deleting it earlier
        // would leave the view pointing at a dead object.
        QChart *old = p.chart->chart();
        p.chart->setChart(makeChart(bars));
        delete old;
    }
}

// Puts the number of classes the session finds into the input. When the value changes, its signal
// runs settingsChanged, which stores it; the figures are not recounted. The input's range caps a
// proposal above 200 at 200.
void TZosyo::proposeClasses()
{
    const int n = session_->proposeClasses();
    if (n <= 0) {
        prompter_.inform(QStringLiteral(u"利用者の運用番号からクラスが見つかりません。"));
        return;
    }
    classes_->setValue(n);
}

// Prints the section of the current tab, and does nothing without figures or a presenter. The
// chart is drawn afresh from the figures at a fixed size, so the window's size does not affect the
// paper; a section without bars is printed with an empty image.
void TZosyo::printPage()
{
    if (!session_->hasFigures() || !reports_)
        return;
    const Section s = currentSection();
    const ChartBars bars = chartBars(s, session_->figures());
    const QImage chart = bars.empty() ? QImage() : renderChart(bars, QSize(900, 500), 2);
    reports_->present(session_->report(s, organisation(), chart), this);
}

bool TZosyo::exportList() { return grid(currentSection())->CopyExcel(); }

// Returns true only when the file is written. A page without a chart is reported before any file
// name is asked for; a cancelled file dialog returns false without a message, a failed save with a
// warning.
bool TZosyo::saveChart(const QString &path)
{
    const Section s = currentSection();
    const ChartBars bars = chartBars(s, session_->figures());
    if (bars.empty()) {
        prompter_.inform(QStringLiteral(u"このページにはグラフがありません。"));
        return false;
    }
    QString file = path;
    if (file.isEmpty()) {
        const QString suggested = QDir(exportFolder_.isEmpty() ? QDir::currentPath() : exportFolder_)
                                      .filePath(QStringLiteral(u"蔵書の状況_") + sectionTitle(s) + QStringLiteral(".png"));
        file = QFileDialog::getSaveFileName(this, QStringLiteral(u"グラフの保存"), suggested, QStringLiteral("PNG (*.png)"));
        if (file.isEmpty())
            return false;
    }
    // The format is fixed here, so the file is a PNG whatever ending the name has.
    if (!renderChart(bars, QSize(800, 500), 2).save(file, "PNG")) {
        prompter_.warn(QStringLiteral(u"グラフを保存できませんでした。\n") + file);
        return false;
    }
    return true;
}

// Marks the selected books through the session and returns the number it reports; the books
// themselves are not deleted here. With nothing selected it asks for a choice and returns 0.
qint64 TZosyo::markCandidates()
{
    const Page &p = pages_[size_t(Section::Candidates)];
    QList<qint64> ids;
    const QModelIndexList rows = p.grid->selectionModel()->selectedRows();
    // The book number is read back from the text of the first column, so that column must stay a
    // plain number: toLongLong gives 0 for text it cannot parse, such as one with separators.
    for (const QModelIndex &index : rows)
        ids << p.model->item(index.row(), 0)->text().toLongLong();
    if (ids.isEmpty()) {
        prompter_.inform(QStringLiteral(u"削除マークを付ける図書を選んでください。"));
        return 0;
    }
    const qint64 n = session_->markForDeletion(ids);
    prompter_.inform(QStringLiteral(u"%1冊に削除マークを付けました。\n図書登録の「一括図書削除」で「削除マーク済み図書(蔵書の状況)」を選ぶと確認して削除できます。")
                         .arg(n));
    return n;
}

// Cancelling leaves the targets as they were. Accepted targets go to the session first, then
// everything is recounted so that tables and charts compare against the new shares.
void TZosyo::editTargets()
{
    TargetDialog dialog(session_->settings().kind, session_->targets(), prompter_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    session_->setTargets(dialog.targets());
    runFigures();
}

// Keeps the input and the session on the same year, whether the change comes from the user or from
// code. For a year other than the one shown it only sets the input; the signal calls back with
// equal values and the second call does the work, so it is done once. The input limits the year to
// 1990 to 2200, so the session gets the limited value.
void TZosyo::setSurveyYear(int year)
{
    if (surveyYear_->value() != year) {
        surveyYear_->setValue(year);  // comes back here through the signal
        return;
    }
    session_->setSurveyYear(year);
    // Before the first successful count there is nothing to draw; the year is kept in the session
    // all the same.
    if (session_->hasFigures())
        showSection(Section::Survey);
}

// Writes the CSV for the year held by the session and returns true only when the file is written.
// Without figures it returns false and says nothing, as it does when the file dialog is cancelled;
// a failed write shows the path and the reason.
bool TZosyo::exportSurveyCsv(const QString &path)
{
    if (!session_->hasFigures())
        return false;
    QString file = path;
    if (file.isEmpty()) {
        // The year is part of the suggested name, as in 図書館調査_2024年度.csv, so files of different
        // years do not replace each other by default.
        const QString suggested = QDir(exportFolder_.isEmpty() ? QDir::currentPath() : exportFolder_)
                                      .filePath(QStringLiteral(u"図書館調査_%1年度.csv").arg(session_->surveyYear()));
        file = QFileDialog::getSaveFileName(this, QStringLiteral(u"調査用CSVの保存"), suggested,
                                            QStringLiteral(u"CSVファイル (*.csv)"));
        if (file.isEmpty())
            return false;
    }
    QString error;
    if (!writeSurveyCsv(file, session_->surveyCsv(organisation()), &error)) {
        prompter_.warn(QStringLiteral(u"CSVファイルを書けませんでした。\n") + QDir::toNativeSeparators(file) + u'\n' + error);
        return false;
    }
    status_->setText(QStringLiteral(u"%1 に書きました。").arg(QDir::toNativeSeparators(file)));
    return true;
}

void registerCollectionWindow()
{
    // The window lives on the stack for the length of exec(), so each opening starts with a new
    // session and a fresh count, and the references taken from run are needed only until the
    // window closes.
    WindowRegistry::instance().add(QStringLiteral("TZosyo"), [](QWidget *parent, RunContext &run) {
        TZosyo window(run.dm, run.prompter, run.reports, run.exportFolder, parent);
        window.exec();
    });
}

}  // namespace soramiru
