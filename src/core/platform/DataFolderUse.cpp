/*
 * Lets many programs use a data folder at once, or one restore hold it alone, by means of lock
 * files in a subfolder. Each user holds a file of its own, while a restore holds one shared mark
 * and then checks the users' files. The object handed back owns its lock file, so it must be kept
 * for as long as the folder is in use. On failure the result is null and *error holds the message
 * to show.
 */
#include "core/platform/DataFolderUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

namespace soramiru::platform {

namespace {

// Must not match the user-*.lock pattern, or a restore would count its own mark as a user.
const QString kRestoreMark = QStringLiteral("restore.lock");

QString lockFolder(const QString &folder)
{
    return QDir(folder).filePath(DataFolderUse::subfolderName());
}

QString restoringMessage(const LockOwner &owner)
{
    return QStringLiteral("このデータフォルダは、いま %1 がデータの復元中です。\n復元が終わってから、もう一度始めてください。")
        .arg(owner.describe());
}

}  // namespace

DataFolderUse::DataFolderUse(QString folder, std::unique_ptr<HeldLockFile> lock)
    : folder_(std::move(folder)), lock_(std::move(lock))
{
}

DataFolderUse::~DataFolderUse() = default;

std::unique_ptr<DataFolderUse> DataFolderUse::share(const QString &folder, QString *error)
{
    const QString dir = lockFolder(folder);
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("データフォルダに書き込めません。\n%1").arg(QDir::toNativeSeparators(dir));
        return nullptr;
    }
    // The random part keeps names apart when process numbers coincide, as on two computers sharing
    // the folder. The form has to fit the pattern alone() lists.
    const QString name = QStringLiteral("user-%1-%2.lock")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    auto lock = std::make_unique<HeldLockFile>(QDir(dir).filePath(name));
    if (!lock->tryLock()) {
        *error = QStringLiteral("データフォルダに書き込めません。\n%1").arg(QDir::toNativeSeparators(dir));
        return nullptr;
    }
    // Has to follow the taking of our own lock: a restore that sets its mark after this look then
    // finds our file in its scan.
    if (const auto owner = HeldLockFile::liveOwner(QDir(dir).filePath(kRestoreMark))) {
        *error = restoringMessage(*owner);
        return nullptr;  // the registration goes with the lock
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<DataFolderUse>(new DataFolderUse(folder, std::move(lock)));
}

std::unique_ptr<DataFolderUse> DataFolderUse::alone(const QString &folder, const DataFolderUse *own, QString *error)
{
    const QString dir = lockFolder(folder);
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("データフォルダに書き込めません。\n%1").arg(QDir::toNativeSeparators(dir));
        return nullptr;
    }
    auto mark = std::make_unique<HeldLockFile>(QDir(dir).filePath(kRestoreMark));
    // A starting program holds the mark for a moment while it looks.
    if (!mark->tryLock(2000)) {
        // The holder may have let go since the attempt, or there was none and the file could not
        // be written; both get the general message.
        const auto owner = HeldLockFile::liveOwner(mark->path());
        *error = owner ? restoringMessage(*owner)
                       : QStringLiteral("データフォルダに書き込めません。\n%1").arg(QDir::toNativeSeparators(dir));
        return nullptr;
    }
    // Bare file names are compared because entryList returns no paths. With no registration of its
    // own the name is empty and skips no entry.
    const QString ownPath = own && own->lock_ ? QFileInfo(own->lock_->path()).fileName() : QString();
    QStringList users;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("user-*.lock")}, QDir::Files)) {
        if (name == ownPath)
            continue;
        // A file left behind without a live owner does not block the restore.
        if (const auto owner = HeldLockFile::liveOwner(QDir(dir).filePath(name)))
            users << owner->describe();
    }
    // Returning here also drops the mark, so programs can start again after a refused restore.
    if (!users.isEmpty()) {
        *error = QStringLiteral("このデータは、ほかのプログラムが使っています。\n%1\n\nそのプログラムを終わらせてから、もう一度実行してください。")
                     .arg(users.join(u'\n'));
        return nullptr;
    }
    return std::unique_ptr<DataFolderUse>(new DataFolderUse(folder, std::move(mark)));
}

}  // namespace soramiru::platform
