#include "core/text/Cp932.h"

#include <gtest/gtest.h>

using namespace soramiru;

TEST(Cp932, WindowsMappingOfTheCharactersJisMapsElsewhere)
{
    EXPECT_EQ(cp932::encode(u"～"), QByteArray("\x81\x60"));
    EXPECT_EQ(cp932::decode(QByteArray("\x81\x60")), QStringLiteral(u"～"));
    EXPECT_EQ(cp932::decode(QByteArray("\x81\x5F")), QStringLiteral(u"＼"));
    EXPECT_EQ(cp932::decode(QByteArray("\x5C")), QStringLiteral(u"\\"));
    // The JIS wave dash from outside text lands on the same code.
    EXPECT_EQ(cp932::encode(u"\u301C"), QByteArray("\x81\x60"));
    // NEC row 13 wins over the IBM extension for Roman numerals, IBM over NEC-selected.
    EXPECT_EQ(cp932::encode(u"Ⅰ"), QByteArray("\x87\x54"));
    EXPECT_EQ(cp932::encode(u"ⅰ"), QByteArray("\xFA\x40"));
}

TEST(Cp932, RoundTripsKanaKanjiAndHalfWidth)
{
    const QString text = QStringLiteral(u"ソラミル表示ｶﾞｷﾞABC123　ー");
    EXPECT_EQ(cp932::decode(cp932::encode(text)), text);
    EXPECT_EQ(cp932::byteLength(text), cp932::encode(text).size());
}

TEST(Cp932, UnmappableCharactersBecomeOneReplacementByte)
{
    const QString text = QStringLiteral(u"a😀b\u00E9");
    EXPECT_EQ(cp932::encode(text), QByteArray("a?b?"));
    EXPECT_EQ(cp932::byteLength(text), 4);
    EXPECT_EQ(cp932::toRepertoire(text), QStringLiteral("a?b?"));
}

TEST(Cp932, TruncateNeverSplitsACharacter)
{
    const QString text = QStringLiteral(u"あいab");
    EXPECT_EQ(cp932::truncateToBytes(text, 3), QStringLiteral(u"あ"));
    EXPECT_EQ(cp932::truncateToBytes(text, 4), QStringLiteral(u"あい"));
    EXPECT_EQ(cp932::truncateToBytes(text, 5), QStringLiteral(u"あいa"));
    EXPECT_EQ(cp932::truncateToBytes(text, 100), text);
    EXPECT_EQ(cp932::truncateToBytes(text, 0), QString());
}
