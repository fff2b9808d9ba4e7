/*
 * Gives the tests four system services: a link to a folder, the short name of a path, a check on a
 * process and a forced end to it. They share no state and each has its own Windows and POSIX
 * branch. The Windows link is built by hand as reparse data on an empty folder, which is removed
 * again when a later step fails.
 */
#include "core/platform/ForTests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>
#else
#include <csignal>
#endif

namespace soramiru::platform::fortests {

#ifdef Q_OS_WIN
namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The mount-point form of the reparse data (winnt.h has only its header).
struct MountPointData {
    // The two offsets count bytes from the start of names, and the two lengths are bytes without
    // the terminating null.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t names[1];
};

}  // namespace
#endif

bool makeFolderLink(const QString &target, const QString &link, QString *why)
{
#ifdef Q_OS_WIN
    const QString printName = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    const QString substitute = QStringLiteral("\\??\\") + printName;
    if (!CreateDirectoryW(wide(QDir::toNativeSeparators(link)), nullptr)) {
        *why = qt_error_string(int(GetLastError()));
        return false;
    }
    // Backup semantics are needed to open a folder at all, and the reparse flag opens the folder
    // itself instead of following a link.
    HANDLE h = CreateFileW(wide(QDir::toNativeSeparators(link)), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = qt_error_string(int(GetLastError()));
        RemoveDirectoryW(wide(QDir::toNativeSeparators(link)));
        return false;
    }
    // For C:\data the print name takes 14 bytes and the substitute 22, so with two nulls of 2
    // bytes each the names take 40; printOffset becomes 24 and dataLength 8 + 40 = 48.
    const WORD substituteBytes = WORD(substitute.size() * 2), printBytes = WORD(printName.size() * 2);
    const WORD namesBytes = WORD(substituteBytes + 2 + printBytes + 2);
    std::vector<char> buffer(offsetof(MountPointData, names) + namesBytes, 0);
    auto *data = reinterpret_cast<MountPointData *>(buffer.data());
    data->tag = IO_REPARSE_TAG_MOUNT_POINT;
    data->dataLength = WORD(offsetof(MountPointData, names) - offsetof(MountPointData, substituteOffset) + namesBytes);
    data->substituteOffset = 0;
    data->substituteLength = substituteBytes;
    data->printOffset = WORD(substituteBytes + 2);
    data->printLength = printBytes;
    std::memcpy(reinterpret_cast<char *>(data->names), substitute.utf16(), substituteBytes);
    std::memcpy(reinterpret_cast<char *>(data->names) + data->printOffset, printName.utf16(), printBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                                      &returned, nullptr);
    // Read before CloseHandle, which may overwrite the last error.
    const DWORD code = GetLastError();
    CloseHandle(h);
    if (!made) {
        *why = QStringLiteral("FSCTL_SET_REPARSE_POINT: %1").arg(qt_error_string(int(code)));
        RemoveDirectoryW(wide(QDir::toNativeSeparators(link)));
    }
    return made;
#else
    if (QFile::link(target, link))
        return true;
    *why = QStringLiteral("cannot link %1 to %2").arg(link, target);
    return false;
#endif
}

QString shortSpelling(const QString &path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD size = GetShortPathNameW(wide(native), nullptr, 0);
    if (size == 0)
        return {};
    // The size asked for includes the terminating null while a successful second call returns the
    // length without it, so written >= size means the name no longer fitted.
    std::vector<wchar_t> buffer(size);
    const DWORD written = GetShortPathNameW(wide(native), buffer.data(), size);
    if (written == 0 || written >= size)
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(written)));
#else
    (void)path;
    return {};
#endif
}

bool processRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return false;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code decides.
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the last ")".
    const QByteArray line = stat.readAll();
    // The name may itself hold spaces and brackets: in "42 (a) b) S 1" the last bracket is at
    // index 8 and the state at 10.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z' && line[close + 2] != 'X';
#endif
}

void endProcess(qint64 pid)
{
#ifdef Q_OS_WIN
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(h, 1);
        CloseHandle(h);
    }
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

}  // namespace soramiru::platform::fortests
