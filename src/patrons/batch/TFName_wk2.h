#pragma once
// "利用者の削除": deletes the patrons of a range of operational numbers.

#include "core/widgets/TLibEdit.h"

#include <QDialog>

class QPushButton;

namespace soramiru {

class Prompter;
class TDM;

class TFName_wk2 : public QDialog {
    Q_OBJECT
public:
    TFName_wk2(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);
    ~TFName_wk2() override;

    // "OK": the checks, the question, the deletion; the dialog closes in every case.
    void ok();

    TLibEdit *fromEdit() const { return from_; }
    TLibEdit *toEdit() const { return to_; }
    QPushButton *okButton() const { return ok_; }

private:
    TDM &dm_;
    Prompter &prompter_;
    TLibEdit *from_ = nullptr;
    TLibEdit *to_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
