#include "lookup/LookupSettings.h"

#include "core/schema/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace soramiru::lookup {
namespace {

QString address(Database &settings, const QString &name, const QString &fallback)
{
    QString url = appconfig::get(settings, name, fallback).trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

}  // namespace

LookupSettings LookupSettings::load(Database &settings, const QString &accessKeyFile)
{
    LookupSettings s;
    s.ndlSearchUrl = address(settings, kNdlSearchUrl, kDefaultNdlSearchUrl);
    s.ndlOaiRepository = appconfig::get(settings, kNdlOaiRepository, kDefaultNdlOaiRepository).trimmed();
    s.ndlJsonUrl = address(settings, kNdlJsonUrl, kDefaultNdlJsonUrl);
    s.rakutenUrl = address(settings, kRakutenUrl, kDefaultRakutenUrl);
    s.rakutenApplicationId = appconfig::get(settings, kRakutenApplicationId).trimmed();
    s.rakutenAccessKey = loadAccessKey(accessKeyFile);

    const QString marc = appconfig::get(settings, kMarcDatabase, kDefaultMarcDatabase).trimmed();
    const QString base = settings.filePath().isEmpty() ? QDir::currentPath()
                                                       : QFileInfo(settings.filePath()).absolutePath();
    s.marcDatabasePath = marc.isEmpty() ? QString() : QDir(base).absoluteFilePath(marc);
    return s;
}

QString defaultAccessKeyFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("rakuten-access-key"));
}

QString loadAccessKey(const QString &file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

bool saveAccessKey(const QString &file, const QString &key)
{
    if (file.isEmpty())
        return false;
    if (key.trimmed().isEmpty())
        return !QFile::exists(file) || QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Narrow the permissions before the key is written, not after.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = key.trimmed().toUtf8();
    return f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace soramiru::lookup
