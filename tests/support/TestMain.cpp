// GoogleTest main with the program's own application object, so tests can
// drive widgets and event loops under the same last boundary as the program.
// An error that reaches that boundary fails the running test instead of
// showing a message box nobody closes.

#include "core/widgets/GuardedApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    soramiru::GuardedApplication app(argc, argv);
    app.setErrorSink([](const QString &message) {
        ADD_FAILURE() << "an error reached the event loop: " << message.toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
