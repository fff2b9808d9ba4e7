/*
 * Formats numbers and dates by picture strings and reads dates typed in short forms. formatNumber
 * splits a picture into sections, parses the chosen one into a Picture, rounds the value to the
 * decimals that section asks for, and lets Picture::apply merge the digits into the tokens.
 * applyDigitMask reuses formatNumber for each digit group of a mask. formatDate and parseTypedDate
 * are independent of that path; the parser gathers year, month and day with 0 meaning "not given",
 * then fills, steps and range-checks them in that order.
 */
#include "core/text/LibEditFormats.h"

#include "core/text/SjisText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace soramiru::libedit {
namespace {

// ASCII digits only; QChar::isDigit would also accept full-width and other scripts' digits.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The picture's sections at ";" outside quotes.
QStringList sections(QStringView picture)
{
    // Quotes stay in the section text because Picture parses them again. The last section is
    // appended even when empty, so the list always has at least one entry and callers may use
    // front().
    QStringList out;
    QString current;
    QChar quote;
    for (const QChar c : picture) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

struct Digits {
    QString integer;   // without leading zeros; empty for a value below 1
    QString fraction;  // exactly the decimals asked for
    bool zero = true;
};

// |value| rounded to decimals places, half away from zero, from its first 18
// significant digits (so 0.125 rounds to 0.13 as a person would expect).
Digits roundedDigits(long double value, int decimals)
{
    char buf[64];
    // One digit before the point and 17 after make the 18 significant digits; the sign is dropped
    // here and handled by the caller.
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    const QString printed = QString::fromLatin1(buf);
    const qsizetype e = printed.indexOf(u'e');
    QString s = printed.left(1) + printed.mid(2, e - 2);
    qsizetype point = printed.mid(e + 1).toInt() + 1;  // digits of s before the decimal point
    // Small values get leading zeros so that at least one digit stands before the point: 0.125
    // prints as 1.25e-01, point is 0, and s becomes "0125..." with point 1.
    if (point <= 0) {
        s.prepend(QString(1 - point, u'0'));
        point = 1;
    }
    if (point > s.size())
        s.append(QString(point - s.size(), u'0'));
    const qsizetype keep = point + decimals;
    if (keep < s.size()) {
        // Only the first dropped digit decides. For 0.125 at two decimals, keep is 3, s[3] is 5,
        // and "012" becomes "013".
        const bool up = s[keep] >= u'5';
        s.truncate(keep);
        for (qsizetype i = s.size() - 1; up && i >= 0; --i) {
            if (s[i] == u'9') {
                s[i] = u'0';
                // A carry out of the first digit lengthens the number: 9.99 at one decimal goes
                // from "99" to "00" to "100", and point moves to 2, giving 10.0.
                if (i == 0) {
                    s.prepend(u'1');
                    ++point;
                }
            } else {
                s[i] = QChar(s[i].unicode() + 1);
                break;
            }
        }
    } else {
        s.append(QString(keep - s.size(), u'0'));
    }
    Digits d;
    d.integer = s.left(point);
    while (!d.integer.isEmpty() && d.integer.front() == u'0')
        d.integer.remove(0, 1);
    d.fraction = s.mid(point, decimals);
    // Tested after rounding, so 0.004 at two decimals counts as zero; formatNumber uses this to
    // drop the sign.
    d.zero = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c == u'0'; });
    return d;
}

// One section of a picture, read into its parts.
struct Picture {
    struct Token {
        enum Kind { Literal, IntegerDigit, Point, FractionDigit } kind;
        QChar placeholder;  // '0' or '#'
        QString literal;
    };
    std::vector<Token> tokens;
    int integerPlaces = 0;
    // Integer digits that are always shown, counted from the first "0" to the point: "#,##0" gives
    // 1, while "0##" gives 3 although its last two places are "#".
    int minInteger = 0;
    int fractionPlaces = 0;
    // Decimals that are always shown, up to the last "0": ".0#" gives 1 and ".#0" gives 2.
    int minFraction = 0;
    bool thousands = false;

    explicit Picture(QStringView section)
    {
        bool afterPoint = false;
        int firstZero = -1;
        for (qsizetype i = 0; i < section.size(); ++i) {
            const QChar c = section[i];
            if (c == u'"' || c == u'\'') {
                const qsizetype end = section.indexOf(c, i + 1);
                // An unclosed quote takes the rest of the section as literal text.
                const qsizetype stop = end < 0 ? section.size() : end;
                tokens.push_back({Token::Literal, {}, section.mid(i + 1, stop - i - 1).toString()});
                i = stop;
            } else if (c == u'0' || c == u'#') {
                if (afterPoint) {
                    tokens.push_back({Token::FractionDigit, c, {}});
                    ++fractionPlaces;
                    if (c == u'0')
                        minFraction = fractionPlaces;
                } else {
                    tokens.push_back({Token::IntegerDigit, c, {}});
                    if (c == u'0' && firstZero < 0)
                        firstZero = integerPlaces;
                    ++integerPlaces;
                }
            } else if (c == u'.' && !afterPoint) {
                afterPoint = true;
                tokens.push_back({Token::Point, {}, {}});
            } else if (c == u',') {
                // A comma's position before the point does not matter; it only turns on grouping
                // by threes. A comma after the point is dropped.
                if (!afterPoint)
                    thousands = true;
            } else {
                tokens.push_back({Token::Literal, {}, QString(c)});
            }
        }
        minInteger = firstZero < 0 ? 0 : integerPlaces - firstZero;
    }

    QString apply(const Digits &digits, bool minus) const
    {
        QString out;
        if (minus)
            out += u'-';
        const QString &integer = digits.integer;
        const int n = static_cast<int>(integer.size());
        QString fraction = digits.fraction;
        // Trailing zeros go only as far as minFraction: 1.5 under "0.0#" is rounded to "50" and
        // shown as 1.5.
        while (fraction.size() > minFraction && fraction.endsWith(u'0'))
            fraction.chop(1);

        const auto put = [&](QChar digit, int place) {
            out += digit;
            // place counts from the right, with 1 for the units, so separators follow places 4, 7
            // and so on. Padding zeros pass through here too: 5 under "0,000" gives 0,005.
            if (thousands && place > 1 && (place - 1) % 3 == 0)
                out += u',';
        };
        const auto putAllInteger = [&] {
            for (int i = 0; i < n; ++i)
                put(integer[i], n - i);
        };
        int k = 0;
        int f = 0;
        // Without integer placeholders no token would print the integer part, so it is written at
        // the point, or after the last token if there is no point: 12.5 under ".00" gives 12.50.
        bool integerDone = integerPlaces > 0;
        for (const Token &t : tokens) {
            switch (t.kind) {
            case Token::Literal:
                out += t.literal;
                break;
            case Token::IntegerDigit: {
                const int place = integerPlaces - k;
                // Digits beyond the picture's places are never lost; they all come out at the
                // first placeholder. 12345 under "00-00" gives 123-45.
                if (k == 0)
                    for (int i = 0; i < n - integerPlaces; ++i)
                        put(integer[i], n - i);
                if (place <= n)
                    put(integer[n - place], place);
                else if (place <= minInteger)
                    put(u'0', place);
                ++k;
                break;
            }
            case Token::Point:
                if (!integerDone) {
                    putAllInteger();
                    integerDone = true;
                }
                // The point appears only when decimals remain, so 3 under "0.##" is shown as 3.
                if (!fraction.isEmpty())
                    out += u'.';
                break;
            case Token::FractionDigit:
                if (f < fraction.size())
                    out += fraction[f];
                ++f;
                break;
            }
        }
        if (!integerDone)
            putAllInteger();
        return out;
    }
};

struct Era {
    QDate start;
    const char16_t *name;
};

// Newest first, because eraOf takes the first era that has started by the date. Dates before 1868
// match none.
const Era kEras[] = {
    {QDate(2019, 5, 1), u"令和"},  {QDate(1989, 1, 8), u"平成"}, {QDate(1926, 12, 25), u"昭和"},
    {QDate(1912, 7, 30), u"大正"}, {QDate(1868, 1, 1), u"明治"},
};

const Era *eraOf(const QDate &date)
{
    for (const Era &era : kEras)
        if (date >= era.start)
            return &era;
    return nullptr;
}

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

QString formatNumber(long double value, QStringView picture)
{
    // NaN ends here as well as both infinities.
    if (!std::isfinite(value))
        return QStringLiteral("INF");
    // From this size on, the integer part needs more than the 18 digits that roundedDigits works
    // with.
    if (std::fabs(value) >= 1e18L)
        return QString::number(static_cast<double>(value), 'E', 14);
    const QStringList parts = sections(picture);
    if (parts.front().isEmpty())
        return QString::number(static_cast<double>(value), 'g', 15);

    const auto pick = [&](int index) -> const QString & {
        // A missing or empty section falls back to the first one.
        return index < parts.size() && !parts[index].isEmpty() ? parts[index] : parts.front();
    };
    const bool negative = value < 0;
    const QString &section = value > 0 ? parts.front() : pick(negative ? 1 : 2);
    const Picture p(section);
    const Digits digits = roundedDigits(value, p.fractionPlaces);
    // The zero section may ask for a different number of decimals, so the digits are made anew.
    // -0.4 under "0;(0)" gives 0, not (0).
    if (digits.zero && value != 0) {
        // Rounded away to nothing: shown as zero, without a sign.
        const Picture z(pick(2));
        return z.apply(roundedDigits(0, z.fractionPlaces), false);
    }
    // A section of its own for negatives brings its own marking: -5 under "0;(0)" gives (5), while
    // under "0" alone it gives -5.
    const bool ownNegativeSection = negative && parts.size() > 1 && !parts[1].isEmpty();
    return p.apply(digits, negative && !ownNegativeSection);
}

QString applyDigitMask(QStringView text, QStringView mask)
{
    const auto inGroup = [](QChar c) { return c == u'#' || isDigit(c); };
    QString out;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < mask.size();) {
        if (!inGroup(mask[i])) {
            out += mask[i++];
            continue;
        }
        qsizetype end = i;
        while (end < mask.size() && inGroup(mask[end]))
            ++end;
        const QStringView group = mask.mid(i, end - i);
        // Anything between digits in the text is skipped, and the mask supplies its own
        // separators. A group takes no more digits than it has places, but may get fewer: "12-34"
        // under "000-0000" gives 012-0034.
        while (pos < text.size() && !isDigit(text[pos]))
            ++pos;
        QString digits;
        while (pos < text.size() && isDigit(text[pos]) && digits.size() < group.size())
            digits += text[pos++];
        // Digits go through a number, so leading zeros survive only where the mask has "0". A
        // group left without digits shows as zero, which is nothing at all under "#".
        const long double value = digits.isEmpty() ? 0 : std::strtold(digits.toLatin1().constData(), nullptr);
        out += formatNumber(value, group);
        i = end;
    }
    return out;
}

QString formatDate(const QDate &date, QStringView format)
{
    if (!date.isValid())
        return {};
    const Era *era = eraOf(date);
    // The era's first calendar year counts as year 1 however late it began: 5 January 1989 is
    // still 昭和 64, and 8 January is 平成 1. Before the first era, the Western year stands in.
    const int eraYear = era ? date.year() - era->start.year() + 1 : date.year();
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            // Steps past the closing quote; for an unclosed one this ends the loop.
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        // A run of the same letter, in either case, is one field, and its length picks the form:
        // "ggge.m.d" gives 令和6.3.5 for 5 March 2024.
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case u'y':
            out += run >= 3 ? padded(date.year(), 4) : padded(date.year() % 100, 2);
            break;
        case u'm':
            out += run >= 2 ? padded(date.month(), 2) : QString::number(date.month());
            break;
        case u'd':
            out += run >= 2 ? padded(date.day(), 2) : QString::number(date.day());
            break;
        case u'g':
            if (era)
                out += run >= 2 ? QString::fromUtf16(era->name) : QString(QChar(era->name[0]));
            break;
        case u'e':
            out += run >= 2 ? padded(eraYear, 2) : QString::number(eraYear);
            break;
        default:
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

TypedDate parseTypedDate(QStringView text, DateKind kind, const QDate &today)
{
    // The era named anywhere in the text gives the base of a two-digit year.
    const auto names = [&](QStringView letters) {
        return std::any_of(letters.begin(), letters.end(), [&](QChar c) { return text.contains(c); });
    };
    // Reiwa came after these rules were first written; its letter R and 令 count as well.
    int base = 0;
    // Each base is the year before the era's year 1, so base plus era year gives the Western year.
    // The tests run from newest to oldest, and the first that matches wins.
    if (names(u"Ｒｒ令Rr"))
        base = 2018;
    else if (names(u"Ｈｈ平Hh"))
        base = 1988;
    else if (names(u"Ｓｓ昭Ss"))
        base = 1925;
    else if (names(u"Ｔｔ大Tt"))
        base = 1911;
    else if (names(u"Ｍｍ明Mm"))
        base = 1867;
    const bool era = base != 0;

    QStringList runs;
    QString run;
    for (const QChar c : blankDoubleBytes(text)) {
        if (isDigit(c)) {
            run += c;
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs << run;

    const auto number = [](const QString &digits, qsizetype from, qsizetype length) {
        return digits.mid(from, length).toInt();
    };
    int y = 0, m = 0, d = 0;
    if (runs.size() == 1) {
        QString all = runs.front();
        // A lone digit is padded to two, so that the two-character slices below read "5" as 05 and
        // not as 50.
        if (all.size() == 1)
            all.prepend(u'0');
        if (era) {
            // Zeros added at the end make every slice long enough, and the parts that were not
            // typed read as 0.
            all += QStringLiteral("000000");
            y = number(all, 0, 2), m = number(all, 2, 2), d = number(all, 4, 2);
        } else {
            const qsizetype typed = all.size();
            all += QStringLiteral("00000000");
            const int year4 = number(all, 0, 4);
            // Four or more digits count as a full year only when the first four lie in the
            // accepted range: 20240305 is 2024-3-5, whereas 1225 is split into 12 and 25 and
            // sorted out below.
            if (typed >= 4 && year4 >= 1868 && year4 <= 2087)
                y = year4, m = number(all, 4, 2), d = number(all, 6, 2);
            else
                y = number(all, 0, 2), m = number(all, 2, 2), d = number(all, 4, 2);
        }
    } else if (runs.size() >= 2) {
        y = number(runs[0], 0, 4);
        m = number(runs[1], 0, 2);
        if (runs.size() >= 3)
            d = number(runs[2], 0, 2);
    }

    // Without an era a number that is no year is a month or a day.
    if (!era && (y < 1868 || y > 2087)) {
        // The numbers slide toward the day until it is filled. "5" arrives as y = 5 and ends as
        // day 5; "3/5" arrives as y = 3, m = 5 and ends as month 3, day 5.
        if (m == 0)
            m = y, y = 0;
        if (d == 0)
            d = m, m = y, y = 0;
        // A typed year 0, as in "0/3/5", gets a fixed year here so that the step below does not
        // replace it with today's.
        if (runs.size() >= 3 && y == 0 && m != 0)
            y = kind == DateKind::Western ? 2000 : 1988;
    }

    // Text without any digits therefore means today, while empty text leaves all three at 0.
    if (!text.isEmpty()) {
        if (d == 0)
            d = today.day();
        if (m == 0)
            m = today.month();
        if (y == 0)
            y = today.year();
    }

    // "-" and "/" in front step back and forward: a month with one number, a
    // year with two; doubled, only when the date is not already on that side of today.
    if (!text.isEmpty() && (runs.size() == 1 || runs.size() == 2) && (text[0] == u'-' || text[0] == u'/')) {
        const bool back = text[0] == u'-';
        const bool lastOrNext = text.size() > 1 && text[1] == text[0];
        const auto asNumber = [](int year, int month, int day) { return (year * 100LL + month) * 100 + day; };
        const long long typed = asNumber(y, m, d);
        const long long now = asNumber(today.year(), today.month(), today.day());
        // With today at 10 March, "--5" stays on 5 March since that is already past, but "--20"
        // goes back to 20 February.
        const bool keep = lastOrNext && (back ? typed <= now : typed >= now);
        if (!keep) {
            if (runs.size() == 2) {
                y += back ? -1 : 1;
            } else {
                m += back ? -1 : 1;
                // The day is not adjusted here; if the new month is too short for it, the loop at
                // the end lowers it.
                if (m < 1)
                    m = 12, --y;
                else if (m > 12)
                    m = 1, ++y;
            }
        }
    }

    // Done after the fill and the step, so a year taken from today is already in full and is not
    // shifted again. Western two-digit years run from 88 for 1988 to 87 for 2087, the end of the
    // accepted range.
    if (y > 0 && y < 100) {
        if (era)
            y += base;
        else if (kind == DateKind::Western)
            y += y > 87 ? 1900 : 2000;
        else
            y += 1988;
    }

    TypedDate out;
    const bool nothing = y == 0 && m == 0 && d == 0;
    bool error = false;
    if (y < 1868 || y > 2087) {
        // With the year out of range, out.date is not assigned, yet corrected is still set unless
        // the text was empty.
        error = true;
    } else {
        if (m > 12 || d > 31)
            error = true;
        m = std::clamp(m, 1, 12);
        d = std::clamp(d, 1, 31);
        // The month is already clamped to 1..12 and every month has at least 28 days, so the loop
        // stops at a real date: 31 February 2024 becomes the 29th and is reported as corrected.
        while (!QDate::isValid(y, m, d) && d > 26) {
            --d;
            error = true;
        }
        out.date = QDate(y, m, d);
    }
    out.corrected = error && !nothing;
    return out;
}

}  // namespace soramiru::libedit
