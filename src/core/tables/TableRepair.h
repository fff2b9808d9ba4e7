#pragma once
// The repair of every table offered on the main menu: rebuilds the indexes
// and compacts, after asking.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

namespace soramiru::tableio {

QString repairQuestion();
// False when the user declined. A table that is missing or fails is passed over.
bool repairTables(TDM &dm, Prompter &prompter);

}  // namespace soramiru::tableio
