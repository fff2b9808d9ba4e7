#include "core/platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#else
#include <sys/vfs.h>
#endif

namespace soramiru::platform {

namespace {

// The path of an existing file or folder with every link resolved.
QString canonical(const QString &existing)
{
#ifdef Q_OS_WIN
    // Qt's canonical path follows symbolic links and .lnk shortcuts but
    // neither junctions nor short (8.3) names; the system's final path of an
    // open handle resolves all of them, and a mapped drive to its share.
    const QString native = QDir::toNativeSeparators(existing);
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
        if (n >= buffer.size()) {
            buffer.resize(n + 1);
            n = GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
        }
        CloseHandle(h);
        if (n > 0 && n < buffer.size()) {
            QString path = QString::fromWCharArray(buffer.data(), int(n));
            if (path.startsWith(QStringLiteral("\\\\?\\UNC\\")))
                path = QStringLiteral("\\\\") + path.mid(8);
            else if (path.startsWith(QStringLiteral("\\\\?\\")))
                path = path.mid(4);
            return QDir::fromNativeSeparators(path);
        }
    }
#endif
    return QFileInfo(existing).canonicalFilePath();
}

}  // namespace

QString resolvedPath(const QString &path)
{
    QString rest;
    QString existing = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
    // Climb to the deepest part that exists; canonical paths need existing files.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.absolutePath();
        if (parent == existing)
            break;
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + u'/' + rest;
        existing = parent;
    }
    QString resolved = canonical(existing);
    if (resolved.isEmpty())
        resolved = existing;
    return QDir::cleanPath(rest.isEmpty() ? resolved : resolved + u'/' + rest);
}

bool isSameOrInside(const QString &inner, const QString &outer)
{
    const QString in = resolvedPath(inner);
    QString out = resolvedPath(outer);
    if (in.compare(out, Qt::CaseInsensitive) == 0)
        return true;
    // Without the final slash "/data/books2" would count as inside "/data/books". A root already
    // ends in one.
    if (!out.endsWith(u'/'))
        out += u'/';
    return in.startsWith(out, Qt::CaseInsensitive);
}

bool foldersOverlap(const QString &a, const QString &b)
{
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

bool isOnNetworkShare(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QStringLiteral("\\\\")) || QDir::fromNativeSeparators(path).startsWith(QStringLiteral("//")))
        return true;
    const QString resolved = resolvedPath(path);
    if (resolved.startsWith(QStringLiteral("//")))
        return true;  // a mapped drive resolves to its share
#ifdef Q_OS_WIN
    const QString root = QDir::toNativeSeparators(resolved.left(3));
    return GetDriveTypeW(reinterpret_cast<LPCWSTR>(root.utf16())) == DRIVE_REMOTE;
#else
    // The deepest existing folder tells the file system.
    QString existing = resolved;
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).absolutePath())
        existing = QFileInfo(existing).absolutePath();
    struct statfs fs {};
    if (statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x5346414F:  // AFS
        return true;
    default:
        return false;
    }
#endif
}

}  // namespace soramiru::platform
