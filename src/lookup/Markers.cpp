/*
 * Picks single values out of XML and JSON answers by searching for marker text, without parsing
 * the document. A Cursor keeps a position that its methods here only move forward, so values have
 * to be asked for in the order they stand in the text. What it returns is still escaped; xmlText
 * or jsonText then resolves the escapes and brings the characters into the CP932 repertoire. The
 * key builders supply the markers for jsonValue, and firstItem narrows an answer to one record
 * beforehand.
 */
#include "lookup/Markers.h"

#include "core/text/Cp932.h"

#include <algorithm>

namespace soramiru::markers {

// On a miss the position stays where it was, so another marker can be tried from the same place.
bool Cursor::find(QStringView marker)
{
    const qsizetype at = text_.indexOf(marker, pos_);
    if (at < 0)
        return false;
    pos_ = at + marker.size();
    return true;
}

// Looks ahead without moving. The found flag tells an empty value from a missing end marker, since
// both give an empty view.
QStringView Cursor::upTo(QStringView end, bool *found) const
{
    const qsizetype at = text_.indexOf(end, pos_);
    if (found)
        *found = at >= 0;
    return at < 0 ? QStringView() : text_.sliced(pos_, at - pos_);
}

QString Cursor::element(QStringView openTag)
{
    if (openTag.isEmpty())
        return {};
    // The end tag is built from the opening tag, "<a>" giving "</a>", so openTag must be a
    // complete tag without attributes.
    const QString close = QStringLiteral("</") + openTag.sliced(1);
    return bounded(openTag, close);
}

// If the end marker is missing the result is empty, but the position has already moved past the
// open marker.
QString Cursor::bounded(QStringView open, QStringView end)
{
    if (!find(open))
        return {};
    bool found = false;
    const QStringView value = upTo(end, &found);
    if (!found)
        return {};
    pos_ += value.size() + end.size();
    return value.toString();
}

QString Cursor::nested(QStringView outer, QStringView innerTag)
{
    const qsizetype at = text_.indexOf(outer, pos_);
    if (at < 0)
        return {};
    // Steps over one character only, so an inner tag that is part of the outer marker's own text
    // can still be found.
    pos_ = at + 1;
    return element(innerTag);
}

// The marker must end with the value's opening quote, as those from textKey, listKey and
// objectListKey do. Stepping two characters at a backslash keeps an escaped quote from ending the
// value: a\"b" yields a\"b. Without a closing quote the rest of the text is returned.
QString Cursor::jsonValue(QStringView keyMarker)
{
    if (!find(keyMarker))
        return {};
    qsizetype i = pos_;
    while (i < text_.size() && text_[i] != u'"')
        i += text_[i] == u'\\' ? 2 : 1;
    // A backslash as the last character carries i one past the end.
    i = qMin(i, text_.size());
    const QString value = text_.sliced(pos_, i - pos_).toString();
    pos_ = qMin(i + 1, text_.size());
    return value;
}

// Matches compact JSON only: a space around the colon, or a value that is not a string, means no
// match.
QString textKey(QStringView name)
{
    return u'"' + name.toString() + QStringLiteral("\":\"");
}

QString listKey(QStringView name)
{
    return u'"' + name.toString() + QStringLiteral("\":[\"");
}

QString objectListKey(QStringView name)
{
    return u'"' + name.toString() + QStringLiteral("\":[{\"value\":\"");
}

namespace {

void appendCodePoint(QString &out, char32_t cp)
{
    // Surrogate halves and zero become "?", so a numeric escape cannot put broken UTF-16 into the
    // text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += u'?';
        return;
    }
    out += QString::fromUcs4(&cp, 1);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Length of the reference at raw[i] ('&'), with its text in out; 0 when it is none.
qsizetype xmlReference(QStringView raw, qsizetype i, QString &out)
{
    // The ";" is looked for only as far as the longest reference we read
    // reaches: a search to the next ";" of the whole answer made an answer
    // full of bare "&" take minutes.
    constexpr qsizetype kLongest = 12;  // name and ";": "#x0010FFFF" with a zero to spare
    const qsizetype semi = raw.sliced(i + 1, std::min(kLongest, raw.size() - i - 1)).indexOf(u';');
    if (semi < 0)
        return 0;
    // For "&amp;" at i = 0, semi is 3 and end is 4, so the name is "amp" and 5 characters are
    // consumed.
    const qsizetype end = i + 1 + semi;
    const QStringView name = raw.sliced(i + 1, end - i - 1);
    static const struct {
        const char16_t *name;
        char16_t ch;
    } kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto &n : kNamed) {
        if (name == QStringView(n.name)) {
            out += QChar(n.ch);
            return end - i + 1;
        }
    }
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    char32_t cp = 0;
    for (const QChar c : digits) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value.
        const int v = hex ? hexValue(c) : (c.isDigit() && c.unicode() < 128 ? c.unicode() - '0' : -1);
        if (v < 0)
            return 0;
        cp = cp * (hex ? 16 : 10) + char32_t(v);
        // Checked after each digit, so cp cannot overflow. Nothing has been written to out yet,
        // and the caller copies the "&" as it stands.
        if (cp > 0x10FFFF)
            return 0;
    }
    appendCodePoint(out, cp);
    return end - i + 1;
}

int hex4(QStringView raw, qsizetype at)
{
    if (at + 4 > raw.size())
        return -1;
    int v = 0;
    for (qsizetype k = 0; k < 4; ++k) {
        const int h = hexValue(raw[at + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

// Decodes in one pass and never rereads its output: "&amp;lt;" becomes "&lt;", not "<".
QString decodeXml(QStringView raw)
{
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] == u'&') {
            if (const qsizetype n = xmlReference(raw, i, out)) {
                i += n;
                continue;
            }
        }
        out += raw[i++];
    }
    return out;
}

QString decodeJson(QStringView raw)
{
    if (!raw.contains(u'\\'))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] != u'\\' || i + 1 >= raw.size()) {
            out += raw[i++];
            continue;
        }
        const QChar e = raw[i + 1];
        switch (e.unicode()) {
        case u'"': out += u'"'; i += 2; continue;
        case u'\\': out += u'\\'; i += 2; continue;
        case u'/': out += u'/'; i += 2; continue;
        case u'b': out += u'\b'; i += 2; continue;
        case u'f': out += u'\f'; i += 2; continue;
        case u'n': out += u'\n'; i += 2; continue;
        case u'r': out += u'\r'; i += 2; continue;
        case u't': out += u'\t'; i += 2; continue;
        case u'u': {
            const int hi = hex4(raw, i + 2);
            if (hi < 0)
                break;
            // The bounds test covers the two characters read here; hex4 checks the four digits
            // after them itself.
            if (hi >= 0xD800 && hi <= 0xDBFF && i + 7 < raw.size() && raw[i + 6] == u'\\' && raw[i + 7] == u'u') {
                const int lo = hex4(raw, i + 8);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    appendCodePoint(out, 0x10000 + ((char32_t(hi) - 0xD800) << 10) + (char32_t(lo) - 0xDC00));
                    i += 12;
                    continue;
                }
            }
            // A high surrogate without its partner arrives here and is written as "?".
            appendCodePoint(out, char32_t(hi));
            i += 6;
            continue;
        }
        // An unknown or incomplete escape leaves the switch, and its backslash is copied literally
        // below.
        default:
            break;
        }
        out += raw[i++];
    }
    return out;
}

QString xmlText(QStringView raw)
{
    // Decoding comes first so that characters written as references are converted too.
    return cp932::toRepertoire(decodeXml(raw));
}

QString jsonText(QStringView raw)
{
    return cp932::toRepertoire(decodeJson(raw));
}

// The result is a view into text, which must outlive it. Without an <item> the whole text counts
// as the record; without the end tag, everything after <item> does.
QStringView firstItem(QStringView text)
{
    const qsizetype open = text.indexOf(u"<item>");
    if (open < 0)
        return text;
    const qsizetype from = open + 6;
    const qsizetype close = text.indexOf(u"</item>", from);
    return close < 0 ? text.sliced(from) : text.sliced(from, close - from);
}

}  // namespace soramiru::markers
