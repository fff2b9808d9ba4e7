/*
 * Finds a PostgreSQL client program by trying places in a fixed order and returning the first hit.
 * postgresInstallRoots supplies the last places to try; findPostgresTool searches them after the
 * configured folder, the application's folder and PATH.
 */
#include "core/platform/PostgresTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>

namespace soramiru::platform {

QStringList postgresInstallRoots()
{
#ifdef _WIN32
    QStringList roots;
    // The variables can name the same folder, depending on whether the process is 32-bit or
    // 64-bit, so a root already listed is left out.
    for (const char *variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        const QString base = qEnvironmentVariable(variable);
        const QString root = QDir::fromNativeSeparators(base) + QStringLiteral("/PostgreSQL");
        if (!base.isEmpty() && !roots.contains(root, Qt::CaseInsensitive))
            roots << root;
    }
    return roots;
#else
    return {QStringLiteral("/usr/lib/postgresql")};
#endif
}

QString findPostgresTool(const QString &name, const QString &configuredFolder, const QStringList &installRoots)
{
    // Returns even when the tool is not there: a wrong setting gives an empty result rather than a
    // program from elsewhere.
    if (!configuredFolder.trimmed().isEmpty())
        return QStandardPaths::findExecutable(name, {QDir::fromNativeSeparators(configuredFolder.trimmed())});
    // applicationDirPath needs an application object, which a caller may not have created.
    if (QCoreApplication::instance()) {
        const QString beside = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
        if (!beside.isEmpty())
            return beside;
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    for (const QString &root : installRoots) {
        QStringList versions = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // "16" is newer than "9.6": compare as version numbers, not as text.
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
            // Greater-than puts the newest first; a folder whose name does not start with a number
            // parses as a null version and sorts last.
            return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
        });
        for (const QString &version : versions) {
            const QString found = QStandardPaths::findExecutable(name, {root + u'/' + version + QStringLiteral("/bin")});
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

}  // namespace soramiru::platform
