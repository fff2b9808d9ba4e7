/*
 * Checks how single values are cut out of XML and JSON answers by searching for markers rather
 * than parsing the whole text. A Cursor moves forward through one text, so the order of the
 * searches matters until reset() takes it back to the start. What jsonValue returns still has its
 * escapes, and decodeJson resolves them in a second step. firstItem narrows an answer to one
 * record.
 */
#include "lookup/Markers.h"

#include <gtest/gtest.h>

using namespace soramiru;
using markers::Cursor;

TEST(Markers, SuccessiveSearchesWalkOccurrencesAndFailuresLeaveTheCursor)
{
    const QString text = QStringLiteral("<a>1</a><b>x</b><a>2</a><a>3");
    Cursor c(text);
    EXPECT_EQ(c.element(u"<a>"), u"1");
    EXPECT_EQ(c.element(u"<zz>"), u"");  // absent: the cursor stays
    EXPECT_EQ(c.element(u"<a>"), u"2");
    EXPECT_EQ(c.element(u"<a>"), u"");   // no closing tag
    EXPECT_EQ(c.element(u"<a>"), u"");
    c.reset();
    EXPECT_EQ(c.element(u"<b>"), u"x");
    EXPECT_EQ(c.element(u"<a>"), u"2");  // only what lies after the cursor
}

// A search for the inner marker alone would give "title", the first one in the text; the outer
// marker moves the start past it.
TEST(Markers, NestedValueNeedsItsOuterMarker)
{
    const QString text = QStringLiteral("<t><v>title</v></t><s><v>series</v></s>");
    Cursor c(text);
    EXPECT_EQ(c.nested(u"<s>", u"<v>"), u"series");
    c.reset();
    // Without the outer marker an inner value elsewhere is not taken for it.
    EXPECT_EQ(c.nested(u"<missing>", u"<v>"), u"");
}

// A quote after a backslash does not end the value, but the backslash may itself be escaped: in
// the title's closing \\" the two backslashes belong together and the quote ends it.
TEST(Markers, JsonValueRunsToTheNextUnescapedQuote)
{
    const QString text = QStringLiteral(R"({"title":"ABC \"X\" \\","next":"n","end":"open)");
    Cursor c(text);
    const QString raw = c.jsonValue(markers::textKey(u"title"));
    EXPECT_EQ(raw, QStringLiteral(R"(ABC \"X\" \\)"));
    EXPECT_EQ(markers::decodeJson(raw), QStringLiteral(R"(ABC "X" \)"));
    EXPECT_EQ(c.jsonValue(markers::textKey(u"next")), u"n");
    EXPECT_EQ(c.jsonValue(markers::textKey(u"end")), u"open");  // runs to the end
}

TEST(Markers, DecodesXmlReferencesAndJsonEscapes)
{
    // The length limit counts what stands between "&" and ";". "#x000003042" and "#0000012354"
    // have 11 characters and are decoded; "#x0000003042" has 12 and stays as it is.
    const struct {
        const char16_t *raw;
        const char16_t *xml;
    } xml[] = {
        {u"A &amp; B", u"A & B"},
        {u"&lt;&gt;&quot;&apos;", u"<>\"'"},
        {u"&#x3042;&#12354;", u"ああ"},
        {u"&unknown; & &#xZZ; &#;", u"&unknown; & &#xZZ; &#;"},  // kept as they stand
        {u"&#x1F600;", u"\U0001F600"},
        {u"A & B & C", u"A & B & C"},                  // no ";" anywhere
        {u"&amp;&amp;amp;", u"&&amp;"},                 // decoded once
        {u"&&amp;&", u"&&&"},
        {u"&#x000003042;&#0000012354;", u"ああ"},      // the longest names read
        {u"&#x0000003042;", u"&#x0000003042;"},       // one more: no reference
        {u"&amp                    ;", u"&amp                    ;"},  // its ";" too far away
        {u"a&b;c&amp;", u"a&b;c&"},
        {u"end &amp", u"end &amp"},                    // unterminated at the end
        {u"end &#12354", u"end &#12354"},
        {u"&", u"&"},
    };
    for (const auto &c : xml)
        EXPECT_EQ(markers::decodeXml(QStringView(c.raw)), QStringView(c.xml)) << QString::fromUtf16(c.raw).toStdString();

    const struct {
        const char16_t *raw;
        const char16_t *json;
    } json[] = {
        {uR"(https:\/\/books\/)", u"https://books/"},
        {uR"(\u3042\n\t)", u"あ\n\t"},
        {uR"(\ud83d\ude00)", u"\U0001F600"},
        {uR"(\ud83d alone)", u"? alone"},
        {uR"(\x \u12)", uR"(\x \u12)"},
    };
    for (const auto &c : json)
        EXPECT_EQ(markers::decodeJson(QStringView(c.raw)), QStringView(c.json)) << QString::fromUtf16(c.raw).toStdString();

    // Plain values also come into the CP932 repertoire.
    EXPECT_EQ(markers::xmlText(u"&#x1F600;本"), u"?本");
}

// Text without an item tag comes back whole, and an item that is never closed runs to the end.
TEST(Markers, FirstItemIsTheFirstRecordOrTheWholeEntry)
{
    EXPECT_EQ(markers::firstItem(u"<rss><item>one</item><item>two</item>"), u"one");
    EXPECT_EQ(markers::firstItem(u"<title>entry</title>"), u"<title>entry</title>");
    EXPECT_EQ(markers::firstItem(u"<item>cut"), u"cut");
}
