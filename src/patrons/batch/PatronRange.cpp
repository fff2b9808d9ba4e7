/*
 * Rewrites typed numbers through rangeNumber after trimming, so that 123 becomes "00123" as a
 * range end, and tests whether both ends have five characters.
 */
#include "patrons/batch/PatronRange.h"

#include "controls/range/TSetRenge0.h"

namespace soramiru::patrons {

QString normaliseRange(const QString &text)
{
    return QString::asprintf("%.5d", rangeNumber(text.trimmed()).value_or(0));
}

QString normaliseInteger(const QString &text, int fallback)
{
    return QString::number(rangeNumber(text.trimmed()).value_or(fallback));
}

bool isFiveCharacterRange(const QString &from, const QString &to)
{
    return from.size() == 5 && to.size() == 5;
}

}  // namespace soramiru::patrons
