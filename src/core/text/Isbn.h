#pragma once

#include <QString>
#include <QStringView>

namespace soramiru {

// Check digit (0-9) of twelve digits. Throws ConversionError unless given
// exactly twelve ASCII digits.
int ean13CheckDigit(QStringView twelveDigits);

// Blanks trimmed; nine or ten characters get "978" in front; the first twelve
// are kept and followed by their check digit. So an ISBN-10 loses its own
// check digit and an ISBN-13 has its recomputed. Any other length answers
// the input unchanged. Throws ConversionError on a non-digit in the twelve.
QString isbnTo13(const QString &text);

}  // namespace soramiru
