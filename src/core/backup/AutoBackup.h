#pragma once
// The backup that happens without anyone remembering it: once a day, at the
// first close of the program (or from a scheduled command), into a folder of
// its own with a number of daily and weekly generations. Each is verified as
// a manual backup is; the oldest go only after a new one was verified. The
// start and the outcome of a run are kept in the settings database, so a
// failure, or a run that never finished (the program killed, the power cut),
// is told at the next start until a backup succeeds again.
//
// Only verified backups count as generations: a folder named as one that
// holds a backup with its record (backup-info.ini) that passes its check.
// Anything else in the folder is kept, with two exceptions that are this
// feature's own: a folder a stopped run left (its mark says so, and the run's
// lock file is no longer held by a live program on any computer sharing the
// folder) is removed. A folder dated after now (a clock that ran ahead) is
// neither counted nor removed, but told.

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
    QStringList removed;     // generations pruned after it
    QStringList unfinished;  // folders of stopped runs, removed
    QStringList future;      // folders dated after the run, kept and not counted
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

// What the librarian should know about a run beyond its success or failure
// (folders dated in the future); empty when nothing.
QString notice(const Result &r);

// The message for the start when the last automatic backup failed or never
// finished; empty when it succeeded (or one is running right now).
QString pendingFailure(Database &settings);

}  // namespace soramiru::backup::autobackup
