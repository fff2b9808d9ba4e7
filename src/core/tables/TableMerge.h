#pragma once
// Taking rows of a table from another catalogue's data folder.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/tables/ImportResult.h"

#include <QString>

namespace soramiru::tableio {

enum class MergeMode {
    Add,     // only rows whose key the target lacks
    Update,  // those, and overwrite the rows it has
};

// The source is the data database file in sourceFolder; the target is the
// table of the same name in target, created from the source's layout when
// missing. Rows are matched on the first field and copied field by position,
// but for the values the register decides (see DerivedFields.h), which are
// recounted from this catalogue's own loans and reservations;
// rows the target would not take are skipped without a message, and error
// says why a merge could not run. A cancel through progress (stepped by
// source rows) keeps the rows merged before it.
ImportResult mergeTable(Database &target, const QString &sourceFolder, const QString &table, MergeMode mode,
                        Progress *progress = nullptr);

}  // namespace soramiru::tableio
