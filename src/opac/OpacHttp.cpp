#include "opac/OpacHttp.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

namespace soramiru::opac {

OpacHttp::OpacHttp(OpacServer &server, QObject *parent) : QAbstractHttpServer(parent), server_(server) {}

bool OpacHttp::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request r;
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    r.path = request.url().path(QUrl::FullyEncoded);
    r.query = request.query();
    r.body = request.body();
    bool ok = false;
    const qint64 length = request.value("content-length").toLongLong(&ok);
    r.declaredLength = ok ? length : -1;
    r.client = request.remoteAddress().toString();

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
