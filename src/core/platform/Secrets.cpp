/*
 * Keeps secrets in files that only the current user may open, and checks or narrows the access of
 * existing files. saveSecret seals the text with the user's Windows data protection key, or leaves
 * it as UTF-8 on POSIX, and hands it to writeOwnerOnlyFile, which restricts an empty file before
 * filling it and renaming it into place. loadSecret goes the other way. Failures come back as
 * false or as an empty value, without a reason.
 */
#include "core/platform/Secrets.h"

#include "core/platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <wincrypt.h>
#include <dpapi.h>

#include <string>
#include <vector>
#endif

namespace soramiru::platform {
namespace {

// loadSecret takes at most this much, 65536 bytes, from a file, however large it is.
constexpr qint64 kMaxSecretBytes = 64 * 1024;

#ifdef _WIN32
const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The current user's token information (a TOKEN_USER); empty when unknown.
std::vector<BYTE> currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This first call is expected to fail; it only fills in the size the buffer needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool haveUser = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return haveUser ? buffer : std::vector<BYTE>();
}

// The result points into the user buffer, which must not be empty and must outlive every use of
// the SID.
PSID sidOf(std::vector<BYTE> &user)
{
    return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

// An access list with the current user alone, not inherited from the folder.
bool restrictToCurrentUser(const QString &path)
{
    std::vector<BYTE> user = currentUser();
    if (user.empty())
        return false;
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // With TRUSTEE_IS_SID this field carries a SID pointer in place of a name.
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sidOf(user));
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // The PROTECTED flag cuts inheritance; without it the folder's entries would be added to the
    // single one set here.
    const DWORD rc = SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, acl, nullptr);
    LocalFree(acl);
    return rc == ERROR_SUCCESS;
}

// Sealed for the current Windows user, without extra entropy. A case that would need a prompt
// fails instead of showing one, and failure gives an empty array.
QByteArray protect(const QByteArray &plain)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"soramiru", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

QByteArray unprotect(const QByteArray &sealed)
{
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.constData()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), static_cast<qsizetype>(out.cbData));
    // The system's copy of the plain text is wiped before its memory is given back.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}
#endif

}  // namespace

bool writeOwnerOnlyFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef _WIN32
    // NTFS ignores the mode bits; the access list is what keeps others out.
    // The new file is narrowed while still empty and renamed into place,
    // which keeps its list.
    const QString part = path + QStringLiteral(".new");
    // A part file left by an interrupted run would make the NewOnly open below fail.
    if (!removeFile(part))
        return false;
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // The order matters: content is written only once the access list is in place, and the flush
    // brings write errors out before the old file is replaced.
    const bool written = restrictToCurrentUser(part) && f.write(content) == content.size() && f.flush();
    // Closed before the rename, since Windows does not rename a file held open this way.
    f.close();
    if (!written || !replaceFile(part, path)) {
        removeFile(part);
        return false;
    }
    return true;
#else
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is narrowed before the secret is written into it.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (f.write(content) != content.size() || !f.commit())
        return false;
    // A failure here returns false although the new content is already in place.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

bool isOwnerOnly(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
#ifdef _WIN32
    std::vector<BYTE> user = currentUser();
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty()
        || GetNamedSecurityInfoW(wide(QDir::toNativeSeparators(path)), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, &acl, nullptr, &descriptor)
               != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // No list at all lets everyone in; an unprotected one takes the folder's.
    bool ownerOnly = acl && GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
    ACL_SIZE_INFORMATION size{};
    // A list without entries lets nobody in, not even the owner, so it does not count as
    // owner-only.
    ownerOnly = ownerOnly && GetAclInformation(acl, &size, sizeof size, AclSizeInformation) && size.AceCount > 0;
    for (DWORD i = 0; ownerOnly && i < size.AceCount; ++i) {
        void *entry = nullptr;
        // When an entry cannot be read, ownerOnly turns false, header is not touched and the loop
        // ends through its condition.
        ownerOnly = GetAce(acl, i, &entry);
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (!ownerOnly || header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;  // a denial keeps out whom it names
        // One allowing entry that is inherited, of another type or for another account settles the
        // answer as false.
        ownerOnly = header->AceType == ACCESS_ALLOWED_ACE_TYPE && !(header->AceFlags & INHERITED_ACE)
                    && EqualSid(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart), sidOf(user));
    }
    // acl points into descriptor, so it is freed only after the loop.
    LocalFree(descriptor);
    return ownerOnly;
#else
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 passes; 0640 fails through its group read bit.
    return !(QFile::permissions(path) & others);
#endif
}

bool makeDatabaseOwnerOnly(const QString &file)
{
#ifdef _WIN32
    Q_UNUSED(file);
    return true;
#else
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(file)) {
        // Made with its mode from the start; one that another desk made meanwhile is narrowed below.
        QFile created(file);
        // NewOnly never empties an existing database. A failed open is not reported here, as the
        // file may have appeared since the check.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            created.close();
    }
    bool narrowed = true;
    // SQLite's companion files hold database content too, so they are narrowed along with the main
    // file.
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString path = file + suffix;
        if (QFileInfo::exists(path) && !isOwnerOnly(path))
            narrowed = QFile::setPermissions(path, ownerOnly) && narrowed;
    }
    return narrowed;
#endif
}

// An empty secret deletes the file, and one already missing counts as success.
bool saveSecret(const QString &path, const QString &secret)
{
    if (path.isEmpty())
        return false;
    if (secret.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
#ifdef _WIN32
    const QByteArray sealed = protect(secret.toUtf8());
    // Failed sealing gives an empty array, so nothing is written and an earlier secret stays.
    return !sealed.isEmpty() && writeOwnerOnlyFile(path, sealed);
#else
    return writeOwnerOnlyFile(path, secret.toUtf8());
#endif
}

// A missing file, an unreadable one and one that cannot be unsealed all give an empty string, just
// as if no secret had been saved.
QString loadSecret(const QString &path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stored = f.read(kMaxSecretBytes);
#ifdef _WIN32
    return QString::fromUtf8(unprotect(stored));
#else
    return QString::fromUtf8(stored);
#endif
}

}  // namespace soramiru::platform
