/*
 * Runs three date helpers over tables of input and expected text: rewriting Showa 64 as Heisei 1,
 * finding the last day of a month, and building a date from loose numbers. Input that cannot give
 * a date has to raise ConversionError, so those rows sit apart from the tables.
 */
#include "core/text/Dates.h"
#include "core/text/TextErrors.h"

#include <gtest/gtest.h>

using namespace soramiru;

TEST(FixShowa64, RewritesShowa64AsHeisei1)
{
    // The year's padding follows the format: ee gives 01 where e gives 1. Showa 63, Heisei 64 and
    // the letter S stay untouched.
    const struct {
        const char16_t *text;
        const char16_t *format;
        const char16_t *expected;
    } cases[] = {
        {u"昭和64年1月7日", u"ggge年m月d日", u"平成1年1月7日"},
        {u"昭和64/01/07", u"gggee/mm/dd", u"平成01/01/07"},
        {u"昭64.1.7", u"ge.m.d", u"平1.1.7"},
        {u"昭和63年1月7日", u"ggge年m月d日", u"昭和63年1月7日"},
        {u"平成64年", u"ggge年", u"平成64年"},
        {u"S64/01/07", u"gee/mm/dd", u"S64/01/07"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fixShowa64(QString::fromUtf16(c.text), QStringView(c.format)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(MonthEnd, AnswersTheLastDayOfTheMonth)
{
    // The day part is ignored, so xx still answers 30, but the second slash is required. 1900 is
    // no leap year.
    const struct {
        const char16_t *text;
        const char16_t *expected;
    } cases[] = {
        {u"2024/02/10", u"2024/02/29"},
        {u"2023/2/", u"2023/02/28"},
        {u"1900/02/01", u"1900/02/28"},
        {u"2023/12/05", u"2023/12/31"},
        {u"2024/04/xx", u"2024/04/30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(monthEnd(QStringView(c.text)), QString::fromUtf16(c.expected));
}

TEST(MonthEnd, TextWithoutYearAndMonthRaises)
{
    for (const char16_t *text : {u"2024/02", u"20240210", u"", u"yyyy/mm/dd", u"2024/13/01", u"2024//01"})
        EXPECT_THROW(monthEnd(QStringView(text)), ConversionError) << QString::fromUtf16(text).toStdString();
}

TEST(MakeDate, CarriesMonthsAndClampsDays)
{
    // Month 0 is December of the year before, so month -12 of 2024 is December 2022. Days below 1
    // give the month's last day.
    const struct {
        int year, month, day;
        const char16_t *expected;
    } cases[] = {
        {2024, 2, 31, u"2024/02/29"},
        {2023, 13, 1, u"2024/01/01"},
        {2023, 2, 29, u"2023/02/28"},
        {2024, 0, 15, u"2023/12/15"},
        {2024, -12, 1, u"2022/12/01"},
        {2024, 25, 1, u"2026/01/01"},
        {2024, 4, 0, u"2024/04/30"},
        {2024, 4, -3, u"2024/04/30"},
        {2024, 4, 28, u"2024/04/28"},
        {5, 1, 1, u"0005/01/01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(makeDate(c.year, c.month, c.day), QString::fromUtf16(c.expected))
            << c.year << "/" << c.month << "/" << c.day;
    EXPECT_THROW(makeDate(0, 1, 1), ConversionError);
    // Month 13 carries into year 10000, which is refused.
    EXPECT_THROW(makeDate(9999, 13, 1), ConversionError);
}
