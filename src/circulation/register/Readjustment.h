#pragma once
// Rebuilds what the desk derives from the lending register: each loan's
// operational number, the books' lent and reserved flags and the patrons'
// counts of books on loan. One transaction of set-based statements: it
// happens whole or not at all, and a row already right is not written again.

#include "core/Progress.h"
#include "core/db/Database.h"

namespace soramiru::circulation {

// The passes, in order; progress is stepped after each (done of passCount()).
int readjustPassCount();

// Throws DbError (everything rolled back) when a pass fails; an error thrown
// from progress aborts the same way.
void readjust(Database &db, Progress *progress = nullptr);

}  // namespace soramiru::circulation
