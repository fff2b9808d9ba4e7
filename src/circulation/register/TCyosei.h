#pragma once
// "貸 出 簿 調 整": the readjustment with its progress bar; opened from the
// main menu and by the register editor after an edited row.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace soramiru {

class TCyosei : public QDialog {
    Q_OBJECT
public:
    TCyosei(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return bar_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *cancelButton() const { return cancel_; }
    // "実　　行": runs the readjustment and closes the window when it is done.
    void Button1Click();

private:
    TDM &dm_;
    Prompter &prompter_;
    QProgressBar *bar_;
    QPushButton *run_;
    QPushButton *cancel_;
};

}  // namespace soramiru
