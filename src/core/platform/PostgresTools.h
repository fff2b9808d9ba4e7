#pragma once
// Where PostgreSQL's client programs (pg_dump, pg_restore) are: the server
// backup needs them, and on Windows they are seldom on PATH.

#include <QString>
#include <QStringList>

namespace soramiru::platform {

// The folders PostgreSQL installs into, each holding one folder per version
// with a bin folder: "C:\Program Files\PostgreSQL" on Windows,
// /usr/lib/postgresql on Debian.
QStringList postgresInstallRoots();

// The full path of the program name, looked up in order: configuredFolder
// (a setting; when set, nowhere else), the folder of this program (the
// installer may put them beside it), PATH, then <root>/<version>/bin under
// each install root, the newest version first. Empty when not found.
QString findPostgresTool(const QString &name, const QString &configuredFolder,
                         const QStringList &installRoots = postgresInstallRoots());

}  // namespace soramiru::platform
