#pragma once
// The pupils' catalogue served by the program itself while it runs (初期設定
// 「校内OPACの設定」), for a school whose one PC is both the desk and the
// server. It runs in a thread of its own on a read-only connection of its
// own: a class of tablets searching never slows the desk, and a long step at
// the desk (a backup, an import) never stalls the tablets.

#include "core/db/DataHolders.h"
#include "core/db/Database.h"
#include "opac/OpacSettings.h"
#include "opac/RequestIntake.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace soramiru {
class Prompter;
class TDM;
}

namespace soramiru::opac {

// Where the desk's data is, for a connection of the catalogue's own.
struct DataSource {
    EngineKind engine = EngineKind::SQLite;
    QString file;            // SQLite
    bool rollbackJournal = false;  // a file on a network share
    ServerSettings server;   // PostgreSQL
};
DataSource dataSourceOf(TDM &desk);

struct Started {
    bool ok = false;
    quint16 port = 0;
    QStringList addresses;  // to type into the tablets
    QString problem;        // when not ok: what to tell the user, in Japanese
};

class OpacService : public QObject {
    Q_OBJECT
public:
    explicit OpacService(QObject *parent = nullptr);
    ~OpacService() override;

    // Returns at once; ready() follows in this object's thread. A running
    // catalogue is stopped first. requests: whether and how the page takes
    // reservation requests (on a writable connection of their own).
    void start(const DataSource &source, const Settings &settings, const RequestSettings &requests = {});
    // Ends the catalogue's thread and waits for it (an answer being written
    // is finished first).
    void stop();
    bool isRunning() const;
    // The last start's outcome (ok false before any).
    const Started &last() const { return last_; }

    static QString portTakenMessage(int port);

Q_SIGNALS:
    void ready(const soramiru::opac::Started &started);

private:
    class Thread;
    void startThread();
    void stopThread();
    std::unique_ptr<Thread> thread_;
    // A restore closes the catalogue's connections while it swaps the data's
    // files, and starts it again on what it put in place.
    std::unique_ptr<dataholders::Registration> holding_;
    struct Params {
        DataSource source;
        Settings settings;
        RequestSettings requests;
    };
    std::optional<Params> params_;
    bool released_ = false;
    Started last_;
    int generation_ = 0;
};

// At the program's start: serves the catalogue when the settings say so.
// Returns at once; a catalogue that cannot start is told once, through the
// prompter, and the program goes on without it.
void startWithProgram(OpacService &service, TDM &dm, Prompter &prompter);

}  // namespace soramiru::opac
