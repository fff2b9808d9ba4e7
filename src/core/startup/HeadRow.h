#pragma once
// The one settings row (table head of the settings database).

#include "core/db/Database.h"

#include <QVariant>
#include <QVariantMap>

namespace soramiru::headrow {

// All fields of the row by lower-case name; empty when the table has no row.
QVariantMap read(Database &settings);
QVariant value(Database &settings, const QString &field);
// Writes the given fields into the row (text cut to each field's size);
// appends the row when there is none.
void write(Database &settings, const QVariantMap &values);
// The server the row names (host, port, user, database; the password lives
// in the libpq password file).
ServerSettings server(const QVariantMap &head);

}  // namespace soramiru::headrow
