#pragma once
// The command-line imports of book files: `soramiru import books` and
// `soramiru import marc` (see core/tables/ImportCommand.h).

#include "core/db/Database.h"
#include "core/tables/ImportCommand.h"

#include <QTextStream>

namespace soramiru::imports {

int booksCommand(Database &data, const tableio::ImportArgs &args, QTextStream &out, QTextStream &err);
// The defaults of the window (the first row of each code table) stand for the
// choices under デフォルトの指定; --start numbers the books from N.
int marcCommand(Database &data, const tableio::ImportArgs &args, QTextStream &out, QTextStream &err);

}  // namespace soramiru::imports
