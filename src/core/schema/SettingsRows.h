#pragma once
// The numbered settings rows: `Regist` in the settings database (one row per
// window, by a fixed ID) and `Reg` in the data database (counters and the
// desk's switches). The one place that reads and writes them; a missing row
// is appended with only its ID set, so a window's first opening finds it.

#include "core/db/Database.h"

#include <QVariantMap>

namespace soramiru::settingsrows {

enum class Table { Regist, Reg };

// Every field of the row by upper-case name; the row is appended when missing.
QVariantMap read(Database &db, Table table, int id);
// Writes the given fields (names checked, values bound and cut to their
// field's size), appending the row when missing.
void write(Database &db, Table table, int id, const QVariantMap &values);

inline QVariantMap regist(Database &settings, int id) { return read(settings, Table::Regist, id); }
inline void writeRegist(Database &settings, int id, const QVariantMap &values)
{
    write(settings, Table::Regist, id, values);
}
inline QVariantMap reg(Database &data, int id) { return read(data, Table::Reg, id); }
inline void writeReg(Database &data, int id, const QVariantMap &values) { write(data, Table::Reg, id, values); }

}  // namespace soramiru::settingsrows
