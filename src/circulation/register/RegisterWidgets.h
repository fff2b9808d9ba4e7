#pragma once
// Small widgets the register and new-year windows share.

#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace soramiru {

// A word-wrapped text, bold for headings.
QLabel *wrappedLabel(QWidget *parent, const QString &text, bool bold = false);
// A button that Enter never presses, named for tests.
QPushButton *namedButton(QWidget *parent, const QString &name, const QString &caption, QSize minimum);

}  // namespace soramiru
