#pragma once
// A local HTTP server on 127.0.0.1 that answers the lookups with recorded
// fixture answers, in the same thread: the downloader's event loop serves it.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <vector>

namespace soramiru::test {

struct Reply {
    enum Mode { Answer, Hang, Drop };
    int status = 200;
    QByteArray body;
    Mode mode = Answer;
    QByteArray contentType = "application/xml; charset=UTF-8";
};

class FixtureServer : public QObject {
    Q_OBJECT
public:
    FixtureServer();
    // "http://127.0.0.1:port"
    QString base() const;
    // Requests whose path and query start with prefix get reply; later rules win.
    void on(const QString &prefix, const Reply &reply);
    // Paths and queries asked for, in order.
    const QStringList &requests() const { return requests_; }
    int count(const QString &prefix) const;

private:
    void serve(class QTcpSocket *socket);

    QTcpServer server_;
    std::vector<std::pair<QString, Reply>> rules_;
    QStringList requests_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

// The text of a fixture file; NDL's own address becomes the server's.
QByteArray fixture(const QString &name, const QString &serverBase = {});
Reply ok(const QByteArray &body);
Reply status(int code);

}  // namespace soramiru::test
