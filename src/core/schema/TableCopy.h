#pragma once
// Copying a table's rows into another layout, field by field by name, as text.

#include "core/db/Database.h"

#include <QString>
#include <QVariantList>

namespace soramiru::tablecopy {

struct Result {
    qint64 copied = 0;
    // Rows the target would not take (a value of the wrong kind, a key clash),
    // by the value of the source's first field.
    QVariantList dropped;
    // When rows were dropped, the source is kept under this name instead of
    // being deleted, so nothing is lost; empty otherwise.
    QString keptAs;
};

// The first free name of the form <table>_OLDn, under which rows an upgrade
// could not place are kept for the librarian to see.
QString keptName(Database &db, const QString &table);

// Appends every source row to target. A row that fails is left out and the copy goes on.
Result copyRows(Database &db, const QString &source, const QString &target);
// Copies, deletes the source, and renames the target to the source's name.
Result copyReplace(Database &db, const QString &source, const QString &target);
// Copies and deletes the source.
Result copyDrop(Database &db, const QString &source, const QString &target);

}  // namespace soramiru::tablecopy
