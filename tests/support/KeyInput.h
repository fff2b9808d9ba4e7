#pragma once
// Typing any text into a widget as key events (QTest only types ASCII).

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace soramiru::test {

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace soramiru::test
