#pragma once
// The data database of a benchmark: a SQLite file in the given folder, or,
// when SORAMIRU_BENCH_PG names a server (host:port:user:database, the form of
// SORAMIRU_TEST_PG; the password from the libpq password file), a schema of its
// own on that server. The settings database is always SQLite, as in the program.

#include "core/db/Database.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>

namespace soramiru::bench {

inline std::unique_ptr<Database> openBenchData(const QString &folder, const QString &role)
{
    const QStringList parts = qEnvironmentVariable("SORAMIRU_BENCH_PG").split(u':');
    if (parts.size() < 4)
        return Database::openSqlite(QDir(folder).filePath(QStringLiteral("data.sqlite")), role);
    ServerSettings s;
    s.host = parts[0];
    s.port = parts[1].toInt();
    s.user = parts[2];
    s.database = parts[3];
    auto db = Database::openPostgres(s, role);
    const QString schema = QStringLiteral("bench_%1_%2").arg(role).arg(QCoreApplication::applicationPid());
    db->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    db->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    db->exec(QStringLiteral("SET search_path TO %1").arg(schema));
    return db;
}

// Planner statistics after a bulk load; a no-op on SQLite.
inline void analyze(Database &db)
{
    if (db.kind() == EngineKind::PostgreSQL)
        db.exec(QStringLiteral("ANALYZE"));
}

}  // namespace soramiru::bench
