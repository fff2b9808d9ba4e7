#include "core/platform/HeldLockFile.h"

#include "core/platform/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace soramiru::platform {

namespace {

int msOf(std::chrono::milliseconds d)
{
    return int(d.count());
}

}  // namespace

QString LockOwner::describe() const
{
    return QStringLiteral("%1 の %2（プロセス %3）").arg(host.isEmpty() ? QStringLiteral("このコンピュータ") : host, program).arg(pid);
}

HeldLockFile::HeldLockFile(const QString &path, std::chrono::milliseconds refreshEvery, std::chrono::milliseconds staleAfter)
    : path_(path), refreshEvery_(refreshEvery), staleAfter_(staleAfter), file_(path)
{
    file_.setStaleLockTime(msOf(staleAfter_));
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
    wake_.notify_all();
    if (refresher_.joinable())
        refresher_.join();
    file_.unlock();
    held_ = false;
    // Still there: a reader kept it (Qt retried for half a second). It names
    // this live process, so it would count as held until the process ends;
    // dated back past the stale time, it is anyone's to remove. Only while it
    // is still ours: another may have taken it over meanwhile.
    QFile left(path_);
    if (left.open(QIODevice::ReadOnly)
        && left.readLine().trimmed() == QByteArray::number(QCoreApplication::applicationPid())) {
        left.close();
        setModified(path_, QDateTime::currentDateTimeUtc().addMSecs(-2LL * msOf(staleAfter_)));
    }
}

void HeldLockFile::refreshLoop()
{
    std::unique_lock lock(mutex_);
    // The lock file is open for writing in this process, sharing only
    // reading on Windows; only its time is set.
    while (!wake_.wait_for(lock, refreshEvery_, [this] { return stopping_; }))
        setModified(path_, QDateTime::currentDateTimeUtc());
}

std::optional<LockOwner> HeldLockFile::liveOwner(const QString &path, std::chrono::milliseconds staleAfter)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QLockFile probe(path);
    probe.setStaleLockTime(msOf(staleAfter));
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
