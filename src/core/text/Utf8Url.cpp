/*
 * Converts between UTF-8 and CP932 by way of UTF-16 text, and percent-encodes bytes for URLs. The
 * decoder picks the sequence length from the lead byte alone, and the text overload of urlEncode()
 * hands its UTF-8 bytes to the byte overload.
 */
#include "core/text/Utf8Url.h"

#include "core/text/Cp932.h"
#include "core/text/TextErrors.h"

namespace soramiru {

QByteArray utf8ToSjis(QByteArrayView utf8)
{
    // The zero padding lets a sequence cut short at the end read zeros
    // instead of running past the input.
    QByteArray bytes = utf8.toByteArray();
    bytes.append(4, '\0');
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const qsizetype end = utf8.size();

    QString text;
    qsizetype i = 0;
    // A cut-short last sequence can carry i past end, which also stops the loop.
    while (i < end && at(i) != 0) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            text.append(QChar(b));
            i += 1;
        } else if (b >= 0xC0 && b <= 0xDF) {
            text.append(QChar(char16_t((b & 0x1F) << 6 | (at(i + 1) & 0x3F))));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // E3 81 82 gives 3000 + 40 + 2 in hex, which is U+3042, "あ".
            text.append(QChar(char16_t((b & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F))));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF7) {
            text.append(QChar(u'\uFFFD'));  // beyond 16 bits; CP932 has no form for it
            i += 4;
        } else {
            // Reached for 80 to BF and F8 to FF; what was decoded so far is discarded.
            throw Utf8Error();
        }
    }
    return cp932::encode(text);
}

QByteArray utf8BomToSjis(QByteArrayView utf8)
{
    // Input of three bytes or fewer gives an empty result.
    return utf8ToSjis(utf8.size() > 3 ? utf8.sliced(3) : QByteArrayView());
}

QByteArray sjisToUtf8(QByteArrayView sjis)
{
    return cp932::decode(sjis).toUtf8();
}

QString urlEncode(QByteArrayView bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so that bytes from 80 up give valid table indexes: E3 picks entries 14 and 3,
        // giving "%e3".
        const auto b = static_cast<unsigned char>(c);
        const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || QByteArrayView("!$'()*-._@").contains(c);
        if (kept) {
            out.append(QLatin1Char(c));
        } else if (b == ' ') {
            out.append(u'+');
        } else {
            out.append(u'%');
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 0x0F]));
        }
    }
    return out;
}

QString urlEncode(QStringView text)
{
    return urlEncode(QByteArrayView(text.toUtf8()));
}

}  // namespace soramiru
