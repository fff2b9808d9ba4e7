#pragma once
// One open database: the data database (AAA) or the settings database (WWW),
// on SQLite (a file) or PostgreSQL (a server). Owns its Qt connection.

#include "core/db/Dialect.h"
#include "core/db/TableDef.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace soramiru {

struct ServerSettings {
    QString host;
    int port = 5432;
    QString user;
    QString database;
    // Empty: libpq takes it from the password file (PGPASSFILE or ~/.pgpass).
    QString password;
    int connectTimeoutSeconds = 5;
};

// A field as the engine holds it now (which may be an older layout than ours).
struct FieldInfo {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;
};

class Query;

class Database {
public:
    // Journal: the write-ahead log, or the rollback journal for a file on a
    // network share (the log's shared memory needs every writer on one machine).
    enum class Journal { WriteAheadLog, Rollback };
    static std::unique_ptr<Database> openSqlite(const QString &filePath, const QString &role = QStringLiteral("db"),
                                                Journal journal = Journal::WriteAheadLog);
    static std::unique_ptr<Database> openPostgres(const ServerSettings &server,
                                                  const QString &role = QStringLiteral("db"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    EngineKind kind() const { return dialect_.kind(); }
    const Dialect &dialect() const { return dialect_; }
    QSqlDatabase handle() const { return QSqlDatabase::database(connectionName_, false); }
    // The SQLite file, or an empty string on a server.
    const QString &filePath() const { return filePath_; }
    QString describe() const;

    // Runs one statement without parameters; throws DbError.
    void exec(const QString &sql);
    // Runs several statements separated by ";" (comments allowed); each gets
    // the parameters it names.
    void execScript(const QString &script, const QVariantMap &params = {});

    // Fields of a table as the engine holds them, in order; cached until a
    // table operation changes the table. Empty when the table does not exist.
    const std::vector<FieldInfo> &fields(const QString &table);
    std::optional<FieldInfo> fieldInfo(const QString &table, const QString &field);
    void forgetLayout(const QString &table);
    void forgetAllLayouts()
    {
        layouts_.clear();
        cachedQueries_.clear();
    }

    int transactionDepth() const { return transactionDepth_; }

    // A statement of the session's set-up (a search path, a message level):
    // run now and again on every new connection to the server.
    void addSessionStatement(const QString &sql);
    // The server connection has gone (see ConnectionLost). The next
    // statement outside a transaction connects again; inside one it fails,
    // the transaction being gone with the old connection.
    bool connectionLost() const { return lost_; }
    // Connects again when the server connection has gone; throws
    // ConnectionLost when that is impossible now (a transaction was open, or
    // the server does not answer).
    void ensureConnected();
    // Throws for a failed statement: ConnectionLost when the failure was the
    // loss of the server connection, else DbError with the engine's text.
    [[noreturn]] void throwFailure(const QSqlError &error);

    // A statement prepared once and kept for this connection, for writes
    // repeated thousands of times (an import): on a server every fresh
    // statement costs a prepare and a deallocate round trip besides its
    // execution. Only for statements whose answer has a fixed shape (no
    // SELECT *); the caller binds every parameter before each exec().
    // Shared: the cache may drop an entry while a caller still holds it.
    std::shared_ptr<Query> cachedQuery(const QString &sql);
    void forgetCachedQueries();

private:
    Database(EngineKind kind, QString connectionName);
    friend class Transaction;

    Dialect dialect_;
    QString connectionName_;
    QString filePath_;
    ServerSettings server_;
    int transactionDepth_ = 0;
    bool lost_ = false;
    QStringList sessionStatements_;
    QHash<QString, std::vector<FieldInfo>> layouts_;
    QHash<QString, std::shared_ptr<Query>> cachedQueries_;
};

}  // namespace soramiru
