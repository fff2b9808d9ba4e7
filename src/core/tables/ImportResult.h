#pragma once
// What a table routine's import did: the one answer of the CSV and
// tab-separated readers and of the merge from another data folder.

#include "core/tables/ImportReview.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace soramiru::tableio {

struct ImportResult {
    qint64 rows = 0;         // rows written, appended or overwritten
    qint64 skipped = 0;      // rows the table would not take, passed over
    bool stopped = false;    // a fault ended the import early; its message was shown
    bool cancelled = false;  // the user stopped it; the rows before stay (a replacing read keeps the old rows)
    QString error;           // why the import could not run at all, for routines that do not show messages
    ImportReview review;     // line by line, for the readers
    QList<QStringList> skippedLines;  // the first three values of each line left out
};

}  // namespace soramiru::tableio
