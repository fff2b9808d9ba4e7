/*
 * Keeps the desk's widgets and its circulation state in one dialog. Private builders make one
 * widget for each of the four pages, and the handlers work through the widget pointers kept as
 * members. One Desk and one Reservations object serve the whole window, so the pages share their
 * state. Reservation rows travel as vectors of values: fillStatus() is given such a vector, and
 * statusQuery_ is a stored callable that yields one. The accessors hand out the live widgets, so
 * code outside can drive the window as a user would.
 */
#pragma once
// 貸出・返却: the desk window with its four pages (lending, return,
// reservation entry, reservation status). The behaviour is Desk's and
// Reservations'; this window turns their outcomes into widgets.

#include "circulation/Desk.h"
#include "circulation/Reservations.h"
#include "core/widgets/RunContext.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace soramiru {
class TLibXGrid;
}
// Declared between the two namespace blocks on purpose: inside soramiru this would name a new
// type, soramiru::QGroupBox, and not Qt's.
class QGroupBox;

namespace soramiru {

class TFgyoumu1 : public QDialog {
    Q_OBJECT
public:
    TFgyoumu1(RunContext &run, QWidget *parent = nullptr);
    // Members such as desk_ are destroyed before the QDialog base deletes its child widgets, so
    // nothing a child triggers while it is being deleted may use them.
    ~TFgyoumu1() override;

    // The reference is valid no longer than this window, which owns the Desk.
    circulation::Desk &desk() { return *desk_; }
    QTabWidget *pages() const { return pages_; }
    // Calling setText() on a QLineEdit emits textChanged but not returnPressed, so filling a field
    // from code does not act as Enter.
    QLineEdit *patronEdit() const { return patron_; }
    QLineEdit *bookEdit() const { return book_; }
    QLineEdit *returnEdit() const { return return_; }
    QLineEdit *loanCheckEdit() const { return loanCheck_; }
    QComboBox *groupChoice() const { return group_; }
    QComboBox *returnMode() const { return mode_; }
    QTableWidget *selectionList() const { return selection_; }
    QTableWidget *openLoanList() const { return openLoans_; }
    QTableWidget *remainingList() const { return remaining_; }
    QLineEdit *reserveBookEdit() const { return resBook_; }
    QLineEdit *reservePatronEdit() const { return resPatron_; }
    QTableWidget *reserveList() const { return resList_; }
    QTableWidget *statusList() const { return statusList_; }
    // The export of the "予約状況" list (a grid over the list's rows).
    TLibXGrid *statusExport() const { return statusExport_; }
    QLineEdit *statusPatronEdit() const { return statusPatron_; }
    QLineEdit *statusBookEdit() const { return statusBook_; }
    QPushButton *executeButton() const { return execute_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *lendingListButton() const { return lendingList_; }
    QPushButton *returnListButton() const { return returnList_; }
    QPushButton *deleteReservationButton() const { return statusDelete_; }
    // A label, unrelated to done(int), which ends the dialog.
    QLabel *doneLabel() const { return done_; }
    QGroupBox *returnPanel() const { return panel_; }

    // QDialog's accept() and reject() both finish here, so work needed on either way out belongs
    // here; reject() may still leave the window open.
    void done(int result) override;
    // Esc and 閉じる: asks first while a patron's chosen books are not lent.
    void reject() override;

protected:
    // Sees events just for objects it was installed on; returning true keeps the event from
    // reaching the watched widget.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeLendingPage();
    QWidget *makeReturnPage();
    QWidget *makeReservePage();
    QWidget *makeStatusPage();
    void go(circulation::Next next);
    // A scan kept during a loan goes into the patron field once the desk is ready.
    void replayKept();
    void showLending();
    void showReturn();
    // QTabWidget emits currentChanged for page changes made by code as well as by the user.
    void onPageChanged(int index);
    void printDaily(bool lending);
    void enterReserveBook();
    void enterReservePatron();
    void fillReserveList();
    void fillStatus(const std::vector<circulation::Reservation> &rows);
    void rerunStatus();

    // Held by reference, so the context must outlive the window.
    RunContext &run_;
    std::unique_ptr<circulation::Desk> desk_;
    circulation::Reservations reservations_;
    int currentPage_ = 0;
    bool switching_ = false;

    QTabWidget *pages_ = nullptr;
    QPushButton *lendingList_ = nullptr, *returnList_ = nullptr;
    // Lending page.
    QDateEdit *lendDate_ = nullptr, *dueDate_ = nullptr;
    QLineEdit *patron_ = nullptr, *seito_ = nullptr, *name_ = nullptr, *book_ = nullptr;
    QLabel *notice_ = nullptr;
    QComboBox *quick_ = nullptr, *confirmLoan_ = nullptr, *group_ = nullptr, *sound_ = nullptr;
    QTableWidget *selection_ = nullptr, *openLoans_ = nullptr;
    QPushButton *execute_ = nullptr, *cancel_ = nullptr;
    QLabel *done_ = nullptr;
    // Return page.
    QLineEdit *return_ = nullptr, *loanCheck_ = nullptr;
    QComboBox *mode_ = nullptr, *confirmReturn_ = nullptr;
    QGroupBox *panel_ = nullptr;
    QLineEdit *pName_ = nullptr, *pSeito_ = nullptr, *pTitle_ = nullptr, *pBook_ = nullptr, *pSeikyu_ = nullptr,
              *pPlace_ = nullptr, *pLent_ = nullptr;
    QTableWidget *remaining_ = nullptr;
    // Reservation pages.
    QLineEdit *resBook_ = nullptr, *resTitle_ = nullptr, *resPatron_ = nullptr, *resName_ = nullptr;
    QTableWidget *resList_ = nullptr;
    std::vector<circulation::Reservation> resRows_;
    // Radio buttons under one parent exclude each other by default; under separate parents two
    // could be checked at once.
    QRadioButton *byPatron_ = nullptr, *byBook_ = nullptr, *all_ = nullptr;
    QLineEdit *statusPatron_ = nullptr, *statusBook_ = nullptr;
    QComboBox *order_ = nullptr;
    QTableWidget *statusList_ = nullptr;
    TLibXGrid *statusExport_ = nullptr;
    // Copies, so later changes to the stored reservations do not show here until the rows are read
    // again.
    std::vector<circulation::Reservation> statusRows_;
    // Empty until assigned, and calling an empty std::function throws std::bad_function_call.
    // Whatever it captures by reference must live as long as it is kept.
    std::function<std::vector<circulation::Reservation>()> statusQuery_;
    QPushButton *statusDelete_ = nullptr;
};

// Adds the desk to the main menu.
void registerCirculationWindows();

}  // namespace soramiru
