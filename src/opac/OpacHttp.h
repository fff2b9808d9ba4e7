#pragma once
// OpacServer on sockets: Qt HTTP Server parses the requests, OpacServer
// answers every one of them (no route of Qt's own is used).

#include "opac/OpacServer.h"

#include <QAbstractHttpServer>

namespace soramiru::opac {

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
