#pragma once
// Values carried "as text" between layouts: how a value reads as text, and
// how text becomes a value of a field's type.

#include "core/db/Database.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace soramiru::fieldtext {

// The text form of an engine value (dates as yyyy-MM-dd, flags as True/False).
QString fromValue(const QVariant &value, FieldType sourceType);
// The value a field of this type takes from the text; nullopt when it cannot
// (the row must not be written). Empty text is a missing value; text is cut
// to the field's size.
std::optional<QVariant> toValue(const QString &text, const FieldInfo &target);
// The message for a text that toValue refused.
QString conversionError(const QString &text, const FieldInfo &target);

}  // namespace soramiru::fieldtext
