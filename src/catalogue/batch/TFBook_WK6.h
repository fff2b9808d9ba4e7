#pragma once
// Discarding books (廃棄) or forbidding their lending (禁帯) by scanning their
// labels one after another; every scan is written and answered at once.

#include "catalogue/batch/BookBatch.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace soramiru {

struct RunContext;

namespace batch {
class FlashLabel;
}

class TFBook_WK6 : public QDialog {
    Q_OBJECT
public:
    enum class Panel { Discard, NoLending };
    TFBook_WK6(RunContext &run, Panel panel, QWidget *parent = nullptr);
    ~TFBook_WK6() override;

    // Enter in the number input.
    void scan();

    Panel panel() const { return panel_; }
    QDateEdit *dateEdit() const { return date_; }  // null on the no-lending panel
    QLineEdit *numberEdit() const { return number_; }
    QLabel *statusLabel() const;
    QPushButton *closeButton() const { return close_; }

private:
    RunContext &run_;
    Panel panel_;
    batch::BookScanner scanner_;
    QDateEdit *date_ = nullptr;
    QLineEdit *number_ = nullptr;
    batch::FlashLabel *status_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
