/*
 * Answers the catalogue's requests without touching a socket: a Request goes in, a Response comes
 * out. handle() is the way in. It checks the client's rate and the size first, then passes the
 * request to the posted-request handler, the JSON lookups or the page files held in memory, and
 * adds the security headers to whatever comes back. Lookups go through the CatalogueQuery, while
 * posted requests go to the RequestIntake, if one was set. Database errors become a 503 with a
 * general message.
 */
#include "opac/OpacServer.h"

#include "core/db/DbError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>

namespace soramiru::opac {

namespace {

// The page's own files, compiled in: nothing else is ever served.
struct PageFile {
    const char *path, *resource, *type;
};
// Both "/" and "/index.html" give the same page. A file missing from this table gets a 404 even if
// it is compiled in.
constexpr PageFile kPageFiles[] = {
    {"/", ":/opac/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/opac/web/index.html", "text/html; charset=utf-8"},
    {"/style.css", ":/opac/web/style.css", "text/css; charset=utf-8"},
    {"/app.js", ":/opac/web/app.js", "text/javascript; charset=utf-8"},
    {"/icon.svg", ":/opac/web/icon.svg", "image/svg+xml"},
};

// Lookups and refusals are both built here, so neither is stored by the browser and a later look
// asks the server again.
Response json(int status, const QJsonObject &body)
{
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"));
    return r;
}

Response refusal(int status, const QString &message)
{
    return json(status, {{QStringLiteral("error"), message}});
}

// A missing or non-numeric page counts as the first. Numbers are passed on without a range check,
// 0 and negatives included.
int pageOf(const QUrlQuery &query)
{
    bool ok = false;
    const int page = query.queryItemValue(QStringLiteral("page")).toInt(&ok);
    return ok ? page : 1;
}

// Milliseconds since the first call, on one timer that both limiters share. It measures elapsed
// time, not the time of day.
qint64 steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

// The first match wins, whatever its letter case. An empty result can mean a missing header or an
// empty value.
QByteArray Response::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// nowMs must not run backwards: a negative difference in allow() would take tokens away.
RateLimiter::RateLimiter(double capacity, double perSecond, std::function<qint64()> nowMs)
    : capacity_(capacity), perSecond_(perSecond), nowMs_(std::move(nowMs))
{
}

// A token bucket for each client: it starts full, refills steadily and pays one token for each
// allowed call. With a capacity of 10 and 2 tokens a second, ten calls at once pass, the eleventh
// is refused, and 500 ms later one more passes.
bool RateLimiter::allow(const QString &client)
{
    const qint64 now = nowMs_();
    // Clients whose buckets have filled again hold nothing worth keeping.
    if (buckets_.size() > 4096)
        buckets_.removeIf([&](const auto &it) {
            // The same sum as the refill below. A client dropped here would have a full bucket and
            // gets a full one when it returns, so the clearing changes no verdict. Buckets still
            // filling stay, even above 4096.
            return it.value().tokens + double(now - it.value().at) * perSecond_ / 1000.0 >= capacity_;
        });
    auto it = buckets_.find(client);
    if (it == buckets_.end())
        it = buckets_.insert(client, Bucket{capacity_, now});
    Bucket &b = it.value();
    b.tokens = std::min(capacity_, b.tokens + double(now - b.at) * perSecond_ / 1000.0);
    // Moved on for a refused call too, since the time up to now has just been credited; otherwise
    // it would be counted again next time.
    b.at = now;
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}

const QList<QPair<QByteArray, QByteArray>> &OpacServer::securityHeaders()
{
    // The page runs its own script and style files only: no inline script,
    // no other origin, nothing framed, nothing fetched from outside.
    static const QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    return headers;
}

OpacServer::OpacServer(CatalogueQuery &query, std::function<qint64()> nowMs)
    : query_(query), limiter_(kBurst, kPerSecond, nowMs ? nowMs : std::function<qint64()>(&steadyMs)),
      requestLimiter_(kRequestBurst, kRequestsPerSecond, nowMs ? nowMs : std::function<qint64()>(&steadyMs))
{
    // Read once into memory, so serving a page opens no file. A resource that cannot be opened is
    // left out, and its path then answers 404.
    for (const PageFile &f : kPageFiles) {
        QFile resource(QString::fromLatin1(f.resource));
        if (resource.open(QIODevice::ReadOnly))
            files_.insert(QString::fromLatin1(f.path), {f.type, resource.readAll()});
    }
}

Response OpacServer::handle(const Request &request)
{
    // The checks sit in a lambda so that each early return still passes through the headers and
    // the HEAD handling below.
    Response r = [&] {
        // Comes first, so calls that are refused further down use up tokens as well.
        if (!limiter_.allow(request.client))
            return refusal(429, QStringLiteral("すこし まってから もういちど おしてね。"));
        if (request.declaredLength > kMaxBody || request.body.size() > kMaxBody)
            return refusal(413, QStringLiteral("おくられた データが おおきすぎます。"));
        // The one path that takes a POST; it must be tested before the method check, which would
        // refuse it.
        if (request.method == "POST" && request.path == u"/api/request")
            return this->request(request);
        if (request.method != "GET" && request.method != "HEAD") {
            Response refused = refusal(405, QStringLiteral("このページでは できません。"));
            refused.headers << qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD"));
            return refused;
        }
        // Five characters are "/api/", so "/api/search" becomes "search".
        if (request.path.startsWith(QStringLiteral("/api/")))
            return api(request.path.mid(5), request.query);
        return file(request.path);
    }();
    r.headers += securityHeaders();
    if (request.method == "HEAD")
        r.body.clear();
    return r;
}

Response OpacServer::file(const QString &path) const
{
    // Exact names only: "/../", "%2e%2e", "//" and every other spelling are
    // simply not among them.
    const auto it = files_.constFind(path);
    if (it == files_.constEnd())
        return refusal(404, QStringLiteral("そのページは ありません。"));
    Response r;
    r.contentType = it->type;
    r.body = it->bytes;
    // The browser may keep a copy but must ask before using it, so a changed page is not hidden by
    // an old one.
    r.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache"));
    return r;
}

Response OpacServer::request(const Request &request)
{
    // JSON only: a form on another site can post text/plain without asking,
    // but never application/json.
    if (!request.contentType.toLower().startsWith("application/json"))
        return refusal(415, QStringLiteral("このページでは できません。"));
    // Null until setRequests() has been called. This check and the one on the type come before the
    // limiter, so such refusals cost no request token.
    if (!requests_)
        return refusal(403, RequestIntake::offMessage());
    // A second, separate bucket: a posted request that gets this far has already paid a token in
    // handle() as well.
    if (!requestLimiter_.allow(request.client))
        return refusal(429, QStringLiteral("すこし まってから もういちど おしてね。"));
    try {
        const RequestIntake::Answer answer = requests_->submit(request.body);
        return json(answer.status, {{answer.taken ? QStringLiteral("message") : QStringLiteral("error"), answer.message}});
    } catch (const DbError &) {
        return refusal(503, QStringLiteral("いま おくれません。すこし まってから もういちど ためしてね。"));
    }
}

Response OpacServer::api(const QString &name, const QUrlQuery &query)
{
    try {
        const int page = pageOf(query);
        if (name == u"search") {
            const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            // Measured after decoding, so percent signs do not count, in UTF-16 units: a kana is
            // one, a character outside the basic plane two.
            if (q.size() > Limits::kMaxQuery)
                return refusal(400, QStringLiteral("ことばが ながすぎます。%1もじまでに してね。").arg(Limits::kMaxQuery));
            return json(200, query_.search(q, page));
        }
        if (name == u"class") {
            const auto answer = query_.classList(query.queryItemValue(QStringLiteral("c")), page);
            return answer ? json(200, *answer) : refusal(404, QStringLiteral("その なかまは ありません。"));
        }
        if (name == u"new")
            return json(200, query_.newBooks(page));
        if (name == u"popular")
            return json(200, query_.popular(page));
        if (name == u"book") {
            const QString text = query.queryItemValue(QStringLiteral("id"));
            // One to nine ASCII digits, so the conversion below cannot overflow. "+5", " 5" and
            // full-width digits are answered as a book not found.
            bool ok = text.size() <= 9 && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                return c >= u'0' && c <= u'9';
            });
            auto answer = ok ? query_.book(text.toLongLong()) : std::nullopt;
            // Added only to a book that was found. It is true when an intake is set and its
            // settings have requests enabled.
            if (answer)
                answer->insert(QStringLiteral("requests"), requests_ && requests_->settings().enabled);
            return answer ? json(200, *answer) : refusal(404, QStringLiteral("その 本は みつかりません。"));
        }
        return refusal(404, QStringLiteral("そのページは ありません。"));
    } catch (const DbError &) {
        // The reason stays in the program: it may name files and servers.
        return refusal(503, QStringLiteral("いま しらべられません。すこし まってから もういちど ためしてね。"));
    }
}

}  // namespace soramiru::opac
