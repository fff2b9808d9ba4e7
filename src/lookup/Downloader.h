#pragma once
// Fetching one answer of an online service. The lookups block their window
// while a download runs; the window keeps painting but takes no input.

#include <QByteArray>
#include <QUrl>

namespace soramiru {

struct Download {
    bool ok = false;
    QByteArray body;
    int httpStatus = 0;  // 0 when no HTTP answer arrived
};

class Downloader {
public:
    virtual ~Downloader() = default;
    // Never throws; a failed, refused, oversized or timed-out download is !ok.
    virtual Download get(const QUrl &url) = 0;
};

// Qt Network, http and https only. A download that has not finished within
// the time-out fails; so does an answer larger than the cap, which is cut off
// rather than read whole.
class NetworkDownloader final : public Downloader {
public:
    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;

    explicit NetworkDownloader(int timeoutMs = kDefaultTimeoutMs, qint64 maxBytes = kDefaultMaxBytes);
    ~NetworkDownloader() override;
    Download get(const QUrl &url) override;

private:
    struct Impl;
    Impl *d_;
};

}  // namespace soramiru
