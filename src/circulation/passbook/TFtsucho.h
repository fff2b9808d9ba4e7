#pragma once
// 「読書通帳」 (page 資料作成): a pupil by the fixed number or a class by the
// first three digits of the operational number, printed on from the last
// line (続きから印刷) or from the first (最初から印刷). Thin: the printing is
// printPassbooks().

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace soramiru {

struct RunContext;

class TFtsucho : public QDialog {
    Q_OBJECT
public:
    TFtsucho(RunContext &run, QWidget *parent = nullptr);

private:
    void print(bool fromStart);

    RunContext &run_;
    QRadioButton *byPatron_, *byClass_;
    QLineEdit *patron_, *class_;
    QCheckBox *pages_;
    QPushButton *onward_, *whole_;
};

void registerPassbookWindow();

}  // namespace soramiru
