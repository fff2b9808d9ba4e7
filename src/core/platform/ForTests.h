#pragma once
// What the tests need of the system and the program does not: the ways a
// folder can be reached under another name.

#include <QString>

namespace soramiru::platform::fortests {

// Makes link a link to the existing folder target, as the system makes one
// without special rights: a symbolic link on POSIX, a directory junction on
// Windows (QFile::link makes a .lnk shortcut there, which only the desktop
// shell follows). False, with why, when it cannot.
bool makeFolderLink(const QString &target, const QString &link, QString *why);

// The short (8.3) spelling of an existing path on Windows; empty elsewhere
// or when the volume keeps none.
QString shortSpelling(const QString &path);

// Whether the process pid is still running (a zombie waiting for its parent
// counts as gone), and a hard end for one a test left behind.
bool processRunning(qint64 pid);
void endProcess(qint64 pid);

}  // namespace soramiru::platform::fortests
