// The value side of the input edit: number pictures, digit masks, dates in
// both forms, the normalisation of each edit type, bounds and the filter of
// typed characters.

#include "core/text/LibEditFormats.h"
#include "core/text/LibEditValue.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace soramiru::libedit;

namespace {

// Relative dates in the tables are worked out from this day, so moving it changes expected results
// such as 2024/04/15 for "-15".
const QDate kToday(2024, 5, 20);

QString q(const char16_t *text) { return QString::fromUtf16(text); }

// Gives a value with the defaults of its type and a fixed clock, so that no result depends on the
// day the tests run. Tests override single fields such as maxLength afterwards, because setType
// fills them in.
LibEditValue valueOf(EditType type)
{
    LibEditValue v;
    v.setType(type);
    v.today = [] { return kToday; };
    return v;
}

}  // namespace

TEST(LibEditFormats, NumberPictures)
{
    // Semicolons split a picture into sections for positive, negative and zero values: -5 under
    // 0;(0) takes the second section and prints (5) without a minus, whereas a lone section puts
    // the sign in front. A 0 holds its place and a # drops it, so 0.5 gives .5 under #.## but 1.5
    // gives 1.50 under 0.00.
    const struct {
        long double value;
        const char16_t *picture;
        const char16_t *expected;
    } cases[] = {
        {1234.5L, u"###,###,###,###,##0.####", u"1,234.5"},
        {1234567, u"###,###,###,###,##0.####", u"1,234,567"},
        {0, u"###,###,###,###,##0.####", u"0"},
        {-0.5L, u"###,###,###,###,##0.####", u"-0.5"},
        {0.00004L, u"###,###,###,###,##0.####", u"0"},  // rounds away to zero, without a sign
        {2.5L, u"0", u"3"},                             // half away from zero
        {-2.5L, u"0", u"-3"},
        {0.125L, u"0.00", u"0.13"},
        {1.5L, u"0.00", u"1.50"},
        {5, u"00000000", u"00000005"},
        {123456, u"00", u"123456"},  // more digits than places: all of them
        {987065000, u"000-000-000", u"987-065-000"},
        {0, u"000-000-000", u"000-000-000"},
        {0.5L, u"#.##", u".5"},
        {-5, u"0;(0)", u"(5)"},
        {0, u"0.00;-0.00;\"ゼロ\"", u"ゼロ"},
        {12, u"\"No.\"000", u"No.012"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatNumber(c.value, c.picture), q(c.expected)) << q(c.picture).toStdString();
    // A value this large leaves the picture for exponent form. Only the E is checked, not the
    // exact text.
    EXPECT_TRUE(formatNumber(1e18L, u"0").contains(u'E'));
}

TEST(LibEditFormats, DigitMasksTakeOneRunOfDigitsPerGroup)
{
    // A run of digits starts at a group of the mask, is padded with zeros on the left, and spills
    // into the next group when too long. 98765 splits into 987 and 65, giving 987-065-000, while
    // 1-2-3 is three short runs and gives 001-002-003. Other characters end a run, and groups left
    // without digits are filled with zeros.
    const struct {
        const char16_t *text;
        const char16_t *mask;
        const char16_t *expected;
    } cases[] = {
        {u"98765", u"000-000-000", u"987-065-000"},
        {u"1-2-3", u"000-000-000", u"001-002-003"},
        {u"", u"000-000-000", u"000-000-000"},
        {u"a12b", u"000-000-000", u"012-000-000"},
        {u"123456", u"00:00:00", u"12:34:56"},
        {u"9", u"00:00:00", u"09:00:00"},
        {u"12345", u"###-##", u"123-45"},
        {u"１２", u"000", u"000"},  // full-width digits are not digits
    };
    for (const auto &c : cases)
        EXPECT_EQ(applyDigitMask(c.text, c.mask), q(c.expected)) << q(c.text).toStdString();
}

TEST(LibEditFormats, DatesInWesternAndEraForm)
{
    // Several cases sit on the borders between eras: 2019/04/30 is still 平成 31 and the next day is
    // 令和 01, while 1926/12/24 and 1912/07/29 are the last days of 大正 and 明治. gg writes the whole
    // era name and g its first character; quoted text is copied without the quotes.
    const struct {
        QDate date;
        const char16_t *format;
        const char16_t *expected;
    } cases[] = {
        {QDate(2006, 1, 15), u"yyyy/mm/dd", u"2006/01/15"},
        {QDate(2006, 1, 15), u"yyyy/m/d", u"2006/1/15"},
        {QDate(2006, 1, 15), u"gg ee/mm/dd", u"平成 18/01/15"},
        {QDate(2006, 1, 15), u"gg ee\"年\" mm\"月\" dd\"日\"", u"平成 18年 01月 15日"},
        {QDate(2006, 1, 15), u"g e", u"平 18"},
        {QDate(2019, 5, 1), u"gg ee/mm/dd", u"令和 01/05/01"},
        {QDate(2019, 4, 30), u"gg ee/mm/dd", u"平成 31/04/30"},
        {QDate(1989, 1, 7), u"gg ee/mm/dd", u"昭和 64/01/07"},
        {QDate(1926, 12, 24), u"gg ee", u"大正 15"},
        {QDate(1912, 7, 29), u"gg ee", u"明治 45"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDate(c.date, c.format), q(c.expected)) << q(c.expected).toStdString();
}

TEST(LibEditValue, DatesAsTyped)
{
    const struct {
        EditType type;
        // A leading - means the month before and a leading / the month after, or the year before
        // when a month is typed too, as in -12/25. Doubled marks pick the nearest such day on that
        // side of today, today included: from 20 May, --21 gives 21 April because 21 May is still
        // ahead, and //19 gives 19 June because 19 May has passed.
        const char16_t *typed;
        // A bare short year depends on the type. Dayin reads 06 as 2006 and 99 as 1999, while
        // DayinWa counts from 1988, so 18 is 2006 and 0 is 1988, even though today lies in 令和.
        const char16_t *shown;
        // The value is in western form whatever the display: DayinWa shows 平成 18/01/15 and still
        // yields 2006/01/15.
        const char16_t *value;
        // Set when the input had to be corrected. A day or month too high is lowered to the last
        // valid one, 2006/4/31 to 04/30 and month 13 to 12, while the years 1850 and 2088 are out
        // of range and leave the text empty.
        bool beep;
    } cases[] = {
        {EditType::Dayin, u"1225", u"2024/12/25", u"2024/12/25", false},
        {EditType::Dayin, u"-15", u"2024/04/15", u"2024/04/15", false},
        {EditType::Dayin, u"H180115", u"2006/01/15", u"2006/01/15", false},
        {EditType::Dayin, u"R6/4/1", u"2024/04/01", u"2024/04/01", false},
        {EditType::Dayin, u"令和6/4/1", u"2024/04/01", u"2024/04/01", false},
        {EditType::Dayin, u"2024/4/1", u"2024/04/01", u"2024/04/01", false},
        {EditType::Dayin, u"060115", u"2006/01/15", u"2006/01/15", false},
        {EditType::Dayin, u"990101", u"1999/01/01", u"1999/01/01", false},
        {EditType::Dayin, u"20060115", u"2006/01/15", u"2006/01/15", false},
        {EditType::Dayin, u"0", u"2024/05/20", u"2024/05/20", false},
        {EditType::Dayin, u"5", u"2024/05/05", u"2024/05/05", false},
        {EditType::Dayin, u"12/25", u"2024/12/25", u"2024/12/25", false},
        {EditType::Dayin, u"-12/25", u"2023/12/25", u"2023/12/25", false},
        {EditType::Dayin, u"/3", u"2024/06/03", u"2024/06/03", false},
        {EditType::Dayin, u"--20", u"2024/05/20", u"2024/05/20", false},  // not after today: kept
        {EditType::Dayin, u"--21", u"2024/04/21", u"2024/04/21", false},
        {EditType::Dayin, u"//25", u"2024/05/25", u"2024/05/25", false},
        {EditType::Dayin, u"//19", u"2024/06/19", u"2024/06/19", false},
        {EditType::Dayin, u"0/5/3", u"2000/05/03", u"2000/05/03", false},
        {EditType::Dayin, u"平成18年1月15日", u"2006/01/15", u"2006/01/15", false},
        {EditType::Dayin, u"Ｈ18.1.15", u"2006/01/15", u"2006/01/15", false},
        {EditType::Dayin, u"2006/4/31", u"2006/04/30", u"2006/04/30", true},
        {EditType::Dayin, u"2023/2/29", u"2023/02/28", u"2023/02/28", true},
        {EditType::Dayin, u"2006/13/1", u"2006/12/01", u"2006/12/01", true},
        {EditType::Dayin, u"1850/1/1", u"", u"", true},
        {EditType::Dayin, u"2088/1/1", u"", u"", true},
        // One run of four digits that is no year reads as month 18, day 50.
        {EditType::Dayin, u"1850", u"2024/12/31", u"2024/12/31", true},
        {EditType::Dayin, u"", u"", u"", false},
        {EditType::Dayin, u"2006/1/15  ", u"2006/01/15", u"2006/01/15", false},
        {EditType::DayinWa, u"180115", u"平成 18/01/15", u"2006/01/15", false},
        {EditType::DayinWa, u"0/5/3", u"昭和 63/05/03", u"1988/05/03", false},
        {EditType::DayinWa, u"S640107", u"平成 01/01/07", u"1989/01/07", false},
        {EditType::DayinWa, u"M450729", u"明治 45/07/29", u"1912/07/29", false},
        {EditType::DayinWa, u"2024/5/1", u"令和 06/05/01", u"2024/05/01", false},
        {EditType::DayinBi, u"H18/1/15", u"平成 18年 01月 15日", u"2006/01/15", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(q(c.typed).toStdString());
        // Const, so neither call below can change the value, and exitText is given the typed text
        // rather than the result of normalised.
        const LibEditValue v = valueOf(c.type);
        const Outcome shown = v.normalised(q(c.typed));
        EXPECT_EQ(shown.text, q(c.shown));
        EXPECT_EQ(shown.beep, c.beep);
        EXPECT_EQ(v.exitText(q(c.typed)), q(c.value));
    }
    // Last month wraps over the year.
    LibEditValue january = valueOf(EditType::Dayin);
    january.today = [] { return QDate(2024, 1, 10); };
    EXPECT_EQ(january.normalised(QStringLiteral("-15")).text, QStringLiteral("2023/12/15"));
    // Corrections are silent without CheckBeep.
    LibEditValue quiet = valueOf(EditType::Dayin);
    quiet.checkBeep = false;
    EXPECT_FALSE(quiet.normalised(QStringLiteral("2006/4/31")).beep);
}

TEST(LibEditValue, NumbersCodesAndTimes)
{
    const struct {
        EditType type;
        const char16_t *typed;
        const char16_t *shown;
        // Differs from the display by type: Numin drops the commas and Codein the hyphens, but
        // StrinNo and the time types keep their separators. A minus counts wherever it stands in a
        // Numin, so 12-3 is -123, while NuminNo discards it and pads to eight digits.
        const char16_t *value;
        bool beep;
    } cases[] = {
        {EditType::Numin, u"1234.5", u"1,234.5", u"1234.5", false},
        {EditType::Numin, u"-1234", u"-1,234", u"-1234", false},
        {EditType::Numin, u"12-3", u"-123", u"-123", false},
        {EditType::Numin, u".5", u"0.5", u"0.5", false},
        {EditType::Numin, u"", u"0", u"0", false},
        {EditType::Numin, u"500000000000", u"500,000,000,000", u"500000000000", false},
        // Too large: the value held on entering (1234) comes back, with a beep.
        {EditType::Numin, u"600000000000", u"1,234", u"1234", true},
        {EditType::Numin, u"99999999999999999999999999", u"1,234", u"1234", true},
        {EditType::NuminNo, u"-123", u"00000123", u"00000123", false},
        {EditType::Codein, u"98765", u"987-065-000", u"987065000", false},
        {EditType::Codein, u"1-2-3", u"001-002-003", u"001002003", false},
        {EditType::StrinNo, u"0", u"", u"", false},
        {EditType::StrinNo, u"", u"", u"", false},
        {EditType::StrinNo, u"98765", u"987-065-000", u"987-065-000", false},
        {EditType::Timein, u"123456", u"12:34:56", u"12:34:56", false},
        {EditType::Timein, u"0", u"", u"", false},
        // No time of day: the time held on entering comes back, with a beep.
        {EditType::Timein, u"2561", u"10:00:00", u"10:00:00", true},
        {EditType::TimeinH, u"2561", u"25:61:00", u"25:61:00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(q(c.typed).toStdString());
        LibEditValue v = valueOf(c.type);
        // Refused input falls back to this text, so it has to suit the type. It is formatted like
        // typed text: 1234 comes back as 1,234 on display and as 1234 on exit.
        v.enterText = isTimeType(c.type) ? QStringLiteral("10:00:00") : QStringLiteral("1234");
        const Outcome shown = v.normalised(q(c.typed));
        EXPECT_EQ(shown.text, q(c.shown));
        EXPECT_EQ(shown.beep, c.beep);
        EXPECT_EQ(v.exitText(q(c.typed)), q(c.value));
    }
}

TEST(LibEditValue, TextIsTrimmedConvertedAndCutAtACharacter)
{
    const struct {
        ExitMode mode;
        // Counted in CP932 bytes, with 0 for no limit. With 5, ab漢字 keeps ab漢 at four bytes,
        // because 字 would make six.
        int limit;
        // Conversion comes before the cut: ＡＢＣＤＥ takes ten bytes as typed, yet under a limit of 4
        // it yields ABCD, where cutting first would leave only AB. Hankaku also drops what has no
        // half-width form, such as 漢字, and turns hiragana into half-width katakana.
        const char16_t *typed;
        const char16_t *value;
    } cases[] = {
        {ExitMode::None, 5, u"abcdef", u"abcde"},
        {ExitMode::None, 5, u"abcd漢", u"abcd"},  // never half a double-byte character
        {ExitMode::None, 5, u"ab漢字", u"ab漢"},
        {ExitMode::None, 0, u"  ab 　 ", u"  ab"},  // trailing blanks of both widths go, leading stay
        {ExitMode::Zenkaku, 0, u"ｶﾞｷﾞ ab ", u"ガギ　ａｂ"},
        {ExitMode::Hankaku, 0, u"あいう漢字ＡＢ", u"ｱｲｳAB"},
        {ExitMode::Hankaku, 4, u"ＡＢＣＤＥ", u"ABCD"},
        {ExitMode::Hankaku, 0, u"ゔぇるぬー", u"ｳﾞｪﾙﾇｰ"},  // a reading keeps its voiced ウ
        {ExitMode::Hankaku, 0, u"ヴィヴァルディ", u"ｳﾞｨｳﾞｧﾙﾃﾞｨ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(q(c.typed).toStdString());
        LibEditValue v = valueOf(EditType::Strin);
        v.exitMode = c.mode;
        v.maxLength = c.limit;
        EXPECT_EQ(v.exitText(q(c.typed)), q(c.value));
    }
    // A field of 100 bytes: 99 single-byte characters and a double-byte one.
    LibEditValue field = valueOf(EditType::Strin);
    // maxLength is 0 for Strin here, so this limit alone does the cutting. The 99 letters plus two
    // bytes for 漢 make 101, one too many, and the whole character goes.
    field.lengthLimit = 100;
    EXPECT_EQ(field.exitText(QString(99, u'a') + u'漢'), QString(99, u'a'));
}

TEST(LibEditValue, BoundsReplaceAValueOutsideThem)
{
    LibEditValue n = valueOf(EditType::Numin);
    n.setMinChk(QStringLiteral("10"));
    n.setMaxChk(QStringLiteral("1000"));
    // A replaced number comes back in its display form, so 2000 turns into 1,000 with the comma.
    EXPECT_EQ(n.bounded(QStringLiteral("5")).text, QStringLiteral("10"));
    EXPECT_EQ(n.bounded(QStringLiteral("2000")).text, QStringLiteral("1,000"));
    EXPECT_EQ(n.bounded(QStringLiteral("500")).text, QStringLiteral("500"));
    // Moving a value to its bound is silent; the beep further down comes from bounds set in the
    // wrong order.
    EXPECT_FALSE(n.bounded(QStringLiteral("5")).beep);
    EXPECT_EQ(n.displayText(QStringLiteral("2000")), QStringLiteral("1,000"));
    // The wrong way round: swapped, with a beep.
    n.setMinChk(QStringLiteral("1000"));
    n.setMaxChk(QStringLiteral("10"));
    EXPECT_EQ(n.bounded(QStringLiteral("5")).text, QStringLiteral("10"));
    // A second call with the same bounds still beeps, so the signal is not used up by the first
    // one.
    EXPECT_TRUE(n.bounded(QStringLiteral("5")).beep);
    // Empty bounds switch the check off: 5, which was raised to 10 just before, now passes.
    n.setMinChk(QString());
    n.setMaxChk(QString());
    EXPECT_EQ(n.bounded(QStringLiteral("5")).text, QStringLiteral("5"));

    // Dates compare by their value, whatever their display.
    LibEditValue d = valueOf(EditType::DayinWa);
    // Bounds accept the same forms as typed text and are stored as values, so H180401 reads back
    // in western form.
    d.setMinChk(QStringLiteral("H180401"));
    EXPECT_EQ(d.minChk(), QStringLiteral("2006/04/01"));
    // 180331 means 2006/03/31 in this type, one day below the bound. bounded answers with the
    // western value, and displayText turns the same result into the era form.
    EXPECT_EQ(d.bounded(QStringLiteral("180331")).text, QStringLiteral("2006/04/01"));
    EXPECT_EQ(d.displayText(QStringLiteral("180331")), q(u"平成 18/04/01"));
    // Text within the bounds comes back exactly as typed, not normalised.
    EXPECT_EQ(d.bounded(QStringLiteral("180402")).text, QStringLiteral("180402"));
    d.setMaxChk(QStringLiteral("1850/1/1"));  // normalises to nothing
    EXPECT_TRUE(d.maxChk().isEmpty());

    // Codes compare as numbers, text as text.
    LibEditValue c = valueOf(EditType::Codein);
    // The mask fills from the left, so this bound stands for 500-000-000 and not for 000-000-500.
    c.setMaxChk(QStringLiteral("500"));
    EXPECT_EQ(c.bounded(QStringLiteral("600")).text, QStringLiteral("500-000-000"));
    LibEditValue s = valueOf(EditType::Strin);
    // Text order goes by characters and not by length, so abc lies below b and is replaced.
    s.setMinChk(QStringLiteral("b"));
    EXPECT_EQ(s.bounded(QStringLiteral("abc")).text, QStringLiteral("b"));
    EXPECT_EQ(s.bounded(QStringLiteral("c")).text, QStringLiteral("c"));
}

TEST(LibEditValue, TypedCharactersByType)
{
    // The picture decides which punctuation may be typed: Numin takes a backslash only when the
    // picture contains one, refuses the point under "0", and TimeinH refuses the colon under
    // "000000". The filter is narrower than the date reader: 年 is refused as a keystroke, although
    // normalised reads 平成18年1月15日 when given it whole.
    const struct {
        EditType type;
        const char16_t *usingText;  // null: the type's own
        char16_t ch;
        CharVerdict verdict;
    } cases[] = {
        {EditType::Numin, nullptr, u'5', CharVerdict::Accept},
        {EditType::Numin, nullptr, u'-', CharVerdict::Accept},
        {EditType::Numin, nullptr, u',', CharVerdict::Accept},
        {EditType::Numin, nullptr, u'.', CharVerdict::Accept},
        {EditType::Numin, nullptr, u'\\', CharVerdict::RefuseWithBeep},
        {EditType::Numin, nullptr, u'¥', CharVerdict::RefuseWithBeep},
        {EditType::Numin, u"\\#,##0", u'\\', CharVerdict::Accept},
        {EditType::Numin, u"0", u'.', CharVerdict::RefuseWithBeep},
        {EditType::Numin, nullptr, u'a', CharVerdict::RefuseWithBeep},
        {EditType::Numin, nullptr, u'５', CharVerdict::RefuseWithBeep},
        {EditType::NuminNo, nullptr, u'-', CharVerdict::RefuseWithBeep},
        {EditType::Codein, nullptr, u'-', CharVerdict::Accept},
        {EditType::Codein, nullptr, u'.', CharVerdict::RefuseWithBeep},
        {EditType::StrinNo, nullptr, u'7', CharVerdict::Accept},
        {EditType::Dayin, nullptr, u'/', CharVerdict::Accept},
        {EditType::Dayin, nullptr, u'H', CharVerdict::Accept},
        {EditType::Dayin, nullptr, u'ｈ', CharVerdict::Accept},
        {EditType::DayinWa, nullptr, u'平', CharVerdict::Accept},
        {EditType::Dayin, nullptr, u'x', CharVerdict::RefuseWithBeep},
        {EditType::Dayin, nullptr, u'令', CharVerdict::Accept},  // Reiwa, as R6/4/1
        {EditType::Dayin, nullptr, u'R', CharVerdict::Accept},
        {EditType::Dayin, nullptr, u'年', CharVerdict::RefuseWithBeep},
        {EditType::Timein, nullptr, u':', CharVerdict::Accept},
        {EditType::TimeinH, u"000000", u':', CharVerdict::RefuseWithBeep},
        {EditType::Timein, nullptr, u'-', CharVerdict::RefuseWithBeep},
        {EditType::Strin, nullptr, u'漢', CharVerdict::Accept},
    };
    for (const auto &c : cases) {
        const QString usingText = c.usingText ? q(c.usingText) : defaultUsingText(c.type);
        // The last two arguments are the caret position and the limit in bytes; a limit of 0 means
        // none, so length plays no part in these cases.
        EXPECT_EQ(filterChar(c.type, usingText, QChar(c.ch), 0, 0), c.verdict)
            << static_cast<int>(c.type) << " " << QString(QChar(c.ch)).toStdString();
    }
    // Strin: silent at the limit, measured at the caret in bytes.
    EXPECT_EQ(filterChar(EditType::Strin, {}, u'a', 5, 5), CharVerdict::RefuseSilently);
    EXPECT_EQ(filterChar(EditType::Strin, {}, u'a', 6, 5), CharVerdict::RefuseSilently);
    // Only the caret is compared with the limit, not the width of the new character: 漢 at byte 4
    // would end at byte 6 and is still accepted. The cut in exitText takes off such an excess
    // later.
    EXPECT_EQ(filterChar(EditType::Strin, {}, u'漢', 4, 5), CharVerdict::Accept);
    EXPECT_EQ(filterChar(EditType::Strin, {}, u'a', 500, 0), CharVerdict::Accept);
}

TEST(LibEditValue, UsingTextSetsMaxLength)
{
    // 24 equals the length of ###,###,###,###,##0.#### and 11 that of 000-000-000, separators
    // included. Strin has no limit of its own, hence 0.
    EXPECT_EQ(valueOf(EditType::Numin).maxLength, 24);
    EXPECT_EQ(valueOf(EditType::Dayin).maxLength, 15);
    EXPECT_EQ(valueOf(EditType::Codein).maxLength, 11);
    EXPECT_EQ(valueOf(EditType::Strin).maxLength, 0);
    LibEditValue v = valueOf(EditType::Codein);
    // Replaces the 11 set along with the type, so the limit follows the new picture and only the
    // first four digits of 123456 remain.
    v.setUsingText(QStringLiteral("0000"));
    EXPECT_EQ(v.maxLength, 4);
    EXPECT_EQ(v.normalised(QStringLiteral("123456")).text, QStringLiteral("1234"));
}

TEST(LibEditValue, AnyTextOfAnyTypeGivesAValue)
{
    // Mixes digits with separators, era letters and kanji, blanks of both widths, and E, e and +,
    // so that the number reader also meets exponent forms.
    const QString pool = QStringLiteral(u"0123456789-/.,:HSTMhR 　漢平昭ＨａｱＡ\\¥E+e");
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    QRandomGenerator random(20261215);
    for (const EditType type : {EditType::Strin, EditType::Numin, EditType::NuminNo, EditType::Dayin, EditType::DayinWa,
                                EditType::DayinBi, EditType::StrinNo, EditType::Codein, EditType::Timein, EditType::TimeinH}) {
        LibEditValue v = valueOf(type);
        // With both bounds set, displayText has limits to compare the random texts with.
        v.setMinChk(QStringLiteral("1"));
        v.setMaxChk(QStringLiteral("2"));
        for (int i = 0; i < 400; ++i) {
            QString text;
            // Ranges from 0 to 39, so empty text turns up as well.
            const int length = static_cast<int>(random.bounded(40));
            for (int k = 0; k < length; ++k)
                text += pool[static_cast<qsizetype>(random.bounded(static_cast<quint32>(pool.size())))];
            // Eight of the 400 rounds use 300 nines instead, far more digits than a 64-bit integer
            // holds. The random draws above have already been made, so the other texts stay the
            // same if this step changes.
            if (i % 50 == 0)
                text = QString(300, u'9');
            // Only exceptions count here; the returned texts are not examined.
            EXPECT_NO_THROW({
                v.normalised(text);
                v.exitText(text);
                v.displayText(text);
            }) << text.toStdString();
        }
    }
}
