/*
 * Registers a function for each import window that builds it on the stack and runs it modally, so
 * the window is gone once exec() returns and nothing here keeps a pointer to it.
 */
#include "lookup/imports/ImportWindows.h"

#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "lookup/imports/TBookCSVLoad.h"
#include "lookup/imports/TBookMarcLoad.h"

namespace soramiru::imports {

void registerImportWindows()
{
    WindowRegistry::instance().add(QStringLiteral("TBookMarcLoad"), [](QWidget *parent, RunContext &run) {
        TBookMarcLoad window(run.dm, run.prompter, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("TBookCSVLoad"), [](QWidget *parent, RunContext &run) {
        TBookCSVLoad window(run.dm, run.prompter, parent);
        window.exec();
    });
}

}  // namespace soramiru::imports
