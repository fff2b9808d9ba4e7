#pragma once
// OpacServer on sockets: Qt HTTP Server parses the requests, OpacServer
// answers every one of them (no route of Qt's own is used).

#include "opac/OpacServer.h"

#include <QAbstractHttpServer>
#include <QTcpServer>

class QTcpSocket;

namespace soramiru::opac {

// Qt HTTP Server reads a whole request, body and all, before handing it on:
// a connection that sends more than any request of ours can be is cut off
// while it sends, so that no client can make the program hold more.
class OpacListener final : public QTcpServer {
public:
    static constexpr qint64 kMaxRequestBytes = 32 * 1024;
    using QTcpServer::QTcpServer;
    // The connection's count starts again after an answer (keep-alive).
    static void answered(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;
};

class OpacHttp final : public QAbstractHttpServer {
public:
    explicit OpacHttp(OpacServer &server, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    OpacServer &server_;
};

}  // namespace soramiru::opac
