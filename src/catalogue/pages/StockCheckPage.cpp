/*
 * Builds the stock-check page and ties its buttons, scan field and result grid to StockCheck,
 * which does the database work. Resetting, loading a file, picking a list and scanning a code can
 * each end in showList, which takes the checked list button as its one input and refills the grid
 * and the book count from it. Printing reads the same button, while the Excel export takes what
 * the grid holds. Work that may fail runs inside host_.act or guarded.
 */
#include "catalogue/pages/StockCheckPage.h"

#include "catalogue/pages/BookPageHost.h"
#include "core/startup/TDM.h"
#include "catalogue/pages/PageHelp.h"
#include "catalogue/pages/PageWidgets.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/DbError.h"
#include "core/widgets/Guard.h"
#include "core/widgets/TLibEdit.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace soramiru::catalogue {

using namespace pagewidgets;

// stock_ takes its data and prompter from the host's run context during construction, so that
// context has to be set up before the page is made.
StockCheckPage::StockCheckPage(BookPageHost &host, QWidget *parent)
    : QWidget(parent), host_(host), stock_(host.runContext().dm.data(), host.runContext().prompter)
{
    // The second beep comes from a timer 150 ms later, so the two are heard apart and the scan
    // field stays usable in between.
    scanSound_ = [](bool accepted) {
        QApplication::beep();
        if (!accepted)
            QTimer::singleShot(150, [] { QApplication::beep(); });
    };
    RunContext &run = host_.runContext();
    setObjectName(QStringLiteral(u"蔵書点検"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);

    auto *steps = new QGridLayout;
    steps->addWidget(step(QStringLiteral(u"①"), this), 0, 0);
    resetButton_ = pageButton(QStringLiteral(u"点検初期化"), this);
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        host_.act([this] {
            // The button is off while the reset runs, so a second click cannot start another one.
            // When reset returns false the chosen list stays as it was.
            resetButton_->setEnabled(false);
            const bool done = stock_.reset();
            resetButton_->setEnabled(true);
            if (done)
                chooseItem(2);
        });
    });
    steps->addWidget(resetButton_, 0, 1);
    steps->addWidget(new QLabel(QStringLiteral(u"↓"), this), 1, 0);
    steps->addWidget(step(QStringLiteral(u"②"), this), 2, 0);
    auto *loadBox = new QVBoxLayout;
    loadBox->addWidget(note(QStringLiteral(u"点検ソフトでチェックしたデータの読み込み"), this));
    auto *load = pageButton(QStringLiteral(u"点検データの読み込み"), this);
    connect(load, &QPushButton::clicked, this, [this] { loadFile(); });
    loadBox->addWidget(load);
    steps->addLayout(loadBox, 2, 1);
    steps->addWidget(new QLabel(QStringLiteral(u"↓"), this), 3, 0);
    steps->addWidget(step(QStringLiteral(u"③"), this), 4, 0, Qt::AlignTop);
    items_ = new QButtonGroup(this);
    // The id of the checked button goes unchanged to listSql, count and report, and the reset
    // handler picks list 2 by number. The order of stockListItems therefore has to agree with
    // those.
    auto *choice = choiceBox(stockListItems(), items_, this);
    // idClicked is emitted for a user's click and not for a check set by code, which is why
    // chooseItem calls showList itself.
    connect(items_, &QButtonGroup::idClicked, this, [this](int) { showList(); });
    steps->addWidget(choice, 4, 1);
    left->addLayout(steps);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("stockCount"));
    left->addWidget(count_);

    auto *output = new QGroupBox(QStringLiteral(u"点検結果の出力"), this);
    auto *outRow = new QHBoxLayout(output);
    auto *print = pageButton(QStringLiteral(u"印　　刷"), output);
    connect(print, &QPushButton::clicked, this, [this] {
        RunContext &run = host_.runContext();
        const int item = items_->checkedId();
        // checkedId is -1 while no list is chosen; then, or without a report presenter, printing
        // does nothing.
        if (item < 0 || !run.reports)
            return;
        // The report is built by StockCheck from the list number, not from the rows in the grid.
        guarded(run.prompter, [&] { run.reports->present(stock_.report(item, run.dm.values.organisationName), window()); });
    });
    auto *excel = pageButton(QStringLiteral(u"エクセル出力"), output);
    connect(excel, &QPushButton::clicked, this, [this] { host_.act([this] { grid_->CopyExcel(); }); });
    outRow->addWidget(print);
    outRow->addWidget(excel);
    left->addWidget(output);

    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setValue(0);
    left->addWidget(progress_);

    // The scan at the shelf: each code answered at once, with a tone.
    auto *scanBox = new QGroupBox(QStringLiteral(u"点検読取（バーコードリーダで1冊ずつ）"), this);
    auto *scanRows = new QVBoxLayout(scanBox);
    scanRows->setContentsMargins(6, 2, 6, 2);
    scanEdit_ = new TLibEdit(scanBox);
    scanEdit_->setObjectName(QStringLiteral("stockScan"));
    scanEdit_->setAccessibleName(QStringLiteral(u"点検読取"));
    scanEdit_->setMaxLength(20);
    // Enter in the scan field is handled in this page's eventFilter.
    scanEdit_->installEventFilter(this);
    scanRows->addWidget(scanEdit_);
    answer_ = new QLabel(scanBox);
    answer_->setObjectName(QStringLiteral("stockAnswer"));
    answer_->setWordWrap(true);
    answer_->setMinimumHeight(36);
    scanRows->addWidget(answer_);
    left->addWidget(scanBox);

    auto *help = pageButton(QStringLiteral(u"図書点検の説明"), this);
    connect(help, &QPushButton::clicked, this, [this] {
        // The help page is written into the export folder on each click, and the path returned is
        // what gets opened.
        host_.act([this] { host_.openUrl(QUrl::fromLocalFile(help::writeStockCheckHelp(host_.runContext().exportFolder))); });
    });
    left->addWidget(help);
    left->addStretch(1);
    outer->addLayout(left);

    grid_ = new TLibXGrid(this, &run.prompter);
    grid_->setObjectName(QStringLiteral("stockList"));
    grid_->exporter().setWorkingFolder(run.exportFolder);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QList<GridColumn> columns;
    auto col = [&](const QString &field, const QString &title, int width) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        columns << c;
    };
    // These field names match the columns of the empty query in showList; a query for the grid
    // should deliver them under the same names.
    col(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70);
    col(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名"), 180);
    col(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 260);
    col(QStringLiteral("seikyu"), QStringLiteral(u"請求記号"), 100);
    col(QStringLiteral("HKN"), QStringLiteral(u"保管場所"), 120);
    grid_->setColumns(columns);
    grid_->UsingSet(QStringLiteral("BOOK_ID"), QStringLiteral("0000000"));
    outer->addWidget(grid_, 1);
}

void StockCheckPage::chooseItem(int item)
{
    checkOnly(items_, item);
    showList();
}

void StockCheckPage::showList()
{
    RunContext &run = host_.runContext();
    const int item = items_->checkedId();
    if (item < 0) {
        // A condition that is never true gives no rows but keeps the five columns, HKN being
        // filled by an alias.
        grid_->setQuery(run.dm.data(), QStringLiteral("SELECT BOOK_ID, syomei1, syomei2, seikyu, BOOK_ID AS HKN FROM BOOK WHERE 1 = 0"));
        count_->clear();
        return;
    }
    guarded(run.prompter, [&] {
        // setQuery reports failure by returning false. Throwing turns that into an error guarded
        // can handle, and the count below is then left unchanged.
        if (!grid_->setQuery(run.dm.data(), StockCheck::listSql(item)))
            throw DbError(grid_->queryError());
        count_->setText(QStringLiteral(u"%1冊").arg(stock_.count(item)));
    });
}

void StockCheckPage::loadFile()
{
    host_.act([this] {
        const QString file = host_.chooseFile(false, QStringLiteral("ChkTBL.csv"),
                                              QStringLiteral(u"点検データ (*.csv *.CSV *.txt *.TXT *.tsv *.TSV);;すべてのファイル (*)"));
        // An empty name means no file was chosen, and nothing is touched.
        if (file.isEmpty())
            return;
        BarProgress progress(progress_);
        // If the load throws, neither the form nor the list is moved on.
        stock_.loadFile(file, &progress);
        host_.form().first();
        showList();
    });
}

void StockCheckPage::scan()
{
    const QString code = scanEdit_->text();
    // Cleared before the code is looked up, so the next scan starts in an empty field even if this
    // one fails. The code was copied out first.
    scanEdit_->clear();
    if (code.trimmed().isEmpty())
        return;
    ScanAnswer answer;
    // On a failure the previous answer stays on screen and no tone sounds.
    if (!guarded(host_.runContext().prompter, [&] { answer = stock_.scan(code); }))
        return;
    answer_->setText(answer.text);
    QPalette p = answer_->palette();
    // The colour follows accepted(), while the tone below asks for the Confirmed outcome exactly;
    // a change to the outcomes has to consider both.
    p.setColor(QPalette::WindowText, answer.accepted() ? QColor(0, 0x60, 0) : QColor(0xC0, 0, 0));
    answer_->setPalette(p);
    if (scanSound_)
        scanSound_(answer.outcome == ScanOutcome::Confirmed);
    // The list is queried again after a scan if one is chosen, except for a code that is not a
    // number or not registered.
    if (items_->checkedId() >= 0 && answer.outcome != ScanOutcome::NotRegistered &&
        answer.outcome != ScanOutcome::NotANumber)
        showList();
}

bool StockCheckPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scanEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the number pad. Returning true ends the
        // event here, so a reader that sends Enter after the code triggers one scan and the key
        // goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            scan();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace soramiru::catalogue
