/*
 * Shows the program's messages and questions as modal boxes and turns the button pressed into an
 * Answer; each call returns only when its box is closed.
 */
#include "core/widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace soramiru {

void MessageBoxPrompter::inform(const QString &text)
{
    QMessageBox::information(parent_, QApplication::applicationDisplayName(), text);
}

void MessageBoxPrompter::warn(const QString &text)
{
    QMessageBox::warning(parent_, QApplication::applicationDisplayName(), text);
}

Answer MessageBoxPrompter::ask(const QString &text, AskButtons buttons, Tone tone)
{
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case AskButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case AskButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case AskButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    }
    const auto icon = tone == Tone::Warning ? QMessageBox::Warning : QMessageBox::Question;
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, set, parent_);
    // Escape or the window's cross counts as Qt's escape button: Cancel where the box has one, so
    // Answer::Cancel, but No in a YesNo box, so Answer::No.
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
    }
}

}  // namespace soramiru
