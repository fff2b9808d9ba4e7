#pragma once
// "未返却処理": the overdue books due by a date, printed as class lists, a
// due-date list or a request letter per patron. The range and the letter
// preface are remembered when the window closes.

#include "circulation/overdue/Overdue.h"
#include "core/widgets/RunContext.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace soramiru {

class TFmihen : public QDialog {
    Q_OBJECT
public:
    enum class Output { ClassPaged, ClassContinuous, DueDate, Letters };

    TFmihen(RunContext &run, QWidget *parent = nullptr);

    QDateEdit *cutoffEdit() const { return cutoff_; }
    QLineEdit *fromEdit() const { return from_; }
    QLineEdit *toEdit() const { return to_; }
    QPlainTextEdit *prefaceEdit() const { return preface_; }
    QRadioButton *titlesOnButton() const { return titlesOn_; }
    QRadioButton *titlesOffButton() const { return titlesOff_; }
    QPushButton *outputButton(Output which) const { return buttons_[int(which)]; }
    // The preface file of the data folder.
    QString prefaceFile() const;

    // One of the four buttons: the report in the preview, or a message.
    void print(Output which);
    void done(int result) override;

private:
    void load();
    void save();

    RunContext &run_;
    QDateEdit *cutoff_;
    QLineEdit *from_, *to_;
    QPlainTextEdit *preface_;
    QRadioButton *titlesOn_, *titlesOff_;
    QPushButton *buttons_[4];
    bool prefaceUnreadable_ = false;
    bool saved_ = false;
};

}  // namespace soramiru
