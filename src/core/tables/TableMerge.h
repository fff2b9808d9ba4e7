#pragma once
// Taking rows of a table from another catalogue's data folder.

#include "core/db/Database.h"

#include <QString>

namespace soramiru::tableio {

enum class MergeMode {
    Add,     // only rows whose key the target lacks
    Update,  // those, and overwrite the rows it has
};

struct MergeResult {
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0;  // rows the target would not take
    QString error;       // the merge could not run at all
};

// The source is the data database file in sourceFolder; the target is the
// table of the same name in target, created from the source's layout when
// missing. Rows are matched on the first field and copied field by position.
MergeResult mergeTable(Database &target, const QString &sourceFolder, const QString &table, MergeMode mode);

}  // namespace soramiru::tableio
