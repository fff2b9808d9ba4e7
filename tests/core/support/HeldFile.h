#pragma once
// A file held open as another program holds it: a virus scanner reading it,
// the search's background build or an editor with it open. A plain open, as
// such programs (and SQLite) make: on Windows it shares reading and writing
// but not deleting, so while it lasts the file can be neither renamed,
// replaced nor removed. A hold for a span lets go by itself, from a thread of
// its own, as a scanner does; the destructor lets go in any case.

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace soramiru::test {

class HeldFile {
public:
    explicit HeldFile(const QString &path, std::optional<std::chrono::milliseconds> span = std::nullopt,
                      QIODevice::OpenMode mode = QIODevice::ReadOnly)
        : file_(path)
    {
        opened_ = file_.open(mode);
        if (opened_ && span)
            timer_ = std::thread([this, span] {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, *span, [this] { return released_; });
                file_.close();
            });
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool opened() const { return opened_; }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        if (timer_.joinable())
            timer_.join();
        file_.close();
    }

private:
    QFile file_;
    bool opened_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::thread timer_;
};

}  // namespace soramiru::test
