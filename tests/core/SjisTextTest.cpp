/*
 * Checks searching and editing of Shift-JIS text, where the second byte of a two-byte character
 * can equal an ASCII character or a lead byte. Inputs are Unicode literals that sj turns into
 * CP932 bytes, so positions and lengths count bytes, not characters. The search and removal tests
 * run both the byte form and the QString form, which must agree. Trimming and number extraction
 * are tested on UTF-16 text only.
 */
#include "core/text/Cp932.h"
#include "core/text/SjisText.h"

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

QByteArray sj(const QString &text) { return cp932::encode(text); }

struct PosCase {
    const char *name;
    QByteArray pattern;
    QByteArray text;
    // Byte position counted from 1, with 0 for no match: "cd" in "abcdcd" gives 3.
    qsizetype expected;
};

}  // namespace

TEST(SjisPos, MatchesOnlyOnCharacterBoundaries)
{
    // 表 is 95 5C, ソ is 83 5C, ヵ is 83 95: their trail bytes look like "\" and a lead byte.
    ASSERT_EQ(sj(QStringLiteral(u"表")), QByteArray("\x95\x5C"));
    ASSERT_EQ(sj(QStringLiteral(u"ヵ")), QByteArray("\x83\x95"));
    // A plain byte search fails here: ヵ\表 is 83 95 5C 95 5C, so 95 5C already appears at byte 2,
    // half of it inside ヵ. The first match that starts on a character is at byte 4.
    const PosCase cases[] = {
        {"real backslash after a kanji", "\\", sj(QStringLiteral(u"表\\")), 3},
        {"only the kanji's trail byte", "\\", sj(QStringLiteral(u"表ソ")), 0},
        {"kanji after a false match on a trail byte", sj(QStringLiteral(u"表")), sj(QStringLiteral(u"ヵ\\表")), 4},
        {"pattern would end on a lead byte", "a\x95", sj(QStringLiteral(u"a表")), 0},
        {"pattern would start on a trail byte", "\\\x95", sj(QStringLiteral(u"ソ表")), 0},
        {"plain ASCII", "cd", "abcdcd", 3},
        {"half-width kana are single bytes", sj(QStringLiteral(u"ｿ")), sj(QStringLiteral(u"あｿ")), 3},
        {"empty pattern", "", "abc", 0},
        {"empty text", "a", "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sjisPos(c.pattern, c.text), c.expected) << c.name;
}

TEST(SjisPos, TextFormReportsCp932BytePositions)
{
    EXPECT_EQ(sjisPos(u"\\", u"表\\"), 3);
    // あ takes two bytes and ｱ one, so b is at byte 4 although it is the third character.
    EXPECT_EQ(sjisPos(u"b", u"あｱb"), 4);
    EXPECT_EQ(sjisPos(u"64", u"昭和64年"), 5);
    EXPECT_EQ(sjisPos(u"x", u"abc"), 0);
    EXPECT_EQ(sjisPos(u"", u"abc"), 0);
}

TEST(RemoveText, RemovesUntilNoneIsLeftAndSparesHalfCharacters)
{
    EXPECT_EQ(removeText(QByteArrayView("\\"), sj(QStringLiteral(u"表\\aソ\\"))), sj(QStringLiteral(u"表aソ")));
    // Taking out the inner "ab" leaves "abx", which matches again; a single pass would stop there.
    EXPECT_EQ(removeText(QByteArrayView("ab"), QByteArrayView("aabbx")), QByteArray("x"));
    EXPECT_EQ(removeText(u"ab", u"aabbx"), QStringLiteral(u"x"));
    EXPECT_EQ(removeText(u"表", u"表示表"), QStringLiteral(u"示"));
    EXPECT_EQ(removeText(u"", u"abc"), QStringLiteral(u"abc"));
}

TEST(DoubleBytes, RemovedOrBlankedWhileSingleBytesStay)
{
    const QString text = QStringLiteral(u"aあｱ表\\b");
    EXPECT_EQ(removeDoubleBytes(text), QStringLiteral(u"aｱ\\b"));
    EXPECT_EQ(removeDoubleBytes(sj(text)), sj(QStringLiteral(u"aｱ\\b")));
    // One blank per byte, so あ becomes two blanks and whatever follows keeps its byte column.
    EXPECT_EQ(blankDoubleBytes(text), QStringLiteral(u"a  ｱ  \\b"));
    EXPECT_EQ(blankDoubleBytes(sj(text)), sj(QStringLiteral(u"a  ｱ  \\b")));
    EXPECT_EQ(cp932::byteLength(blankDoubleBytes(text)), cp932::byteLength(text));
    // A lead byte with nothing after it is a single byte and is kept.
    EXPECT_EQ(removeDoubleBytes(QByteArrayView("a\x95")), QByteArray("a\x95"));
}

TEST(TrimSpaces, TrimsHalfAndFullWidthBlanksFromTheChosenSides)
{
    const QString text = QStringLiteral(u"　 ab 　");
    // Side letters work in either case, no letters means both sides, and an unknown letter trims
    // nothing.
    const struct {
        const char16_t *sides;
        QString expected;
    } cases[] = {
        {u"L", QStringLiteral(u"ab 　")},
        {u"l", QStringLiteral(u"ab 　")},
        {u"R", QStringLiteral(u"　 ab")},
        {u"", QStringLiteral(u"ab")},
        {u"rL", QStringLiteral(u"ab")},
        {u"x", text},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimSpaces(text, QStringView(c.sides)), c.expected) << QString::fromUtf16(c.sides).toStdString();
    EXPECT_EQ(trimSpaces(u" 　 "), QString());
}

TEST(ExtractNumber, KeepsSignDigitsAndTheFirstPoint)
{
    // A minus anywhere after digits moves to the front, and separate runs of digits join: 第3版
    // 2.5cm gives 3 and 2.5, hence 32.5. Full-width digits do not count, text without a usable
    // digit gives 0, and leading zeros stay.
    const struct {
        const char16_t *text;
        const char16_t *expected;
    } cases[] = {
        {u"12-3", u"-123"},
        {u"１２", u"0"},
        {u"", u"0"},
        {u"-", u"0"},
        {u"abc-", u"0"},
        {u"1.2.3", u"1.23"},
        {u"第3版 2.5cm", u"32.5"},
        {u"0012", u"0012"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extractNumber(QStringView(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}
