#pragma once
// Renaming, replacing and removing files that another program may hold open.
// On Windows a file held open (by a virus scanner for a moment, the search's
// background build, a second program) cannot be renamed, replaced or removed
// until it is closed: a plain open there shares reading and writing but not
// deleting. These steps wait a bounded time for such a hold to end. POSIX
// renames over open files, so there they never wait.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <chrono>

namespace soramiru::platform {

// How long a step waits for another program to close a file it needs.
inline constexpr std::chrono::milliseconds kHeldFileWait{5000};

// Whether a file held open by another program blocks its rename, its
// replacement and its removal here (Windows), so that a step fails after
// waiting kHeldFileWait.
bool openFilesBlockChanges();

// Renames from to to, replacing an existing file to in one step. On failure
// *error (when given) says which file and why.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr,
                 std::chrono::milliseconds wait = kHeldFileWait);

// Removes the file; a missing one is no failure.
bool removeFile(const QString &path, QString *error = nullptr, std::chrono::milliseconds wait = kHeldFileWait);

// Removes the folder and everything in it; a missing one is no failure.
bool removeFolder(const QString &path, QString *error = nullptr, std::chrono::milliseconds wait = kHeldFileWait);

// Sets the file's modification time, also while a handle of this or another
// program holds it open for writing (a lock file).
bool setModified(const QString &path, const QDateTime &time);

// A file written beside its place and renamed over it once whole, as
// QSaveFile does; but the rename waits for another program's hold, where
// QSaveFile's fails at once on Windows while a scanner reads the old file.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString &path);
    ~ReplacingFile();  // what was not committed goes
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool open();
    bool write(const QByteArray &bytes);
    // Puts the written file in place of the old one; false leaves the old.
    bool commit();
    QString errorString() const { return error_; }

private:
    QString path_;
    QFile part_;
    QString error_;
};

}  // namespace soramiru::platform
