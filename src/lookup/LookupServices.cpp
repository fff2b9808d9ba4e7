/*
 * Builds the lookup objects in member order, so what a later one takes by reference already
 * exists, and passes the MARC path as a function that reads the current setting when called.
 */
#include "lookup/LookupServices.h"

#include "lookup/MarcDb.h"

namespace soramiru {

LookupServices::LookupServices(Database &settings, Prompter &prompter, QWidget *windowParent, QString accessKeyFile)
    : books_(settings, downloader_, prompter, std::move(accessKeyFile)),
      marc_(books_, prompter, marcdb::sqliteServerFactory(), [this] { return books_.settings().marcDatabasePath; }),
      marcSearch_(marc_),
      ndlSearch_(settings, books_, prompter),
      marcWindow_(new TBook_Marc_Search(marcSearch_, prompter, windowParent)),
      ndlWindow_(new TBook_Marc_Search_NDL(ndlSearch_, prompter, windowParent))
{
}

LookupServices::~LookupServices()
{
    // The windows go before the members they were given; a pointer already cleared by the parent's
    // deletion is null here.
    delete marcWindow_.data();
    delete ndlWindow_.data();
}

}  // namespace soramiru
