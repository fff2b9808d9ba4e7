#pragma once
// The two range dialogs of the run and the texts they hand back. Made once at
// start and handed to windows through the run context, so the number dialog
// still shows last time's inputs.
//
//   RangeDialogs &r = *run.ranges;
//   r.number().setWindowTitle(u"図書コード"); r.number().setHeading(…);
//   if (r.number().exec() != QDialog::Rejected) { auto from = rangeNumber(r.RangeStart); … }

#include "controls/range/TSetRenge0.h"
#include "controls/range/TSetRenge1.h"

#include <QString>

#include <memory>

namespace soramiru {

class RangeDialogs {
public:
    RangeDialogs();
    ~RangeDialogs();
    RangeDialogs(const RangeDialogs &) = delete;
    RangeDialogs &operator=(const RangeDialogs &) = delete;

    TSetRenge0 &number() { return *number_; }
    TSetRenge1 &date() { return *date_; }

    QString RangeStart;
    QString RangeEnd;

private:
    std::unique_ptr<TSetRenge0> number_;
    std::unique_ptr<TSetRenge1> date_;
};

}  // namespace soramiru
