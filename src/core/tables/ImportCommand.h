#pragma once
// The command-line imports, for a school's IT person moving data in:
//   soramiru import books SOURCE FILE [--workdir DIR] [--dry-run]
//   soramiru import marc FILE [--start N] [--workdir DIR] [--dry-run]
//   soramiru import patrons FILE [--workdir DIR] [--dry-run]
//   soramiru import table NAME FILE [--format csv|tsv] [--keys K] [--workdir DIR] [--dry-run]
// The same review as the windows is printed on standard output (the counts,
// then the problem lines as CSV); the accepted lines are written in one
// transaction unless --dry-run. Exit status: 0 done (or reviewed), 1 the file
// or the data could not be used, 2 wrong arguments.

#include "core/db/Database.h"
#include "core/tables/ImportReview.h"

#include <QStringList>
#include <QTextStream>

namespace soramiru::tableio {

struct ImportArgs {
    bool ok = true;
    QString kind;        // books, marc, patrons, table
    QStringList operands;  // SOURCE FILE, FILE, or NAME FILE
    QString workdir;
    QString format;      // csv or tsv (table); empty: by the file's extension
    QString start;       // marc: number from this start instead of the file's numbers
    int keys = 1;        // table: key count (0 replaces the table)
    bool dryRun = false;
};

ImportArgs parseImportArgs(const QStringList &args);
QString importUsage();

// The review as the command prints it; written says whether it was written.
void printReview(const ImportReview &review, bool written, QTextStream &out);


// import table NAME FILE: the table routine's reading, with its review.
int tableCommand(Database &data, const ImportArgs &args, QTextStream &out, QTextStream &err);

}  // namespace soramiru::tableio
