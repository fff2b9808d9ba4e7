/*
 * Shows a widget, grabs its picture and saves it as a PNG beside the test binary.
 */
#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace soramiru::test {

QString saveScreenshot(QWidget *window, const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("screenshots"));
    const QString file = dir.filePath(QStringLiteral("screenshots/%1.png").arg(name));
    // Takes the larger value per dimension: 300x500 with a hint of 400x200 becomes 400x500.
    window->resize(window->size().expandedTo(window->sizeHint()));
    window->show();
    QCoreApplication::processEvents();
    return window->grab().save(file) ? file : QString();
}

}  // namespace soramiru::test
