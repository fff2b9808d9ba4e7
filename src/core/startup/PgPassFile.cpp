/*
 * Finds, reads and rewrites entries of the libpq password file. store and hasEntry recognise a
 * line by the prefix that keyOf builds, so both must escape the fields in the same way. store
 * reads all lines, leaves out the ones for the same key, appends the new one and writes the whole
 * file again.
 */
#include "core/startup/PgPassFile.h"

#include "core/platform/Secrets.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace soramiru::pgpass {
namespace {

QString escaped(const QString &field)
{
    QString out = field;
    // Backslashes go first: a:b becomes a\:b, whereas the other order would double the backslash
    // just put before the colon.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u':', QStringLiteral("\\:"));
    return out;
}

QString keyOf(const QString &host, int port, const QString &database, const QString &user)
{
    // The closing colon ends the user name, so an entry for "anna" is not taken for one for "ann".
    return QStringList{escaped(host), QString::number(port), escaped(database), escaped(user)}.join(u':') + u':';
}

QStringList readLines()
{
    QFile f(path());
    // A file that cannot be opened counts as having no lines, which is the normal case before the
    // first store.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

QString path()
{
    const QString env = qEnvironmentVariable("PGPASSFILE");
    if (!env.isEmpty())
        return env;
#ifdef Q_OS_WIN
    return qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf");
#else
    return QDir::homePath() + QStringLiteral("/.pgpass");
#endif
}

bool hasEntry(const QString &host, int port, const QString &database, const QString &user)
{
    const QString key = keyOf(host, port, database, user);
    for (const QString &line : readLines())
        if (line.startsWith(key))
            return true;
    return false;
}

bool store(const QString &host, int port, const QString &database, const QString &user, const QString &password)
{
    const QString key = keyOf(host, port, database, user);
    QStringList lines;
    for (const QString &line : readLines())
        if (!line.startsWith(key))
            lines << line;
    lines << key + escaped(password);

    // libpq ignores a password file that others can read.
    return platform::writeOwnerOnlyFile(path(), (lines.join(u'\n') + u'\n').toUtf8());
}

}  // namespace soramiru::pgpass
