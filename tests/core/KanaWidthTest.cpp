/*
 * Checks conversion between half-width and full-width text in both directions, with tables of
 * literal cases and with sweeps over one generated string of printable ASCII and half-width kana.
 * hanToZen widens that string; one test asks that each result be a double-byte CP932 character,
 * another that zenToHan restore the input under the same mode. A character added to the generator
 * must therefore pass both checks.
 */
#include "core/text/Cp932.h"
#include "core/text/KanaWidth.h"

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

struct WidthCase {
    const char16_t *text;
    WidthMode mode;
    const char16_t *expected;
};

std::string show(const char16_t *text) { return QString::fromUtf16(text).toStdString(); }

// Every printable ASCII character, every half-width kana alone, and every
// kana followed by each voicing mark.
QString allHalfWidth()
{
    QString s;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        s.append(QChar(c));
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        s.append(QChar(c));
        s.append(QChar(u'ｱ'));  // keeps a following mark from joining the next kana
    }
    // Stops at 0xFF9D because 0xFF9E and 0xFF9F are the voicing marks themselves.
    for (char16_t c = 0xFF61; c <= 0xFF9D; ++c) {
        s.append(QChar(c));
        s.append(QChar(u'ﾞ'));
        s.append(QChar(c));
        s.append(QChar(u'ﾟ'));
    }
    return s;
}

}  // namespace

TEST(HanToZen, ConvertsByMode)
{
    // A mark merges only where a composed result is expected: ｶﾞ becomes the single ガ, while ｳﾞ
    // and ｱﾟ stay two characters, ウ゛ and ア゜.
    const WidthCase cases[] = {
        {u"ｶﾞｷﾞ", WidthMode::All, u"ガギ"},
        {u"ｳﾞ", WidthMode::All, u"ウ゛"},
        {u"ﾊﾟﾋﾟﾌﾞﾎﾟﾄﾞ", WidthMode::All, u"パピブポド"},
        {u"ｱﾟｶﾟﾞﾞ", WidthMode::All, u"ア゜カ゜゛゛"},
        {u"｡｢｣､･ｰｦｯ", WidthMode::All, u"。「」、・ーヲッ"},
        {u"A1 \"'`\\~z", WidthMode::All, u"Ａ１　”’‘￥￣ｚ"},
        {u"Aｱﾞ", WidthMode::LettersDigitsSymbols, u"Ａｱﾞ"},
        {u"Aｶﾞ", WidthMode::Katakana, u"Aガ"},
        {u"漢字あア\t\r", WidthMode::All, u"漢字あア\t\r"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hanToZen(QStringView(c.text), c.mode), QString::fromUtf16(c.expected)) << show(c.text);
}

TEST(HanToZen, EveryResultIsADoubleByteCharacterOfCp932)
{
    for (const QChar ch : hanToZen(allHalfWidth()))
        EXPECT_TRUE(cp932::isDoubleByte(ch.unicode())) << std::hex << int(ch.unicode());
}

// The input holds no full-width characters, so whatever a mode skips while widening must also come
// through narrowing untouched.
TEST(ZenToHan, ReversesHanToZenInEveryMode)
{
    const QString half = allHalfWidth();
    for (const WidthMode mode : {WidthMode::All, WidthMode::LettersDigitsSymbols, WidthMode::Katakana})
        EXPECT_EQ(zenToHan(hanToZen(half, mode), mode), half) << static_cast<int>(mode);
}

TEST(ZenToHan, ConvertsByModeAndCopiesWhatHasNoHalfForm)
{
    const WidthCase cases[] = {
        {u"ガパウ゛", WidthMode::All, u"ｶﾞﾊﾟｳﾞ"},
        {u"ヴヮヰヱヵヶ漢あ", WidthMode::All, u"ヴヮヰヱヵヶ漢あ"},
        {u"Ａ　ア", WidthMode::LettersDigitsSymbols, u"A ア"},
        {u"Ａ　ア", WidthMode::Katakana, u"Ａ　ｱ"},
        // Full-width forms hanToZen never makes stay as they are.
        {u"＼～＂", WidthMode::All, u"＼～＂"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zenToHan(QStringView(c.text), c.mode), QString::fromUtf16(c.expected)) << show(c.text);
}

TEST(HiraToKata, MapsHiraganaOnly)
{
    EXPECT_EQ(hiraToKata(u"ぁあがんゔ漢アa"), QStringLiteral(u"ァアガンゔ漢アa"));
}

TEST(ToHalfWidth, ConvertsEverythingWithAHalfForm)
{
    EXPECT_EQ(toHalfWidth(u"ＡＢ１２　！＼～”ヴガパ。ー漢ヵ"), QStringLiteral(u"AB12 !\\~\"ｳﾞｶﾞﾊﾟ｡ｰ漢ヵ"));
    EXPECT_EQ(toHalfWidth(u"ク\u3099ハ\u309A"), QStringLiteral(u"ｸﾞﾊﾟ"));  // decomposed
}
