#pragma once
// Paths for C libraries that open files with the narrow (8-bit) calls. On
// Windows those calls read the ANSI code page, not UTF-8, so a folder named
// in Japanese cannot be reached under code page 1252, and under 932 only by
// its CP932 bytes. Libraries that take UTF-8 (SQLite, libzint) get
// QString::toUtf8() instead.

#include <QByteArray>
#include <QString>

namespace soramiru::platform {

// The narrow form of an existing folder that the C runtime's fopen()
// reaches: UTF-8 on POSIX; on Windows the ANSI form when every character
// survives the code page, else the folder's short (8.3) name when that is
// ASCII. Empty when there is none.
QByteArray narrowFolderPath(const QString &folder);

}  // namespace soramiru::platform
