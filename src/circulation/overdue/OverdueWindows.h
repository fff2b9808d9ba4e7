#pragma once

namespace soramiru {

// Adds the overdue window, the on-loan list and the lent-books list to the main menu.
void registerOverdueWindows();

}  // namespace soramiru
