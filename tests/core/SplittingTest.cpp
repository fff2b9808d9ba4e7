/*
 * Checks that fields are split at every separator without regard to quotes, that the overloads
 * taking a list add to its entries instead of replacing them, and that blanks, commas and slashes
 * are handled wherever they occur.
 */
#include "core/text/Splitting.h"

#include <gtest/gtest.h>

using namespace soramiru;

TEST(SplitQuotedComma, DropsQuotesAndSplitsEveryComma)
{
    // The comma inside the quotes splits too, and the one at the end opens a last, empty field.
    EXPECT_EQ(splitQuotedComma(u"\"山田,太郎\",12,"),
              (QStringList{QStringLiteral(u"山田"), QStringLiteral(u"太郎"), QStringLiteral(u"12"), QString()}));
    EXPECT_EQ(splitQuotedComma(u"\"\""), QStringList{QString()});
}

TEST(SplitQuotedComma, AppendsToTheTextsAlreadyInTheList)
{
    // Fields are joined by index: a goes onto x and b onto y, while z has no field and stays.
    QStringList parts{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    splitQuotedComma(u"a,b", parts);
    EXPECT_EQ(parts, (QStringList{QStringLiteral("xa"), QStringLiteral("yb"), QStringLiteral("z")}));
}

TEST(SplitTab, SplitsAtTabsAndKeepsQuotes)
{
    EXPECT_EQ(splitTab(u"\"a,b\"\t\tc"), (QStringList{QStringLiteral("\"a,b\""), QString(), QStringLiteral("c")}));
    // The list grows when there are more fields than entries, so 2 becomes a new one.
    QStringList parts{QStringLiteral("x")};
    splitTab(u"1\t2", parts);
    EXPECT_EQ(parts, (QStringList{QStringLiteral("x1"), QStringLiteral("2")}));
}

TEST(BlanksAndSeparators, ReplaceOrRemoveEveryOccurrence)
{
    EXPECT_EQ(removeSpaces(u" 山田　太郎 a b"), QStringLiteral(u"山田太郎ab"));
    EXPECT_EQ(commaToSpace(u"a,,表,"), QStringLiteral(u"a  表 "));
    EXPECT_EQ(slashToHyphen(u"2024/02/ソ/"), QStringLiteral(u"2024-02-ソ-"));
}
