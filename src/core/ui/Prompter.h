#pragma once
// Every message and question of the program goes through a Prompter, so the
// logic that decides what to say can be driven by tests that answer for the user.

#include <QString>

namespace soramiru {

enum class Answer { Ok, Yes, No, Cancel };
enum class AskButtons { YesNo, YesNoCancel, OkCancel };
enum class Tone { Question, Warning };

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void inform(const QString &text) = 0;
    virtual void warn(const QString &text) = 0;
    virtual Answer ask(const QString &text, AskButtons buttons = AskButtons::YesNo,
                       Tone tone = Tone::Question) = 0;
};

}  // namespace soramiru
