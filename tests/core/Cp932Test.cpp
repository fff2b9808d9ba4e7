#include "core/tables/TextFile.h"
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

// An import file is UTF-8 only when every byte of it is strict UTF-8;
// anything else, a stray byte at the very end included, is CP932.
TEST(ImportFileText, Utf8OnlyWhenEveryByteIsStrictUtf8)
{
    const QString kana = QStringLiteral(u"ねこ　ネコ ﾈｺ 髙");
    const QByteArray sjis = cp932::encode(kana);
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain ASCII\r\n", QStringLiteral("plain ASCII\r\n")},
        {kana.toUtf8(), kana},
        {QStringLiteral(u"本 \U0001F600").toUtf8(), QStringLiteral(u"本 \U0001F600")},  // four bytes
        {sjis, kana},
        {QByteArray(kana.toUtf8() + sjis), cp932::decode(QByteArray(kana.toUtf8() + sjis))},
        {"\xC0\xAF", cp932::decode("\xC0\xAF")},                  // an overlong slash
        {"\xED\xA0\x80", cp932::decode("\xED\xA0\x80")},        // a surrogate
        {"\xF4\x90\x80\x80", cp932::decode("\xF4\x90\x80\x80")},  // past U+10FFFF
        {"abc\xE3\x81", cp932::decode("abc\xE3\x81")},            // cut short at the end
    };
    for (const auto &c : cases) {
        const textfile::Decoded d = textfile::decode(c.bytes);
        EXPECT_TRUE(d.error.isEmpty()) << c.bytes.toHex().constData();
        EXPECT_EQ(d.text, c.text) << c.bytes.toHex().constData();
    }
    // CP932 decoding keeps its length bookkeeping right when a lead byte ends the input.
    EXPECT_EQ(cp932::decode(QByteArray("a\x82")), QStringLiteral(u"a\uFFFD"));
}
