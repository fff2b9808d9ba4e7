/*
 * Turns numbers, dates and variants of unknown type into the text a grid cell shows. displayText
 * settles the kind, asking kindOf when it is Auto, and passes numbers to formatNumber and dates to
 * formatDateTime if a format is given; otherwise it builds a default text. formatNumber cuts its
 * pattern into sections, parses the one that fits the value and fills it with the magnitude, so
 * the sign is settled outside the digit code. formatDateTime walks its pattern once, one run of
 * equal letters at a time.
 */
#include "controls/grid/DisplayFormat.h"

#include "core/db/Query.h"
#include "core/startup/ProgramValues.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace soramiru::display {

namespace {

// Splits at ';' outside quotes.
QList<QStringView> sections(QStringView pattern)
{
    QList<QStringView> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out << pattern.mid(start, i - start);
            start = i + 1;
        }
    }
    // Runs even when nothing is left, so the list has at least one entry and callers may read
    // parts[0] unchecked: "0;;x" gives "0", "" and "x". The entries are views into the caller's
    // pattern and must not outlive it.
    out << pattern.mid(start);
    return out;
}

// One parsed section. Without hasDigits the section is plain text, held in prefix, and no number
// is shown.
struct NumberPattern {
    QString prefix, suffix;
    bool hasDigits = false;
    bool grouping = false;
    int minInteger = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Text is gathered in literal until a placeholder comes: what stood before the first one becomes
// the prefix, what follows the last one the suffix.
NumberPattern parseNumberPattern(QStringView section)
{
    NumberPattern p;
    bool inDecimals = false;
    int placeholdersSinceZero = -1;  // integer placeholders from the first '0' on
    QString literal;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        const bool digit = c == u'0' || c == u'#';
        if (digit || c == u'.' || (p.hasDigits && c == u',')) {
            if (!p.hasDigits) {
                p.prefix = literal;
                p.hasDigits = true;
            }
            literal.clear();
            if (c == u'.') {
                inDecimals = true;
            } else if (c == u',') {
                if (!inDecimals)
                    p.grouping = true;
            } else if (inDecimals) {
                ++p.maxDecimals;
                // The last '0' sets the minimum, so ".#0" demands two decimals, not one.
                if (c == u'0')
                    p.minDecimals = p.maxDecimals;
            } else {
                // From the first '0' on, '#' counts as well: "#,##0" needs one digit, "0##" three.
                if (c == u'0' && placeholdersSinceZero < 0)
                    placeholdersSinceZero = 0;
                if (placeholdersSinceZero >= 0)
                    ++placeholdersSinceZero;
            }
            continue;
        }
        literal += c;
    }
    if (p.hasDigits)
        p.suffix = literal;
    else
        p.prefix = literal;
    p.minInteger = std::max(placeholdersSinceZero, 0);
    return p;
}

// Halves away from zero, as a price of 980.5 is read: 981.
double rounded(double magnitude, int decimals)
{
    // 1.239 at two decimals becomes 123.9, then 124, then 1.24. The exponent stops at 15, which
    // bounds the scale for patterns with more decimals.
    const double scale = std::pow(10.0, std::min(decimals, 15));
    return std::round(magnitude * scale) / scale;
}

// Traced for 1234.5 and "#,##0.0#": the number is written as 1234.50, the fraction is trimmed to 5
// because only one decimal is required, the integer part is grouped, and 1,234.5 comes out. The
// sign is the caller's business; magnitude is never negative here.
QString applyNumberPattern(double magnitude, const NumberPattern &p)
{
    if (!p.hasDigits)
        return p.prefix;
    QString digits = QString::number(rounded(magnitude, p.maxDecimals), 'f', p.maxDecimals);
    QString fraction;
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        fraction = digits.mid(dot + 1);
        digits.truncate(dot);
    }
    while (fraction.size() > p.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // A lone zero shows only if a '0' placeholder asks for it: 0.5 with "#.##" gives .5.
    if (digits == u"0" && p.minInteger == 0)
        digits.clear();
    if (digits.size() < p.minInteger)
        digits = QString(p.minInteger - digits.size(), u'0') + digits;
    // Commas go in from the right, so the positions still to come stay valid, and after the
    // padding, so filled-in zeros are grouped too: 12 with "0,000" gives 0,012.
    if (p.grouping)
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, u',');
    QString out = p.prefix + digits;
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out + p.suffix;
}

bool roundsToZero(double magnitude, const NumberPattern &p)
{
    return rounded(magnitude, p.maxDecimals) == 0;
}

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

const QLocale &japanese()
{
    static const QLocale locale(QLocale::Japanese, QLocale::Japan);
    return locale;
}

}  // namespace

QString formatNumber(double value, QStringView pattern)
{
    if (!std::isfinite(value) || pattern.isEmpty())
        return QString::number(value, 'g', 15);
    const QList<QStringView> parts = sections(pattern);
    const NumberPattern positive = parseNumberPattern(parts[0]);
    const double magnitude = std::fabs(value);
    // With "0", -0.3 counts as zero and loses its minus. An empty first section does no rounding,
    // so there the value must be exactly 0.
    const bool zero = parts[0].isEmpty() ? magnitude == 0 : roundsToZero(magnitude, positive);
    // Tested before the negative section: -0.3 with "0;(0);none" gives none.
    if (zero && parts.size() >= 3 && !parts[2].isEmpty())
        return applyNumberPattern(0, parseNumberPattern(parts[2]));
    // The section gets the magnitude and has to bring its own sign: -5 with "0;(0)" gives (5).
    if (value < 0 && parts.size() >= 2 && !parts[1].isEmpty())
        return applyNumberPattern(magnitude, parseNumberPattern(parts[1]));
    // An empty first section is the general format.
    if (parts[0].isEmpty())
        return QString::number(value, 'g', 15);
    const QString text = applyNumberPattern(magnitude, positive);
    return value < 0 && !zero ? u'-' + text : text;
}

QString formatDateTime(QDate d, QTime t, QStringView pattern)
{
    if (!d.isValid())
        return {};
    QString out;
    // Set by an hour run, so that a following m or mm means minutes.
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // Quoted text is copied and leaves afterHour alone. An unclosed quote runs to the end of
        // the pattern.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case u'y':
            out += run >= 3 ? padded(d.year(), 4) : padded(d.year() % 100, 2);
            break;
        case u'm':
            // In "hh:mm" mm is the minute, in "yyyy/mm" the month; three or more letters are a
            // month name even after an hour.
            if (afterHour && run <= 2)
                out += run == 2 ? padded(t.minute(), 2) : QString::number(t.minute());
            else if (run >= 4)
                out += japanese().monthName(d.month(), QLocale::LongFormat);
            else if (run == 3)
                out += japanese().monthName(d.month(), QLocale::ShortFormat);
            else
                out += run == 2 ? padded(d.month(), 2) : QString::number(d.month());
            break;
        case u'd':
            if (run >= 4)
                out += japanese().dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (run == 3)
                out += japanese().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += run == 2 ? padded(d.day(), 2) : QString::number(d.day());
            break;
        case u'h':
            out += run >= 2 ? padded(t.hour(), 2) : QString::number(t.hour());
            break;
        case u'n':
            out += run >= 2 ? padded(t.minute(), 2) : QString::number(t.minute());
            break;
        case u's':
            out += run >= 2 ? padded(t.second(), 2) : QString::number(t.second());
            break;
        case u'z':
            out += run >= 3 ? padded(t.msec(), 3) : QString::number(t.msec());
            break;
        default:
            out += pattern.mid(i, run);
            break;
        }
        // Punctuation keeps the flag, so the colon in "hh:mm" does not end it; the next letter run
        // does, so a second mm is a month again.
        if (lower.isLetter())
            afterHour = lower == u'h';
        i += run;
    }
    return out;
}

ValueKind kindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Flag;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Number;
    case QMetaType::QDate:
        return ValueKind::Date;
    case QMetaType::QDateTime:
        return ValueKind::DateTime;
    // Only the shape is tested, so "2024-13-45" is a Date here; displayText returns the plain text
    // when the conversion yields no valid date.
    case QMetaType::QString: {
        static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        static const QRegularExpression isoDateTime(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?$"));
        const QString s = value.toString();
        if (s.size() == 10 && isoDate.match(s).hasMatch())
            return ValueKind::Date;
        if (s.size() >= 16 && s.size() <= 23 && isoDateTime.match(s).hasMatch())
            return ValueKind::DateTime;
        return ValueKind::Text;
    }
    default:
        return ValueKind::Text;
    }
}

QString displayText(const QVariant &value, ValueKind kind, QStringView format)
{
    if (value.isNull())
        return {};
    if (kind == ValueKind::Auto)
        kind = kindOf(value);
    switch (kind) {
    case ValueKind::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        if (!format.isEmpty())
            return formatNumber(d, format);
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3. Integer types keep
        // their own text, since a double cannot hold every 64-bit integer.
        const int type = value.typeId();
        if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::QString)
            return QString::number(d, 'g', 15);
        return value.toString();
    }
    case ValueKind::Date: {
        const QDate d = value::toDate(value);
        if (!d.isValid())
            return value.toString();
        return format.isEmpty() ? d.toString(ProgramValues::shortDateFormat()) : formatDateTime(d, QTime(0, 0), format);
    }
    case ValueKind::DateTime: {
        const QDateTime dt = value::toDateTime(value);
        if (!dt.isValid())
            return value.toString();
        if (!format.isEmpty())
            return formatDateTime(dt, format);
        const QString date = dt.date().toString(ProgramValues::shortDateFormat());
        return dt.time() == QTime(0, 0) ? date : date + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case ValueKind::Flag:
        return value::toFlag(value) ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::Auto:
    case ValueKind::Text:
        break;
    }
    return value.toString();
}

}  // namespace soramiru::display
