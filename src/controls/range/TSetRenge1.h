#pragma once
// The date-range dialog. Every showing starts at today in both pickers; on
// closing, by any button, both dates go to RangeStart and RangeEnd as
// "yyyy/MM/dd". Callers go on only on OK.

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;

namespace soramiru {

class TSetRenge1 : public QDialog {
    Q_OBJECT
public:
    TSetRenge1(QString &rangeStart, QString &rangeEnd, QWidget *parent = nullptr);

    void setHeading(const QString &text);
    QString heading() const;
    // Where "today" comes from; tests fix it.
    void setToday(std::function<QDate()> today) { today_ = std::move(today); }

    QDateEdit *startPicker() const { return start_; }
    QDateEdit *endPicker() const { return end_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *cancelButton() const { return cancel_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString &rangeStart_;
    QString &rangeEnd_;
    std::function<QDate()> today_ = [] { return QDate::currentDate(); };
    QLabel *heading_;
    QDateEdit *start_;
    QDateEdit *end_;
    QPushButton *run_;
    QPushButton *cancel_;
};

}  // namespace soramiru
