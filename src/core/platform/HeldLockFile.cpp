/*
 * Wraps a QLockFile with a thread that renews the file's modification time, by which other
 * machines judge whether the lock is stale. tryLock starts the thread and unlock ends it; mutex_
 * guards stopping_, the flag that passes between them. held_ is left to the calling thread.
 */
#include "core/platform/HeldLockFile.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace soramiru::platform {

namespace {

constexpr int staleMs()
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(HeldLockFile::kStaleAfter).count());
}

}  // namespace

QString LockOwner::describe() const
{
    return QStringLiteral("%1 の %2（プロセス %3）").arg(host.isEmpty() ? QStringLiteral("このコンピュータ") : host, program).arg(pid);
}

HeldLockFile::HeldLockFile(const QString &path) : path_(path), file_(path)
{
    // liveOwner sets the same stale time on its probe, so holder and onlooker judge age alike.
    file_.setStaleLockTime(staleMs());
}

HeldLockFile::~HeldLockFile()
{
    unlock();
}

bool HeldLockFile::tryLock(int waitMs)
{
    if (held_)
        return true;
    held_ = file_.tryLock(waitMs);
    if (held_) {
        stopping_ = false;
        refresher_ = std::thread([this] { refreshLoop(); });
    }
    return held_;
}

void HeldLockFile::unlock()
{
    if (!held_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Waking the thread spares unlock a wait of up to kRefreshEvery. The join comes before the
    // file is released, so no late refresh touches a lock file that the next holder has made.
    wake_.notify_all();
    if (refresher_.joinable())
        refresher_.join();
    file_.unlock();
    held_ = false;
}

void HeldLockFile::refreshLoop()
{
    const std::filesystem::path file(path_.toStdU16String());
    std::unique_lock lock(mutex_);
    // A timeout with stopping_ still false gives false and runs the refresh; a stop request ends
    // the loop. A failed refresh is ignored and tried again a minute later.
    while (!wake_.wait_for(lock, kRefreshEvery, [this] { return stopping_; })) {
        std::error_code ec;
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
    }
}

std::optional<LockOwner> HeldLockFile::liveOwner(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QLockFile probe(path);
    probe.setStaleLockTime(staleMs());
    // Getting the lock proves that no live owner is left, and unlocking removes the file.
    if (probe.tryLock(0)) {
        probe.unlock();  // it was stale (or just released): gone now
        return std::nullopt;
    }
    LockOwner owner;
    if (!probe.getLockInfo(&owner.pid, &owner.host, &owner.program))
        owner.program = QFileInfo(path).fileName();
    return owner;
}

}  // namespace soramiru::platform
