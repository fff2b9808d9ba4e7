#pragma once
// The whole data model: every table of the data database and the settings
// database, with fields, keys and indexes. Creation and upgrades read it.

#include "core/db/TableDef.h"

#include <vector>

namespace soramiru::schema {

// Data database (the data folder or the server).
const TableDef &book();
// BOOK's field by name, nullptr when none: the exact spelling is found at
// once (an import asks for every field of every line), another by a search.
const FieldDef *bookField(const QString &name);
const TableDef &name();
const TableDef &kashibo();
const TableDef &yoyaku();
const TableDef &ndc();
const TableDef &hkn();
const TableDef &zaigen();
const TableDef &ukeire();
const TableDef &syozoku();
const TableDef &reg();
const TableDef &wk01();
// The pupils' reservation requests from the catalogue page, waiting for the librarian.
const TableDef &yoyakuReq();
// The tables the data database is created with, in creation order.
const std::vector<TableDef> &dataTables();

// Settings database (the working folder).
const TableDef &head();
const TableDef &regist();
const TableDef &wk();         // without memo, as created at start
const TableDef &wkWithMemo(); // as every online search rebuilds it
const std::vector<TableDef> &settingsTables();

// The layout of a table of either database by name (any case); null when unknown.
const TableDef *find(const QString &tableName);

// The layout of BOOK without sakujoF, used by the in-place conversion of the upgrade.
TableDef bookWithoutSakujo(const QString &tableName);

}  // namespace soramiru::schema
