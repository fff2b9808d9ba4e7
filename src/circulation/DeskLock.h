#pragma once
// The exclusive use of the desk's selection: one desk at a time may serve
// patrons for lending among the programs started from one working folder.
// A lock file beside the settings database; a desk that ended without
// releasing it leaves a lock that the next desk takes over: at once when its
// process is gone, after the stale time when it was another machine's (a
// working folder on a share) or the power was cut.

#include "core/platform/HeldLockFile.h"

#include <QString>

#include <memory>

namespace soramiru::circulation {

class DeskLock {
public:
    explicit DeskLock(const QString &workingFolder);
    ~DeskLock();
    DeskLock(const DeskLock &) = delete;
    DeskLock &operator=(const DeskLock &) = delete;

    // Takes the lock unless another desk holds it; true when held now.
    bool acquire();
    bool held() const { return held_; }
    void release();

    static QString fileName() { return QStringLiteral("WK01.lock"); }

private:
    std::unique_ptr<platform::HeldLockFile> file_;
    bool held_ = false;
};

}  // namespace soramiru::circulation
