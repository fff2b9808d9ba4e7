/*
 * Registers the core's settings panels and its two menu windows, once per run however often it is
 * called; the window names must equal those in mainMenuButtons().
 */
#include "core/widgets/CoreWindows.h"

#include "core/tables/TableRepair.h"
#include "core/widgets/AutoBackupPanel.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/PgToolsPanel.h"
#include "core/widgets/ReadingRecordPanel.h"
#include "core/widgets/TdataBackUpB.h"
#include "core/widgets/RunContext.h"

namespace soramiru {

void registerCoreWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerAutoBackupPanel();
    registerPgToolsPanel();
    registerReadingRecordPanel();
    WindowRegistry::instance().add(QStringLiteral("TableRepair"), [](QWidget *, RunContext &run) {
        tableio::repairTables(run.dm, run.prompter);
    });
    WindowRegistry::instance().add(QStringLiteral("TdataBackUpB"), [](QWidget *parent, RunContext &run) {
        // Lives on the stack because exec() returns only after the window is closed, so the
        // references taken from run stay valid throughout.
        TdataBackUpB window(run.dm, run.prompter, parent);
        window.exec();
    });
}

}  // namespace soramiru
