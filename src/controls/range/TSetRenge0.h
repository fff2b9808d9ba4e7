#pragma once
// The number-range dialog: a range of book numbers. It keeps its inputs from
// one use to the next; on closing, by any button, it writes both texts as
// typed into RangeStart and RangeEnd. Callers go on unless it was cancelled.

#include "core/widgets/TLibEdit.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace soramiru {

class Prompter;

// The integer a range text stands for; nullopt when it is not one.
std::optional<int> rangeNumber(const QString &text);

class TSetRenge0 : public QDialog {
    Q_OBJECT
public:
    TSetRenge0(QString &rangeStart, QString &rangeEnd, Prompter *prompter = nullptr, QWidget *parent = nullptr);
    ~TSetRenge0() override;

    void setPrompter(Prompter &prompter) { prompter_ = &prompter; }
    // Callers replace the heading (and the caption, setWindowTitle) per use.
    void setHeading(const QString &text);
    QString heading() const;

    TLibEdit *startEdit() const { return start_; }
    TLibEdit *endEdit() const { return end_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *cancelButton() const { return cancel_; }

    void done(int result) override;

private:
    void checkNumber(const TLibEdit *edit);

    QString &rangeStart_;
    QString &rangeEnd_;
    std::unique_ptr<Prompter> ownPrompter_;
    Prompter *prompter_;
    QLabel *heading_;
    TLibEdit *start_;
    TLibEdit *end_;
    QPushButton *run_;
    QPushButton *cancel_;
};

}  // namespace soramiru
