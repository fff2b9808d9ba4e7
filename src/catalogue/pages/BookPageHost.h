#pragma once
// What a page of the book window asks of the window around it: the run
// context, the record on screen, running an action with the record shown
// again afterwards, the windows other parts register, the choice of a file
// and the browser.

#include "catalogue/BookForm.h"
#include "core/widgets/RunContext.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace soramiru::catalogue {

class BookPageHost {
public:
    virtual ~BookPageHost() = default;
    virtual RunContext &runContext() = 0;
    virtual BookForm &form() = 0;
    // Runs the work (its errors shown), then shows the record again.
    virtual void act(const std::function<void()> &work) = 0;
    // Opens a window another part of the program registers; what is typed
    // on the registration page is written first.
    virtual void openRegistered(const QString &name, const std::function<void()> &after = {}) = 0;
    // After a change to many books: back to the book on screen, or the last.
    virtual void afterCatalogueChange(bool toLast) = 0;
    // Save or open; empty when cancelled.
    virtual QString chooseFile(bool save, const QString &suggested, const QString &filter) = 0;
    virtual void openUrl(const QUrl &url) = 0;
};

}  // namespace soramiru::catalogue
