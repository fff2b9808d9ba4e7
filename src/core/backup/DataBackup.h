#pragma once
// A backup of the library's data that can really be restored. The database
// is copied with the engine's own means while the program keeps it open: a
// snapshot of the SQLite file (VACUUM INTO, consistent even while another
// desk writes), or PostgreSQL's own dump on a server. The copy is verified
// before it is called a backup; a failure is reported as one.

#include "core/db/Database.h"

#include <QDateTime>
#include <QString>

#include <functional>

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
    QString error;    // what went wrong, for the message
    QString folder;   // where the backup is (the data folder's copy, or the dump's folder)
    Counts counts;
};

// done of total steps; answering false cancels.
using Progress = std::function<bool(int done, int total)>;

inline QString databaseFileName() { return QStringLiteral("data.sqlite"); }
inline QString dumpFileName() { return QStringLiteral("data.dump"); }

// Counts of the main tables (-1 for a table that is missing).
Counts countRows(Database &db);

// Local data: the data folder arrives as destination/<name of the data folder>,
// with every file of it and a verified snapshot of its database.
Outcome backupLocal(Database &data, const QString &dataFolder, const QString &destination,
                    const Progress &progress = {});

// Server data: destination/<database name>/data.dump by the server's dump tool,
// checked by reading its table of contents.
Outcome backupServer(Database &data, const ServerSettings &server, const QString &destination);

// What a backup folder holds: its kind, time, counts. ok is false (with the
// reason) when the folder holds no usable backup.
struct BackupInfo {
    bool ok = false;
    bool isDump = false;
    QString error;
    QDateTime taken;
    Counts counts;
};
BackupInfo inspect(const QString &backupFolder);

// Replaces the local data by the backup in backupFolder. The current data is
// first backed up (time-stamped) under keepTarget; the database file is then
// swapped in one rename, its side files removed, and the data database
// reopened into reopen (the caller's data module). Files beside the database
// come back too.
Outcome restoreLocal(std::unique_ptr<Database> &data, const QString &dataFolder, const QString &backupFolder,
                     const QString &keepTarget, const QDateTime &now = QDateTime::currentDateTime());

// Replaces the server's data by the dump in backupFolder in one transaction,
// after dumping the current data under keepTarget.
Outcome restoreServer(Database &data, const ServerSettings &server, const QString &backupFolder,
                      const QString &keepTarget, const QDateTime &now = QDateTime::currentDateTime());

}  // namespace soramiru::backup
