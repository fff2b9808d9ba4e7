// Figures, not tests: the pupils' catalogue at a school's size (100,000
// books by default). A class of 40 tablets searching at once: 40 threads of
// this process, each a keep-alive connection on loopback to the server as
// "soramiru opac" runs it (Qt HTTP Server, a read-only connection, the word
// index), each sending its next search as soon as the last is answered.
// Prints p50/p99/max per search and requests per second; the bytes of the
// first page; the export's time and size. SQLite always; PostgreSQL too when
// SORAMIRU_TEST_PG names a server (scripts/pg-throwaway.sh).
//
//   soramiru_opac_probe [books] [searches per tablet]

#include "opac/OpacManyBooks.h"

#include "core/db/Database.h"
#include "core/schema/MakeTable.h"
#include "core/ui/ConsolePrompter.h"
#include "opac/CatalogueQuery.h"
#include "opac/OpacExport.h"
#include "opac/OpacHttp.h"
#include "opac/OpacServer.h"
#include "search/WordIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace soramiru;

namespace {

constexpr int kTablets = 40;

// What pupils type: words of the catalogue, readings in hiragana, and nothing found.
const QStringList kTyped{QStringLiteral("宇宙"),     QStringLiteral("きょうりゅう"), QStringLiteral("ねこ"),
                         QStringLiteral("はじめての"), QStringLiteral("ずかん"),       QStringLiteral("さとう"),
                         QStringLiteral("ロボット"), QStringLiteral("まほう"),       QStringLiteral("でんしゃ 図鑑"),
                         QStringLiteral("ぞうきんがけ"), QStringLiteral("忍者"),     QStringLiteral("ふしぎな 昆虫")};

struct Answer {
    int status = 0;
    qint64 bytes = 0;  // headers and body, as transferred
};

// One request on a keep-alive connection, read to the end of its body.
Answer get(QTcpSocket &socket, const QByteArray &path)
{
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
    socket.flush();
    QByteArray got;
    qsizetype headEnd = -1;
    qint64 length = -1;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            break;
        got += socket.readAll();
        if (headEnd < 0 && (headEnd = got.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray &line : got.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
        }
        if (headEnd >= 0 && length >= 0 && got.size() >= headEnd + 4 + length)
            break;
    }
    Answer a;
    a.bytes = got.size();
    a.status = got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
    return a;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void run(Database &writer, const std::function<std::unique_ptr<Database>()> &openReader, const char *engine, int books,
         int searches)
{
    const QDate today(2027, 1, 12);
    QElapsedTimer t;
    t.start();
    test::opacfixture::fillMany(writer, books, today);
    search::WordIndex::installChangeLog(writer);
    // A catalogue at rest, as a school's is between desk commits: a vacuum
    // running meanwhile moves the write-ahead log, which the search takes for
    // a commit.
    if (writer.kind() == EngineKind::PostgreSQL)
        writer.exec(QStringLiteral("VACUUM ANALYZE"));
    std::printf("%s: %d books made in %.1f s\n", engine, books, double(t.elapsed()) / 1000.0);

    auto reader = openReader();
    reader->exec(reader->dialect().readOnlySessionSql());
    search::WordIndex index;
    index.setReadOnly(true);
    opac::CatalogueQuery query(*reader, &index, [today] { return today; });
    t.restart();
    query.search(QStringLiteral("宇宙"), 1);
    std::printf("%s: first search (the index is built) %lld ms\n", engine, t.elapsed());
    {
        // One search after another, without the network: what each costs the server.
        std::vector<double> alone;
        for (int i = 0; i < 240; ++i) {
            QElapsedTimer one;
            one.start();
            query.search(kTyped[i % kTyped.size()], 1 + i % 3);
            alone.push_back(double(one.nsecsElapsed()) / 1e6);
        }
        std::printf("%s: one search alone: p50 %.2f ms, p99 %.2f ms\n", engine, percentile(alone, 0.5),
                    percentile(alone, 0.99));
    }

    // Forty tablets have forty addresses, and a bucket each; from one
    // process on loopback they share one. Each request here comes a second
    // after the last on the limiter's clock, so none is refused.
    std::atomic<qint64> clock{0};
    opac::OpacServer server(query, [&clock] { return clock.fetch_add(1000); });
    opac::OpacHttp http(server);
    auto *listener = new opac::OpacListener(&http);
    if (!listener->listen(QHostAddress::LocalHost, 0)) {
        std::printf("%s: cannot listen: %s\n", engine, qPrintable(listener->errorString()));
        return;
    }
    http.bind(listener);
    const quint16 port = listener->serverPort();

    std::mutex lock;
    std::vector<double> ms;
    int refused = 0;
    qint64 firstPage = 0;
    std::atomic<int> running{1};
    const auto finished = [&] {
        if (--running == 0)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // The first page a tablet loads: the page and its files.
    std::thread first([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(30000))
            for (const char *path : {"/", "/style.css", "/app.js", "/icon.svg"})
                firstPage += get(s, path).bytes;
        finished();
    });
    QCoreApplication::exec();
    first.join();
    running = kTablets;
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> tablets;
    for (int tablet = 0; tablet < kTablets; ++tablet)
        tablets.emplace_back([&, tablet] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            std::vector<double> mine;
            int bad = 0;
            if (s.waitForConnected(30000)) {
                for (int i = 0; i < searches; ++i) {
                    const QString typed = kTyped[(tablet + i) % kTyped.size()];
                    const QByteArray path = "/api/search?q=" + QUrl::toPercentEncoding(typed) + "&page=" + QByteArray::number(1 + i % 3);
                    QElapsedTimer one;
                    one.start();
                    const Answer a = get(s, path);
                    mine.push_back(double(one.nsecsElapsed()) / 1e6);
                    bad += a.status != 200;
                }
            } else {
                bad = searches;
            }
            std::lock_guard guard(lock);
            ms.insert(ms.end(), mine.begin(), mine.end());
            refused += bad;
            finished();
        });
    // The server answers on this thread's event loop, as in the program.
    QCoreApplication::exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    for (std::thread &th : tablets)
        th.join();
    std::printf("%s: %d tablets, %zu searches: p50 %.1f ms, p99 %.1f ms, max %.1f ms, %.0f requests/s, %d not 200\n",
                engine, kTablets, ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0),
                double(ms.size()) / seconds, refused);
    std::printf("%s: first page (index.html, style.css, app.js, icon.svg) %.1f KB transferred\n", engine,
                double(firstPage) / 1024.0);
    delete listener;

    QTemporaryDir out;
    opac::CatalogueQuery plain(*reader, nullptr, [today] { return today; });
    t.restart();
    const opac::ExportResult exported = opac::exportCatalogue(plain, QDir(out.path()).filePath(QStringLiteral("pages")));
    std::printf("%s: export of %d books %lld ms, %.1f MB%s\n", engine, exported.books, t.elapsed(),
                double(exported.bytes) / 1e6, exported.ok ? "" : qPrintable(QStringLiteral(" FAILED: ") + exported.error));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int books = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int searches = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    ConsolePrompter prompter;
    QTemporaryDir dir;
    {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("data.sqlite"));
        auto db = Database::openSqlite(file);
        MakeTable(prompter).createAndConvertDataTables(*db);
        run(*db, [file] { return Database::openSqlite(file, QStringLiteral("opac")); }, "SQLite", books, searches);
    }
    const QString pg = qEnvironmentVariable("SORAMIRU_TEST_PG");
    if (!pg.isEmpty()) {
        const QStringList p = pg.split(u':');
        ServerSettings server;
        server.host = p.value(0);
        server.port = p.value(1).toInt();
        server.user = p.value(2);
        server.database = p.value(3);
        const auto open = [server](const QString &role) {
            auto db = Database::openPostgres(server, role);
            db->exec(QStringLiteral("SET search_path TO opac_bench"));
            return db;
        };
        {
            auto admin = Database::openPostgres(server);
            admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS opac_bench CASCADE"));
            admin->exec(QStringLiteral("CREATE SCHEMA opac_bench"));
        }
        auto db = open(QStringLiteral("db"));
        MakeTable(prompter).createAndConvertDataTables(*db);
        run(*db, [open] { return open(QStringLiteral("opac")); }, "PostgreSQL", books, searches);
        db->exec(QStringLiteral("DROP SCHEMA opac_bench CASCADE"));
    }
    return 0;
}
