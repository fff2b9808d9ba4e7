/*
 * Runs the catalogue's web server in a worker thread and tells the owning object how each start
 * ended. A start keeps its parameters, stops the previous thread and creates a new one, which
 * opens its own database connections, builds the query, server and listener on them, reports once
 * and then sits in its event loop until told to quit. Reports travel back through the owner's
 * event loop, so last_ and the generation counter are touched in the owner's thread alone. The
 * kept parameters let a data swap close the connections and start again without the caller's help.
 */
#include "opac/OpacService.h"

#include "core/AppError.h"
#include "core/db/DbError.h"
#include "core/platform/Paths.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "opac/CatalogueQuery.h"
#include "opac/OpacHttp.h"
#include "opac/OpacServer.h"
#include "search/WordIndex.h"

#include <QFileInfo>
#include <QThread>

namespace soramiru::opac {

// Gathers plain values in the desk's thread, so that the worker can open its own connection
// without touching the desk's objects.
DataSource dataSourceOf(TDM &desk)
{
    DataSource s;
    s.engine = desk.data().kind();
    if (s.engine == EngineKind::SQLite) {
        s.file = desk.data().filePath();
        // SQLite's write-ahead log needs memory shared between all its users, which a network file
        // system cannot give; a file on a share therefore keeps the rollback journal.
        s.rollbackJournal = platform::isOnNetworkShare(QFileInfo(s.file).absolutePath());
    } else {
        s.server = headrow::server(headrow::read(desk.settings()));
    }
    return s;
}

QString OpacService::portTakenMessage(int port)
{
    return QStringLiteral("校内OPACを始められませんでした。ポート %1 は、ほかのプログラムが使っています。\n"
                          "初期設定の「校内OPACの設定」で、ほかのポート番号にしてください。\n"
                          "（ソラミルは、このまま使えます。）")
        .arg(port);
}

// Holds copies of all its settings, so later changes in the owner cannot reach a running thread.
class OpacService::Thread : public QThread {
public:
    Thread(OpacService *owner, int generation, DataSource source, Settings settings, RequestSettings requests)
        : owner_(owner), generation_(generation), source_(std::move(source)), settings_(std::move(settings)),
          requests_(requests)
    {
    }

protected:
    // Each path reports exactly once: a failure reports and returns, a success reports just before
    // exec(), which blocks until quit().
    void run() override
    {
        // Everything the catalogue uses is made, used and destroyed here: a
        // Qt database connection belongs to the thread that opened it.
        Started r;
        // Declared before everything that uses them, so they are destroyed last, after the server
        // and the intake that hold references to them.
        std::unique_ptr<Database> db, writer;
        auto open = [this](const QString &role) {
            return source_.engine == EngineKind::SQLite
                       ? Database::openSqlite(source_.file, role,
                                              source_.rollbackJournal ? Database::Journal::Rollback
                                                                      : Database::Journal::WriteAheadLog)
                       : Database::openPostgres(source_.server, role);
        };
        try {
            db = open(QStringLiteral("OPAC"));
            // The engine refuses any write on this connection.
            db->exec(db->dialect().readOnlySessionSql());
            // The one thing the page writes, the requests, on a connection of their own.
            if (requests_.enabled)
                writer = open(QStringLiteral("OPACREQ"));
        } catch (const AppError &e) {
            r.problem = QStringLiteral("校内OPACを始められませんでした。データベースを開けません。\n%1\n"
                                       "（ソラミルは、このまま使えます。）")
                            .arg(e.message());
            report(r);
            return;
        }
        search::WordIndex index;
        // The session refuses writes, so the index is told not to attempt any before the query
        // gets it.
        index.setReadOnly(true);
        CatalogueQuery query(*db, &index);
        OpacServer server(query);
        std::unique_ptr<RequestIntake> intake;
        if (writer) {
            try {
                // The constructor may create the request table, which is why it gets the writable
                // connection and can fail here even though opening succeeded.
                intake = std::make_unique<RequestIntake>(*writer, query, requests_);
            } catch (const AppError &e) {
                r.problem = QStringLiteral("校内OPACを始められませんでした。予約リクエストの表を用意できません。\n%1\n"
                                           "（ソラミルは、このまま使えます。）")
                                .arg(e.message());
                report(r);
                return;
            }
            server.setRequests(intake.get());
        }
        OpacHttp http(server);
        auto *listener = new OpacListener(&http);
        const QHostAddress bind(settings_.address);
        // The cast keeps 16 bits, so 65536 would become 0; the range has to be checked before
        // start(), as startWithProgram() does.
        if (!listener->listen(bind, quint16(settings_.port))) {
            r.problem = listener->serverError() == QAbstractSocket::AddressInUseError
                            ? portTakenMessage(settings_.port)
                            : QStringLiteral("校内OPACを始められませんでした。アドレス %1 のポート %2 で待てません。\n%3\n"
                                             "（ソラミルは、このまま使えます。）")
                                  .arg(settings_.address)
                                  .arg(settings_.port)
                                  .arg(listener->errorString());
            report(r);
            return;
        }
        http.bind(listener);
        r.ok = true;
        // Read back from the socket, since listening on port 0 lets the system choose the number.
        r.port = listener->serverPort();
        r.addresses = addressesToType(bind, r.port);
        report(r);
        exec();
    }

private:
    void report(const Started &r)
    {
        // Queued to the owner's thread with its own copy of r, so the worker never writes the
        // owner's fields and no lock is needed.
        QMetaObject::invokeMethod(
            owner_,
            [owner = owner_, generation = generation_, r] {
                // A start that was stopped since tells nothing.
                if (generation != owner->generation_)
                    return;
                owner->last_ = r;
                Q_EMIT owner->ready(r);
            },
            Qt::QueuedConnection);
    }

    OpacService *owner_;
    int generation_;
    DataSource source_;
    Settings settings_;
    RequestSettings requests_;
};

OpacService::OpacService(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Started>();
    holding_ = std::make_unique<dataholders::Registration>(dataholders::Holder{
        [this] {
            // A thread whose start failed still counts here, so the swap gives it another try.
            // stopThread() is used instead of stop() because the parameters must survive until the
            // second callback.
            released_ = thread_ != nullptr;
            stopThread();
        },
        [this](bool usable) {
            if (released_ && usable && params_)
                startThread();
            released_ = false;
        }});
}

OpacService::~OpacService()
{
    // The thread holds a plain pointer to this object, and Qt aborts when a QThread is destroyed
    // while running, so it has to end first.
    stop();
}

void OpacService::start(const DataSource &source, const Settings &settings, const RequestSettings &requests)
{
    params_ = Params{source, settings, requests};
    startThread();
}

void OpacService::stop()
{
    // With the parameters gone, a data swap that ends later cannot start the catalogue again.
    params_.reset();
    stopThread();
}

// Needs params_ to be set; both callers see to that.
void OpacService::startThread()
{
    stopThread();
    last_ = {};
    // The first start gets generation 1. A second one passes 2 in stopThread() and gets 3, so a
    // late report still carrying 1 is dropped.
    thread_ = std::make_unique<Thread>(this, ++generation_, params_->source, params_->settings, params_->requests);
    thread_->start();
}

void OpacService::stopThread()
{
    if (!thread_)
        return;
    // Asked before its loop runs, the loop ends as soon as it starts.
    thread_->quit();
    // Blocks the caller until run() has returned, by which time its connections are closed. A
    // report posted meanwhile cannot be delivered during the wait, and the new generation below
    // makes it stale.
    thread_->wait();
    thread_.reset();
    ++generation_;
    last_ = {};
}

bool OpacService::isRunning() const
{
    // The thread already runs while it opens the database, so last_.ok is needed too; right after
    // start() this is still false.
    return thread_ && thread_->isRunning() && last_.ok;
}

void startWithProgram(OpacService &service, TDM &dm, Prompter &prompter)
{
    if (!dm.hasSettings() || !dm.hasData())
        return;
    Settings s;
    try {
        s = loadSettings(dm.settings());
    } catch (const AppError &e) {
        prompter.warn(QStringLiteral("校内OPACの設定を読めませんでした。\n%1").arg(e.message()));
        return;
    }
    // Tested before the values are checked, so a bad address in a catalogue that is switched off
    // warns nobody.
    if (!s.enabled)
        return;
    if (const QString problem = settingsProblem(s); !problem.isEmpty()) {
        prompter.warn(QStringLiteral("校内OPACを始められませんでした。\n") + problem);
        return;
    }
    RequestSettings requests;
    try {
        requests = RequestSettings::read(dm.settings());
    } catch (const AppError &e) {
        prompter.warn(QStringLiteral("予約リクエストの設定を読めませんでした。\n%1").arg(e.message()));
        return;
    }
    // Told once, when this start ends, never at a later action; a start
    // replaced before it ended tells nothing.
    const QString teller = QStringLiteral("soramiru.opac.teller");
    // A teller whose start never reported would still be connected, and the next outcome would
    // then be told twice.
    for (QObject *old : service.findChildren<QObject *>(teller, Qt::FindDirectChildrenOnly))
        delete old;
    auto *once = new QObject(&service);
    once->setObjectName(teller);
    QObject::connect(&service, &OpacService::ready, once, [once, &prompter](const Started &r) {
        once->deleteLater();
        if (!r.ok)
            prompter.warn(r.problem);
    });
    service.start(dataSourceOf(dm), s, requests);
}

}  // namespace soramiru::opac
