#pragma once
// The prompter of the benchmarks and probes: shows nothing and gives every
// question the one answer it was made with.

#include "core/ui/Prompter.h"

namespace soramiru::bench {

class QuietPrompter final : public Prompter {
public:
    explicit QuietPrompter(Answer answer = Answer::Yes) : answer_(answer) {}
    void inform(const QString &) override {}
    void warn(const QString &) override {}
    Answer ask(const QString &, AskButtons, Tone) override { return answer_; }

private:
    Answer answer_;
};

}  // namespace soramiru::bench
