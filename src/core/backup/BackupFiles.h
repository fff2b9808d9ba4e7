#pragma once
// File steps shared by the backup, the restore and the automatic backup.

#include "core/backup/DataBackup.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace soramiru::backup::files {

// The database, its side files and any staged copy of it.
bool isDatabaseFile(const QString &name);
// Copies through a ".part" file renamed into place, so to is whole or untouched.
bool copyFile(const QString &from, const QString &to, QString *error);
// The files of a data folder (relative paths) without the database, its side
// files, the lock folder and a restore's working files.
QStringList plainFiles(const QString &folder);
// The data folder's own name ("Book"), under which its copy is kept.
QString folderName(const QString &dataFolder);

Outcome failure(const QString &error);
Counts countEach(const std::function<qint64(const QString &)> &count);
void writeInfo(const QString &folder, bool isDump, const QDateTime &taken, const Counts &c);

// A read-only look at a SQLite file that changes nothing in it (no WAL switch).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    // Empty when the file is a sound database, else what is wrong.
    QString check();
    Counts counts();

private:
    QString name_;
    bool open_ = false;
};

// Reads the database of a backup as a copy at copy (see foldedCopy): empty
// when it is a sound library database, with its counts in *counts; else
// the message that says why it cannot be restored.
QString readBackupDatabase(const QString &backupDb, const QString &copy, Counts *counts);

// Whether a database file needs none of the files beside it: no write-ahead
// log or rollback journal there, and its header not in log mode.
bool standsAlone(const QString &db);
// As readBackupDatabase, reading a file that stands alone where it is.
QString readBackupDatabaseInPlace(const QString &backupDb, Counts *counts);

// Runs one of the server's tools; the password comes from the libpq password
// file or the environment, never from the command line.
bool runTool(const QString &program, const QStringList &args, const ServerSettings &server, QString *error);
QStringList connectionArgs(const ServerSettings &s);
// A file for a server tool's command line. On Windows those programs read
// their arguments in the ANSI code page, so the folder goes in a form that
// page can spell (its short name if need be); the file names are ASCII.
QString toolPath(const QString &file);

}  // namespace soramiru::backup::files
