/*
 * Turns Qt's asynchronous GET into one blocking call. get() starts the request and runs a local
 * event loop until the reply finishes, gathering the body chunk by chunk. The size cap and the
 * deadline both end the download by aborting the reply, which also makes it finish and so leaves
 * the loop. Flags set on the way tell afterwards why it ended, and only a complete 2xx answer
 * hands its body out.
 */
#include "lookup/Downloader.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace soramiru {

struct NetworkDownloader::Impl {
    int timeoutMs;
    qint64 maxBytes;
    QNetworkAccessManager *manager = nullptr;  // made on first use, in the thread that uses it
};

NetworkDownloader::NetworkDownloader(int timeoutMs, qint64 maxBytes) : d_(new Impl{timeoutMs, maxBytes}) {}

NetworkDownloader::~NetworkDownloader()
{
    delete d_->manager;
    delete d_;
}

Download NetworkDownloader::get(const QUrl &url)
{
    Download out;
    // Only the web: an address from settings must not reach local files.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return out;
    if (!d_->manager)
        d_->manager = new QNetworkAccessManager;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit covers a stalled transfer; the deadline timer below bounds the whole download, so
    // a server that keeps trickling bytes is cut off too.
    request.setTransferTimeout(d_->timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("soramiru"));

    QNetworkReply *reply = d_->manager->get(request);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool tooLarge = false;
    bool timedOut = false;
    QByteArray body;

    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        body += reply->readAll();
        if (body.size() > d_->maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(d_->timeoutMs);

    const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A reply that has already finished would not emit finished again, and the loop would wait for
    // nothing.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    deadline.stop();

    // Takes what arrived after the last readyRead. This may pass the cap, so the size is checked
    // once more below.
    if (!tooLarge && reply->isOpen())
        body += reply->readAll();
    out.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.ok = !tooLarge && !timedOut && reply->error() == QNetworkReply::NoError && out.httpStatus >= 200
             && out.httpStatus < 300 && body.size() <= d_->maxBytes;
    if (out.ok)
        out.body = std::move(body);
    delete reply;
    return out;
}

}  // namespace soramiru
