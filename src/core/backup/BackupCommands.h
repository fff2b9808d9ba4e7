#pragma once
// The backup and the restore from the command line, for scripts and scheduled
// tasks; the same steps as the backup window. Each answers the exit status
// (0 done, 1 failed, 2 wrong arguments) and writes the reason of a failure to
// err, the counts to out.
//   soramiru backup [--workdir DIR] [--to FOLDER]
//   soramiru restore FOLDER [--workdir DIR] [--yes]

#include "core/ui/Prompter.h"

#include <QStringList>
#include <QTextStream>

namespace soramiru::backup {

// Without --to: the automatic backup (its folder, generations and record);
// with --to: a time-stamped backup into FOLDER, as the window makes one.
int backupCommand(const QStringList &args, Prompter &prompter, QTextStream &out, QTextStream &err);
// Asks before it replaces the data unless --yes is given.
int restoreCommand(const QStringList &args, Prompter &prompter, QTextStream &out, QTextStream &err);

}  // namespace soramiru::backup
