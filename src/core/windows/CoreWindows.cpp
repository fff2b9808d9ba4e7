/*
 * Adds the table repair to the window registry under the name TableRepair; the static flag keeps
 * later calls from adding it again.
 */
#include "core/windows/CoreWindows.h"

#include "core/tables/TableRepair.h"
#include "core/windows/MainMenu.h"

namespace soramiru {

void registerCoreWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TableRepair"), [](QWidget *, TDM &dm, Prompter &prompter) {
        tableio::repairTables(dm, prompter);
    });
}

}  // namespace soramiru
