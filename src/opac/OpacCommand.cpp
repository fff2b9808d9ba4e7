/*
 * Turns the command line into a running catalogue server. The data is opened first, then a second
 * connection for pupils' requests, and only then is the first connection made read-only. Query,
 * server, request intake and HTTP layer are built on these in that order, each handed references
 * or pointers to what came before. They are locals of opacCommand, which stays in the event loop,
 * so they live as long as the serving does. A bad argument returns 2, a failure to open or listen
 * returns 1.
 */
#include "opac/OpacCommand.h"

#include "core/backup/ServerUse.h"
#include "core/db/DbError.h"
#include "core/startup/CommandData.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "opac/CatalogueQuery.h"
#include "opac/OpacHttp.h"
#include "opac/OpacServer.h"
#include "opac/OpacSettings.h"
#include "opac/RequestIntake.h"
#include "search/WordIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>

namespace soramiru::opac {

// The seven leading spaces are as wide as "usage: ", so the line can stand under another usage
// line.
QString opacUsage()
{
    return QStringLiteral("       soramiru opac [--workdir DIR] [--port N] [--bind ADDRESS]\n");
}

int opacCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString workdir = QDir::currentPath();
    int port = kDefaultPort;
    QHostAddress bind(QHostAddress::Any);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == u"--workdir" && i + 1 < args.size())
            workdir = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--port" && i + 1 < args.size())
            port = args[++i].toInt(&ok);
        else if (args[i] == u"--bind" && i + 1 < args.size())
            ok = bind.setAddress(args[++i]);
        else
            ok = false;
        // An option given last without its value falls through to the else branch and ends here
        // too. Port 0 passes: the system then picks a free port.
        if (!ok || port < 0 || port > 65535) {
            // Six of the seven spaces give way to "usage:", which leaves one between it and the
            // program's name.
            err << "usage:" << opacUsage().mid(6);
            return 2;
        }
    }
    ConsolePrompter prompter;
    TDM dm;
    QString error;
    if (!startup::openForCommand(dm, workdir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    // The requests' own connection, opened before the catalogue's turns
    // read-only: the one thing the page writes goes through it alone.
    std::unique_ptr<Database> writer;
    try {
        writer = dm.data().kind() == EngineKind::SQLite
                     ? Database::openSqlite(dm.data().filePath(), QStringLiteral("OPACREQ"))
                     : Database::openPostgres(headrow::server(headrow::read(dm.settings())), QStringLiteral("OPACREQ"));
        // A restore waits for this connection as for every other user.
        if (writer->kind() == EngineKind::PostgreSQL && !backup::serveruse::share(*writer)) {
            err << startup::serverRestoringMessage() << '\n';
            return 1;
        }
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    try {
        // The catalogue only reads: the engine refuses any write on this
        // connection, so the desks' locks are never taken.
        dm.data().exec(dm.data().dialect().readOnlySessionSql());
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    search::WordIndex index;
    index.setReadOnly(true);
    CatalogueQuery query(dm.data(), &index);
    OpacServer server(query);
    std::unique_ptr<RequestIntake> requests;
    try {
        requests = std::make_unique<RequestIntake>(*writer, query, RequestSettings::read(dm.settings()));
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    // The server gets a bare pointer and the intake stays owned here. Until this call the server
    // answers a posted request with 403, so it comes before listening starts.
    server.setRequests(requests.get());
    OpacHttp http(server);
    // Owned by http through its parent, so the early return below needs no delete.
    auto *listener = new OpacListener(&http);
    if (!listener->listen(bind, quint16(port))) {
        err << "Cannot listen on " << bind.toString() << " port " << port << ": " << listener->errorString() << '\n';
        return 1;
    }
    http.bind(listener);
    out << "The pupils' catalogue of " << QDir::toNativeSeparators(workdir) << " is served. Type into the tablets:\n";
    for (const QString &address : addressesToType(bind, listener->serverPort()))
        out << "  " << address << '\n';
    out << "Stop it with Ctrl+C.\n";
    // exec() does not return while the catalogue is served; unflushed, the addresses could stay in
    // the buffer all that time.
    out.flush();
    return QCoreApplication::exec();
}

}  // namespace soramiru::opac
