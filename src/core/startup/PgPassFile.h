#pragma once
// The libpq password file: where the server password lives, readable only by
// its owner, never in a table.

#include <QString>

namespace soramiru::pgpass {

// PGPASSFILE when set, else the platform's default place.
QString path();
// Adds or replaces the line for host, port, database and user; the file is
// made readable by its owner alone. Answers false when it cannot be written.
bool store(const QString &host, int port, const QString &database, const QString &user, const QString &password);
bool hasEntry(const QString &host, int port, const QString &database, const QString &user);

}  // namespace soramiru::pgpass
