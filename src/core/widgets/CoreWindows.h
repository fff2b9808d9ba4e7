#pragma once

namespace soramiru {

// Registers the main-menu functions the core itself provides.
void registerCoreWindows();

}  // namespace soramiru
