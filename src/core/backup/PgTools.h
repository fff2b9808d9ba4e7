#pragma once
// Which pg_dump and pg_restore the server backup runs: the folder set in the
// settings database (AppConfig "PgToolFolder"), else a search of the usual
// places (platform::findPostgresTool).

#include "core/db/Database.h"

#include <QString>

namespace soramiru::backup::pgtools {

inline constexpr auto kFolderSetting = "PgToolFolder";

// Takes the folder from the settings database just opened; until then, and
// when none is set, the usual places are searched.
void loadSetting(Database &settings);
void setFolder(const QString &folder);
QString folder();

// The full path of the program, or empty when it is nowhere to be found.
QString path(const QString &program);

// Stores folder as the setting (empty: search the usual places) and uses it
// from now on; a folder without pg_dump and pg_restore is refused with the
// message to show.
QString store(Database &settings, const QString &folder);

}  // namespace soramiru::backup::pgtools
