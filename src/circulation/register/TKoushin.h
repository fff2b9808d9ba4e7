#pragma once
// "新年度更新処理(1)": deleting the leaving pupils by a range of operational numbers.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace soramiru {

class TKoushin : public QDialog {
    Q_OBJECT
public:
    TKoushin(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    QLineEdit *fromEdit() const { return from_; }
    QLineEdit *toEdit() const { return to_; }
    QPushButton *runButton() const { return run_; }
    // "実　　　行": asks, deletes in one transaction and tells what went; the window stays open.
    void Button1Click();

private:
    TDM &dm_;
    Prompter &prompter_;
    QLineEdit *from_;
    QLineEdit *to_;
    QPushButton *run_;
};

}  // namespace soramiru
