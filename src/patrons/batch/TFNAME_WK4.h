/*
 * Declares the dialog that takes two range ends, previews the class list for them and stores them
 * on closing.
 */
#pragma once
// "範囲の指定": the class list of barcodes for a range of operational numbers.

#include "core/widgets/TLibEdit.h"
#include "reports/Report.h"

#include <QDialog>

#include <functional>

class QPushButton;

namespace soramiru {

class Prompter;
class TDM;

class TFNAME_WK4 : public QDialog {
    Q_OBJECT
public:
    TFNAME_WK4(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);
    ~TFNAME_WK4() override;

    void setPreview(std::function<void(const report::Report &)> preview) { preview_ = std::move(preview); }
    // "実　　行".
    void run();

    TLibEdit *fromEdit() const { return from_; }
    TLibEdit *toEdit() const { return to_; }
    QPushButton *runButton() const { return run_; }

    // accept and reject both end in done, so overriding it catches every regular way of closing.
    void done(int result) override;

private:
    TDM &dm_;
    Prompter &prompter_;
    std::function<void(const report::Report &)> preview_;
    // True once done has tried to store the range, whether or not that succeeded.
    bool saved_ = false;
    TLibEdit *from_ = nullptr;
    TLibEdit *to_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
