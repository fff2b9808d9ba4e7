/*
 * Declares one dialog class that serves all four kinds, with thin subclasses that do no more than
 * fix the kind. Construction restores the saved inputs, inputs() reads the current ones for run(),
 * print() and done(), and done() writes them back. Controls that a kind does not use are null for
 * the whole life of the window, so callers of the accessors must know the kind or test the
 * pointer.
 */
#pragma once
// The four lending-statistics windows. They gather the period, the
// operational-number range and each window's choices, keep them in their
// Regist row, and hand the run to LendingStats; the class window also shows
// its table with the column totals, exports it and prints it.

#include "ledgers/LendingStats.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStandardItemModel;

namespace soramiru {

class Prompter;
class TDM;
class TLibEdit;
class TLibXGrid;
namespace report {
class ReportPresenter;
}

class TLendingStats : public QDialog {
    Q_OBJECT
public:
    // dm and prompter are kept as references and must outlive the window. reports may be null, in
    // which case reports are built but not presented. exportFolder matters only to the
    // class-by-month kind.
    TLendingStats(ledgers::Lending kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports,
                  const QString &exportFolder = {}, QWidget *parent = nullptr);
    ~TLendingStats() override;

    // The inputs as they stand.
    ledgers::LendingInputs inputs() const;
    void run();
    // Meant for the class-by-month kind, whose last table it turns into a report.
    void print();
    // Needs classList_, which only the class-by-month kind creates.
    void exportTable();
    void done(int result) override;

    QDateEdit *firstDateEdit() const { return firstDate_; }
    QDateEdit *lastDateEdit() const { return lastDate_; }
    // Null for the record window, where the number range always applies.
    QComboBox *rangeChoice() const { return rangeChoice_; }
    TLibEdit *firstNoEdit() const { return firstNo_; }
    TLibEdit *lastNoEdit() const { return lastNo_; }
    // Set for the book and patron rankings only.
    QSpinBox *minimumEdit() const { return minimum_; }
    // This and namesChoice() are set for the book ranking only.
    QComboBox *keyChoice() const { return keyChoice_; }
    QComboBox *namesChoice() const { return namesChoice_; }
    // Set for the patron ranking and the class-by-month window only.
    QProgressBar *gauge() const { return gauge_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *printButton() const { return print_; }
    TLibXGrid *classList() const { return classList_; }
    TLibXGrid *totalList() const { return totalList_; }

private:
    void showRange();
    void showTable();

    ledgers::Lending kind_;
    TDM &dm_;
    Prompter &prompter_;
    report::ReportPresenter *reports_;
    QDateEdit *firstDate_ = nullptr;
    QDateEdit *lastDate_ = nullptr;
    QComboBox *rangeChoice_ = nullptr;
    QGroupBox *rangeBox_ = nullptr;
    TLibEdit *firstNo_ = nullptr;
    TLibEdit *lastNo_ = nullptr;
    QSpinBox *minimum_ = nullptr;
    QComboBox *keyChoice_ = nullptr;
    QComboBox *namesChoice_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *export_ = nullptr;
    QPushButton *print_ = nullptr;
    QPushButton *close_ = nullptr;
    TLibXGrid *classList_ = nullptr;
    TLibXGrid *totalList_ = nullptr;
    // Both models are children of the dialog and are refilled in place, so the grids keep the same
    // source.
    QStandardItemModel *classRows_ = nullptr;
    QStandardItemModel *totalRows_ = nullptr;
    // Result of the last class-by-month run; null until one has succeeded.
    std::shared_ptr<report::RowTable> table_;
};

class Tsyukei01 : public TLendingStats {
public:
    Tsyukei01(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TLendingStats(ledgers::Lending::Books, dm, p, r, {}, parent) {}
};
class Tsyukei02 : public TLendingStats {
public:
    Tsyukei02(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TLendingStats(ledgers::Lending::Patrons, dm, p, r, {}, parent) {}
};
class Tsyukei03 : public TLendingStats {
public:
    // The one subclass that takes an export folder, as its window is the one with an export
    // button.
    Tsyukei03(TDM &dm, Prompter &p, report::ReportPresenter *r, const QString &exportFolder = {}, QWidget *parent = nullptr)
        : TLendingStats(ledgers::Lending::ClassMonth, dm, p, r, exportFolder, parent) {}
};
class TSyukei06 : public TLendingStats {
public:
    TSyukei06(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TLendingStats(ledgers::Lending::Record, dm, p, r, {}, parent) {}
};

}  // namespace soramiru
