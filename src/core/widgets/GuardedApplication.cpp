#include "core/widgets/GuardedApplication.h"

#include "core/AppError.h"

#include <QMessageBox>
#include <QTimer>

#include <exception>
#include <new>

namespace soramiru {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    sink_ = [](const QString &message) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), message);
    };
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &e) {
        report(e.message());
    } catch (const std::bad_alloc &) {
        report(QStringLiteral("メモリが不足しています。"));
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("予期しないエラーが発生しました。"));
    }
    return false;
}

void GuardedApplication::report(const QString &message)
{
    // Not shown here: a message box inside a paint or a key event would
    // start a nested loop in the middle of that event. The first message of
    // a burst is shown; the rest would repeat it.
    if (pending_ || showing_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this, message] {
        pending_ = false;
        showing_ = true;
        try {
            if (sink_)
                sink_(message);
        } catch (...) {
        }
        showing_ = false;
    });
}

}  // namespace soramiru
