// The texts a list shows and exports: display formats, CSV fields, and how a
// text goes into a sheet cell.

#include "controls/grid/DisplayFormat.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/XlsxSheet.h"

#include <gtest/gtest.h>

using namespace soramiru;
using display::ValueKind;

// Checks, table by table, how stored values become shown text and how shown text becomes a CSV
// field or a sheet cell. Numbers and dates are formatted by pattern, and displayText chooses
// between them by the kind and type of the value. The sheet tests go the other way: they classify
// a shown text and expect a number format that shows it the same again. Each case prints its input
// on failure, so a new case needs only a new line in its table.
TEST(DisplayFormat, NumberPatterns)
{
    // A pattern can have sections for positive, negative and zero, split by semicolons. With
    // "#,##0;(#,##0)", -5 uses the second section and gets no minus sign: "(5)". With "#,##0;;'-'"
    // that section is empty, so -3 falls back to the first with its sign, while 0 takes the third.
    // "#" shows no digit for zero, where "0" always shows one. Halves round up here: 980.5 gives
    // 981.
    const struct {
        const char16_t *pattern;
        double value;
        const char16_t *expected;
    } cases[] = {
        {u"#,#", 1234567, u"1,234,567"},
        {u"#,#", 0, u""},  // the price column shows nothing for no price
        {u"#,#", 980.5, u"981"},
        {u"#,##0", 0, u"0"},
        {u"#,##0", -1234.6, u"-1,235"},
        {u"0000000", 42, u"0000042"},
        {u"#,##0.00", -1234.5, u"-1,234.50"},
        {u"#.##", 0.5, u".5"},
        {u"0.0", -0.04, u"0.0"},  // no "-0.0"
        {u"#,##0円", 1500, u"1,500円"},
        {u"\"¥\"#,##0", 980, u"¥980"},
        {u"#,##0;(#,##0)", -5, u"(5)"},
        {u"#,##0;;'-'", 0, u"-"},
        {u"#,##0;;'-'", -3, u"-3"},
        {u";#;#", 7, u"7"},
        {u"", 1.25, u"1.25"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(display::formatNumber(c.value, QStringView(c.pattern)), QStringView(c.expected))
            << QString::fromUtf16(c.pattern).toStdString() << " " << c.value;
}

TEST(DisplayFormat, DatePatterns)
{
    // One-digit month, day, hour, minute and second show whether a pattern pads: "mm" gives 04 and
    // "m" gives 4. The 30 milliseconds must come out as "030".
    const QDateTime t(QDate(2024, 4, 1), QTime(9, 5, 7, 30));
    // "m" means the month unless it follows an hour, so "hh:mm" gives 09:05. "n" means minutes
    // wherever it stands, and quoted text is copied unchanged.
    const struct {
        const char16_t *pattern;
        const char16_t *expected;
    } cases[] = {
        {u"yyyy/mm/dd", u"2024/04/01"},
        {u"yyyy/MM/dd", u"2024/04/01"},
        {u"yy/m/d", u"24/4/1"},
        {u"hh:mm", u"09:05"},  // m after an hour is minutes
        {u"yyyy/mm/dd hh:nn:ss", u"2024/04/01 09:05:07"},
        {u"h時n分s秒 zzz", u"9時5分7秒 030"},
        {u"yyyy年m月d日(ddd)", u"2024年4月1日(月)"},
        {u"dddd", u"月曜日"},
        {u"'yyyy'yyyy", u"yyyy2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(display::formatDateTime(t, QStringView(c.pattern)), QStringView(c.expected))
            << QString::fromUtf16(c.pattern).toStdString();
}

TEST(DisplayFormat, DefaultTextOfEachKindAgreesAcrossEngines)
{
    // SQLite hands dates back as ISO text and flags as 0/1; PostgreSQL as
    // QDate and bool. The grid must show the same either way.
    const struct {
        // Flag ignores the number pattern, so 0 with "0000" is "False" and not "0000". Number
        // turns the text "913.6" into 913.60, while Auto leaves "0012" alone. A time of midnight
        // is dropped, a text that is no real date stays as it was, and null values give an empty
        // text.
        QVariant value;
        ValueKind kind;
        const char16_t *format;
        const char16_t *expected;
    } cases[] = {
        {QVariant(QStringLiteral("2024-04-01")), ValueKind::Auto, u"", u"2024/04/01"},
        {QVariant(QDate(2024, 4, 1)), ValueKind::Auto, u"", u"2024/04/01"},
        {QVariant(QStringLiteral("2024-04-01 13:30:00.000")), ValueKind::Auto, u"", u"2024/04/01 13:30:00"},
        {QVariant(QDateTime(QDate(2024, 4, 1), QTime(0, 0))), ValueKind::Auto, u"", u"2024/04/01"},
        {QVariant(QStringLiteral("2024-04-01")), ValueKind::Auto, u"yyyy年m月d日", u"2024年4月1日"},
        {QVariant(qlonglong(1)), ValueKind::Flag, u"", u"True"},
        {QVariant(true), ValueKind::Auto, u"", u"True"},
        {QVariant(qlonglong(0)), ValueKind::Flag, u"0000", u"False"},
        {QVariant(qlonglong(1234)), ValueKind::Auto, u"", u"1234"},
        {QVariant(1320.0), ValueKind::Auto, u"#,#", u"1,320"},
        {QVariant(0.1 + 0.2), ValueKind::Auto, u"", u"0.3"},
        {QVariant(QStringLiteral("913.6")), ValueKind::Number, u"0.00", u"913.60"},
        {QVariant(QStringLiteral("0012")), ValueKind::Auto, u"#,#", u"0012"},  // text is left alone
        {QVariant(QStringLiteral("2024-13-45")), ValueKind::Auto, u"", u"2024-13-45"},
        {QVariant(QMetaType(QMetaType::QDate)), ValueKind::Auto, u"", u""},
        {QVariant(), ValueKind::Number, u"0", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(display::displayText(c.value, c.kind, QStringView(c.format)), QStringView(c.expected))
            << c.value.toString().toStdString();
}

TEST(CsvField, QuotesEveryValueDoublesQuotesAndTrimsOnlyBlanksAndControls)
{
    // The trim takes ASCII blanks and tabs at both ends but leaves the full-width space U+3000.
    // Quotes inside are doubled, while commas and line breaks stay as they are within the outer
    // quotes.
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"", u"\"\""},
        {u"123", u"\"123\""},
        {u"  たなか \t", u"\"たなか\""},
        {u"「はらぺこ\"あおむし\"」", u"\"「はらぺこ\"\"あおむし\"\"」\""},
        {u"a,b", u"\"a,b\""},
        {u"一行目\r\n二行目", u"\"一行目\r\n二行目\""},
        {u"\u3000全角の空白\u3000", u"\"\u3000全角の空白\u3000\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csvField(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

TEST(SheetCell, NumbersAndDatesKeepTheirShownTextCodesStayText)
{
    // A text becomes a number only if a format can show it unchanged: "913.60" is 913.6 with
    // "0.00". "-0" and "0001234" would lose characters and "1,23" is not grouped in threes, so
    // they stay text. So do days that do not exist, such as 2024/02/30. The 0 in the date and text
    // rows is only a filler.
    const struct {
        const char16_t *text;
        SheetCell::Kind kind;
        double number;
        const char16_t *format;
    } cases[] = {
        {u"1234", SheetCell::Number, 1234, u""},
        {u"-7", SheetCell::Number, -7, u""},
        {u"913.60", SheetCell::Number, 913.6, u"0.00"},
        {u"1,320", SheetCell::Number, 1320, u"#,##0"},
        {u"12,345.5", SheetCell::Number, 12345.5, u"#,##0.0"},
        {u"2024/04/01", SheetCell::Date, 0, u"yyyy/mm/dd"},
        {u"2024/04/01 13:05", SheetCell::Date, 0, u"yyyy/mm/dd hh:mm"},
        {u"0001234", SheetCell::Text, 0, u""},       // a book code keeps its zeros
        {u"978403328001", SheetCell::Text, 0, u""},  // twelve digits would show as 9.78E+11
        {u"-0", SheetCell::Text, 0, u""},
        {u"1,23", SheetCell::Text, 0, u""},
        {u"2024/02/30", SheetCell::Text, 0, u""},
        {u"1899/12/31", SheetCell::Text, 0, u""},
        {u"913-ナ", SheetCell::Text, 0, u""},
        {u"", SheetCell::Text, 0, u""},
    };
    for (const auto &c : cases) {
        const SheetCell cell = classifyCell(QString::fromUtf16(c.text));
        EXPECT_EQ(cell.kind, c.kind) << QString::fromUtf16(c.text).toStdString();
        // Only number rows carry a meaningful expected number, so the others are not compared.
        if (c.kind == SheetCell::Number) {
            EXPECT_DOUBLE_EQ(cell.number, c.number);
        }
        EXPECT_EQ(cell.numberFormat, QString::fromUtf16(c.format));
    }
    // The table has no column for dates, so the parsed day and time are checked here once.
    const SheetCell withTime = classifyCell(QStringLiteral("2024/04/01 13:05"));
    EXPECT_EQ(withTime.date, QDate(2024, 4, 1));
    EXPECT_EQ(withTime.time, QTime(13, 5));
}

TEST(SheetCell, SheetNamesAreMadeAcceptable)
{
    // Each of "[", "/" and "]" becomes one underscore, so "[1/2]" turns into "_1_2_".
    EXPECT_EQ(sheetNameFor(QStringLiteral(u"貸出中[1/2]")), QStringLiteral(u"貸出中_1_2_"));
    // Apostrophes at the ends are removed, not replaced.
    EXPECT_EQ(sheetNameFor(QStringLiteral(u"'一覧'")), QStringLiteral(u"一覧"));
    // Excel allows at most 31 characters in a sheet name, so forty are cut to that.
    EXPECT_EQ(sheetNameFor(QString(40, u'あ')).size(), 31);
}
