/*
 * Presents a report by passing it to showPreview() with the stored prompter and export folder.
 */
#include "reports/ReportPresenter.h"

#include "reports/ReportPreview.h"

namespace soramiru::report {

void PreviewPresenter::present(const Report &report, QWidget *parent)
{
    showPreview(report, prompter_, parent, exportFolder_);
}

}  // namespace soramiru::report
