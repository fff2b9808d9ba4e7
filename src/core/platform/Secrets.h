#pragma once
// Where the program keeps secrets (the server password file, the Rakuten
// access key), whatever protects files on this system: on POSIX a file only
// its owner can read (mode 0600); on Windows a file whose access list names
// only the user, and for the keys the program itself reads, encrypted with
// the user's Data Protection API key as well.

#include <QByteArray>
#include <QString>

namespace soramiru::platform {

// Writes content to path (missing folders made) so that only the current
// user can read it; replaces the file whole. For files other programs read
// in clear, such as libpq's password file.
bool writeOwnerOnlyFile(const QString &path, const QByteArray &content);

// Whether only the current user can reach the file: on POSIX no mode bits
// for group or others; on Windows an access list of its own (nothing
// inherited from the folder) that lets in the current user alone.
bool isOwnerOnly(const QString &path);

// Readies the data folder's database file, which holds the patrons' names,
// before it is opened. On POSIX a missing file is made empty with mode 0600
// (SQLite takes an empty file for a new database) and an existing one, with
// the journal, log and shared-memory files beside it, loses its group and
// other bits; SQLite gives the side files it makes later the main file's
// mode. On Windows nothing changes: the installer's access list lets the
// PC's users share the data folder by design. False when a file stays open
// to others (one another user owns, a share that keeps no modes).
bool makeDatabaseOwnerOnly(const QString &file);

// A secret only this program reads: written owner-only, and on Windows
// encrypted for the current user. An empty secret removes the file.
bool saveSecret(const QString &path, const QString &secret);
// The secret saved at path; empty when there is none or it cannot be read
// (another user's, or another machine's on Windows).
QString loadSecret(const QString &path);

}  // namespace soramiru::platform
