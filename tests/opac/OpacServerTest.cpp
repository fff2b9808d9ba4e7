// The pupils' catalogue's requests and answers: its own files only, the
// limits, the headers, and no patron data in any answer; then the same over
// a real socket.

#include "opac/OpacFixture.h"

#include "opac/CatalogueReaderTest.h"
#include "support/DataFixtures.h"

#include "opac/OpacHttp.h"
#include "opac/OpacServer.h"
#include "search/WordIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace soramiru;
using namespace soramiru::opac;
using namespace soramiru::test;
namespace fx = soramiru::test::opacfixture;

namespace {

// Builds a request without a socket, for handing straight to handle(). The host is only there so
// that QUrl can split path from query. QUrl may rewrite escapes on the way, so tests that need a
// path exactly as written fill in a Request themselves.
Request get(const QString &pathAndQuery, const QString &client = QStringLiteral("10.0.0.5"))
{
    const QUrl url(QStringLiteral("http://x") + pathAndQuery);
    Request r;
    r.path = url.path(QUrl::FullyEncoded);
    r.query = QUrlQuery(url);
    r.client = client;
    return r;
}

QJsonObject bodyOf(const Response &r) { return QJsonDocument::fromJson(r.body).object(); }

// Runs the event loop until done() holds, looking again whenever the socket
// has news; false after ten seconds without it.
bool waitOn(QTcpSocket &socket, const std::function<bool()> &done)
{
    // The loop is the context of the connections below, so they end with it when this function
    // returns. The same socket can therefore be waited on many times without old callbacks firing
    // on dead locals.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    const auto look = [&] {
        if (done())
            loop.exit(0);
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, look);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, look);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, look);
    // Looked at once before the loop: the news may already have come, and an exit() before exec()
    // would be lost.
    if (done())
        return true;
    limit.start(10000);
    return loop.exec() == 0;
}

// Runs each test against a new server over the fixture's catalogue; only the last one opens a
// socket. Time stands still unless a test moves now, so the request limit can be tried without
// sleeping.
class OpacServerTest : public CatalogueReaderTest {
protected:
    void SetUp() override
    {
        setUpReader(true);
        // Without a query there is nothing to build the server on; dereferencing it would crash.
        if (!query)
            return;
        server = std::make_unique<OpacServer>(*query, [this] { return now; });
    }

    void expectGuarded(const Response &r, const std::string &what)
    {
        EXPECT_TRUE(r.header("Content-Security-Policy").contains("default-src 'none'")) << what;
        EXPECT_TRUE(r.header("Content-Security-Policy").contains("script-src 'self'")) << what;
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << what;
    }

    qint64 now = 0;
    std::unique_ptr<OpacServer> server;
};

TEST_P(OpacServerTest, ServesThePageFilesAndNothingElse)
{
    const QList<std::pair<QString, QByteArray>> files{{QStringLiteral("/"), "text/html"},
                                                      {QStringLiteral("/index.html"), "text/html"},
                                                      {QStringLiteral("/style.css"), "text/css"},
                                                      {QStringLiteral("/app.js"), "text/javascript"},
                                                      {QStringLiteral("/icon.svg"), "image/svg+xml"}};
    for (const auto &[path, type] : files) {
        const Response r = server->handle(get(path));
        EXPECT_EQ(r.status, 200) << path.toStdString();
        EXPECT_TRUE(r.contentType.startsWith(type)) << path.toStdString();
        EXPECT_FALSE(r.body.isEmpty()) << path.toStdString();
        expectGuarded(r, path.toStdString());
    }
    // The page sets every catalogue text as text, and loads nothing from elsewhere.
    const QByteArray script = server->handle(get(QStringLiteral("/app.js"))).body;
    // innerHTML and insertAdjacentHTML would parse a title as markup; their absence from the
    // script is checked here by plain text search.
    EXPECT_FALSE(script.contains("innerHTML"));
    EXPECT_FALSE(script.contains("insertAdjacentHTML"));
    // The icon is not in this list: a standalone SVG names its namespace by an http address, which
    // this search would report.
    for (const char *file : {"/", "/style.css", "/app.js"}) {
        const QByteArray body = server->handle(get(QString::fromLatin1(file))).body;
        EXPECT_FALSE(body.contains("http://") || body.contains("https://")) << file;
    }

    // Dots plain and escaped, doubled and trailing slashes, another letter case, an escaped zero
    // byte, a backslash and a drive letter. Only an exact match may be served, so /APP.JS and
    // /app.js/ fail too.
    for (const char *path : {"/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/..%2fCMakeLists.txt", "/web/app.js",
                             "//app.js", "/app.js/", "/APP.JS", "/app.js%00", "/..\\app.js", "/C:/Windows/win.ini",
                             "/opac/web/app.js", "/api/../app.js", "/api/", "/api/book/../../x"}) {
        Request r;
        // Set by hand because QUrl could decode %2e and escape the backslash before the server saw
        // them.
        r.path = QString::fromLatin1(path);
        r.client = QStringLiteral("10.0.0.5");
        const Response answer = server->handle(r);
        EXPECT_EQ(answer.status, 404) << path;
        expectGuarded(answer, path);
    }
}

TEST_P(OpacServerTest, CatalogueTextComesBackAsData)
{
    const Response r = server->handle(get(QStringLiteral("/api/search?q=img")));
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.contentType.startsWith("application/json"));
    expectGuarded(r, "search");
    const QJsonArray books = bodyOf(r).value(QStringLiteral("books")).toArray();
    ASSERT_EQ(books.size(), 1);
    // Compared after JSON parsing: the title arrives with its angle brackets unchanged, neither
    // escaped for HTML nor stripped.
    EXPECT_EQ(books[0].toObject().value(QStringLiteral("title")).toString(), fx::kXssTitle);
    const QJsonObject page = bodyOf(server->handle(get(QStringLiteral("/api/book?id=%1").arg(int(fx::Markup)))));
    EXPECT_EQ(page.value(QStringLiteral("description")).toString(), QStringLiteral("<script>alert(2)</script>"));
}

TEST_P(OpacServerTest, RefusesWhatIsTooBigOrNotAsked)
{
    // The limit counts characters: each あ takes three bytes in UTF-8 and nine when
    // percent-encoded, and the longest allowed word still passes.
    const QString fifty(Limits::kMaxQuery, QChar(u'あ'));
    EXPECT_EQ(server->handle(get(QStringLiteral("/api/search?q=") + fifty)).status, 200);
    const Response tooLong = server->handle(get(QStringLiteral("/api/search?q=") + fifty + u'あ'));
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_TRUE(bodyOf(tooLong).value(QStringLiteral("error")).toString().contains(QStringLiteral("ながすぎます")));

    Request post = get(QStringLiteral("/api/search?q=x"));
    post.method = "POST";
    EXPECT_EQ(server->handle(post).status, 405);
    Request big = get(QStringLiteral("/api/search?q=x"));
    // The declared length alone is enough for the refusal; the body is still empty here.
    big.declaredLength = OpacServer::kMaxBody + 1;
    EXPECT_EQ(server->handle(big).status, 413);
    // With the declared length at -1 the refusal has to come from the bytes really there.
    big.declaredLength = -1;
    big.body = QByteArray(OpacServer::kMaxBody + 1, 'x');
    EXPECT_EQ(server->handle(big).status, 413);

    Request head = get(QStringLiteral("/"));
    head.method = "HEAD";
    const Response headAnswer = server->handle(head);
    EXPECT_EQ(headAnswer.status, 200);
    EXPECT_TRUE(headAnswer.body.isEmpty());

    // Each id must be wholly a number: text after the 1 spoils it, and twenty digits are more than
    // 64 bits hold. A quote mark is no class, and an unknown path under /api/ ends the same way,
    // with 404.
    for (const char *bad : {"/api/book?id=abc", "/api/book?id=", "/api/book?id=1%20OR%201=1", "/api/book?id=-1",
                            "/api/book?id=12345678901234567890", "/api/class?c=%27", "/api/nothing"})
        EXPECT_EQ(server->handle(get(QString::fromLatin1(bad))).status, 404) << bad;
    EXPECT_EQ(server->handle(get(QStringLiteral("/api/search?q=%27%20OR%20%271%27=%271"))).status, 200);
}

TEST_P(OpacServerTest, EachClientHasABucketOfRequests)
{
    const QString a = QStringLiteral("10.0.0.7"), b = QStringLiteral("10.0.0.8");
    // now does not move during this loop, so nothing is refilled and exactly kBurst requests pass.
    for (int i = 0; i < int(OpacServer::kBurst); ++i)
        ASSERT_EQ(server->handle(get(QStringLiteral("/api/new"), a)).status, 200) << i;
    const Response refused = server->handle(get(QStringLiteral("/api/new"), a));
    EXPECT_EQ(refused.status, 429);
    expectGuarded(refused, "429");
    EXPECT_EQ(server->handle(get(QStringLiteral("/api/new"), b)).status, 200);
    now += 1000;  // a second refills kPerSecond requests
    for (int i = 0; i < int(OpacServer::kPerSecond); ++i)
        EXPECT_EQ(server->handle(get(QStringLiteral("/api/new"), a)).status, 200) << i;
    // One second gives back kPerSecond requests and no more, so the next is refused again.
    EXPECT_EQ(server->handle(get(QStringLiteral("/api/new"), a)).status, 429);
}

TEST_P(OpacServerTest, NoAnswerNamesAPupil)
{
    QStringList requests{QStringLiteral("/api/new"), QStringLiteral("/api/popular"), QStringLiteral("/api/search?q=%E3%81%AE"),
                         QStringLiteral("/api/search?q=%20"), QStringLiteral("/api/class?c=e")};
    for (int c = 0; c <= 9; ++c)
        requests << QStringLiteral("/api/class?c=%1").arg(c);
    for (int id = 1; id <= 8; ++id)
        requests << QStringLiteral("/api/book?id=%1").arg(id);
    // A pupil's name or number typed into the search box finds nothing about them.
    for (const QString &text : fx::patronTexts())
        requests << QStringLiteral("/api/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
    // Counts the books listed over all answers. A run of empty lists would name nobody and prove
    // nothing, so the total is checked at the end.
    int books = 0;
    for (const QString &path : requests) {
        // A second per request keeps the limit from answering 429 in place of the catalogue.
        now += 1000;
        const Response r = server->handle(get(path));
        // Book 5 is discarded, 8 is not there.
        const bool missing = path.endsWith(QStringLiteral("id=5")) || path.endsWith(QStringLiteral("id=8"));
        ASSERT_EQ(r.status, missing ? 404 : 200) << path.toStdString();
        const QString body = QString::fromUtf8(r.body);
        books += int(bodyOf(r).value(QStringLiteral("books")).toArray().size());
        for (const QString &text : fx::patronTexts())
            EXPECT_FALSE(body.contains(text)) << path.toStdString() << " names " << text.toStdString();
    }
    EXPECT_GT(books, 10);  // the answers were not empty
}

TEST_P(OpacServerTest, AnswersOverASocket)
{
    OpacHttp http(*server);
    auto *listener = new OpacListener(&http);
    ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
    http.bind(listener);
    // Raw requests: the path goes to the server exactly as written.
    const auto exchange = [&](const QByteArray &request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, listener->serverPort());
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
        // The server keeps the connection open: the answer is whole once its
        // body has the length its header gives.
        const auto whole = [&] {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            // The name with its colon and space is 16 characters long, so in "Content-Length: 120"
            // the number starts at at + 16. The body starts four bytes after end.
            const qsizetype at = answer.indexOf("Content-Length: ");
            const qsizetype eol = answer.indexOf("\r\n", at);
            return at >= 0 && answer.size() - (end + 4) >= answer.mid(at + 16, eol - at - 16).toLongLong();
        };
        // Each look also collects what has arrived. A closed connection ends the wait too, since
        // then no more can come.
        const bool ended = waitOn(socket, [&] {
            if (socket.isOpen())
                answer += socket.readAll();
            return whole() || socket.state() == QAbstractSocket::UnconnectedState;
        });
        // This text fails each status check below and shows up in the failure message.
        return ended ? answer : QByteArray("(no answer, still connected)");
    };
    const QByteArray found = exchange("GET /api/search?q=%E3%81%90%E3%82%8A HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(found.startsWith("HTTP/1.1 200")) << found.left(200).toStdString();
    EXPECT_TRUE(found.contains("X-Content-Type-Options: nosniff"));
    EXPECT_TRUE(found.contains(QStringLiteral("ぐりとぐら").toUtf8()));
    const QByteArray traversal = exchange("GET /../CMakeLists.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(traversal.startsWith("HTTP/1.1 404")) << traversal.left(200).toStdString();
    const QByteArray posted = exchange("POST /api/search HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5000\r\n\r\n"
                                       + QByteArray(5000, 'x'));
    EXPECT_TRUE(posted.startsWith("HTTP/1.1 413")) << posted.left(200).toStdString();
    // Far more than any request of ours: the server cuts the connection off
    // while it is still sending, and never reads it whole nor answers.
    // (Seen from the server: under Wine the sender is not always told.)
    QSignalSpy accepted(listener, &QTcpServer::newConnection);
    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    QObject::connect(&flood, &QTcpSocket::connected, [&] {
        flood.write("POST /api/search HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n" + QByteArray(4000000, 'x'));
    });
    // Sockets handed out by a QTcpServer are its children, so the listener can be asked which
    // connections it still holds.
    const auto serverHolds = [&] {
        const auto held = listener->findChildren<QTcpSocket *>();
        return std::any_of(held.begin(), held.end(), [](QTcpSocket *s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    // The count is needed as well: before the connection is accepted the server may hold nothing
    // either, and the wait would end too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted.count() == 1 && !serverHolds(); }, 30000));
    QByteArray floodAnswer;
    if (flood.isOpen())
        floodAnswer = flood.readAll();
    EXPECT_FALSE(floodAnswer.contains("HTTP/1.1")) << floodAnswer.left(200).toStdString();
    flood.abort();
    // One connection asking again and again (keep-alive) sends more than
    // that in all: each answer starts the count again.
    QTcpSocket kept;
    kept.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    ASSERT_TRUE(waitOn(kept, [&] { return kept.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray request = "GET /api/book?id=1 HTTP/1.1\r\nHost: x\r\nUser-Agent: " + QByteArray(400, 'a') + "\r\n\r\n";
    int answers = 0;
    for (qint64 sent = 0; sent <= 2 * OpacListener::kMaxRequestBytes; sent += request.size()) {
        kept.write(request);
        QByteArray answer;
        // The body's opening brace right after the empty line marks an answer. Leftover bytes of
        // the one before cannot match, because they have no empty line followed by a brace.
        if (!waitOn(kept, [&] { answer += kept.readAll(); return answer.contains("\r\n\r\n{"); }))
            break;
        ++answers;
    }
    // sent starts at 0 and the bound itself is included, hence the plus one: with a bound of 1000
    // and requests of 454 bytes, sent is 0, 454 and 908, which makes three.
    EXPECT_EQ(answers, int(2 * OpacListener::kMaxRequestBytes / request.size()) + 1);
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
}

// A TEST_P body runs only for parameters an instantiation gives it; without this line none of the
// tests above would run.
SORAMIRU_ON_BOTH_ENGINES(OpacServerTest);

}  // namespace
