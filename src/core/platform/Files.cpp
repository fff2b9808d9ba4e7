/*
 * Replaces, removes and re-dates files, and writes new contents so that the old file stays until
 * the new one is complete. On Windows another program's open handle can block a change for a
 * moment, so replaceFile and removeFile go through retried, and removeFolder has a loop of its
 * own; elsewhere each tries once. ReplacingFile writes to a part file beside the target, and
 * commit moves it into place with replaceFile. Failures come back as false, with a message except
 * from setModified.
 */
#include "core/platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace soramiru::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long kRetryEveryMs = 50;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_WIN
const wchar_t *wide(const QString &path)
{
    // Points into path's own buffer, so the string must outlive the use. A temporary, as in
    // wide(native(x)), lasts just to the end of the full expression.
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// Whether the failure is another program's open handle, which goes away.
// Renaming over an open file says "access denied", so that counts only
// while an existing file (not a folder) is in the way.
bool heldByAnother(DWORD code, const QString &inTheWay)
{
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return true;
    if (code != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(wide(native(inTheWay)));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString heldMessage(DWORD code, const QString &file)
{
    if (heldByAnother(code, file))
        return QStringLiteral("ほかのプログラムが %1 を開いています。").arg(native(file));
    return qt_error_string(int(code));
}

// Runs step until it succeeds, fails for good, or another program's hold
// outlasts wait; *code is the last failure's.
template <typename Step>
bool retried(Step step, const QString &inTheWay, std::chrono::milliseconds wait, DWORD *code)
{
    const auto deadline = Clock::now() + wait;
    for (;;) {
        // step must leave its failure in GetLastError. The code is saved before heldByAnother
        // runs, because the attribute query there can overwrite it.
        if (step())
            return true;
        *code = GetLastError();
        // The deadline is checked after a try, so even a wait of 0 tries once. With 120 ms and
        // quick failures the tries fall at about 0, 50, 100 and 150 ms.
        if (!heldByAnother(*code, inTheWay) || Clock::now() >= deadline)
            return false;
        QThread::msleep(kRetryEveryMs);
    }
}
#endif

}  // namespace

bool openFilesBlockChanges()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *error, std::chrono::milliseconds wait)
{
    // Returns false in each case, so callers can return its result directly; error may be null.
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1 を %2 にできませんでした。（%3）").arg(native(from), native(to), why);
        return false;
    };
#ifdef Q_OS_WIN
    DWORD code = 0;
    // Named copies, because wide points into them on every retry.
    const QString f = native(from), t = native(to);
    const bool moved = retried(
        [&] { return MoveFileExW(wide(f), wide(t), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0; }, to, wait,
        &code);
    // An open source says "sharing violation", an open target "access denied".
    if (!moved)
        return fail(heldMessage(code, code == ERROR_ACCESS_DENIED ? to : from));
    return true;
#else
    (void)wait;
    std::error_code ec;
    // This overload reports through ec instead of throwing. An existing target is replaced in one
    // step, so readers see either the old file or the new one; a move to another file system
    // fails.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
    return !ec || fail(QString::fromLocal8Bit(ec.message().c_str()));
#endif
}

bool removeFile(const QString &path, QString *error, std::chrono::milliseconds wait)
{
#ifdef Q_OS_WIN
    DWORD code = 0;
    const QString p = native(path);
    // A file already missing counts as removed, so callers need not check first.
    if (retried([&] { return DeleteFileW(wide(p)) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND; }, path, wait, &code))
        return true;
    // A missing parent folder also means there is nothing to remove. retried does not wait on this
    // code, so it arrives here at once.
    if (code == ERROR_PATH_NOT_FOUND)
        return true;
    if (error)
        *error = QStringLiteral("%1 を消せませんでした。（%2）").arg(p, heldMessage(code, path));
    return false;
#else
    (void)wait;
    QFile f(path);
    if (!f.exists() || f.remove())
        return true;
    if (error)
        *error = QStringLiteral("%1 を消せませんでした。（%2）").arg(native(path), f.errorString());
    return false;
#endif
}

bool removeFolder(const QString &path, QString *error, std::chrono::milliseconds wait)
{
    const auto deadline = Clock::now() + wait;
    for (;;) {
        // removeRecursively deletes what it can even when something is held, so a later round has
        // only the rest to do, and a final failure can leave the folder partly emptied.
        QDir dir(path);
        if (!dir.exists() || dir.removeRecursively())
            return true;
        // Where open files do not block removal, waiting would not help, so the first failure is
        // final.
        if (!openFilesBlockChanges() || Clock::now() >= deadline)
            break;
        QThread::msleep(kRetryEveryMs);
    }
    if (error)
        *error = QStringLiteral("%1 を消せませんでした。ほかのプログラムが中のファイルを開いています。").arg(native(path));
    return false;
}

bool setModified(const QString &path, const QDateTime &time)
{
#ifdef Q_OS_WIN
    // Asking for the attributes alone conflicts with no other handle's
    // sharing, not even a lock file's that shares reading only.
    HANDLE h = CreateFileW(wide(native(path)), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // 100-nanosecond steps since 1601-01-01 UTC.
    const quint64 ticks = quint64(time.toMSecsSinceEpoch() + 11644473600000LL) * 10000ULL;
    FILETIME ft;
    // FILETIME holds the count in two 32-bit halves. 1970-01-01 UTC is 116444736000000000 steps:
    // high 0x019DB1DE, low 0xD53E8000.
    ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFULL);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    // The null arguments leave the creation and access times as they are.
    const bool set = SetFileTime(h, nullptr, nullptr, &ft) != 0;
    CloseHandle(h);
    return set;
#else
    QFile f(path);
    // setFileTime needs an open file, but reading is enough, so the contents cannot be touched.
    return f.open(QIODevice::ReadOnly) && f.setFileTime(time, QFileDevice::FileModificationTime);
#endif
}

// The part file sits in the target's own folder, so the final rename stays on one file system. For
// list.csv it is named like list.csv.1a2b3c4d.part, with a random middle so that two writers do
// not share one.
ReplacingFile::ReplacingFile(const QString &path)
    : path_(path),
      part_(QStringLiteral("%1.%2.part").arg(path, QUuid::createUuid().toString(QUuid::Id128).left(8)))
{
}

ReplacingFile::~ReplacingFile()
{
    // Closed first, since Windows does not delete a file that is held open like this. After a
    // successful commit the part name no longer exists and the removal finds nothing.
    if (part_.isOpen())
        part_.close();
    QFile::remove(part_.fileName());
}

bool ReplacingFile::open()
{
    if (part_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    error_ = QStringLiteral("%1\n%2").arg(native(path_), part_.errorString());
    return false;
}

bool ReplacingFile::write(const QByteArray &bytes)
{
    // A short write counts as a failure too. The first error is kept, and it makes commit refuse,
    // so a file with a hole never replaces the target.
    if (part_.write(bytes) == bytes.size())
        return true;
    if (error_.isEmpty())
        error_ = QStringLiteral("%1\n%2").arg(native(path_), part_.errorString());
    return false;
}

bool ReplacingFile::commit()
{
    // Also refuses a second commit, as the first one closed the part file.
    if (!error_.isEmpty() || !part_.isOpen())
        return false;
    // Buffered bytes may meet a full disk only now, so the result is checked before the target is
    // touched. The file must be closed before the move, or on Windows its own handle would block
    // it.
    const bool flushed = part_.flush();
    part_.close();
    if (!flushed || part_.error() != QFileDevice::NoError) {
        error_ = QStringLiteral("%1\n%2").arg(native(path_), part_.errorString());
        return false;
    }
    return replaceFile(part_.fileName(), path_, &error_);
}

}  // namespace soramiru::platform
