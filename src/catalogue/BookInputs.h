#pragma once
// The inputs of a BOOK field, as the book window and the quick registration
// use them: the edit type, the mask, the bounds, the byte limit and the input
// method of each field, and the conversion between the typed text and the
// value the record holds.

#include "core/widgets/TLibEdit.h"

#include <QVariant>

namespace soramiru::catalogue {

// A TLibEdit for the field, named after it (objectName) and the caption
// (accessibleName); unknown fields get a plain text input.
TLibEdit *makeBookInput(const QString &field, const QString &caption, QWidget *parent);

// The value of the typed text for the record: a date, a number, or the text.
// An empty input is a missing value, never 0 or today.
QVariant bookInputValue(const TLibEdit *input);

// The text an input shows for a value of its field.
QString bookInputText(const QString &field, const QVariant &value);

}  // namespace soramiru::catalogue
