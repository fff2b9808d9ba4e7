#pragma once
// The boundary between Qt's event loop and the program's errors. Qt cannot
// carry an exception out of a slot (the program would end), so every window
// opener, button handler and timer runs its work through guarded(): an error
// is shown through the prompter and the window goes on; whatever the work had
// begun inside a Transaction has been rolled back by then.

#include "core/ui/Prompter.h"

#include <functional>

namespace soramiru {

// Runs work; returns false when it ended in an error (already shown).
bool guarded(Prompter &prompter, const std::function<void()> &work);

// The same as a slot: connect(button, &QPushButton::clicked, guard(prompter, [..]{..})).
inline auto guard(Prompter &prompter, std::function<void()> work)
{
    return [&prompter, work = std::move(work)] { guarded(prompter, work); };
}

}  // namespace soramiru
