/*
 * Checks the EAN-13 check digit and the conversion of ISBN text to thirteen digits, which ends in
 * that same digit.
 */
#include "core/text/Isbn.h"
#include "core/text/TextErrors.h"

#include <gtest/gtest.h>

using namespace soramiru;

TEST(Ean13CheckDigit, WeightsEvenPositionsByThree)
{
    // Odd places sum to 37 and even places to 27; 37 + 3 * 27 = 118, and 2 more reach 120.
    EXPECT_EQ(ean13CheckDigit(u"978487654321"), 2);
    EXPECT_EQ(ean13CheckDigit(u"978030640615"), 7);
    EXPECT_EQ(ean13CheckDigit(u"490000000000"), 9);
    EXPECT_EQ(ean13CheckDigit(u"000000000000"), 0);
    EXPECT_THROW(ean13CheckDigit(u"97803064061"), ConversionError);
    EXPECT_THROW(ean13CheckDigit(u"97803064061X"), ConversionError);
}

TEST(IsbnTo13, ConvertsByLength)
{
    // After trimming, 9 or 10 characters get 978 in front and longer text keeps its first twelve;
    // the check digit is computed anew. Other lengths come back untouched, blanks included.
    const struct {
        const char16_t *text;
        const char16_t *expected;
    } cases[] = {
        {u"4876543210", u"9784876543212"},
        {u" 4876543210\t", u"9784876543212"},
        {u"487654321X", u"9784876543212"},  // the ISBN-10 check character is dropped
        {u"487654321", u"9784876543212"},
        {u"9784876543219", u"9784876543212"},
        {u"97848765432199", u"9784876543212"},
        {u"", u""},
        {u" 12345 ", u" 12345 "},
        {u"12345678901", u"12345678901"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isbnTo13(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(IsbnTo13, NonDigitAmongTheTwelveRaises)
{
    // Hyphens count towards the length, so the second text passes as thirteen characters and fails
    // on its first hyphen.
    for (const char16_t *text : {u"48765432X0", u"4-87654-321-0", u"４８７６５４３２１０", u"ISBN48765432"})
        EXPECT_THROW(isbnTo13(QString::fromUtf16(text)), ConversionError) << QString::fromUtf16(text).toStdString();
}
