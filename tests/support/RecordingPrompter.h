#pragma once
// A Prompter that records every text it is given and answers questions from a
// queue the test fills (then from a default answer).

#include "core/ui/Prompter.h"

#include <QStringList>

#include <deque>

namespace soramiru::test {

class RecordingPrompter final : public Prompter {
public:
    struct Entry {
        enum Kind { Inform, Warn, Ask } kind;
        QString text;
    };

    void inform(const QString &text) override { entries.push_back({Entry::Inform, text}); }
    void warn(const QString &text) override { entries.push_back({Entry::Warn, text}); }
    Answer ask(const QString &text, AskButtons, Tone) override
    {
        entries.push_back({Entry::Ask, text});
        if (answers.empty())
            return defaultAnswer;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : entries)
            out << e.text;
        return out;
    }
    int count(Entry::Kind kind) const
    {
        int n = 0;
        for (const auto &e : entries)
            n += e.kind == kind;
        return n;
    }

    std::vector<Entry> entries;
    std::deque<Answer> answers;
    Answer defaultAnswer = Answer::No;
};

}  // namespace soramiru::test
