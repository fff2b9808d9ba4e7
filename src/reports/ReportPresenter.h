#pragma once
// How a window hands a finished report to the user. The program shows the
// preview (the only way to print); tests record the report and lay it out.

#include "reports/Report.h"

#include <QString>

class QWidget;

namespace soramiru {
class Prompter;
}

namespace soramiru::report {

class ReportPresenter {
public:
    virtual ~ReportPresenter() = default;
    virtual void present(const Report &report, QWidget *parent) = 0;
};

// The preview window, modal.
class PreviewPresenter : public ReportPresenter {
public:
    // exportFolder: where the preview's spreadsheet export puts its work file.
    explicit PreviewPresenter(Prompter &prompter, QString exportFolder = {})
        : prompter_(prompter), exportFolder_(std::move(exportFolder)) {}
    void present(const Report &report, QWidget *parent) override;

private:
    Prompter &prompter_;
    QString exportFolder_;
};

}  // namespace soramiru::report
