#pragma once
// The printed list of a search result ("一覧印刷"): A4 portrait, one framed
// band per result row under six boxed headings.

#include "reports/Report.h"

#include <memory>

namespace soramiru::search {

report::Report searchListReport(std::shared_ptr<const report::DataSource> rows, const QString &organisation);

}  // namespace soramiru::search
