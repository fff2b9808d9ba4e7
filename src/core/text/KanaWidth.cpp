/*
 * Converts text between half-width and full-width forms, and hiragana to katakana, one UTF-16 unit
 * at a time; whatever has no other form passes through unchanged. hanToZen reads kKanaFull and
 * asciiToFull directly, while zenToHan and toHalfWidth share toHalf, which looks characters up in
 * a map inverted from those same two sources. A change to either source therefore alters both
 * directions.
 */
#include "core/text/KanaWidth.h"

#include <QHash>

#include <iterator>

namespace soramiru {
namespace {

constexpr char16_t kHalfVoiced = u'\uFF9E';      // ﾞ
constexpr char16_t kHalfSemiVoiced = u'\uFF9F';  // ﾟ

// Full-width forms of the half-width katakana block U+FF61..U+FF9F, with the
// spacing voicing marks rather than the combining ones.
constexpr char16_t kKanaFull[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ',
    u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ',
    u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ',
    u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ',
    u'ン', u'゛', u'゜',
};
// Lookups index by code minus 0xFF61, so a missing entry would shift all that follow it. This
// checks the count of 63, not the order.
static_assert(std::size(kKanaFull) == 0xFF9F - 0xFF61 + 1);

bool isHalfKana(char16_t ch) { return ch >= 0xFF61 && ch <= 0xFF9F; }
// Unicode puts the voiced form right after the plain one (カ U+30AB, ガ U+30AC), and callers rely on
// that by adding 1. ｳ is left out because the character after ウ is ェ, not ヴ.
bool takesVoiced(char16_t half) { return (half >= u'ｶ' && half <= u'ﾄ') || (half >= u'ﾊ' && half <= u'ﾎ'); }
// The semi-voiced form lies two after the plain one: ハ U+30CF, バ U+30D0, パ U+30D1.
bool takesSemiVoiced(char16_t half) { return half >= u'ﾊ' && half <= u'ﾎ'; }

// The six ASCII characters whose full-width form is not code + 0xFEE0.
char16_t asciiToFull(char16_t ch)
{
    switch (ch) {
    case u' ': return u'\u3000';
    case u'"': return u'\u201D';
    case u'\'': return u'\u2019';
    case u'`': return u'\u2018';
    case u'\\': return u'\uFFE5';
    case u'~': return u'\uFFE3';
    // For example, A (0x41) becomes U+FF21. Callers pass only 0x20 to 0x7E.
    default: return static_cast<char16_t>(ch + 0xFEE0);
    }
}

bool includesAscii(WidthMode mode) { return mode != WidthMode::Katakana; }
bool includesKana(WidthMode mode) { return mode != WidthMode::LettersDigitsSymbols; }

// What a full-width character turns back into: one ASCII character, or a
// half-width kana optionally followed by its voicing mark.
struct Half {
    char16_t ch = 0;
    char16_t mark = 0;
    // Tells toHalf which of the two mode tests applies to this entry.
    bool kana = false;
};

const QHash<char16_t, Half> &halfForms()
{
    // Built on the first call and shared from then on; it must not change afterwards.
    static const QHash<char16_t, Half> forms = [] {
        QHash<char16_t, Half> h;
        for (char16_t c = 0x20; c <= 0x7E; ++c)
            h.insert(asciiToFull(c), {c, 0, false});
        for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
            const char16_t full = kKanaFull[c - 0xFF61];
            h.insert(full, {c, 0, true});
            // From ｶ this adds ガ as ｶ plus ﾞ, beside the plain カ entry made above.
            if (takesVoiced(c))
                h.insert(static_cast<char16_t>(full + 1), {c, kHalfVoiced, true});
            if (takesSemiVoiced(c))
                h.insert(static_cast<char16_t>(full + 2), {c, kHalfSemiVoiced, true});
        }
        return h;
    }();
    return forms;
}

QString toHalf(QStringView text, WidthMode mode, bool extended)
{
    const auto &forms = halfForms();
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (const auto it = forms.constFind(ch); it != forms.cend()) {
            // A character that the mode excludes skips the extended rules too and is copied as it
            // is: in Katakana mode Ａガ gives Ａｶﾞ.
            if (it->kana ? includesKana(mode) : includesAscii(mode)) {
                out.append(QChar(it->ch));
                if (it->mark)
                    out.append(QChar(it->mark));
                continue;
            }
        } else if (extended) {
            // Five characters get this far, ＂ ＇ ＼ ｀ ～, since asciiToFull maps their ASCII
            // counterparts to other forms and the map lacks them.
            if (ch >= 0xFF01 && ch <= 0xFF5E) {
                out.append(QChar(ch - 0xFEE0));
                continue;
            }
            if (ch == u'ヴ') {
                out.append(QChar(u'ｳ'));
                out.append(QChar(kHalfVoiced));
                continue;
            }
            // The combining marks of decomposed text (く + U+3099 for ぐ),
            // whose compatibility forms ﾞ and ﾟ are.
            if (ch == u'\u3099' || ch == u'\u309A') {
                out.append(QChar(ch == u'\u3099' ? kHalfVoiced : kHalfSemiVoiced));
                continue;
            }
        }
        out.append(qc);
    }
    return out;
}

}  // namespace

QString hanToZen(QStringView text, WidthMode mode)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= 0x20 && ch <= 0x7E && includesAscii(mode)) {
            out.append(QChar(asciiToFull(ch)));
        } else if (isHalfKana(ch) && includesKana(mode)) {
            char16_t full = kKanaFull[ch - 0xFF61];
            // At the end of the text 0 stands in for the next character and matches neither mark.
            const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
            // A mark is consumed only if the kana can take it: ﾊﾟ becomes パ, but ｱﾞ becomes ア゛,
            // the mark being converted on its own turn.
            if (next == kHalfVoiced && takesVoiced(ch)) {
                ++full;
                ++i;
            } else if (next == kHalfSemiVoiced && takesSemiVoiced(ch)) {
                full += 2;
                ++i;
            }
            out.append(QChar(full));
        } else {
            out.append(QChar(ch));
        }
    }
    return out;
}

QString zenToHan(QStringView text, WidthMode mode)
{
    return toHalf(text, mode, false);
}

QString hiraToKata(QStringView text)
{
    QString out = text.toString();
    // The two blocks run in parallel, 0x60 apart: く U+304F becomes ク U+30AF. Characters outside ぁ
    // to ん, such as ゝ, stay.
    for (QChar &ch : out)
        if (ch >= u'ぁ' && ch <= u'ん')
            ch = QChar(ch.unicode() + (u'ァ' - u'ぁ'));
    return out;
}

QString toHalfWidth(QStringView text)
{
    return toHalf(text, WidthMode::All, true);
}

}  // namespace soramiru
