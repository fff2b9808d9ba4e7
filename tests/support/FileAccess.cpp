#include "support/FileAccess.h"

#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_WIN
// Qt's switch for reading permissions from NTFS access lists (see QFileInfo).
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace soramiru::test {

bool runningUnderWine()
{
#ifdef Q_OS_WIN
    // Every Wine prefix has this key; no Windows installation has.
    const QSettings wine(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wine"), QSettings::NativeFormat);
    return !wine.childGroups().isEmpty() || !wine.childKeys().isEmpty();
#else
    return false;
#endif
}

std::optional<bool> othersMayRead(const QString &path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
#ifdef Q_OS_WIN
    if (runningUnderWine())
        return std::nullopt;
    ++qt_ntfs_permission_lookup;
    const QFileDevice::Permissions granted = QFileInfo(path).permissions();
    --qt_ntfs_permission_lookup;
    return (granted & others) != QFileDevice::Permissions();
#else
    return (QFileInfo(path).permissions() & others) != QFileDevice::Permissions();
#endif
}

}  // namespace soramiru::test
