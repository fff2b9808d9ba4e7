#pragma once
// Where the lookups go: the service addresses, the NDL OAI repository name,
// the Rakuten application id and the MARC database file. All but the Rakuten
// access key are AppConfig settings of the settings database; the access key
// is a credential and lives in a file only its owner may read.

#include "core/db/Database.h"

#include <QString>

namespace soramiru::lookup {

// AppConfig names, for the settings window.
inline const QString kNdlSearchUrl = QStringLiteral("lookup.ndlSearchUrl");
inline const QString kNdlOaiRepository = QStringLiteral("lookup.ndlOaiRepository");
inline const QString kNdlJsonUrl = QStringLiteral("lookup.ndlJsonUrl");
inline const QString kRakutenUrl = QStringLiteral("lookup.rakutenUrl");
inline const QString kRakutenApplicationId = QStringLiteral("lookup.rakutenApplicationId");
inline const QString kMarcDatabase = QStringLiteral("lookup.marcDatabase");

inline const QString kDefaultNdlSearchUrl = QStringLiteral("https://ndlsearch.ndl.go.jp");
inline const QString kDefaultNdlOaiRepository = QStringLiteral("ndlsearch.ndl.go.jp");
// The older NDL service no longer answers; empty means "not configured".
inline const QString kDefaultNdlJsonUrl;
inline const QString kDefaultRakutenUrl = QStringLiteral("https://openapi.rakuten.co.jp");
// Relative paths are taken from the settings database's folder.
inline const QString kDefaultMarcDatabase = QStringLiteral("marc.sqlite");

struct LookupSettings {
    QString ndlSearchUrl;      // no trailing "/"
    QString ndlOaiRepository;
    QString ndlJsonUrl;        // empty: the older service is not used
    QString rakutenUrl;
    QString rakutenApplicationId;
    QString rakutenAccessKey;  // never logged or shown
    QString marcDatabasePath;  // absolute

    // Reads the settings database and the access-key file.
    static LookupSettings load(Database &settings, const QString &accessKeyFile);
};

// The per-user file that holds the Rakuten access key (owner read/write only).
QString defaultAccessKeyFile();
QString loadAccessKey(const QString &file);
// An empty key removes the file. Returns false when the file cannot be written.
bool saveAccessKey(const QString &file, const QString &key);

}  // namespace soramiru::lookup
