/*
 * Keeps the chosen tool folder in one string for the whole process, guarded by a mutex.
 * loadSetting() fills it from the settings database, store() changes both, and path() reads it at
 * each lookup, so a new folder counts from the next call.
 */
#include "core/backup/PgTools.h"

#include "core/db/DbError.h"
#include "core/platform/PostgresTools.h"
#include "core/schema/AppConfig.h"

#include <QMutex>
#include <QMutexLocker>

namespace soramiru::backup::pgtools {
namespace {

QMutex mutex;
QString configured;

}  // namespace

void loadSetting(Database &settings)
{
    try {
        setFolder(appconfig::get(settings, QString::fromLatin1(kFolderSetting)));
    } catch (const DbError &) {
        // An unreadable setting leaves the search of the usual places.
    }
}

void setFolder(const QString &folder)
{
    const QMutexLocker lock(&mutex);
    configured = folder.trimmed();
}

QString folder()
{
    // Hands out a copy made under the lock, so path() searches the disk without holding the mutex.
    const QMutexLocker lock(&mutex);
    return configured;
}

QString path(const QString &program)
{
    return platform::findPostgresTool(program, folder());
}

QString store(Database &settings, const QString &folder)
{
    const QString chosen = folder.trimmed();
    if (!chosen.isEmpty()) {
        for (const char *program : {"pg_dump", "pg_restore"})
            if (platform::findPostgresTool(QString::fromLatin1(program), chosen).isEmpty())
                return QStringLiteral("%1 に %2 がありません。").arg(chosen, QString::fromLatin1(program));
    }
    // Saved before it is used: if this throws, the folder in use stays as it was.
    appconfig::set(settings, QString::fromLatin1(kFolderSetting), chosen);
    setFolder(chosen);
    return {};
}

}  // namespace soramiru::backup::pgtools
