#pragma once
// A lock file that says whose it is and stays fresh while its holder lives.
// Another program takes it over once its owner is gone: on this machine when
// the owner's process has ended, from any machine (a shared folder) when the
// holder stopped refreshing it for longer than the stale time, as after a
// power cut. A holder refreshes it from a thread of its own, so a window
// busy with long work never loses its lock.

#include <QLockFile>
#include <QString>

#include <optional>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace soramiru::platform {

struct LockOwner {
    qint64 pid = 0;
    QString host;
    QString program;
    // "host のプログラム（プロセス 123）" for messages.
    QString describe() const;
};

class HeldLockFile {
public:
    static constexpr std::chrono::minutes kStaleAfter{10};
    static constexpr std::chrono::seconds kRefreshEvery{60};

    // refreshEvery and staleAfter other than the defaults are for tests, which
    // cannot wait ten minutes; every holder of one file must agree on them.
    explicit HeldLockFile(const QString &path, std::chrono::milliseconds refreshEvery = kRefreshEvery,
                          std::chrono::milliseconds staleAfter = kStaleAfter);
    ~HeldLockFile();
    HeldLockFile(const HeldLockFile &) = delete;
    HeldLockFile &operator=(const HeldLockFile &) = delete;

    // Takes the lock (a stale one is taken over), waiting up to waitMs.
    bool tryLock(int waitMs = 0);
    // Releases the lock. A lock file that another program is reading at that
    // moment cannot be removed on Windows; it is left stale, so the next
    // taker removes it.
    void unlock();
    bool held() const { return held_; }
    const QString &path() const { return path_; }

    // The owner of a lock file that is held and alive; nothing when the file
    // is missing or its owner is gone (the stale file is then removed).
    static std::optional<LockOwner> liveOwner(const QString &path, std::chrono::milliseconds staleAfter = kStaleAfter);

private:
    void refreshLoop();

    QString path_;
    std::chrono::milliseconds refreshEvery_;
    std::chrono::milliseconds staleAfter_;
    QLockFile file_;
    bool held_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread refresher_;
};

}  // namespace soramiru::platform
