/*
 * Gives each test an empty database and removes it afterwards: on SQLite a file in a temporary
 * folder, on PostgreSQL a schema found through the search path. Without a configured server the
 * connection stays null, so callers check get() before anything else. A second connection reaches
 * the same file or schema.
 */
#include "support/TestDatabases.h"

#include "core/db/DbError.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace soramiru::test {

std::string engineName(Engine e)
{
    return e == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

void PrintTo(Engine e, std::ostream *out)
{
    *out << engineName(e);
}

std::optional<ServerSettings> testServer()
{
    const QString named = qEnvironmentVariable("SORAMIRU_TEST_PG");
    const QStringList parts = named.split(u':');
    // An unset variable splits into one empty part, so it ends here too; parts after the fourth
    // are ignored.
    if (parts.size() < 4)
        return std::nullopt;
    ServerSettings s;
    s.host = parts[0];
    s.port = parts[1].toInt();
    s.user = parts[2];
    s.database = parts[3];
    return s;
}

bool serverRequired()
{
    return qEnvironmentVariable("CI") == u"true";
}

ScratchDatabase::ScratchDatabase(Engine engine) : engine_(engine)
{
    if (engine == Engine::SQLite) {
        db_ = Database::openSqlite(dir_.filePath(QStringLiteral("data.sqlite")), QStringLiteral("test"));
        return;
    }
    const auto server = testServer();
    if (!server)
        return;
    // Each test works in a schema of its own, so tests never see each other's tables.
    static QAtomicInt counter;
    // Process 4321 names its first schema t4321_0, its second t4321_1.
    schema_ = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    db_ = Database::openPostgres(*server, QStringLiteral("test"));
    // A process that died may have left this name behind, and CREATE SCHEMA would then fail.
    db_->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
    db_->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
    db_->addSessionStatement(QStringLiteral("SET search_path TO %1").arg(schema_));
}

ScratchDatabase::~ScratchDatabase()
{
    if (db_ && engine_ == Engine::PostgreSQL) {
        // An exception leaving a destructor would end the whole test binary.
        try {
            db_->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
        } catch (const DbError &) {
        }
    }
}

std::unique_ptr<Database> ScratchDatabase::openAnother() const
{
    if (engine_ == Engine::SQLite)
        return Database::openSqlite(dir_.filePath(QStringLiteral("data.sqlite")), QStringLiteral("test2"));
    // Needs the server settings to be present, so call this only when get() is not null.
    auto other = Database::openPostgres(*testServer(), QStringLiteral("test2"));
    other->addSessionStatement(QStringLiteral("SET search_path TO %1").arg(schema_));
    return other;
}

}  // namespace soramiru::test
