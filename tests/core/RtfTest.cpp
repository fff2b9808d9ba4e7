// The rich-text form of the card back and letter texts: what we write reads
// back the same, and files written by rich-text boxes and word processors read
// as their plain text.

#include "core/text/Cp932.h"
#include "core/text/Rtf.h"
#include "core/support/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using rtf::RichText;

namespace {

struct RoundTrip {
    const char *label;
    QString text;
    double sizePt;
    friend void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.label; }
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RtfRoundTrip, ReadsBackWhatWasWritten)
{
    const RoundTrip &c = GetParam();
    const QByteArray bytes = rtf::write({c.text, c.sizePt, QStringLiteral(u"ＭＳ 明朝")});
    // Only 7-bit bytes: every other character is escaped.
    for (const char b : bytes)
        ASSERT_LT(static_cast<unsigned char>(b), 0x80) << c.label;
    const RichText back = rtf::read(bytes);
    EXPECT_EQ(back.text, c.text) << c.label << "\n" << bytes.toStdString();
    EXPECT_DOUBLE_EQ(back.fontSizePt, c.sizePt) << c.label;
    EXPECT_EQ(back.fontName, QStringLiteral(u"ＭＳ 明朝")) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RtfRoundTrip,
    ::testing::Values(
        RoundTrip{"empty", QString(), 10.5}, RoundTrip{"ascii", QStringLiteral("Library card"), 9},
        RoundTrip{"japanese", QStringLiteral(u"このカードは大切にしてください。\n図書室　月～金"), 12},
        RoundTrip{"rtf specials", QStringLiteral(u"a{b}\\c\\par d"), 9},
        RoundTrip{"leading blanks and tabs", QStringLiteral(u" x\n\ty\n  z"), 9},
        RoundTrip{"empty lines kept", QStringLiteral(u"a\n\n\nb\n"), 9},
        RoundTrip{"only line breaks", QStringLiteral(u"\n\n"), 9},
        RoundTrip{"digits after escapes", QStringLiteral(u"あ1２3ｱ4"), 9},
        RoundTrip{"half-width kana and wave dash", QStringLiteral(u"ｶｰﾄﾞ ～ －①"), 9},
        RoundTrip{"outside CP932", QStringLiteral(u"𠮷野 café ¥100"), 9},
        RoundTrip{"no size", QStringLiteral("x"), 0}),
    [](const auto &info) {
        std::string name = info.param.label;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Rtf, WritesTheJapaneseCodePageWithHexEscapes)
{
    const QByteArray bytes = rtf::write({QStringLiteral(u"図書\nA"), 12, {}});
    EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg932"));
    EXPECT_TRUE(bytes.contains("\\fcharset128"));
    EXPECT_TRUE(bytes.contains("\\fs24 "));
    // 図 is 0x907D, 書 0x8F91 in Shift-JIS.
    EXPECT_TRUE(bytes.contains("\\'90\\'7d\\'8f\\'91\\par\r\nA\\par\r\n}")) << bytes.toStdString();
    EXPECT_EQ(rtf::read(bytes).fontName, rtf::defaultFontName());
}

// A file as a rich-text box of the earlier program saves it: a font table in
// Shift-JIS escapes, a colour table, a generator group, a Latin font with a
// code page 1252 byte, \u with its fallbacks, and a NUL after the last brace.
TEST(Rtf, ReadsWhatRichTextBoxesWrite)
{
    const QByteArray file =
        "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}{\\f1\\fnil\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Editor 1.0;}\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs21 "
        "\\'90\\'7d\\'8f\\'91\\'82\\'cc\\'95\\'d4\\'8b\\'70\\'82\\'cd\\par\r\n"
        "\\cf1\\f1 caf\\'e9\\cf0\\f0  \\u12354?\\'93\\'fa\\par\r\n"
        "{\\*\\ud{\\u9733?}}\\uc2\\u9733\\'81\\'9a\\tab x\\line y\\par\r\n"
        "}\r\n\0";
    const RichText doc = rtf::read(QByteArray(file.constData(), file.size() + 1));
    EXPECT_EQ(doc.text, QStringLiteral(u"図書の返却は\ncafé あ日\n★\tx\ny"));
    EXPECT_DOUBLE_EQ(doc.fontSizePt, 10.5);
    EXPECT_EQ(doc.fontName, QStringLiteral(u"ＭＳ Ｐゴシック"));
}

TEST(Rtf, ToleratesLooseWriters)
{
    const struct {
        const char *label;
        QByteArray bytes;
        QString text;
    } cases[] = {
        // ソ is 0x83 0x5C: a writer that escapes only the lead byte leaves "\\" for the trail.
        {"unescaped trail byte", "{\\rtf1\\ansi\\ansicpg932 \\'83\\\\\\'83\\'74\\'83\\'67}", QStringLiteral(u"ソフト")},
        {"raw Shift-JIS bytes", "{\\rtf1\\ansi " + cp932::encode(u"あい") + "}", QStringLiteral(u"あい")},
        {"leading blanks, old font table", "\r\n {\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 Hello}", QStringLiteral("Hello")},
        {"unbalanced groups", "{\\rtf1 abc{\\b def", QStringLiteral("abcdef")},
        {"escape at the very end", "{\\rtf1 ab\\'8", QStringLiteral("ab")},
        {"binary data skipped", "{\\rtf1 a{\\*\\blipuid \\bin4 }}}}b}c}", QStringLiteral("ac")},
        {"symbols", "{\\rtf1 a\\~b\\_c\\-d\\emdash\\bullet}", QStringLiteral(u"a b-cd―・")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rtf::read(c.bytes).text, c.text) << c.label;
}

TEST(Rtf, PlainTextFilesReadAsShiftJisLines)
{
    const RichText doc = rtf::read(cp932::encode(u"一行目\r\n二行目\r\n"));
    EXPECT_EQ(doc.text, QStringLiteral(u"一行目\n二行目\n"));
    EXPECT_EQ(doc.fontSizePt, 0);
    EXPECT_EQ(rtf::read(QByteArray(QByteArray("\xEF\xBB\xBF") + QStringLiteral(u"𠮷").toUtf8())).text, QStringLiteral(u"𠮷"));
}

TEST(Rtf, FilesAreReplacedWholeAndFailuresReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Memo2.txt"));
    QString error;
    EXPECT_FALSE(rtf::readFile(path, &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(rtf::writeFile(path, {QStringLiteral(u"返却日を守ろう"), 14, {}}));
    ASSERT_TRUE(rtf::writeFile(path, {QString(), 14, {}}));
    const auto back = rtf::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, QString());  // an empty text stays a valid, empty file
    EXPECT_DOUBLE_EQ(back->fontSizePt, 14);

    error.clear();
    EXPECT_FALSE(rtf::writeFile(dir.filePath(QStringLiteral("missing/Memo2.txt")), {QStringLiteral("x"), 9, {}}, &error));
    EXPECT_FALSE(error.isEmpty());

    // A virus scanner reads the old letter for a moment (on Windows no rename
    // over it then): the new one still takes its place.
    {
        test::HeldFile scanner(path, std::chrono::milliseconds(1000));
        ASSERT_TRUE(scanner.opened());
        ASSERT_TRUE(rtf::writeFile(path, {QStringLiteral(u"本を大切に"), 12, {}}, &error)) << error.toStdString();
    }
    EXPECT_EQ(rtf::readFile(path)->text, QStringLiteral(u"本を大切に"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Memo2.txt")});
}

}  // namespace
