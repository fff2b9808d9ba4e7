/*
 * Drives four lending-statistics dialogs from one class, with the kind deciding which controls
 * exist. The constructor creates the controls, leaves the others null, and then restores the saved
 * inputs; later methods test those pointers rather than the kind. run() takes one snapshot through
 * inputs() and dispatches on the kind: three kinds build a report and present it at once, while
 * the class-by-month kind keeps its result in table_ and shows it in two grids. Export and print
 * then work from that kept result, and done() saves the inputs on closing.
 */
#include "ledgers/TLendingStats.h"

#include "controls/grid/TLibXGrid.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/TLibEdit.h"
#include "ledgers/RunButtons.h"
#include "ledgers/TDaicyo.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace soramiru {

using namespace ledgers;

namespace {

QDateEdit *dateEdit(QWidget *parent, const QString &caption)
{
    auto *e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    e->setCalendarPopup(true);
    e->setAccessibleName(caption);
    return e;
}

// Callers later read the current index as the value, so the order of the items is part of the
// meaning and not just of the display.
QComboBox *choice(QWidget *parent, const QString &caption, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    c->setAccessibleName(caption);
    return c;
}

// The example under the range inputs of each window.
std::pair<QString, QString> rangeExample(Lending kind)
{
    switch (kind) {
    case Lending::Books: return {QStringLiteral(u"（生徒番号の例:  1年1組のみ場合)"), QStringLiteral(u"10101    ～    10199")};
    case Lending::Patrons:
        return {QStringLiteral(u"（生徒番号の例:1年1組8番から30番の場合)"), QStringLiteral(u"10108    ～    10130")};
    case Lending::ClassMonth: return {QStringLiteral(u"例）　10108    ～    10130"), QString()};
    case Lending::Record:
        return {QStringLiteral(u"（生徒番号の例:1年1組8番から30番の場合)"), QStringLiteral(u"10108    ～    10130")};
    }
    return {};
}

void fill(QStandardItemModel *model, const QStringList &headings, const std::vector<QVariantList> &rows)
{
    // clear() also drops the columns and header labels, so both are set again before the rows.
    // Setting the column count keeps the columns present even when there are no rows.
    model->clear();
    model->setColumnCount(static_cast<int>(headings.size()));
    model->setHorizontalHeaderLabels(headings);
    for (const QVariantList &row : rows) {
        QList<QStandardItem *> items;
        for (const QVariant &v : row) {
            auto *item = new QStandardItem;
            // Storing the variant itself keeps numbers as numbers instead of turning them into
            // text. The model takes ownership of the items when the row is appended.
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    }
}

}  // namespace

TLendingStats::TLendingStats(Lending kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports,
                             const QString &exportFolder, QWidget *parent)
    : QDialog(parent), kind_(kind), dm_(dm), prompter_(prompter), reports_(reports)
{
    setWindowTitle(info(kind).caption);
    auto *layout = new QVBoxLayout(this);

    auto *period = new QGroupBox(QStringLiteral(u"集計期間"), this);
    firstDate_ = dateEdit(period, QStringLiteral(u"開始日"));
    lastDate_ = dateEdit(period, QStringLiteral(u"終了日"));
    auto *dates = new QHBoxLayout(period);
    dates->addWidget(firstDate_);
    dates->addWidget(new QLabel(QStringLiteral(u"～"), period));
    dates->addWidget(lastDate_);
    dates->addStretch();
    layout->addWidget(period);
    QList<QWidget *> order{firstDate_, lastDate_};

    // The record window has no yes/no choice. rangeChoice_ stays null there, which showRange() and
    // inputs() both read as "range in use".
    if (kind != Lending::Record) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral(u"生徒番号の指定"), this));
        rangeChoice_ = choice(this, QStringLiteral(u"生徒番号の指定"), {QStringLiteral(u"なし"), QStringLiteral(u"あり")});
        row->addWidget(rangeChoice_);
        row->addStretch();
        layout->addLayout(row);
        order << rangeChoice_;
    }
    rangeBox_ = new QGroupBox(QStringLiteral(u"生徒番号の範囲指定"), this);
    const auto noEdit = [this](const QString &caption) {
        auto *e = new TLibEdit(rangeBox_);
        // Five characters match the five-digit numbers in the examples.
        e->setMaxLength(5);
        e->setImeMode(TLibEdit::ImeMode::Closed);
        e->setFixedWidth(70);
        e->setAccessibleName(caption);
        return e;
    };
    firstNo_ = noEdit(QStringLiteral(u"開始生徒番号"));
    lastNo_ = noEdit(QStringLiteral(u"終了生徒番号"));
    auto *range = new QGridLayout(rangeBox_);
    range->addWidget(firstNo_, 0, 0);
    range->addWidget(new QLabel(QStringLiteral(u"～"), rangeBox_), 0, 1);
    range->addWidget(lastNo_, 0, 2);
    const auto [example1, example2] = rangeExample(kind);
    range->addWidget(new QLabel(example1, rangeBox_), 1, 0, 1, 4);
    if (!example2.isEmpty())
        range->addWidget(new QLabel(example2, rangeBox_), 2, 0, 1, 4);
    range->setColumnStretch(3, 1);
    layout->addWidget(rangeBox_);
    order << firstNo_ << lastNo_;

    if (kind == Lending::Books || kind == Lending::Patrons) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral(u"貸出数"), this));
        minimum_ = new QSpinBox(this);
        // The spin box clamps to these limits, so a stored minimum of 0 would show as 1.
        minimum_->setRange(1, 999999);
        minimum_->setAccessibleName(QStringLiteral(u"貸出数"));
        row->addWidget(minimum_);
        row->addWidget(new QLabel(QStringLiteral(u"冊以上"), this));
        row->addStretch();
        layout->addLayout(row);
        order << minimum_;
    }
    if (kind == Lending::Books) {
        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral(u"集計のキー項目"), this), 0, 0);
        // The index is cast directly to and from RankKey, so these three items must stay in the
        // order of that enum's values.
        keyChoice_ = choice(this, QStringLiteral(u"集計のキー項目"),
                            {QStringLiteral(u"図書登録番号"), QStringLiteral(u"ISBNコード"), QStringLiteral(u"書　　名")});
        grid->addWidget(keyChoice_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral(u"利用者名の表示"), this), 1, 0);
        namesChoice_ = choice(this, QStringLiteral(u"利用者名の表示"),
                              {QStringLiteral(u"利用者名は出さない"), QStringLiteral(u"利用者名も出す")});
        grid->addWidget(namesChoice_, 1, 1);
        grid->setColumnStretch(2, 1);
        layout->addLayout(grid);
        order << keyChoice_ << namesChoice_;
    }
    // Only these two kinds hand the progress callback to their calculation, so only they need a
    // bar.
    if (kind == Lending::Patrons || kind == Lending::ClassMonth) {
        gauge_ = new QProgressBar(this);
        // A range of 0 to 1 shows an idle, empty bar; 0 to 0 would put it into the moving busy
        // state.
        gauge_->setRange(0, 1);
        gauge_->setValue(0);
        gauge_->setAccessibleName(QStringLiteral(u"進行状況"));
        layout->addWidget(gauge_);
    }
    // The models and both grids must exist before showTable(), which fills them with an empty
    // table so that headings appear before the first run.
    if (kind == Lending::ClassMonth) {
        classRows_ = new QStandardItemModel(this);
        totalRows_ = new QStandardItemModel(this);
        classList_ = new TLibXGrid(this, &prompter_);
        classList_->setAccessibleName(QStringLiteral(u"クラス別貸出冊数"));
        // Set on the class grid alone, since exportTable() exports that grid and not the totals.
        classList_->exporter().setWorkingFolder(exportFolder);
        classList_->setSourceModel(classRows_);
        totalList_ = new TLibXGrid(this, &prompter_);
        totalList_->setAccessibleName(QStringLiteral(u"合計"));
        totalList_->setSourceModel(totalRows_);
        classList_->setMinimumSize(760, 220);
        totalList_->setFixedHeight(60);
        layout->addWidget(classList_);
        layout->addWidget(totalList_);
        showTable();
    }

    const RunButtons buttons = addRunButtons(this, layout);
    run_ = buttons.run;
    close_ = buttons.close;
    if (kind == Lending::ClassMonth) {
        export_ = new QPushButton(QStringLiteral(u"エクセル出力"), this);
        print_ = new QPushButton(QStringLiteral(u"印　　刷"), this);
        buttons.insert(export_);
        buttons.insert(print_);
        connect(export_, &QPushButton::clicked, this, &TLendingStats::exportTable);
        connect(print_, &QPushButton::clicked, this, &TLendingStats::print);
    }
    // Buttons in a QDialog are auto-default, so Enter in a field could press one of them; here
    // Enter moves along the field order instead. The loop has to follow the creation of the last
    // button to reach them all.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    }
    connect(run_, &QPushButton::clicked, this, &TLendingStats::run);
    // The class window stays resizable because of its grids; the others shrink or grow with the
    // range box.
    if (kind != Lending::ClassMonth)
        layout->setSizeConstraint(QLayout::SetFixedSize);

    EnterOrder::install(this, order)->setAfterLast(run_);
    if (rangeChoice_)
        connect(rangeChoice_, &QComboBox::currentIndexChanged, this, &TLendingStats::showRange);

    guarded(prompter_, [this] {
        const LendingInputs in = loadLendingInputs(dm_.settings(), kind_);
        // Today stands in for a stored date that is not valid.
        firstDate_->setDate(in.first.isValid() ? in.first : QDate::currentDate());
        lastDate_->setDate(in.last.isValid() ? in.last : QDate::currentDate());
        firstNo_->setText(in.firstNo);
        lastNo_->setText(in.lastNo);
        if (rangeChoice_)
            rangeChoice_->setCurrentIndex(in.range ? 1 : 0);
        if (minimum_)
            minimum_->setValue(in.minimum);
        // namesChoice_ is created together with keyChoice_, so one test covers both.
        if (keyChoice_) {
            keyChoice_->setCurrentIndex(static_cast<int>(in.key));
            namesChoice_->setCurrentIndex(in.names ? 1 : 0);
        }
    });
    // Needed even after the load: the signal is silent when the index does not change, and the
    // record window has no choice to send it.
    showRange();
    firstDate_->setFocus();
}

TLendingStats::~TLendingStats() = default;

void TLendingStats::showRange()
{
    rangeBox_->setVisible(!rangeChoice_ || rangeChoice_->currentIndex() == 1);
}

LendingInputs TLendingStats::inputs() const
{
    LendingInputs in;
    in.first = firstDate_->date();
    in.last = lastDate_->date();
    // The numbers below are returned even when the choice is "なし", so they are still there the
    // next time the window opens.
    in.range = !rangeChoice_ || rangeChoice_->currentIndex() == 1;
    in.firstNo = firstNo_->text();
    in.lastNo = lastNo_->text();
    if (minimum_)
        in.minimum = minimum_->value();
    if (keyChoice_) {
        in.key = static_cast<RankKey>(keyChoice_->currentIndex());
        in.names = namesChoice_->currentIndex() == 1;
    }
    return in;
}

void TLendingStats::run()
{
    // The progress callback processes events in the middle of the calculation, so the button stays
    // disabled until the work has ended.
    run_->setEnabled(false);
    // Uses gauge_ without a test, so it may be passed only to kinds that have a bar. With all at 0
    // the range becomes 0 to 1, which keeps the bar out of its busy state.
    const auto progress = [this](qint64 done, qint64 all) {
        // The bar's range is an int: whole loans up to two thousand million.
        gauge_->setRange(0, static_cast<int>(std::max<qint64>(all, 1)));
        gauge_->setValue(static_cast<int>(done));
        // Lets the window repaint about once per 5000 items instead of on each call. The window of
        // 50 catches callers that advance in steps of up to 50: 5020 leaves 20 and repaints, 5050
        // leaves 50 and does not. User input stays queued meanwhile.
        if (done == all || done % 5000 < 50)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    guarded(prompter_, [&] {
        const LendingInputs in = inputs();
        const QString organisation = organisationName(dm_);
        switch (kind_) {
        case Lending::Books: {
            const report::Report r = runBookRanking(dm_.data(), in, organisation);
            if (reports_)
                reports_->present(r, this);
            break;
        }
        case Lending::Patrons: {
            const report::Report r = patronRankingReport(in, rankPatrons(dm_.data(), dm_.settings(), in, progress), organisation);
            if (reports_)
                reports_->present(r, this);
            break;
        }
        case Lending::ClassMonth:
            // table_ is replaced only when the calculation returns, so an exception during it
            // leaves the previous result in place for export and print.
            table_ = classMonthTable(dm_.data(), dm_.settings(), in, progress);
            showTable();
            break;
        case Lending::Record: {
            const report::Report r = borrowerRecordReport(in, borrowerRecords(dm_.data(), in), organisation);
            if (reports_)
                reports_->present(r, this);
            break;
        }
        }
    });
    run_->setEnabled(true);
}

// Rebuilds both grids from table_. Before the first run table_ is null and an empty table takes
// its place, which leaves the headings with no class rows.
void TLendingStats::showTable()
{
    const auto rows = table_ ? table_ : std::make_shared<report::RowTable>();
    // The models name their columns by field; the lists show the headings.
    QStringList fields{QStringLiteral("Class")};
    // Pads the month column to two digits, so i = 3 gives "t03". With "Class" and "goukei" there
    // are 14 fields.
    for (int i = 1; i <= 12; ++i)
        fields << QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
    fields << QStringLiteral("goukei");
    std::vector<QVariantList> lines;
    for (int r = 0; r < rows->rowCount(); ++r) {
        QVariantList line;
        // Looks each value up by column name, so the column order inside the table does not
        // matter.
        for (const QString &f : fields)
            line << rows->value(r, rows->column(f));
        lines.push_back(line);
    }
    fill(classRows_, fields, lines);
    // The blank first cell sits under "Class", which puts the first total under t01.
    QVariantList sums{QString()};
    for (qint64 v : classMonthTotals(*rows))
        sums << v;
    fill(totalRows_, fields, {sums});

    QStringList totalHeadings = classMonthHeadings();
    totalHeadings.first() = QStringLiteral(u"合計");
    totalHeadings.last() = QStringLiteral(u"合計");
    // Headings are matched to fields by position, so classMonthHeadings() must supply at least as
    // many entries as there are fields. Both grids get equal column widths, which lines the totals
    // up with the columns above.
    for (auto [list, headings] : {std::pair{classList_, classMonthHeadings()}, std::pair{totalList_, totalHeadings}}) {
        QList<GridColumn> columns;
        for (int c = 0; c < fields.size(); ++c) {
            GridColumn col;
            col.field = fields[c];
            col.title = headings[c];
            col.width = c == 0 ? 60 : 50;
            columns << col;
        }
        list->setColumns(columns);
    }
}

void TLendingStats::exportTable()
{
    guarded(prompter_, [this] { classList_->CopyExcel(); });
}

// Prints the rows already held in table_ without calculating again; before a run the report is
// built on an empty table.
void TLendingStats::print()
{
    guarded(prompter_, [this] {
        const report::Report r = classMonthReport(inputs(), table_ ? table_ : std::make_shared<report::RowTable>(), organisationName(dm_));
        if (reports_)
            reports_->present(r, this);
    });
}

void TLendingStats::done(int result)
{
    // Saved before the base class ends the dialog, whether it was accepted or cancelled.
    guarded(prompter_, [this] { saveLendingInputs(dm_.settings(), kind_, inputs()); });
    QDialog::done(result);
}

}  // namespace soramiru
