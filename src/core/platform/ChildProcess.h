#pragma once
// Programs this one starts and waits for (the server's dump and restore
// tools) end when this program ends, however it ends: a restore killed
// from the task manager must not leave pg_restore replacing the data
// without the lock this program held for it.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace soramiru::platform {

// Starts program in p, tied to this program: on Linux the child gets
// SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG); on
// Windows it starts suspended and runs only once it is in a job that ends
// its processes when this program's last handle to it closes. False (p not
// running) when it did not start or could not be tied.
bool startTied(QProcess &p, const QString &program, const QStringList &args);

}  // namespace soramiru::platform
