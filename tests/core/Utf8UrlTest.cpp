/*
 * Checks the conversions between UTF-8 and CP932 bytes and the percent-encoding for URLs.
 * Characters that CP932 lacks become "?", while a byte that cannot begin a UTF-8 sequence ends the
 * conversion with Utf8Error.
 */
#include "core/text/Cp932.h"
#include "core/text/TextErrors.h"
#include "core/text/Utf8Url.h"

#include <gtest/gtest.h>

using namespace soramiru;

namespace {
QByteArray sj(const QString &text) { return cp932::encode(text); }
}  // namespace

TEST(Utf8ToSjis, DecodesOneTwoAndThreeByteSequences)
{
    const QString text = QStringLiteral(u"aé～表ｱ図書\u301C");
    // é has no CP932 form; the JIS wave dash lands on CP932's ～.
    EXPECT_EQ(utf8ToSjis(text.toUtf8()), sj(QStringLiteral(u"a?～表ｱ図書～")));
    EXPECT_EQ(utf8BomToSjis(QByteArray("\xEF\xBB\xBF").append(QStringLiteral(u"本").toUtf8())), sj(QStringLiteral(u"本")));
}

TEST(Utf8ToSjis, FourByteSequencesZeroBytesAndShortEndings)
{
    // The four bytes of the emoji give one "?", not four.
    EXPECT_EQ(utf8ToSjis(QStringLiteral(u"a😀b").toUtf8()), QByteArray("a?b"));
    // The explicit length carries the view past the zero byte; the conversion itself stops there
    // and drops "cd".
    EXPECT_EQ(utf8ToSjis(QByteArrayView("ab\0cd", 5)), QByteArray("ab"));
    // A sequence cut off at the end reads zeros and does not run past the input.
    EXPECT_EQ(utf8ToSjis(QByteArrayView("a\xE3\x81")), QByteArray("a?"));
    // Two bytes are less than a whole byte order mark and give an empty result, not an error.
    EXPECT_EQ(utf8BomToSjis(QByteArrayView("\xEF\xBB")), QByteArray());
}

TEST(Utf8ToSjis, ImpossibleLeadByteStopsWithTheUnknownCodeError)
{
    // 80 and BF are continuation bytes, and F8 and FF begin no UTF-8 sequence. The second input
    // shows that the error also comes after a good character.
    for (const char *input : {"\x80", "a\xBF", "\xF8x", "\xFF"}) {
        try {
            utf8ToSjis(QByteArrayView(input));
            ADD_FAILURE() << "no error for " << input;
        } catch (const Utf8Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("UTF-8 Unknown code."));
        }
    }
    EXPECT_THROW(utf8BomToSjis(QByteArrayView("\xEF\xBB\xBF\x80")), Utf8Error);
}

TEST(SjisToUtf8, UsesTheWindowsMapping)
{
    const QByteArray sjis = sj(QStringLiteral(u"a表ｱ～＼"));
    EXPECT_EQ(sjisToUtf8(sjis), QStringLiteral(u"a表ｱ～＼").toUtf8());
    // 81 60 becomes U+FF5E, the full-width tilde, and not the wave dash U+301C.
    EXPECT_EQ(sjisToUtf8(QByteArrayView("\x81\x60")), QByteArray("\xEF\xBD\x9E"));
    EXPECT_EQ(utf8ToSjis(sjisToUtf8(sjis)), sjis);
}

TEST(UrlEncode, KeepsTheSafeSetAndEncodesEveryOtherByte)
{
    EXPECT_EQ(urlEncode(QByteArrayView("a b/c")), QStringLiteral("a+b%2fc"));
    EXPECT_EQ(urlEncode(QByteArrayView("AZaz09!$'()*-._@")), QStringLiteral("AZaz09!$'()*-._@"));
    // A blank is written as "+", so a real plus has to become %2b to stay distinct.
    EXPECT_EQ(urlEncode(QByteArrayView("~&=+%\"\x01\x7F")), QStringLiteral("%7e%26%3d%2b%25%22%01%7f"));
    // The QString form encodes the UTF-8 bytes, three for 本, and not the CP932 ones.
    EXPECT_EQ(urlEncode(u"本 a"), QStringLiteral("%e6%9c%ac+a"));
    EXPECT_EQ(urlEncode(QByteArrayView("\x00\xFF", 2)), QStringLiteral("%00%ff"));
}
