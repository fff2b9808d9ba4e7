// The compiled-in CP932 table against the platform converter, every byte
// sequence and every BMP code point, where the platform has glibc's iconv.
#include "core/text/Cp932.h"

#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>

#include <cstring>
#include <map>
#include <optional>

using namespace soramiru;

namespace {

class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when iconv refuses any of it.
    std::optional<QByteArray> operator()(QByteArrayView in)
    {
        char src[8] = {};
        std::memcpy(src, in.data(), static_cast<size_t>(in.size()));
        char dst[16] = {};
        char *sp = src, *dp = dst;
        size_t sl = static_cast<size_t>(in.size()), dl = sizeof(dst);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &sp, &sl, &dp, &dl) == static_cast<size_t>(-1) || sl != 0)
            return std::nullopt;
        return QByteArray(dst, static_cast<qsizetype>(sizeof(dst) - dl));
    }

private:
    iconv_t cd_;
};

QString fromUtf16(const QByteArray &le)
{
    return QString(reinterpret_cast<const QChar *>(le.constData()), le.size() / 2);
}

QByteArray utf16(char16_t ch)
{
    return QByteArray(reinterpret_cast<const char *>(&ch), 2);
}

}  // namespace

TEST(Cp932Table, DecodesEveryByteAndPairAsIconvDoes)
{
    Converter decode("UTF-16LE", "CP932");
    if (!decode.ok())
        GTEST_SKIP() << "iconv has no CP932 here";
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const auto uc = static_cast<unsigned char>(b);
        if (cp932::isLeadByte(uc))
            continue;
        const QByteArray in(1, static_cast<char>(b));
        const auto want = decode(in);
        // A byte CP932 leaves undefined passes through as itself.
        EXPECT_EQ(cp932::decode(in), want ? fromUtf16(*want) : QString(QChar(b))) << "byte " << b;
        ++compared;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::isLeadByte(static_cast<unsigned char>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!cp932::isTrailByte(static_cast<unsigned char>(trail)))
                continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto want = decode(QByteArrayView(pair, 2));
            // An undefined pair shows as ・, one character for two bytes.
            const QString expected = want && want->size() == 2 ? fromUtf16(*want) : QStringLiteral(u"・");
            ASSERT_EQ(cp932::decode(QByteArrayView(pair, 2)), expected) << "pair " << lead << ' ' << trail;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 256 - 60 + 60 * 188);
}

TEST(Cp932Table, EncodesEveryCodePointAsIconvDoes)
{
    Converter encode("CP932", "UTF-16LE");
    if (!encode.ok())
        GTEST_SKIP() << "iconv has no CP932 here";
    // Where iconv refuses, the codec still gives the best fit Windows gives
    // (¦), and the bytes CP932 leaves undefined travel back as themselves.
    const std::map<char16_t, QByteArray> onlyHere = {
        {u'\u00A6', QByteArray("\xFA\x55")}, {u'\u0080', QByteArray("\x80")}, {u'\u00A0', QByteArray("\xA0")},
        {u'\u00FD', QByteArray("\xFD")},      {u'\u00FE', QByteArray("\xFE")}, {u'\u00FF', QByteArray("\xFF")},
    };
    std::map<char16_t, QByteArray> extras;
    for (int u = 1; u < 0x10000; ++u) {
        const auto ch = static_cast<char16_t>(u);
        if (QChar::isSurrogate(ch))
            continue;
        const auto want = encode(utf16(ch));
        const QByteArray got = cp932::encode(QStringView(&ch, 1));
        if (want)
            ASSERT_EQ(got, *want) << "U+" << QString::number(u, 16).toStdString();
        else if (got != QByteArray(1, cp932::kReplacement))
            extras[ch] = got;
        EXPECT_EQ(cp932::byteLength(QStringView(&ch, 1)), got.size());
    }
    EXPECT_EQ(extras, onlyHere);
}

TEST(Cp932Table, CharactersThatDifferBetweenMappingsTakeTheWindowsCodes)
{
    // The JIS forms and the Windows forms of each land on one code, and that
    // code reads back as the Windows form; NEC row 13 and the IBM extensions
    // (FA-FC) win over their duplicates.
    const struct { const char16_t *text; const char *bytes; const char16_t *readBack; } cases[] = {
        {u"\u301C\uFF5E", "\x81\x60\x81\x60", u"\uFF5E\uFF5E"},  // 〜 ～
        {u"\u2016\u2225", "\x81\x61\x81\x61", u"\u2225\u2225"},  // ‖ ∥
        {u"\u2212\uFF0D", "\x81\x7C\x81\x7C", u"\uFF0D\uFF0D"},  // − －
        {u"\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xCA", u"\uFFE0\uFFE1\uFFE2"},  // ¢ £ ¬
        {u"\u2460\u2170\u2252", "\x87\x40\xFA\x40\x81\xE0", u"\u2460\u2170\u2252"},  // ① ⅰ ≒
        {u"\u7E8A\u9ED1", "\xFA\x5C\xFC\x4B", u"\u7E8A\u9ED1"},  // 纊 黑 (IBM, not NEC-selected ED/EE)
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(cp932::encode(text), QByteArray(c.bytes)) << text.toStdString();
        EXPECT_EQ(cp932::decode(QByteArray(c.bytes)), QString::fromUtf16(c.readBack)) << text.toStdString();
    }
    // The NEC-selected IBM codes still read as their characters.
    EXPECT_EQ(cp932::decode(QByteArray("\xED\x40")), QStringLiteral(u"\u7E8A"));
}

#else
TEST(Cp932Table, DecodesEveryByteAndPairAsIconvDoes)
{
    GTEST_SKIP() << "no iconv on this platform; the table was checked where it was generated";
}
#endif
