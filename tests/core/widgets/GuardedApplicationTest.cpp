// The last boundary: an error thrown by an event handler is shown once the
// event is done, and the program goes on handling events.

#include "core/AppError.h"
#include "core/widgets/GuardedApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        throw AppError(QStringLiteral(u"サーバーとの接続が切れました"));
    }
};

}  // namespace

TEST(GuardedApplication, AnErrorLeavingAHandlerIsShownOnceAndTheLoopGoesOn)
{
    auto *app = qobject_cast<GuardedApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QStringList shown;
    app->setErrorSink([&](const QString &m) { shown << m; });

    Thrower thrower;
    for (int i = 0; i < 3; ++i)  // a burst: a list failing on every paint
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(thrower.handled, 3);
    EXPECT_TRUE(later);
    EXPECT_EQ(shown, QStringList{QStringLiteral(u"サーバーとの接続が切れました")});

    // A later failure is shown again.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 2);

    app->setErrorSink([](const QString &m) { ADD_FAILURE() << "an error reached the event loop: " << m.toStdString(); });
}
