#pragma once
// "図書の削除": deletes the books of a number range (all of them, or only the
// discarded ones) together with their rows of the lending register.

#include "core/widgets/TLibEdit.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace soramiru {

struct RunContext;

class TFBOOK_DEL : public QDialog {
    Q_OBJECT
public:
    explicit TFBOOK_DEL(RunContext &run, QWidget *parent = nullptr);
    ~TFBOOK_DEL() override;

    // "実　　行": the checks, the question with the counts, the deletion; the
    // window closes in every case.
    void execute();

    TLibEdit *fromEdit() const { return from_; }
    TLibEdit *toEdit() const { return to_; }
    QRadioButton *allButton() const { return all_; }
    QRadioButton *discardedButton() const { return discarded_; }
    QPushButton *runButton() const { return run_; }

private:
    RunContext &ctx_;
    TLibEdit *from_ = nullptr;
    TLibEdit *to_ = nullptr;
    QRadioButton *all_ = nullptr;
    QRadioButton *discarded_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

}  // namespace soramiru
