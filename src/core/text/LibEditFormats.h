#pragma once
// The display formats of the input edit: numbers by a picture such as
// "###,###,##0.####", digit masks such as "000-000-000", dates in Western and
// Japanese era form, and the reading of a typed date with its shortcuts.

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace soramiru::libedit {

// A number by its picture: "0" a digit always shown, "#" a digit shown when
// significant, the first "." the decimal point, a "," before it groups
// thousands, "..." or '...' literal text, anything else copied. Up to three
// sections split by ";": positive, negative (shown without its sign), zero.
// Rounds half away from zero. A value of 1e18 or more comes back in "E" form.
QString formatNumber(long double value, QStringView picture);

// The digits of text fitted into the digit groups of mask (runs of "#" and
// digits); each group takes the next run of digits of the text, at most as
// many as it is long, and formats them by itself as a picture. Literal
// characters of the mask are copied. With "000-000-000", "98765" gives
// "987-065-000" and "1-2-3" gives "001-002-003".
QString applyDigitMask(QStringView text, QStringView mask);

// A date by its format: yyyy, yy, mm, m, dd, d; g the era's first letter and
// gg its name (明治 from 1868, 大正 from 1912-07-30, 昭和 from 1926-12-25,
// 平成 from 1989-01-08, 令和 from 2019-05-01); ee and e the year of the era;
// "..." or '...' literal text; anything else copied.
QString formatDate(const QDate &date, QStringView format);

enum class DateKind {
    Western,  // two-digit years in 1988..2087 ("Dayin")
    Era,      // two-digit years in the era 平成 ("DayinWa", "DayinBi")
};

struct TypedDate {
    std::optional<QDate> date;  // none when the year is outside 1868..2087
    bool corrected = false;     // a part was out of range and brought back (the control beeps)
};

// What a typed date stands for, relative to today: "1225" is 25 December of
// this year, "-15" the 15th of last month, "H180115" and "060115" both
// 2006-01-15, "0" today, "2006/4/31" 2006-04-30 (corrected). Expects the text
// already trimmed on the right.
TypedDate parseTypedDate(QStringView text, DateKind kind, const QDate &today);

}  // namespace soramiru::libedit
