#pragma once
// The code tables a book carries (classification, storage place, funding
// source, acquisition source): their windows' settings, their default rows,
// and the "all" lists the search and report windows choose from.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace soramiru::codes {

enum class CodeTable { Ndc, Hkn, Zaigen, Ukeire };

struct CodeTableInfo {
    CodeTable kind;
    QString window;      // class name of its window
    QString caption;
    QString table;
    QString codeField, nameField;
    QString codeTitle, nameTitle;
};

const CodeTableInfo &info(CodeTable kind);
const std::vector<CodeTableInfo> &all();

// The built-in classification list as CSV text: a header, then code,"name".
const QString &builtInNdcCsv();
QString ndcSeedFileName();

// Fills an empty table with its default rows (for NDC from the working
// folder's seed file when there is one); a table with rows is left alone.
// Answers how many rows were added.
// A seed file whose code repeats is read up to that line; problem then says
// which code repeats.
int seedDefaults(Database &db, CodeTable kind, const QString &workingFolder, QString *problem = nullptr);
QString repeatedCodeMessage(int line, const QString &code);

struct CodeRow {
    double code;
    QString name;
};

// The statement of a table's "all" list: a −1 row "(すべて)…" joined to the
// table's rows, by code; nothing at all when the table is empty.
QString allListSql(const QString &table, const QString &codeField, const QString &nameField);
QString allRowName();
std::vector<CodeRow> allList(Database &db, const QString &table);

}  // namespace soramiru::codes
