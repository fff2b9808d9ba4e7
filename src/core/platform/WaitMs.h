#pragma once

namespace soramiru {

// Waits ms milliseconds while the event loop keeps running, so windows stay
// painted and responsive; timers and posted events are delivered meanwhile.
void waitMs(int ms);

}  // namespace soramiru
