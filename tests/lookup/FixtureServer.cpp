/*
 * Answers HTTP requests on a local port with replies registered by path prefix, and builds such
 * replies from fixture files or status codes. Bytes gather per socket until the header is
 * complete; then the target is recorded, a rule is chosen and its reply carried out. Everything
 * hangs on Qt signals, so an event loop must be running for an answer to go out.
 */
#include "FixtureServer.h"

#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace soramiru::test {

FixtureServer::FixtureServer()
{
    // No port is given, so the system picks a free one and base() reads it back.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FixtureServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void FixtureServer::on(const QString &prefix, const Reply &reply)
{
    rules_.emplace_back(prefix, reply);
}

int FixtureServer::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &r : requests_)
        n += r.startsWith(prefix);
    return n;
}

void FixtureServer::serve(QTcpSocket *socket)
{
    // The header may arrive in pieces; each readyRead adds to the same buffer until the blank line
    // is there.
    QByteArray &buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // requestLine holds its own copies by now; removing the entry leaves buffer dangling.
    pending_.remove(socket);
    const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    // Recorded before a rule is chosen, so count() includes requests that get a 404, hang or are
    // dropped.
    requests_ << target;

    Reply reply = status(404);
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
        if (target.startsWith(it->first)) {
            reply = it->second;
            break;
        }
    }
    // The socket stays open and silent, so the client has to run into its own time limit.
    if (reply.mode == Reply::Hang)
        return;
    if (reply.mode == Reply::Drop) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType
                      + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + reply.body);
    // Closes after the written bytes have gone out, unlike abort() above.
    socket->disconnectFromHost();
}

QByteArray fixture(const QString &name, const QString &serverBase)
{
    QFile file(QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    QByteArray bytes = file.readAll();
    if (!serverBase.isEmpty()) {
        // Links inside an answer must lead back to this server, since the lookup follows them.
        bytes.replace("https://ndlsearch.ndl.go.jp", serverBase.toUtf8());
        bytes.replace("https://iss.ndl.go.jp", serverBase.toUtf8());
    }
    return bytes;
}

Reply ok(const QByteArray &body)
{
    Reply r;
    r.body = body;
    return r;
}

Reply status(int code)
{
    Reply r;
    r.status = code;
    r.body = "<html><body>error</body></html>";
    return r;
}

}  // namespace soramiru::test
