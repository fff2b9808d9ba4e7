#pragma once
// The data of a working folder opened for a command-line step, without
// windows: the settings database, then the local data folder (registered as
// a user, a restore that a power cut stopped undone first) or the server
// (registered as a user). The tables are used as they are.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QString>

namespace soramiru::startup {

// True when dm holds both databases; else *error says why.
bool openForCommand(TDM &dm, const QString &workingFolder, Prompter &prompter, QString *error);

}  // namespace soramiru::startup
