/*
 * Registers three dialogs by name with the window registry; each entry builds its dialog on the
 * stack and runs it modally, so the dialog is destroyed as soon as it closes.
 */
#include "circulation/overdue/OverdueWindows.h"

#include "circulation/lentlist/TFkashidashiShiryo.h"
#include "circulation/overdue/TFmihen.h"
#include "circulation/overdue/Tmihen2.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

namespace soramiru {

void registerOverdueWindows()
{
    // Makes a repeated call harmless: the second one returns before adding the same names again.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFmihen"), [](QWidget *parent, RunContext &run) {
        TFmihen window(run, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("Tmihen2"), [](QWidget *parent, RunContext &run) {
        Tmihen2 window(run, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("TFkashidashiShiryo"), [](QWidget *parent, RunContext &run) {
        TFkashidashiShiryo window(run, parent);
        window.setWindowState(Qt::WindowMaximized);
        window.exec();
    });
}

}  // namespace soramiru
