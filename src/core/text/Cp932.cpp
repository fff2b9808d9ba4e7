#include "core/text/Cp932.h"

#include "core/text/Cp932Table.h"

#include <array>
#include <memory>
#include <mutex>

namespace soramiru::cp932 {
namespace {

constexpr char16_t kUndefinedDecode = u'\u30FB';  // what Windows shows for an undefined pair
// Half a character: a lead byte with no trail byte after it (a text another
// program cut at a byte count). Never a character of the code page, so that
// "テキスト清書" can tell it from a genuine "・".
constexpr char16_t kLoneLeadDecode = u'\uFFFD';

struct Tables {
    std::array<char16_t, 256> single{};  // single-byte decode; 0 = not single
    std::unique_ptr<uint16_t[]> enc;     // index code unit; 0 = unmappable, <0x100 single
    Tables() : enc(new uint16_t[65536]()) {}
};

void claim(Tables &t, char16_t ch, uint16_t code, bool preferLater)
{
    if (ch == 0)
        return;
    if (t.enc[ch] == 0 || preferLater)
        t.enc[ch] = code;
}

char16_t pairChar(unsigned char lead, unsigned char trail)
{
    return table::kDouble[table::leadRow(lead)][trail - 0x40];
}

// The encoding is derived from the compiled-in decoding table once per run.
const Tables &tables()
{
    static Tables t;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int b = 0; b < 256; ++b) {
            if (isLeadByte(static_cast<unsigned char>(b)))
                continue;
            char16_t ch = table::kSingle[b];
            // Bytes CP932 leaves undefined pass through as themselves.
            if (ch == 0 && b != 0)
                ch = (b >= 0xA1 && b <= 0xDF) ? char16_t(0xFF61 + b - 0xA1) : char16_t(b);
            t.single[b] = ch;
            claim(t, ch, static_cast<uint16_t>(b), false);
        }
        // Ascending order makes the first code win, as Windows does for the
        // NEC row-13 duplicates; the NEC-selected IBM extensions (ED/EE) lose to FA-FC.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(static_cast<unsigned char>(trail)))
                    continue;
                const char16_t ch = pairChar(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (ch == 0)
                    continue;
                const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
                const uint16_t prior = t.enc[ch];
                const bool priorIsNecIbm = prior >= 0xED00 && prior <= 0xEEFF;
                claim(t, ch, code, priorIsNecIbm && lead >= 0xFA);
            }
        }
        // Best fit for the JIS forms of characters that CP932 holds under the MS forms.
        const struct { char16_t from; char16_t as; } bestFit[] = {
            {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
            {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
            {u'\u2014', u'\u2015'}, {u'\u00A6', u'\uFFE4'}, {u'\u00A5', u'\\'},
            {u'\u203E', u'~'},
        };
        for (const auto &m : bestFit)
            if (t.enc[m.from] == 0)
                t.enc[m.from] = t.enc[m.as];
    });
    return t;
}

}  // namespace

QByteArray encode(QStringView text)
{
    const Tables &t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            out.append(kReplacement);
            continue;
        }
        const uint16_t code = t.enc[ch];
        if (code == 0 && ch != 0)
            out.append(kReplacement);
        else if (code < 0x100)
            out.append(static_cast<char>(code));
        else {
            out.append(static_cast<char>(code >> 8));
            out.append(static_cast<char>(code & 0xFF));
        }
    }
    return out;
}

QString decode(QByteArrayView bytes)
{
    // Written straight into the string: appending a character at a time
    // costs more than the table lookups of a whole import file.
    const Tables &t = tables();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (isLeadByte(b)) {
            if (i + 1 < n && isTrailByte(p[i + 1])) {
                const char16_t ch = pairChar(b, p[i + 1]);
                o[w++] = ch ? ch : kUndefinedDecode;
                ++i;
            } else {
                o[w++] = kLoneLeadDecode;
            }
            continue;
        }
        o[w++] = t.single[b];
    }
    out.truncate(w);
    return out;
}

namespace {
inline int charBytes(const Tables &t, QStringView text, qsizetype &i)
{
    const char16_t ch = text[i].unicode();
    if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        ++i;
        return 1;
    }
    return t.enc[ch] >= 0x100 ? 2 : 1;
}
}  // namespace

qsizetype byteLength(QStringView text)
{
    const Tables &t = tables();
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        total += charBytes(t, text, i);
    return total;
}

QString truncateToBytes(const QString &text, qsizetype maxBytes)
{
    // No UTF-16 unit takes more than two bytes: a text that short fits unread.
    if (text.size() * 2 <= maxBytes)
        return text;
    const Tables &t = tables();
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype start = i;
        total += charBytes(t, text, i);
        if (total > maxBytes)
            return text.left(start);
    }
    return text;
}

QString toRepertoire(QStringView text)
{
    return decode(encode(text));
}

bool isRepresentable(char16_t ch)
{
    return ch == 0 || tables().enc[ch] != 0;
}

bool isDoubleByte(char16_t ch)
{
    return tables().enc[ch] >= 0x100;
}

}  // namespace soramiru::cp932
