#pragma once
// How a list grid shows a value: the display formats that windows give their
// numeric and date columns, and the default text of each kind of value.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace soramiru::display {

enum class ValueKind {
    Auto,      // decided from the value; ISO-shaped text counts as a date (SQLite keeps dates as text)
    Text,
    Number,
    Date,
    DateTime,
    Flag,
};

// Number patterns: '0' a digit always shown, '#' a digit shown when needed,
// ',' in the integer part groups thousands, '.' the decimal point, text in
// quotes and any other character outside the digits is literal. Up to three
// sections "positive;negative;zero"; an empty section falls back to the first.
// "#,#" shows 0 as an empty text, "0000000" pads to seven digits.
QString formatNumber(double value, QStringView pattern);

// Date patterns, letters in any case: yy yyyy, m mm (month; minutes right
// after an hour), mmm mmmm (month name), d dd, ddd dddd (weekday name),
// h hh, n nn, s ss, z zzz; quoted text literal. Both "yyyy/mm/dd" and
// "yyyy/MM/dd" give 2024/04/01.
QString formatDateTime(QDate date, QTime time, QStringView pattern);
inline QString formatDateTime(const QDateTime &value, QStringView pattern)
{
    return formatDateTime(value.date(), value.time(), pattern);
}

// The kind a value of no declared kind is shown as.
ValueKind kindOf(const QVariant &value);

// The text a grid cell shows. An empty format gives the default text of the
// kind: dates as yyyy/MM/dd, date-times with their time unless it is midnight,
// flags as True/False. A format applies to numbers and dates only.
QString displayText(const QVariant &value, ValueKind kind = ValueKind::Auto, QStringView format = {});

}  // namespace soramiru::display
