/*
 * Sleeps the thread when no Qt application exists; otherwise runs a local event loop until a
 * single-shot timer ends it. Zero or less handles the pending events once and returns.
 */
#include "core/platform/WaitMs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace soramiru {

void waitMs(int ms)
{
    if (!QCoreApplication::instance()) {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace soramiru
