#pragma once
// The pupils' catalogue as requests and answers, without the network: the
// page's own files, the JSON API over CatalogueQuery, and the limits that
// keep a school LAN of hundreds of tablets from wearing the program down
// (input length, request body, requests per client). OpacHttp puts it on a
// socket; tests drive handle() directly.
//
//   GET /                      the page (also /index.html), /style.css, /app.js
//   GET /api/search?q=&page=   words, and readings typed in kana
//   GET /api/class?c=0..9|e&page=
//   GET /api/new?page=         by 受入日
//   GET /api/popular?page=     this school year's loans, counted
//   GET /api/book?id=
//   POST /api/request          {"book": id, "card": "number"} (RequestIntake)
//
// Every answer carries a strict Content-Security-Policy and nosniff.

#include "opac/CatalogueQuery.h"
#include "opac/RequestIntake.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>

namespace soramiru::opac {

struct Request {
    QByteArray method = "GET";
    // The path as it came, still percent-encoded.
    QString path;
    QUrlQuery query;
    QByteArray body;
    // What Content-Length said (-1: nothing).
    qint64 declaredLength = -1;
    // The client's address: each has its own allowance of requests.
    QString client;
    QByteArray contentType;
};

struct Response {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

// A token bucket per client: a burst of `capacity` requests, then `perSecond`.
class RateLimiter {
public:
    RateLimiter(double capacity, double perSecond, std::function<qint64()> nowMs);
    bool allow(const QString &client);

private:
    struct Bucket {
        double tokens = 0;
        qint64 at = 0;
    };
    double capacity_, perSecond_;
    std::function<qint64()> nowMs_;
    QHash<QString, Bucket> buckets_;
};

class OpacServer {
public:
    static constexpr int kMaxBody = 1024;
    // A class of tablets opening the page at once stays inside this.
    static constexpr double kBurst = 60, kPerSecond = 20;

    // nowMs: a monotonic clock in milliseconds (the rate limit's).
    explicit OpacServer(CatalogueQuery &query, std::function<qint64()> nowMs = {});

    Response handle(const Request &request);
    // Takes reservation requests from now on (none without).
    void setRequests(RequestIntake *intake) { requests_ = intake; }
    // A pupil asks for a few books, not dozens a minute.
    static constexpr double kRequestBurst = 5, kRequestsPerSecond = 0.1;

    // The security headers every answer carries.
    static const QList<QPair<QByteArray, QByteArray>> &securityHeaders();

private:
    Response api(const QString &name, const QUrlQuery &query);
    Response file(const QString &path) const;
    Response request(const Request &request);

    CatalogueQuery &query_;
    RateLimiter limiter_;
    RateLimiter requestLimiter_;
    RequestIntake *requests_ = nullptr;
    struct File {
        QByteArray type, bytes;
    };
    QHash<QString, File> files_;
};

}  // namespace soramiru::opac
