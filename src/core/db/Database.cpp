/*
 * Opens, keeps and closes one connection to SQLite or PostgreSQL, and turns engine failures into
 * exceptions. exec() and the constructor of Query call ensureConnected() first, so a server
 * connection found dead is opened again before the next statement outside a transaction. A loss is
 * recorded in lost_, which throwFailure() sets when a statement fails and which Query reads before
 * it runs. Prepared statements and table layouts are cached here and dropped when the connection
 * goes, as they belong to the session that ended.
 */
#include "core/db/Database.h"

#include "core/db/DbError.h"
#include "core/db/EngineMessage.h"
#include "core/db/Query.h"
#include "core/db/SqlScript.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace soramiru {
namespace {

// One counter serves all roles, so two connections with the role "db" get names such as "db#0" and
// "db#1". Qt replaces a connection when its name is added again, so a repeated name would cut off
// the earlier Database. The atomic step keeps the numbers apart when threads open connections at
// once.
QString nextConnectionName(const QString &role)
{
    static QAtomicInt counter;
    return QStringLiteral("%1#%2").arg(role).arg(counter.fetchAndAddRelaxed(1));
}

// "VARCHAR(20)" gives 20 and "NUMERIC(10,2)" gives 10; a type without a number in parentheses
// gives 0.
int sizeFromDeclaredType(const QString &type)
{
    static const QRegularExpression re(QStringLiteral("\\((\\d+)"));
    const auto m = re.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

Database::Database(EngineKind kind, QString connectionName)
    : dialect_(kind), connectionName_(std::move(connectionName))
{
}

Database::~Database()
{
    // Prepared statements go before their connection does.
    cachedQueries_.clear();
    {
        // The inner block ends this copy of the handle before removeDatabase(), which requires
        // that no copy is still in use.
        QSqlDatabase db = handle();
        if (db.isOpen()) {
            // Sent through a plain QSqlQuery, whose failure is only a return value; exec() could
            // throw, which a destructor must not do.
            if (transactionDepth_ > 0)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<Database> Database::openSqlite(const QString &filePath, const QString &role, Journal journal)
{
    // When a step below throws, the unique_ptr runs the destructor, which also takes the
    // connection name out of Qt's list.
    std::unique_ptr<Database> d(new Database(EngineKind::SQLite, nextConnectionName(role)));
    d->filePath_ = QFileInfo(filePath).absoluteFilePath();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connectionName_);
        db.setDatabaseName(d->filePath_);
        // Another desk or window holding the write lock is waited for, not failed on.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        if (!db.open())
            throw DbError(db.lastError().text());
    }
    // The first real read tells a database from any other file.
    d->exec(journal == Journal::WriteAheadLog ? QStringLiteral("PRAGMA journal_mode=WAL")
                                              : QStringLiteral("PRAGMA journal_mode=DELETE"));
    // SQLite keeps this setting per connection and not in the file, so it has to be given at every
    // opening.
    d->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    Query(*d, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).scalar();
    return d;
}

std::unique_ptr<Database> Database::openPostgres(const ServerSettings &server, const QString &role)
{
    std::unique_ptr<Database> d(new Database(EngineKind::PostgreSQL, nextConnectionName(role)));
    d->server_ = server;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d->connectionName_);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setDatabaseName(server.database);
        if (!server.password.isEmpty())
            db.setPassword(server.password);
        // libpq takes a timeout of zero as waiting without limit, so a setting of 0 or less
        // becomes 1 second.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;sslmode=prefer;application_name=soramiru")
                                 .arg(qMax(1, server.connectTimeoutSeconds)));
        if (!db.open())
            throw DbError(db.lastError().text());
    }
    d->addSessionStatement(QStringLiteral("SET client_min_messages TO WARNING"));
    return d;
}

ConnectionLost::ConnectionLost(const QString &detail)
    : DbError(lead() + QStringLiteral("もう一度つなぎますので、同じ操作をもう一度してください。")
              + (detail.isEmpty() ? QString() : QChar(u'\n') + detail))
{
}

QString ConnectionLost::lead()
{
    return QStringLiteral("サーバとの接続が切れました。");
}

void Database::addSessionStatement(const QString &sql)
{
    // Run before it is remembered: a statement that fails here throws and is not repeated at every
    // reconnection.
    exec(sql);
    sessionStatements_ << sql;
}

void Database::ensureConnected()
{
    if (kind() != EngineKind::PostgreSQL)
        return;
    QSqlDatabase db = handle();
    // The driver answers from libpq's own state of the connection, which
    // turns bad once a statement has met the closed socket.
    if (!lost_ && db.isOpen())
        return;
    // Set before anything can throw, so that after a failed attempt the next call comes through
    // here again.
    lost_ = true;
    // Statements prepared on the old connection are gone with it.
    cachedQueries_.clear();
    layouts_.clear();
    // A new session would know nothing of the transaction's earlier statements, and the later ones
    // would be written without them. So every call fails until the depth is back at 0.
    if (transactionDepth_ > 0)
        throw ConnectionLost();
    db.close();
    if (!db.open())
        throw ConnectionLost(db.lastError().text().trimmed());
    // Cleared before the loop because exec() calls ensureConnected() again; with lost_ still set
    // that call would reconnect and start the loop anew without end.
    lost_ = false;
    for (const QString &sql : sessionStatements_)
        exec(sql);
}

void Database::throwFailure(const QSqlError &error)
{
    // Asked after the failure: an ordinary SQL error leaves the connection open and ends as a
    // DbError below.
    if (kind() == EngineKind::PostgreSQL && !handle().isOpen()) {
        lost_ = true;
        cachedQueries_.clear();
        throw ConnectionLost(error.text().trimmed());
    }
    throw DbError(engineMessage(error));
}

QString Database::describe() const
{
    if (kind() == EngineKind::SQLite)
        return filePath_;
    return QStringLiteral("%1@%2:%3/%4").arg(server_.user, server_.host).arg(server_.port).arg(server_.database);
}

void Database::exec(const QString &sql)
{
    ensureConnected();
    QSqlQuery q(handle());
    if (!q.exec(sql))
        throwFailure(q.lastError());
}

// No transaction is opened here. When a statement fails, the ones before it stay in effect unless
// the caller has a transaction around the call.
void Database::execScript(const QString &script, const QVariantMap &params)
{
    for (const QString &statement : sqlscript::split(script)) {
        const QSet<QString> names = sqlscript::parameterNames(statement);
        if (names.isEmpty()) {
            exec(statement);
            continue;
        }
        Query q(*this, statement);
        for (const QString &name : names) {
            const auto it = params.constFind(name);
            // A parameter the statement names but params lacks is bound as null, not reported.
            q.bind(name, it == params.constEnd() ? QVariant() : it.value());
        }
        q.exec();
    }
}

// The reference points into layouts_. Copy what is needed before another table is looked up, a
// layout is forgotten or the connection is renewed; fieldInfo() hands out a copy.
const std::vector<FieldInfo> &Database::fields(const QString &table)
{
    const QString key = table.toLower();
    auto it = layouts_.find(key);
    if (it != layouts_.end())
        return it.value();

    std::vector<FieldInfo> list;
    if (kind() == EngineKind::SQLite) {
        // Table names cannot be bound in a PRAGMA; keep only identifier characters.
        QString safe = table;
        safe.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_$]")));
        QSqlQuery q(handle());
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(safe)))
            throw DbError(engineMessage(q.lastError()));
        while (q.next()) {
            const QString type = q.value(2).toString();
            // Column 5 of table_info is the column's place in the primary key, 0 when it has none.
            // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so without it the
            // declaration need not be read.
            const bool autoinc = q.value(5).toInt() > 0 && type.compare(u"INTEGER", Qt::CaseInsensitive) == 0
                                 && handle().tables().contains(QStringLiteral("sqlite_sequence"));
            FieldType ft = fieldTypeFromEngine(type, false);
            if (autoinc) {
                // Only a table declared AUTOINCREMENT shows in sqlite_master with that word.
                QSqlQuery sq(handle());
                sq.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND lower(name)=lower(:t)"));
                sq.bindValue(QStringLiteral(":t"), table);
                if (sq.exec() && sq.next() && sq.value(0).toString().contains(u"AUTOINCREMENT", Qt::CaseInsensitive))
                    ft = FieldType::AutoInc;
            }
            list.push_back({q.value(1).toString(), ft, ft == FieldType::Text ? sizeFromDeclaredType(type) : 0});
        }
    } else {
        Query q(*this, QStringLiteral(
                           "SELECT column_name, data_type, character_maximum_length, is_identity "
                           "FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = :PM1 ORDER BY ordinal_position"));
        // Unquoted names are stored in lower case on PostgreSQL, so "BOOK" must be looked up as
        // "book".
        q.bind(QStringLiteral("PM1"), table.toLower()).exec();
        while (q.next()) {
            const FieldType ft = fieldTypeFromEngine(q.value(1).toString(), q.value(3).toString() == u"YES");
            list.push_back({q.value(0).toString(), ft, ft == FieldType::Text ? q.value(2).toInt() : 0});
        }
    }
    static const std::vector<FieldInfo> none;
    if (list.empty())
        return none;  // not cached: the table may be created next
    return *layouts_.insert(key, std::move(list));
}

std::optional<FieldInfo> Database::fieldInfo(const QString &table, const QString &field)
{
    for (const auto &f : fields(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::shared_ptr<Query> Database::cachedQuery(const QString &sql)
{
    if (auto it = cachedQueries_.constFind(sql); it != cachedQueries_.constEnd())
        return it.value();
    // The column sets of updates vary; a bounded cache keeps the server's
    // prepared statements few.
    constexpr qsizetype kMaxCached = 64;
    // The 65th different statement empties the whole cache and then becomes its first entry.
    // Callers still holding an older statement keep it alive through their shared_ptr.
    if (cachedQueries_.size() >= kMaxCached)
        cachedQueries_.clear();
    // The constructor prepares the statement and throws if that fails, so only statements that
    // were prepared get into the cache.
    auto query = std::make_shared<Query>(*this, sql);
    cachedQueries_.insert(sql, query);
    return query;
}

void Database::forgetCachedQueries()
{
    cachedQueries_.clear();
}

void Database::forgetLayout(const QString &table)
{
    layouts_.remove(table.toLower());
    // A changed table gets freshly prepared statements too.
    cachedQueries_.clear();
}

}  // namespace soramiru
