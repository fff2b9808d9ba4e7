#pragma once
// A table's primary key as the engine holds it (which may be an older layout
// than ours), for the routines that match file lines to rows.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

namespace soramiru::tables {

struct KeyColumn {
    QString name;
    bool acceptsNull = false;  // an old SQLite layout let a key column other than the row number hold NULL
};

// The key's columns in key order; empty when the table has no primary key.
std::vector<KeyColumn> primaryKey(Database &db, const QString &table);

}  // namespace soramiru::tables
