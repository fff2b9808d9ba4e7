#pragma once
// Making a folder a working folder (and its data folder ready), and making a
// server database ready for several workstations.

#include "core/ui/Prompter.h"

#include <QString>
#include <QStringList>

namespace soramiru::installer {

struct Report {
    bool ok = false;
    QStringList lines;  // what was done, or why not
};

// dataFolder empty: the settings row's data folder, else the default one.
Report initWorkingFolder(const QString &workingFolder, const QString &dataFolder, Prompter &prompter);
// Creates and upgrades the data tables in the server database named by the
// working folder's settings row.
Report initServer(const QString &workingFolder, Prompter &prompter);

}  // namespace soramiru::installer
