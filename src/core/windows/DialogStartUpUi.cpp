/*
 * Puts the start-up's questions on screen as modal dialogs, built afresh for each call; answers
 * are read after exec() returns, while the dialog still exists.
 */
#include "core/windows/DialogStartUpUi.h"

#include "core/windows/THead1.h"
#include "core/windows/TPW.h"
#include "core/windows/TSetUphoujinmei.h"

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
