/*
 * Runs each start-up window modally and reads the typed value after exec() returns, while the
 * dialog still exists; how it was closed is not looked at.
 */
#include "core/widgets/DialogStartUpUi.h"

#include "core/widgets/THead1.h"
#include "core/widgets/TPW.h"
#include "core/widgets/TSetUphoujinmei.h"

namespace soramiru {

QString DialogStartUpUi::askPassword()
{
    TPW dialog(parent_);
    dialog.exec();
    return dialog.code();
}

QString DialogStartUpUi::askOrganisationName()
{
    TSetUphoujinmei dialog(parent_);
    dialog.exec();
    return dialog.typedName();
}

void DialogStartUpUi::showSettings()
{
    THead1 dialog(dm_, prompter_, parent_);
    dialog.exec();
}

}  // namespace soramiru
