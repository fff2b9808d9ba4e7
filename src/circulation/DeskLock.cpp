/*
 * Keeps a lock file in the working folder; held_ remembers success, so repeated acquire or release
 * calls are harmless, and destruction lets go of it.
 */
#include "circulation/DeskLock.h"

#include <QDir>

namespace soramiru::circulation {

DeskLock::DeskLock(const QString &workingFolder)
    : file_(std::make_unique<platform::HeldLockFile>(QDir(workingFolder).filePath(fileName())))
{
}

DeskLock::~DeskLock()
{
    release();
}

bool DeskLock::acquire()
{
    if (!held_)
        held_ = file_->tryLock(0);
    return held_;
}

void DeskLock::release()
{
    if (held_)
        file_->unlock();
    held_ = false;
}

}  // namespace soramiru::circulation
