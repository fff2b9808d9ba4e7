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

// A secret only this program reads: written owner-only, and on Windows
// encrypted for the current user. An empty secret removes the file.
bool saveSecret(const QString &path, const QString &secret);
// The secret saved at path; empty when there is none or it cannot be read
// (another user's, or another machine's on Windows).
QString loadSecret(const QString &path);

}  // namespace soramiru::platform
