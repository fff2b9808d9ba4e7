/*
 * Corrects and builds date texts, with QDate supplying the month lengths. monthEnd and makeDate
 * both pass the year through checkYear before they build a QDate, and answer in the zero-padded
 * form of formatDate. fixShowa64 stands apart: it only edits characters and never checks that the
 * text is a date.
 */
#include "core/text/Dates.h"

#include "core/text/TextErrors.h"

#include <QDate>

namespace soramiru {
namespace {

QString formatDate(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

void checkYear(int year)
{
    if (year < 1 || year > 9999)
        throw ConversionError(QStringLiteral("%1 is not a valid year").arg(year));
}

}  // namespace

QString fixShowa64(const QString &text, QStringView dateFormat)
{
    const qsizetype era = text.indexOf(u'昭');
    const qsizetype year = text.indexOf(QLatin1String("64"));
    if (era < 0 || year < 0)
        return text;
    QString out = text;
    // Each era character is swapped one for one, so the index found for "64" still holds when the
    // digits are replaced below.
    out[era] = u'平';
    if (const qsizetype wa = out.indexOf(u'和'); wa >= 0)
        out[wa] = u'成';
    const bool twoDigitEraYear = dateFormat.contains(QLatin1String("ee"), Qt::CaseInsensitive);
    out.replace(year, 2, twoDigitEraYear ? QStringLiteral("01") : QStringLiteral("1"));
    return out;
}

QString monthEnd(QStringView text)
{
    const qsizetype first = text.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u'/', first + 1);
    if (second < 0)
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    bool yearOk = false;
    bool monthOk = false;
    const int year = text.left(first).toInt(&yearOk);
    const int month = text.mid(first + 1, second - first - 1).toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    checkYear(year);
    const QDate monthStart(year, month, 1);
    return formatDate(monthStart.addDays(monthStart.daysInMonth() - 1));
}

QString makeDate(int year, int month, int day)
{
    const int monthsFromZero = month - 1;
    // Integer division truncates toward zero, so negative values need the extra -11 to round down:
    // month 0 gives (-1 - 11) / 12 = -1 and becomes December of the year before.
    const int carry = monthsFromZero >= 0 ? monthsFromZero / 12 : (monthsFromZero - 11) / 12;
    year += carry;
    month = monthsFromZero - carry * 12 + 1;
    // Checked after the carry, so year 10000 with month 0 is accepted as December 9999.
    checkYear(year);
    const int lastDay = QDate(year, month, 1).daysInMonth();
    if (day > lastDay || day < 1)
        day = lastDay;
    return formatDate(QDate(year, month, day));
}

}  // namespace soramiru
