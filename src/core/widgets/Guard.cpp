/*
 * Runs a piece of work and turns the exceptions it catches into a warning and a false result.
 */
#include "core/widgets/Guard.h"

#include "core/AppError.h"

#include <QString>

#include <exception>
#include <new>

namespace soramiru {

bool guarded(Prompter &prompter, const std::function<void()> &work)
{
    // bad_alloc derives from std::exception, so its handler must stand before the general one.
    try {
        work();
        return true;
    } catch (const AppError &e) {
        prompter.warn(e.message());
    } catch (const std::bad_alloc &) {
        prompter.warn(QStringLiteral("メモリが不足しています。"));
    } catch (const std::exception &e) {
        prompter.warn(QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace soramiru
