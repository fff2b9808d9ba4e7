#pragma once
// Writing a table or a query to a CSV or tab-separated file (CP932, CR LF).

#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace soramiru::tableio {

enum class WriteResult { Written, Declined, Failed };

// Asks before replacing an existing file. Header: each field's display label
// in quotes (the window's column title where labels names one, else the field
// name); numbers bare, everything else quoted. The system's message on failure.
WriteResult tableToCsv(Database &db, const QString &table, const QString &file, Prompter &prompter,
                       const QHash<QString, QString> &labels = {});
// The same for the rows of a statement, without the question.
WriteResult queryToCsv(Database &db, const QString &sql, const QVariantMap &params, const QString &file,
                       Prompter &prompter);
// Tab-separated, nothing quoted.
WriteResult queryToTsv(Database &db, const QString &sql, const QVariantMap &params, const QString &file,
                       Prompter &prompter);

// The question before replacing a file.
QString overwriteQuestion();

}  // namespace soramiru::tableio
