/*
 * Turns a folder into bytes for narrow file calls, trying the exact ANSI form first on Windows and
 * the short name second, and UTF-8 elsewhere. An empty result means no form was found, so callers
 * must check for it before opening anything.
 */
#include "core/platform/NarrowPath.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

namespace soramiru::platform {

namespace {

#ifdef Q_OS_WIN
// The ANSI code page's bytes, or empty when a character has no form there.
QByteArray ansiForm(const QString &path)
{
    const auto *wide = reinterpret_cast<const wchar_t *>(path.utf16());
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character could be swapped silently for a similar one, and
    // the bytes would name another folder; with it, lossy reports the loss.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()), nullptr, 0, nullptr,
                                         &lossy);
    if (size <= 0 || lossy)
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()), bytes.data(), size, nullptr, &lossy);
    return lossy ? QByteArray() : bytes;
}

QString shortForm(const QString &path)
{
    const auto *wide = reinterpret_cast<const wchar_t *>(path.utf16());
    const DWORD size = GetShortPathNameW(wide, nullptr, 0);
    if (size == 0)
        return {};
    std::vector<wchar_t> buffer(size);
    const DWORD written = GetShortPathNameW(wide, buffer.data(), size);
    if (written == 0 || written >= size)
        return {};
    return QString::fromWCharArray(buffer.data(), int(written));
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
#endif

}  // namespace

QByteArray narrowFolderPath(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(absolute);
    if (QByteArray ansi = ansiForm(native); !ansi.isEmpty())
        return ansi;
    // Short names can still hold characters beyond ASCII, so they are checked; for pure ASCII,
    // toLatin1 loses nothing.
    if (const QString shortName = shortForm(native); !shortName.isEmpty() && isAscii(shortName))
        return shortName.toLatin1();
    return {};
#else
    return absolute.toUtf8();
#endif
}

}  // namespace soramiru::platform
