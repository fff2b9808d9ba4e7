/*
 * Stores an input's mode as a widget property and derives the input method switch and hints from
 * it.
 */
#include "core/widgets/InputMode.h"

#include <QVariant>
#include <QWidget>

namespace soramiru {

namespace {
constexpr const char *kProperty = "inputMode";
}

void setInputMode(QWidget *input, InputMode mode)
{
    const bool on = mode != InputMode::Off;
    input->setAttribute(Qt::WA_InputMethodEnabled, on);
    input->setInputMethodHints(on ? Qt::ImhNone : Qt::ImhLatinOnly | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    input->setProperty(kProperty, int(mode));
}

InputMode inputMode(const QWidget *input)
{
    const QVariant v = input->property(kProperty);
    // An input that never went through setInputMode has no property; its attribute can then tell
    // only on from off.
    if (!v.isValid())
        return input->testAttribute(Qt::WA_InputMethodEnabled) ? InputMode::Hiragana : InputMode::Off;
    return InputMode(v.toInt());
}

}  // namespace soramiru
