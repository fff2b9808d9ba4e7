#pragma once
// The backup that happens without anyone remembering it: once a day, at the
// first close of the program (or from a scheduled command), into a folder of
// its own with a number of daily and weekly generations. Each is verified as
// a manual backup is; the oldest go only after a new one was verified. The
// outcome is kept in the settings database, so a failure is told at the next
// start until a backup succeeds again.

#include "core/backup/DataBackup.h"
#include "core/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace soramiru {
class TDM;
}

namespace soramiru::backup::autobackup {

struct Settings {
    bool enabled = true;
    QString folder;
    int daily = 7;
    int weekly = 4;
};

QString defaultFolder();
Settings load(Database &settings);
void store(Database &settings, const Settings &s);

// What is backed up: the local data folder, or the server's database.
struct Source {
    bool onServer = false;
    QString dataFolder;
    ServerSettings server;
};

struct Result {
    bool ok = false;
    QString error;
    QString folder;  // the new generation
    Counts counts;
    QStringList removed;  // generations pruned after it
};

// What the data module has open.
Source sourceOf(TDM &dm);

// Whether no automatic backup succeeded yet on today's date.
bool due(Database &settings, const QDate &today);

// Makes one generation in the configured folder (or in folderOverride when
// given), verifies it, prunes the old ones and records the outcome.
Result run(Database &settings, Database &data, const Source &source, const QDateTime &now = QDateTime::currentDateTime(),
           const Progress &progress = {}, const QString &folderOverride = {});

// The names of a generation's folder, and back.
QString generationName(const QDateTime &taken);
std::optional<QDateTime> parseGeneration(const QString &name);

// The generations (folder names) to remove: everything but the newest of each
// of the last `daily` days and of each of the last `weekly` weeks that have one.
QStringList toPrune(const QStringList &names, int daily, int weekly);

// The message for the start when the last automatic backup failed; empty when
// it did not.
QString pendingFailure(Database &settings);

}  // namespace soramiru::backup::autobackup
