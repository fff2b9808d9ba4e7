#pragma once
// Reading a CSV or tab-separated file into a table. The key count chooses the
// mode: 0 replaces the contents; 1 to 3 match each line on its first values
// against the table's key, overwriting a found row and appending the others.
// The first line is a header.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace soramiru::tableio {

struct ImportResult {
    qint64 rows = 0;     // rows written
    bool stopped = false; // a fault ended the reading (its message was shown)
};

// A value that does not fit its field stops the reading with a message. With
// key count 0 the table is then left as it was; otherwise the rows before stay.
// transform, when given, may mend each line's values before they are written.
ImportResult csvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        const std::function<void(QStringList &values)> &transform = {});
// A row that cannot be written is reported and skipped.
ImportResult tsvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter);

QString skippedRowMessage(const QStringList &values);

}  // namespace soramiru::tableio
