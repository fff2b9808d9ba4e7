#pragma once
// The printed list of the classification table: three columns a page.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "reports/Report.h"

class QWidget;

namespace soramiru::codes {

report::Report ndcListReport(Database &data);
void showNdcList(TDM &dm, Prompter &prompter, QWidget *parent);

}  // namespace soramiru::codes
