#pragma once
// Reading a CSV or tab-separated file into a table. The key count chooses the
// mode: 0 replaces the contents; 1 to 3 match each line on its first values
// against the table's key, overwriting a found row and appending the others.
// The first line is a header.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/tables/ImportResult.h"
#include "core/ui/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace soramiru::tableio {

// Mends a line's values before they are written; a message refuses the line
// as a value that does not fit its field would.
using LineCheck = std::function<QString(QStringList &values)>;

enum class FileFormat { Csv, Tsv };

// How a read goes: a bad line either stops it (the rows before stay, or none
// with key count 0) or is left out and listed; a dry run reads and checks
// every line against the table and then undoes everything, for the review.
// The same with the line's number in the file.
using NumberedLineCheck = std::function<QString(int lineNo, QStringList &values)>;

struct ReadOptions {
    FileFormat format = FileFormat::Csv;
    bool stopAtBadLine = false;
    bool dryRun = false;
    NumberedLineCheck transform;
    Progress *progress = nullptr;
};

// Shows nothing: problems land in result.review, a file that cannot be read
// at all in result.error (result.stopped set).
ImportResult readTable(Database &db, const QString &file, const QString &table, int keyCount, const ReadOptions &options);

// A value that does not fit its field stops the reading with a message. With
// key count 0 the table is then left as it was; otherwise the rows before
// stay. A cancel through progress (stepped by lines) stops it the same way.
ImportResult csvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        const LineCheck &transform = {}, Progress *progress = nullptr);
// A row that cannot be written is reported and skipped.
ImportResult tsvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        Progress *progress = nullptr);

QString skippedRowMessage(const QStringList &values);

}  // namespace soramiru::tableio
