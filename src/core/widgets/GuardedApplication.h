#pragma once
// The last boundary of the program: an error that escapes a handler and
// would leave the event loop (which would end the program) is caught where Qt
// delivers the event, shown once the event is done, and the program goes on.
// Handlers catch their own errors (see Guard.h); reaching this is a fault in
// the place that threw, but never a lost morning's work.

#include <QApplication>

#include <functional>

namespace soramiru {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorSink = std::function<void(const QString &message)>;

    GuardedApplication(int &argc, char **argv);

    // Where a caught error is shown; the default is a message box. Called
    // after the failing event, from the event loop, once for a burst of
    // failures (a list that fails to paint fails on every paint).
    void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void report(const QString &message);

    ErrorSink sink_;
    bool pending_ = false;
    bool showing_ = false;
};

}  // namespace soramiru
