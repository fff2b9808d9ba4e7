#pragma once
// "貸出中図書一覧": every open loan in one of four orders, printed or handed
// to the spreadsheet export.

#include "circulation/overdue/Overdue.h"
#include "core/widgets/RunContext.h"

#include <QDialog>
#include <QTabBar>

class QPushButton;
class QTabBar;

namespace soramiru {

class TLibXGrid;

class Tmihen2 : public QDialog {
    Q_OBJECT
public:
    Tmihen2(RunContext &run, QWidget *parent = nullptr);

    QTabBar *tabs() const { return tabs_; }
    TLibXGrid *grid() const { return grid_; }
    QPushButton *printButton() const { return print_; }
    QPushButton *excelButton() const { return excel_; }
    circulation::OnLoanOrder order() const { return circulation::OnLoanOrder(tabs_->currentIndex()); }

    // The list in the current tab's order.
    void showOrder();
    // "印　刷": the list as ordered, in the preview; the grid back at its first row.
    void print();

private:
    RunContext &run_;
    QTabBar *tabs_;
    TLibXGrid *grid_;
    QPushButton *print_, *excel_;
};

}  // namespace soramiru
