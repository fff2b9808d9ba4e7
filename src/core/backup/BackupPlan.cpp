/*
 * Works out and checks a backup's destination from text and the time alone, without touching the
 * disk.
 */
#include "core/backup/BackupPlan.h"

#include <QDir>

namespace soramiru::backup {

QString defaultTarget()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\BookBackUp");
#else
    return QDir::homePath() + QStringLiteral("/BookBackUp");
#endif
}

QString timeStampName(const QDateTime &time)
{
    // Without an AM/PM mark "hh" counts to 23, and the padded parts make names sort by time.
    return time.toString(QStringLiteral("yyyy'年'MM'月'dd'日'hh'時'mm'分'"));
}

QString destination(QString &target, Method method, const QDateTime &now)
{
    if (target.isEmpty())
        target = defaultTarget();
    // One form inside ('/'); windows show it with the system's separators.
    QString dest = QDir::fromNativeSeparators(target);
    // A lone "/" stays, but "C:/" becomes "C:". Time-stamped, it goes on as a folder under "C:/";
    // with Overwrite, destinationProblem refuses it.
    if (dest.size() > 1 && dest.endsWith(u'/'))
        dest.chop(1);
    if (method == Method::TimeStamped)
        dest += u'/' + timeStampName(now);
    return dest;
}

std::optional<QString> destinationProblem(const QString &destination, const QString &target)
{
    // A drive letter without its root ("C:") names no folder.
    const bool bareDrive = destination.size() >= 2 && destination.at(1) == u':'
                           && !destination.contains(QStringLiteral(":\\")) && !destination.contains(QStringLiteral(":/"));
    // "C:" and "D:books" are bare drives, "C:/books" is not.
    if (bareDrive || destination.size() <= 1)
        return QStringLiteral("保存先のデータパス名が正しくないので、確かめてください。");
    if (target.size() <= 1)
        return QStringLiteral("保存先のデータパス名を確かめてみてください。");
    return std::nullopt;
}

}  // namespace soramiru::backup
