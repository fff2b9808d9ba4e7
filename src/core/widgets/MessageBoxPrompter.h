#pragma once

#include "core/ui/Prompter.h"

class QWidget;

namespace soramiru {

// Modal message boxes with the application's title, parented to a window.
class MessageBoxPrompter final : public Prompter {
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    void inform(const QString &text) override;
    void warn(const QString &text) override;
    Answer ask(const QString &text, AskButtons buttons, Tone tone) override;

private:
    QWidget *parent_;
};

}  // namespace soramiru
