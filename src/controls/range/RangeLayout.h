#pragma once
// The shared face of the two range dialogs: a heading, the start and end
// inputs joined by "～", and the buttons 実行 and cancel; Enter runs through
// the inputs to 実行.

class QDialog;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace soramiru {

struct RangeButtons {
    QPushButton *run;
    QPushButton *cancel;
};

RangeButtons layOutRange(QDialog *dialog, QLabel *heading, const QString &startTitle, const QString &endTitle,
                         QWidget *start, QWidget *end);

}  // namespace soramiru
