#pragma once

namespace soramiru {

// Adds the register tools and the new-school-year windows to the main menu.
void registerRegisterWindows();

}  // namespace soramiru
