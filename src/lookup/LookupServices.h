#pragma once
// Everything the lookups need for one run, made once at start: the
// downloader, the lookups with their result, the MARC database access and
// the two title-search windows with their kept state.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"
#include "lookup/BookLookup.h"
#include "lookup/MarcLookup.h"
#include "lookup/MarcTitleSearch.h"
#include "lookup/NdlTitleSearch.h"
#include "lookup/TBook_Marc_Search.h"
#include "lookup/TBook_Marc_Search_NDL.h"

#include <QPointer>

namespace soramiru {

class LookupServices {
public:
    // settings: the working folder's settings database. The windows are
    // children of windowParent (the main window).
    LookupServices(Database &settings, Prompter &prompter, QWidget *windowParent = nullptr,
                   QString accessKeyFile = lookup::defaultAccessKeyFile());
    ~LookupServices();
    LookupServices(const LookupServices &) = delete;
    LookupServices &operator=(const LookupServices &) = delete;

    BookLookup &books() { return books_; }
    MarcLookup &marc() { return marc_; }
    TBook_Marc_Search &marcWindow() { return *marcWindow_; }
    TBook_Marc_Search_NDL &ndlWindow() { return *ndlWindow_; }

private:
    NetworkDownloader downloader_;
    BookLookup books_;
    MarcLookup marc_;
    MarcTitleSearch marcSearch_;
    NdlTitleSearch ndlSearch_;
    // The parent may delete the windows first; they must not outlive the logic either.
    QPointer<TBook_Marc_Search> marcWindow_;
    QPointer<TBook_Marc_Search_NDL> ndlWindow_;
};

}  // namespace soramiru
