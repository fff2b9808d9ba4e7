#pragma once
// Named settings of the program that have no field in head (service
// addresses, keys), kept in the settings database's table AppConfig.

#include "core/db/Database.h"
#include "core/db/TableDef.h"

#include <QString>

namespace soramiru::appconfig {

const TableDef &table();
// The stored value, or fallback when the name has none.
QString get(Database &settings, const QString &name, const QString &fallback = {});
void set(Database &settings, const QString &name, const QString &value);

}  // namespace soramiru::appconfig
