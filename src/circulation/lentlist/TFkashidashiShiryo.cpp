/*
 * Shows the joined lending list in a grid and runs one search at a time over it. Enter in one of
 * the three inputs reads that input, turns its text into a LentFilter and hands it to the model,
 * which supplies the grid with rows. The clear button does the same with a default filter, which
 * lists everything. The spreadsheet export goes through the grid itself. Button and search actions
 * run inside guard, while read errors during scrolling arrive through the model's failed signal.
 */
#include "circulation/lentlist/TFkashidashiShiryo.h"

#include "circulation/register/RegisterWidgets.h"
#include "controls/grid/TLibXGrid.h"
#include "core/startup/TDM.h"
#include "core/widgets/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

using namespace circulation;

// Keeps only a reference to run, and the handlers use its prompter, so run must outlive the
// dialog.
TFkashidashiShiryo::TFkashidashiShiryo(RunContext &run, QWidget *parent) : QDialog(parent), run_(run)
{
    setWindowTitle(QStringLiteral("貸出図書資料"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(this, QStringLiteral("貸出簿に基づく図書テーブルと利用者テーブルの連結データ"), true));

    auto *row = new QHBoxLayout;
    // Each call appends a caption and its input to the row, so the order of the calls is the order
    // on screen. The input method is turned off so that digits arrive as plain half-width
    // characters.
    const auto input = [&](const QString &caption, int maxLength) {
        row->addWidget(new QLabel(caption, this));
        auto *e = new QLineEdit(this);
        e->setAccessibleName(caption);
        e->setMaxLength(maxLength);
        e->setFixedWidth(120);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        row->addWidget(e);
        row->addSpacing(12);
        return e;
    };
    book_ = input(QStringLiteral("図書番号検索"), 10);
    isbn_ = input(QStringLiteral("ＩＳＢＮ番号検索"), 15);
    student_ = input(QStringLiteral("生徒番号検索"), 5);
    clear_ = namedButton(this, QStringLiteral("clearButton"), QStringLiteral("検索解除"), QSize(90, 32));
    row->addWidget(clear_);
    row->addStretch();
    excel_ = namedButton(this, QStringLiteral("excelButton"), QStringLiteral("エクセル出力"), QSize(100, 32));
    auto *close = namedButton(this, QStringLiteral("closeButton"), QStringLiteral("閉じる"), QSize(90, 32));
    row->addWidget(excel_);
    row->addWidget(close);
    layout->addLayout(row);

    model_ = new LentListModel(run_.dm.data(), this);
    grid_ = new TLibXGrid(this, &run_.prompter);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(QStringLiteral("貸出図書資料"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->exporter().setWorkingFolder(run_.exportFolder);
    grid_->setSourceModel(model_);
    QList<GridColumn> columns;
    for (const LentColumn &c : lentColumns()) {
        GridColumn g;
        g.field = c.field;
        g.title = c.title;
        g.width = c.field.startsWith(u"syomei") || c.field == u"Adress" ? 200 : c.field == u"ISBN" ? 120 : 90;
        if (c.field == u"BOOK_ID")
            g.format = QStringLiteral("0000000");
        columns << g;
    }
    grid_->setColumns(columns);
    layout->addWidget(grid_, 1);

    auto &p = run_.prompter;
    connect(model_, &LentListModel::failed, this, [&p](const QString &m) { p.warn(m); });
    connect(book_, &QLineEdit::returnPressed, this, guard(p, [this] { search(LentSearch::BookNumber); }));
    connect(isbn_, &QLineEdit::returnPressed, this, guard(p, [this] { search(LentSearch::Isbn); }));
    connect(student_, &QLineEdit::returnPressed, this, guard(p, [this] { search(LentSearch::Student); }));
    connect(clear_, &QPushButton::clicked, this, guard(p, [this] { clearSearch(); }));
    connect(excel_, &QPushButton::clicked, this, guard(p, [this] { grid_->CopyExcel(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(1000, 640);
    // The first listing comes last because it needs the columns in place and the failed signal
    // connected.
    guarded(p, [this] { clearSearch(); });
}

// Gives nullptr for LentSearch::None, which has no input of its own.
QLineEdit *TFkashidashiShiryo::searchEdit(LentSearch which) const
{
    switch (which) {
    case LentSearch::BookNumber: return book_;
    case LentSearch::Isbn: return isbn_;
    case LentSearch::Student: return student_;
    case LentSearch::None: break;
    }
    return nullptr;
}

// Call it with one of the three real searches, since the input is used without a null check.
// LentFilter::from runs before setFilter, so when it throws for a bad book number the current list
// and scroll position stay as they were.
void TFkashidashiShiryo::search(LentSearch which)
{
    model_->setFilter(LentFilter::from(which, searchEdit(which)->text()));
    grid_->scrollToTop();
}

void TFkashidashiShiryo::clearSearch()
{
    model_->setFilter({});
    grid_->scrollToTop();
}

}  // namespace soramiru
