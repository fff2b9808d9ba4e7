#pragma once
// Date texts for the Japanese input edit. Answers are always "yyyy/mm/dd".

#include <QString>
#include <QStringView>

namespace soramiru {

// 昭和64 did not last a year past 7 January 1989; a date written so is
// rewritten as 平成 1 ("01" when dateFormat asks for a two-digit era year,
// "ee"). Any other text comes back unchanged.
QString fixShowa64(const QString &text, QStringView dateFormat);

// Last day of the month of a text starting "year/month/". Throws
// ConversionError when the text lacks two "/" or holds no such month.
QString monthEnd(QStringView text);

// The month is brought into 1..12 carrying years; a day past the month's end
// becomes its last day, and so does a day of 0 or less. Throws
// ConversionError for a year outside 1..9999.
QString makeDate(int year, int month, int day);

}  // namespace soramiru
