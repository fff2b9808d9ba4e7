#pragma once
// A page of "蔵書の状況" printed through the report engine: its table, the
// notes under it and, when there is one, its chart as a picture.

#include "ledgers/collection/CollectionTables.h"
#include "reports/Report.h"

#include <QDate>
#include <QImage>

namespace soramiru::ledgers::collection {

// chart: drawn under the table, kept in proportion within the page width.
report::Report collectionReport(const FigureTable &table, const QString &organisation, const QDate &today,
                                const QImage &chart = {});

}  // namespace soramiru::ledgers::collection
