#pragma once
// The button row every report window ends with: "実　　行" and "閉じる" at the
// right, neither pressed by Enter (Enter moves between the inputs). Windows
// with more buttons insert them before "閉じる".

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QPushButton;

namespace soramiru {

struct RunButtons {
    QPushButton *run = nullptr;
    QPushButton *close = nullptr;  // rejects the dialog
    QHBoxLayout *row = nullptr;
    // Puts a button before "閉じる".
    void insert(QPushButton *button) const;
};

// Adds the row to layout.
RunButtons addRunButtons(QDialog *dialog, QBoxLayout *layout);

}  // namespace soramiru
