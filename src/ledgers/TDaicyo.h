#pragma once
// The six ledger windows: a range (book numbers or a period), for the grouped
// ledgers a code range with drop-down lists, "実　　行" and close. The inputs
// are kept in the window's Regist row between runs.

#include "core/widgets/TLibEdit.h"
#include "ledgers/Ledgers.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace soramiru {

class Prompter;
class TDM;
namespace report {
class ReportPresenter;
}

// The organisation name the reports print (head.meisyou).
QString organisationName(TDM &dm);

class TDaicyo : public QDialog {
    Q_OBJECT
public:
    TDaicyo(ledgers::Ledger kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent = nullptr);
    ~TDaicyo() override;

    // "実　　行": the report of the current inputs to the presenter.
    void run();
    ledgers::LedgerInputs inputs() const;
    void done(int result) override;

    QRadioButton *numberChoice() const { return byNumber_; }
    QRadioButton *periodChoice() const { return byPeriod_; }
    TLibEdit *firstNumberEdit() const { return firstNumber_; }
    TLibEdit *lastNumberEdit() const { return lastNumber_; }
    QDateEdit *firstDateEdit() const { return firstDate_; }
    QDateEdit *lastDateEdit() const { return lastDate_; }
    TLibEdit *firstCodeEdit() const { return firstCode_; }
    TLibEdit *lastCodeEdit() const { return lastCode_; }
    QComboBox *firstList() const { return firstList_; }
    QComboBox *lastList() const { return lastList_; }
    QPushButton *runButton() const { return run_; }

private:
    void showRangeKind();
    void selectInList(QComboBox *list, const QString &code);

    ledgers::Ledger kind_;
    TDM &dm_;
    Prompter &prompter_;
    report::ReportPresenter *reports_;
    QRadioButton *byNumber_ = nullptr;
    QRadioButton *byPeriod_ = nullptr;
    QGroupBox *numberBox_ = nullptr;
    QGroupBox *periodBox_ = nullptr;
    TLibEdit *firstNumber_ = nullptr;
    TLibEdit *lastNumber_ = nullptr;
    QDateEdit *firstDate_ = nullptr;
    QDateEdit *lastDate_ = nullptr;
    TLibEdit *firstCode_ = nullptr;
    TLibEdit *lastCode_ = nullptr;
    QComboBox *firstList_ = nullptr;
    QComboBox *lastList_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;
};

// The members by their class names, for a reader who looks for them.
class TDaicyo_Prt : public TDaicyo {
public:
    TDaicyo_Prt(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::Prt, dm, p, r, parent) {}
};
class TDaicyo_NDC : public TDaicyo {
public:
    TDaicyo_NDC(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::Ndc, dm, p, r, parent) {}
};
class TDaicyo_HKN : public TDaicyo {
public:
    TDaicyo_HKN(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::Hkn, dm, p, r, parent) {}
};
class TDaicyo_ZGN : public TDaicyo {
public:
    TDaicyo_ZGN(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::Zgn, dm, p, r, parent) {}
};
class TDaicyo_haiki : public TDaicyo {
public:
    TDaicyo_haiki(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::Haiki, dm, p, r, parent) {}
};
class TDaicyo_NewBooks : public TDaicyo {
public:
    TDaicyo_NewBooks(TDM &dm, Prompter &p, report::ReportPresenter *r, QWidget *parent = nullptr)
        : TDaicyo(ledgers::Ledger::NewBooks, dm, p, r, parent) {}
};

}  // namespace soramiru
