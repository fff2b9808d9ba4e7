#pragma once
// Saves a window's picture under build/screenshots/ so a person can look at it.

#include <QString>

class QWidget;

namespace soramiru::test {

// Answers the file written, or an empty string when nothing could be written.
QString saveScreenshot(QWidget *window, const QString &name);

}  // namespace soramiru::test
