/*
 * Declares the dialog for changing codes in bulk, which holds only widgets and a reference to the
 * run's context, and exposes its inputs through accessors so that they can be filled and read from
 * outside before convert() is called.
 */
#pragma once
// "コード一括変更": replaces one class, location, funding or acquisition code
// by another over a range of book numbers.

#include "catalogue/batch/BookBatch.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace soramiru {

struct RunContext;

class TFBook_wk4 : public QDialog {
    Q_OBJECT
public:
    explicit TFBook_wk4(RunContext &run, QWidget *parent = nullptr);
    ~TFBook_wk4() override;

    // "変換実行".
    void convert();

    batch::CodeKind kind() const;
    // Indexes the array without a check, so only the four kinds that have a button may be passed,
    // not None.
    QRadioButton *kindButton(batch::CodeKind kind) const { return kinds_[int(kind)]; }
    QLineEdit *fromEdit() const { return from_; }
    QLineEdit *toEdit() const { return to_; }
    QLineEdit *oldCodeEdit() const { return oldCode_; }
    QLineEdit *newCodeEdit() const { return newCode_; }
    QPushButton *runButton() const { return run_; }

private:
    // Held by reference, so the context must outlive the dialog.
    RunContext &ctx_;
    QRadioButton *kinds_[4] = {};
    QLineEdit *from_ = nullptr;
    QLineEdit *to_ = nullptr;
    QLineEdit *oldCode_ = nullptr;
    QLineEdit *newCode_ = nullptr;
    // This is the button that starts the conversion; the run's context is ctx_.
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
