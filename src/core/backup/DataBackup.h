#pragma once
// A backup of the library's data that can really be restored. The database
// is copied with the engine's own means while the program keeps it open: a
// snapshot of the SQLite file (VACUUM INTO, consistent even while another
// desk writes), or PostgreSQL's own dump on a server. The copy is verified
// before it is called a backup; a failure is reported as one.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace soramiru::platform {
class DataFolderUse;
}

namespace soramiru::backup {

struct Counts {
    qint64 books = -1;
    qint64 patrons = -1;
    qint64 loans = -1;
    qint64 reservations = -1;
};

struct Outcome {
    bool ok = false;
    bool cancelled = false;
    // A server restore whose data went in but whose tables were not brought
    // to this version (the connection went away in between): not ok, yet
    // not "nothing changed" either; the next connection upgrades them.
    bool restoredButNotUpgraded = false;
    QString error;    // what went wrong, for the message
    QString folder;   // where the backup is (the data folder's copy, or the dump's folder)
    Counts counts;
};

// done of total steps; answering false cancels.
using Progress = std::function<bool(int done, int total)>;

inline QString databaseFileName() { return QStringLiteral("data.sqlite"); }
inline QString dumpFileName() { return QStringLiteral("data.dump"); }
inline QString infoFileName() { return QStringLiteral("backup-info.ini"); }

// The message that stops writing into destination because it is the data
// folder, lies inside it or holds it (a backup there would be renamed over
// the live data).
std::optional<QString> overlapProblem(const QString &destination, const QString &dataFolder);

// A folder under parent that did not exist before: name, else "name(2)",
// "name(3)"... Made on the spot, so two programs never get the same one.
// Empty when none could be made.
QString claimNewFolder(const QString &parent, const QString &name);

// Counts of the main tables (-1 for a table that is missing).
Counts countRows(Database &db);

// Local data: the data folder arrives as destination/<name of the data folder>,
// with every file of it and a verified snapshot of its database. Refused when
// the destination overlaps the data folder.
Outcome backupLocal(Database &data, const QString &dataFolder, const QString &destination,
                    const Progress &progress = {});

// Server data: destination/<database name>/data.dump by the server's dump tool,
// checked by reading its table of contents; the counts are taken in the
// dump's own snapshot. The dump runs on a connection of its own: data, the
// connection in use, is left as it is.
Outcome backupServer(Database &data, const ServerSettings &server, const QString &destination);

// Points between the steps of a server backup and restore where a test acts
// (another workstation writes, the dump is damaged, the connection is lost).
// Unset in the program.
struct ServerStepHooks {
    std::function<void(const QString &folder)> beforeDump;  // counted, pg_dump not started
    std::function<void(const QString &dump)> afterDump;     // written, not yet checked
    std::function<void()> beforeUpgrade;                    // pg_restore committed, tables not upgraded
};
ServerStepHooks &serverStepHooks();

// What a backup folder holds: its kind, time, counts. ok is false (with the
// reason) when the folder holds no usable backup: a database that fails its
// check, a dump that the server's restore tool cannot read. A database is
// read as a private copy with its log, as a restore brings it in; nothing is
// written into the folder.
struct BackupInfo {
    bool ok = false;
    bool isDump = false;
    QString error;
    QDateTime taken;
    Counts counts;
};
BackupInfo inspect(const QString &backupFolder);

// Asked with the counts of the data a restore is about to bring in; false
// cancels it with nothing changed.
using ConfirmRestore = std::function<bool(const Counts &)>;

// Replaces the local data by the backup in backupFolder, all or nothing:
// afterwards the data folder holds what the backup holds, no more. Needs
// the data folder alone (own: this program's registration as a user). The
// backup's database, with its log when the folder was copied by hand from a
// live one, is copied beside the live one, upgraded to this version's tables
// and checked, and its counts go to confirm. Then the current data is backed
// up into a new folder under keepTarget, never over an earlier one, and the
// database and the files beside it are swapped in under a journal that the
// next start reads to undo a swap a power cut stopped; a file the backup
// lacks goes out, kept in that copy. On any failure nothing changes and
// nothing made on the way stays. Nothing is written into backupFolder.
// data is reopened on the restored (or untouched) file.
Outcome restoreLocal(std::unique_ptr<Database> &data, const QString &dataFolder, const QString &backupFolder,
                     const QString &keepTarget, Prompter &prompter, const platform::DataFolderUse *own = nullptr,
                     const QDateTime &now = QDateTime::currentDateTime(), const ConfirmRestore &confirm = {});

// Replaces the server's data by the dump in backupFolder in one transaction,
// after dumping the current data into a new folder under keepTarget; needs
// the server's data alone and upgrades the tables after. When the upgrade
// fails after the dump went in, the outcome says so (restoredButNotUpgraded,
// with the kept folder): the data is the backup's then, not the old one.
Outcome restoreServer(Database &data, const ServerSettings &server, const QString &backupFolder,
                      const QString &keepTarget, Prompter &prompter, const QDateTime &now = QDateTime::currentDateTime());

// Undoes a restore whose swap a power cut or a crash stopped half-way, and
// clears what a finished or failed one left. True when a swap was undone.
// When another program holds a file the undo needs, the journal stays for
// the next try and *error says why (false then).
bool recoverInterruptedRestore(const QString &dataFolder, QString *error = nullptr);

}  // namespace soramiru::backup
