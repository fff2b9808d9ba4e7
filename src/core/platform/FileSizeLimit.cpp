/*
 * Lowers the process's soft RLIMIT_FSIZE in the constructor and restores it, with the earlier
 * SIGXFSZ handler, in the destructor. active_ links the two: it is set once both changes hold, so
 * a failed start restores nothing. On Windows both are empty.
 */
#include "core/platform/FileSizeLimit.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace soramiru::platform {

#ifdef _WIN32
ScopedFileSizeLimit::ScopedFileSizeLimit(std::int64_t) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;
#else
ScopedFileSizeLimit::ScopedFileSizeLimit(std::int64_t bytes)
{
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    // Writes past the limit then fail with EFBIG instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Copying old keeps the hard limit, which an unprivileged process could not raise again
    // afterwards.
    rlimit tiny = old;
    tiny.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &tiny) != 0) {
        std::signal(SIGXFSZ, previousHandler_);
        return;
    }
    previous_ = static_cast<std::int64_t>(old.rlim_cur);
    active_ = true;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (!active_)
        return;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    old.rlim_cur = static_cast<rlim_t>(previous_);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler_);
}
#endif

}  // namespace soramiru::platform
