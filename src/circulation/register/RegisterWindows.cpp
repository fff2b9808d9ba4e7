/*
 * Adds an opener for each of four dialogs to the shared WindowRegistry. An opener builds its
 * dialog on the stack, takes what it needs from the RunContext and blocks in exec() until the
 * dialog closes.
 */
#include "circulation/register/RegisterWindows.h"

#include "circulation/register/TCyosei.h"
#include "circulation/register/TKoushin.h"
#include "circulation/register/Tkoushin2.h"
#include "circulation/register/Tkashibo.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

namespace soramiru {

void registerRegisterWindows()
{
    // The flag outlives the call, so a repeated call returns before it can add the same names
    // twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TCyosei"), [](QWidget *parent, RunContext &run) {
        TCyosei window(run.dm, run.prompter, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("Tkashibo"), [](QWidget *parent, RunContext &run) {
        Tkashibo window(run, parent);
        window.setWindowState(Qt::WindowMaximized);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("TKoushin"), [](QWidget *parent, RunContext &run) {
        TKoushin window(run.dm, run.prompter, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("Tkoushin2"), [](QWidget *parent, RunContext &run) {
        Tkoushin2 window(run.dm, run.prompter, parent);
        window.exec();
    });
}

}  // namespace soramiru
