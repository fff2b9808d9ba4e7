#pragma once
// The operational-number ranges of the patron batch windows.

#include <QString>

#include <optional>

namespace soramiru::patrons {

// What leaving a range input makes of it: its integer value as "%.5d", or
// "00000" when it is not a whole number.
QString normaliseRange(const QString &text);

// A count or margin input rewritten as the integer it stands for (fallback when none).
QString normaliseInteger(const QString &text, int fallback = 0);

// The label window prints only from two inputs of exactly five characters.
bool isFiveCharacterRange(const QString &from, const QString &to);

inline const QString &rangeRefusedMessage()
{
    static const QString m = QStringLiteral(u"範囲指定に間違いがありますので、中止します。");
    return m;
}

}  // namespace soramiru::patrons
