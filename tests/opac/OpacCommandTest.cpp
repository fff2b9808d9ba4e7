// soramiru opac as a school runs it: the console program serving a working
// folder while a desk lends from the same data file.

#include "opac/OpacFixture.h"

#include "support/FileAccess.h"
#include "support/RecordingPrompter.h"

#include "core/startup/CommandData.h"
#include "core/startup/Installer.h"
#include "core/startup/TDM.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace soramiru;
namespace fx = soramiru::test::opacfixture;

namespace {

const QString console = QStringLiteral(SORAMIRU_CONSOLE_PROGRAM);

struct Served {
    int status = 0;
    QByteArray body;
};

// Waits in an event loop for up to 30 seconds. A request that got no HTTP answer has no status
// attribute, which reads as 0, so a check for 200 fails on it. The caller owns the reply, hence
// deleteLater.
Served fetch(QNetworkAccessManager &net, const QString &url)
{
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // The spy only hears signals sent after it was made. On a reply that had already finished,
    // wait would sit out its full time.
    if (!reply->isFinished())
        done.wait(30000);
    Served s{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return s;
}

TEST(OpacCommand, WrongArgumentsAndFoldersAreRefused)
{
    QTemporaryDir empty;
    // Status 2 means the arguments themselves are wrong: a port that is no number or is above
    // 65535, a host name where an address is wanted, an unknown option. Status 1 means they were
    // understood but the folder is not usable.
    const QList<std::pair<QStringList, int>> cases{
        {{QStringLiteral("--port"), QStringLiteral("http")}, 2},
        {{QStringLiteral("--port"), QStringLiteral("70000")}, 2},
        {{QStringLiteral("--bind"), QStringLiteral("school-pc")}, 2},
        {{QStringLiteral("--colour")}, 2},
        {{QStringLiteral("--workdir"), empty.path()}, 1},
    };
    for (const auto &[args, status] : cases) {
        QProcess p;
        p.start(console, QStringList{QStringLiteral("opac")} + args);
        // A case wrongly accepted would start serving and never end by itself; the time limit
        // turns that into a failure.
        ASSERT_TRUE(p.waitForFinished(60000)) << args.join(u' ').toStdString();
        EXPECT_EQ(p.exitCode(), status) << args.join(u' ').toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(status == 2 ? QStringLiteral("usage:") : QStringLiteral("not a working folder")))
            << err.toStdString();
    }
}

TEST(OpacCommand, ServesAWorkingFolderBesideTheDesk)
{
    QTemporaryDir work;
    test::RecordingPrompter prompter;
    // The order matters: the folder must be set up before the desk can open it, and the desk fills
    // in the books before the catalogue is started. The desk then stays open to the end of the
    // test.
    ASSERT_TRUE(installer::initWorkingFolder(work.path(), QDir(work.path()).filePath(QStringLiteral("data")), prompter).ok);
    TDM desk;
    QString error;
    ASSERT_TRUE(startup::openForCommand(desk, work.path(), prompter, &error)) << error.toStdString();
    fx::fill(desk.data());

    QProcess opac;
    // The address to type into the tablets is printed once it listens.
    static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+/"));
    QString printed;
    // Made outside the loop, so a second attempt shares the same 60 seconds.
    const QDeadlineTimer deadline(60000);
    // Wine 8 now and then ends a program it has just started before the
    // program runs a line of its own (status 1, not a byte of output; see
    // scripts/windows/wine-run); such a start, and only such, is made again.
    for (int attempt = 1; attempt <= (test::runningUnderWine() ? 2 : 1); ++attempt) {
        // Port 0 lets the system choose a free port, so the test cannot collide with another
        // program. The real number is known only from the printed address.
        opac.start(console, {QStringLiteral("opac"), QStringLiteral("--workdir"), work.path(), QStringLiteral("--bind"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")});
        // Output may arrive in pieces, with the address split between two reads, so it is gathered
        // until the whole pattern matches, the time is up or the program has ended.
        while (!address.match(printed).hasMatch() && !deadline.hasExpired() && opac.state() != QProcess::NotRunning)
            if (opac.waitForReadyRead(int(deadline.remainingTime())))
                printed += QString::fromUtf8(opac.readAllStandardOutput());
        // All four signs must hold together. A program that printed anything, complained or ended
        // with another status has really run, and its failure must be reported, not tried again.
        const bool endedUnstarted = opac.state() == QProcess::NotRunning && printed.isEmpty() && opac.exitCode() == 1
                                    && opac.readAllStandardError().isEmpty();
        if (!endedUnstarted)
            break;
        std::cerr << "soramiru.com ended with 1 before it started; starting it again\n";
    }
    // The whole match, with its closing slash, so the paths below are added without one. Without a
    // match it is empty, and the test stops there, since every later step needs it.
    const QString base = address.match(printed).captured(0);
    ASSERT_FALSE(base.isEmpty()) << printed.toStdString() << opac.readAllStandardError().toStdString();

    QNetworkAccessManager net;
    // The query is ぐり in percent-encoded UTF-8, three bytes for each kana.
    const Served found = fetch(net, base + QStringLiteral("api/search?q=%E3%81%90%E3%82%8A"));
    EXPECT_EQ(found.status, 200);
    const QJsonArray books = QJsonDocument::fromJson(found.body).object().value(QStringLiteral("books")).toArray();
    ASSERT_EQ(books.size(), 1) << found.body.toStdString();
    EXPECT_TRUE(books[0].toObject().value(QStringLiteral("here")).toBool());

    // The desk lends while the catalogue has the file open: nothing waits.
    QElapsedTimer lending;
    // Timed because two processes have the data file open: if the catalogue held a lock, the loan
    // would have to wait for it.
    lending.start();
    EXPECT_EQ(LoanStore(desk.data()).lend(fx::patronTexts()[5], {fx::Guri}, fx::today(), QDate(2027, 1, 26)).kind,
              LendResult::Lent);
    EXPECT_LT(lending.elapsed(), 5000);
    // Book 1 is the one just lent, asked for over HTTP from the other process.
    const Served after = fetch(net, base + QStringLiteral("api/book?id=1"));
    EXPECT_EQ(QJsonDocument::fromJson(after.body).object().value(QStringLiteral("availability")).toString(),
              QStringLiteral("かしだし中（1月26日までに かえってきます）"));
    EXPECT_EQ(fetch(net, base + QStringLiteral("style.css")).status, 200);

    // A request goes through the command's own writable connection; the
    // catalogue's stays read-only.
    QNetworkRequest post(QUrl(base + QStringLiteral("api/request")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *sent = net.post(post, QByteArray(R"({"book": 6, "card": "30417"})"));
    QSignalSpy sentDone(sent, &QNetworkReply::finished);
    if (!sent->isFinished())
        sentDone.wait(30000);
    EXPECT_EQ(sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << sent->readAll().toStdString();
    sent->deleteLater();
    // Counted over the desk's connection, so the request must have been committed to the shared
    // data and not just accepted by the server. Exactly 1 also rules out a doubled row.
    EXPECT_EQ(Query(desk.data(), QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE cardNo = '30417' AND Book_ID = 6"))
                  .scalar()
                  .toInt(),
              1);

    // A second one on the same port is told the port is taken.
    QProcess second;
    // The port is taken from the printed address, and the first program must still be running
    // here, or the second would simply start to serve.
    second.start(console, {QStringLiteral("opac"), QStringLiteral("--workdir"), work.path(), QStringLiteral("--bind"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(QUrl(base).port())});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("Cannot listen")));

    // Killed because it serves without end, and waited for so that it has let go of its files
    // before the temporary folder is removed.
    opac.kill();
    opac.waitForFinished(30000);
}

TEST(OpacCommand, ExportsBesideTheDataButNeverIntoIt)
{
    QTemporaryDir work;
    test::RecordingPrompter prompter;
    const QString data = QDir(work.path()).filePath(QStringLiteral("data"));
    ASSERT_TRUE(installer::initWorkingFolder(work.path(), data, prompter).ok);
    // Uses EXPECT because the lambda returns a value, and the ASSERT macros can only stand in a
    // function returning void.
    const auto run = [&](const QString &folder) {
        QProcess p;
        p.start(console, {QStringLiteral("opac"), QStringLiteral("export"), folder, QStringLiteral("--workdir"), work.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    // The names in the data folder before the refused exports. The same list afterwards shows that
    // not even the "opac" subfolder was made.
    const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The data folder, a folder inside it, and the working folder that holds it.
    for (const QString &own : {data, QDir(data).filePath(QStringLiteral("opac")), work.path()}) {
        const auto [status, err] = run(own);
        EXPECT_EQ(status, 1) << own.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Cannot export into"))) << err.toStdString();
    }
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // Inside the working folder but beside the data, so refusing the working folder itself must
    // not refuse everything under it. Neither part of this path exists yet, and the kana must
    // survive the command line.
    const QString pages = QDir(work.path()).filePath(QStringLiteral("としょ/opac"));
    const auto [status, err] = run(pages);
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(pages).filePath(QStringLiteral("catalogue-data.js"))));
}

}  // namespace
