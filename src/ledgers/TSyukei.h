#pragma once
// The four registration-statistics windows: "実　　行" (disabled while it
// runs), close and a progress gauge; the funding-source windows add the period
// "集計期間", kept in Regist row 41.

#include "ledgers/RegistrationStats.h"

#include <QDialog>

class QDateEdit;
class QProgressBar;
class QPushButton;

namespace soramiru {

class Prompter;
class TDM;
namespace report {
class ReportPresenter;
}

class TSyukei : public QDialog {
    Q_OBJECT
public:
    TSyukei(ledgers::Statistic kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent = nullptr);
    ~TSyukei() override;

    void run();
    void done(int result) override;

    QDateEdit *firstDateEdit() const { return firstDate_; }
    QDateEdit *lastDateEdit() const { return lastDate_; }
    QPushButton *runButton() const { return run_; }
    QProgressBar *gauge() const { return gauge_; }

private:
    ledgers::Statistic kind_;
    TDM &dm_;
    Prompter &prompter_;
    report::ReportPresenter *reports_;
    QDateEdit *firstDate_ = nullptr;
    QDateEdit *lastDate_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;
};

// Opens every window of the ledgers and the lending and registration statistics from the main menu.
void registerLedgerWindows();

}  // namespace soramiru
