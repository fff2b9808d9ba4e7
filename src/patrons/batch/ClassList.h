#pragma once
// The class list of barcodes (TFNAME_WK4): every patron of a range of
// operational numbers with the fixed number as a barcode, a class per page.

#include "core/db/Database.h"
#include "reports/Report.h"

#include <QString>

#include <memory>

namespace soramiru::patrons {

// The patrons with from <= Seito_No <= to (compared as text), by operational number.
std::shared_ptr<report::RowTable> selectClassListRows(Database &data, const QString &from, const QString &to);

// The class: the grade and class digits, the first three of the operational number.
QString classOf(const QString &seitoNo);

report::Report classListReport(std::shared_ptr<const report::DataSource> rows);

}  // namespace soramiru::patrons
