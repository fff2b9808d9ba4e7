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
#include <vector>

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

// How the file's columns meet the table, from its header: the field each
// column fills (empty: the column is not read, and the review says so with
// reason). An error refuses the whole file.
struct ColumnPlan {
    QStringList fields;
    QString reason;
    QString error;
};
using ColumnMap = std::function<ColumnPlan(const QStringList &header)>;

// The transform sees a line as one value per field of the table, in field
// order; columns takes the file's columns by their header instead of by
// position (the first column to the first field).
struct ReadOptions {
    FileFormat format = FileFormat::Csv;
    bool stopAtBadLine = false;
    bool dryRun = false;
    NumberedLineCheck transform;
    ColumnMap columns;
    Progress *progress = nullptr;
};

// A file read once: what a review shows is what its run writes, whatever
// happens to the file on disk meanwhile.
struct FileLine {
    int line = 0;      // the row a spreadsheet shows (the header is 1)
    int fileLine = 0;  // the file's own line where it begins (a quoted line break counts)
    QStringList values;
};
struct TableFile {
    bool found = false;  // false: no such file, nothing happens
    QString error;       // the file cannot be read at all
    QString fault;       // a fault in the text that ends the lines (those before it are here)
    QStringList header;
    std::vector<FileLine> lines;
};
TableFile loadTableFile(const QString &file, FileFormat format);
ImportResult writeTable(Database &db, const TableFile &file, const QString &table, int keyCount, const ReadOptions &options);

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
// The values a read changed (cut to their field), told in one warning; nothing when none.
void tellChanges(const ImportReview &review, Prompter &prompter);

}  // namespace soramiru::tableio
