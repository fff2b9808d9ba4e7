#pragma once
// A limit on the size of files this process writes, while the object lives:
// writes past it fail as on a full disk. Tests use it to see a full disk
// handled; where the system has no such limit (Windows) active() is false.

#include <cstdint>

namespace soramiru::platform {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::int64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    std::int64_t previous_ = -1;
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace soramiru::platform
