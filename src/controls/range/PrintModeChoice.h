#pragma once
// The "選択" box of the label windows: print a number range (chosen at first)
// or the numbers typed or scanned into a list.

class QGroupBox;
class QRadioButton;
class QWidget;

namespace soramiru {

struct PrintModeChoice {
    QGroupBox *box = nullptr;
    QRadioButton *range = nullptr;  // "範囲を指定して印刷する"
    QRadioButton *list = nullptr;   // "指定した番号を印刷する"
};

PrintModeChoice makePrintModeChoice(QWidget *parent);

}  // namespace soramiru
