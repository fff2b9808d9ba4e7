/*
 * Shows the open loans in a grid whose order follows the selected tab, and prints or exports them.
 * The tab index is cast straight to the order, so onLoanTabTitles() must list its titles in the
 * order of the OnLoanOrder values. showOrder() fills the grid by running the SQL for that order,
 * while print() fetches its own rows for the same order and hands them to the report presenter.
 * The export works on the grid itself. Button and tab actions run inside guard(), which is given
 * the prompter, because showOrder() reports a failed query by throwing.
 */
#include "circulation/overdue/Tmihen2.h"

#include "circulation/Codes.h"
#include "circulation/register/RegisterWidgets.h"
#include "controls/grid/TLibXGrid.h"
#include "core/AppError.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/widgets/Guard.h"
#include "reports/ReportPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

using namespace circulation;

Tmihen2::Tmihen2(RunContext &run, QWidget *parent) : QDialog(parent), run_(run)
{
    setWindowTitle(QStringLiteral("未返却図書一覧"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = wrappedLabel(this, QStringLiteral("貸出中図書一覧"), true);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    heading->setFont(big);
    layout->addWidget(heading);

    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName(QStringLiteral("並び順"));
    for (const QString &t : onLoanTabTitles())
        tabs_->addTab(t);
    tabs_->setExpanding(false);
    layout->addWidget(tabs_);

    grid_ = new TLibXGrid(this, &run_.prompter);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(QStringLiteral("貸出中図書"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->exporter().setWorkingFolder(run_.exportFolder);
    const auto column = [](const QString &field, const QString &title, int width) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        return c;
    };
    GridColumn book = column(QString(), QStringLiteral("図書code"), 70);
    // This column has no field of its own: its text is worked out from the row's bid, so the query
    // must keep delivering a column of that name.
    book.calculate = [](const GridRow &row) -> QVariant { return sevenDigits(row.value(QStringLiteral("bid")).toLongLong()); };
    grid_->setColumns({column(QStringLiteral("seito"), QStringLiteral("番号"), 60),
                       column(QStringLiteral("pname"), QStringLiteral("氏名"), 130), book,
                       column(QStringLiteral("title"), QStringLiteral("書名"), 280),
                       column(QStringLiteral("lent"), QStringLiteral("貸出日"), 90),
                       column(QStringLiteral("due"), QStringLiteral("返却予定日"), 90),
                       column(QStringLiteral("flag"), QStringLiteral("貸出Ｆ"), 50)});
    layout->addWidget(grid_, 1);

    auto *row = new QHBoxLayout;
    row->addStretch();
    print_ = namedButton(this, QStringLiteral("printButton"), QStringLiteral("印　刷"), QSize(100, 36));
    excel_ = namedButton(this, QStringLiteral("excelButton"), QStringLiteral("エクセル出力"), QSize(100, 36));
    auto *close = namedButton(this, QStringLiteral("closeButton"), QStringLiteral("閉じる"), QSize(100, 36));
    for (auto *b : {print_, excel_, close})
        row->addWidget(b);
    layout->addLayout(row);

    // Connected only after the tabs are in, because QTabBar already emits currentChanged when its
    // first tab is added. The first fill is therefore the explicit call at the end of the
    // constructor.
    connect(tabs_, &QTabBar::currentChanged, this, guard(run_.prompter, [this] { showOrder(); }));
    connect(print_, &QPushButton::clicked, this, guard(run_.prompter, [this] { print(); }));
    connect(excel_, &QPushButton::clicked, this, guard(run_.prompter, [this] { grid_->CopyExcel(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 600);
    guarded(run_.prompter, [this] { showOrder(); });
}

void Tmihen2::showOrder()
{
    // A failed query throws before the selection is touched, carrying the grid's own error text.
    if (!grid_->setQuery(run_.dm.data(), onLoanSql(order())))
        throw AppError(grid_->queryError());
    grid_->selectRow(0);
}

void Tmihen2::print()
{
    // The rows are read again here and not taken from the grid, so the printout holds the loans as
    // they stand at this moment. Without a presenter nothing is shown, but the grid still returns
    // to its first row.
    const auto rows = onLoanRows(run_.dm.data(), order());
    if (run_.reports)
        run_.reports->present(onLoanList(rows, headrow::value(run_.dm.settings(), QStringLiteral("meisyou")).toString()), this);
    grid_->selectRow(0);
    grid_->scrollToTop();
}

}  // namespace soramiru
