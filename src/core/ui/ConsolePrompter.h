#pragma once

#include "core/ui/Prompter.h"

namespace soramiru {

// Messages on the terminal for the command-line steps; questions are read
// from standard input, and answered No when nobody can answer.
class ConsolePrompter final : public Prompter {
public:
    void inform(const QString &text) override;
    void warn(const QString &text) override;
    Answer ask(const QString &text, AskButtons buttons, Tone tone) override;
};

}  // namespace soramiru
