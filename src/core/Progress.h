#pragma once
// How long work shows how far it has come and hears a cancel. Folder copies,
// list exports and table imports all report through this one interface; the
// window in front (or a test's stand-in) supplies it.

#include <QString>

namespace soramiru {

class Progress {
public:
    virtual ~Progress() = default;
    // The work starts and ends: a window shows and hides itself here.
    virtual void begin() {}
    virtual void end() {}
    // done of total steps (total 0 while the count is not known yet), and
    // what is being done; also the moment to let the screen answer.
    virtual void step(qint64 done, qint64 total, const QString &status = {}) = 0;
    // Polled between steps; true stops the work.
    virtual bool cancelled() const = 0;
};

}  // namespace soramiru
