/*
 * Gathers the lookup configuration from two places, the settings database and the access-key file,
 * into one plain LookupSettings value. Values are trimmed on reading, so blanks typed around them
 * do no harm.
 */
#include "lookup/LookupSettings.h"

#include "core/platform/Secrets.h"
#include "core/schema/AppConfig.h"

#include <QDir>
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
    // With settings in /data/s.sqlite, "marc.sqlite" becomes /data/marc.sqlite, while an absolute
    // path stays as it is. An empty setting stays empty; resolved, it would name the folder
    // itself.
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
    return platform::loadSecret(file).trimmed();
}

bool saveAccessKey(const QString &file, const QString &key)
{
    return platform::saveSecret(file, key.trimmed());
}

}  // namespace soramiru::lookup
