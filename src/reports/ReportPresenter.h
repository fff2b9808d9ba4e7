#pragma once
// How a window hands a finished report to the user. The program shows the
// preview (the only way to print); tests record the report and lay it out.

#include "reports/Report.h"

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
    explicit PreviewPresenter(Prompter &prompter) : prompter_(prompter) {}
    void present(const Report &report, QWidget *parent) override;

private:
    Prompter &prompter_;
};

}  // namespace soramiru::report
