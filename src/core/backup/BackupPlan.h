#pragma once
// Where a backup goes: the target folder the librarian chose, and either a
// new subfolder named after the minute ("時系列保存") or the same folder every
// time ("上書保存"). The data folder arrives as a subfolder of that place.

#include <QDateTime>
#include <QString>

#include <optional>

namespace soramiru::backup {

enum class Method { TimeStamped = 0, Overwrite = 1 };

// The folder shown when none was chosen yet.
QString defaultTarget();

// The destination for the target folder (one trailing separator removed).
// An empty target becomes defaultTarget(), which is written back.
QString destination(QString &target, Method method, const QDateTime &now);

// The message that stops a backup into this destination, if any.
std::optional<QString> destinationProblem(const QString &destination, const QString &target);

// "2024年04月05日13時07分" for the time-stamped subfolder.
QString timeStampName(const QDateTime &time);

}  // namespace soramiru::backup
