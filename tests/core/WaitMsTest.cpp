/*
 * Checks that waitMs keeps the event loop running while it waits, so timers and queued calls are
 * delivered.
 */
#include "core/platform/WaitMs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;

TEST(WaitMs, DeliversTimersAndPostedEventsWhileWaiting)
{
    bool timerFired = false;
    bool posted = false;
    QTimer::singleShot(10, [&] { timerFired = true; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    waitMs(60);
    // Up to 5 ms less than the requested 60 is accepted.
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(posted);
}

TEST(WaitMs, ZeroStillHandlesPendingEvents)
{
    bool posted = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
    // The queued call must run before this returns, although there is no time to wait.
    waitMs(0);
    EXPECT_TRUE(posted);
}
