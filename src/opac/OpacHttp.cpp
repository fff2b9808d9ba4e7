/*
 * Carries requests from sockets to OpacServer and its answers back. OpacListener counts the bytes
 * each connection sends and aborts one that goes over the limit, while OpacHttp copies a parsed
 * request into a Request, calls handle() and writes out the Response. The two share the count,
 * kept as a property on the socket, which handleRequest sets back to zero before it answers.
 */
#include "opac/OpacHttp.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpSocket>

namespace soramiru::opac {

namespace {
const char *const kReceived = "soramiru.received";
}

void OpacListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Connected before the HTTP server's own handler, so it sees the bytes
    // first: what is waiting now counts towards the request being read.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        // Adds what is unread at this signal, so bytes left in the buffer until the next signal
        // would count twice. With 20,000 bytes and then 13,000 the sum is 33,000, over the 32,768
        // allowed, and the connection is dropped.
        const qint64 received = socket->property(kReceived).toLongLong() + socket->bytesAvailable();
        socket->setProperty(kReceived, received);
        if (received > kMaxRequestBytes)
            socket->abort();
    });
    addPendingConnection(socket);
}

void OpacListener::answered(QTcpSocket *socket)
{
    socket->setProperty(kReceived, 0);
}

OpacHttp::OpacHttp(OpacServer &server, QObject *parent) : QAbstractHttpServer(parent), server_(server) {}

bool OpacHttp::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request r;
    // The enum's key is spelled "Get"; OpacServer compares with "GET".
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    // Left percent-encoded, so that "%2e%2e" reaches the exact-name lookup as it was sent.
    r.path = request.url().path(QUrl::FullyEncoded);
    r.query = request.query();
    r.body = request.body();
    bool ok = false;
    // A missing or unreadable length becomes -1, which passes the declared-size test; the body's
    // real size is still checked.
    const qint64 length = request.value("content-length").toLongLong(&ok);
    r.declaredLength = ok ? length : -1;
    r.client = request.remoteAddress().toString();
    r.contentType = request.value("content-type");

    OpacListener::answered(socket);
    const Response answer = server_.handle(r);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    if (!answer.contentType.isEmpty())
        responder.writeHeader("Content-Type", answer.contentType);
    for (const auto &[key, value] : answer.headers)
        responder.writeHeader(key, value);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
    return true;
}

void OpacHttp::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers everything; kept for the interface.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace soramiru::opac
