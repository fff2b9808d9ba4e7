#pragma once
// "貸出簿ファイル": browsing and correcting the lending register, its display
// ranges and date restriction, the deletion of returned loans by period and
// the export. Closing after an edited row opens the readjustment.

#include "circulation/register/LendingRegister.h"
#include "core/widgets/RunContext.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace soramiru {

class TLibXGrid;

class Tkashibo : public QDialog {
    Q_OBJECT
public:
    Tkashibo(RunContext &run, QWidget *parent = nullptr);

    TLibXGrid *grid() const { return grid_; }
    circulation::RegisterPages &pages() { return pages_; }
    QRadioButton *allButton() const { return all_; }
    QRadioButton *onLoanButton() const { return onLoan_; }
    QRadioButton *studentButton() const { return student_; }
    QLineEdit *studentEdit() const { return studentEdit_; }
    QRadioButton *periodOffButton() const { return periodOff_; }
    QRadioButton *periodOnButton() const { return periodOn_; }
    QPushButton *periodButton() const { return period_; }
    QPushButton *navigatorButton(const QString &name) const;
    bool rowEdited() const { return rowEdited_; }

    // "期間指定": a new date restriction from the date dialog (none when cancelled).
    void askPeriod();
    // "期間指定での削除".
    void deleteByPeriod();
    void showRange();
    void done(int result) override;

private:
    void moveTo(int row);
    // Writes the new row of ＋; tells the operator when it lacks a book or patron.
    bool savePending();

    RunContext &run_;
    circulation::RegisterPages pages_;
    circulation::RegisterModel *model_;
    circulation::RegisterFilter filter_;
    TLibXGrid *grid_;
    QRadioButton *all_, *onLoan_, *student_, *periodOff_, *periodOn_;
    QWidget *studentBox_;
    QLineEdit *studentEdit_;
    QPushButton *period_;
    QList<QPushButton *> navigator_;
    bool rowEdited_ = false;
};

}  // namespace soramiru
