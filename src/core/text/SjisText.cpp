/*
 * Finds, deletes and blanks text in CP932 terms, in pairs of overloads for raw bytes and for
 * QString. The byte overloads depend on classify(), which marks each byte as single, lead or
 * trail; findChar() and forEachChar() use those marks to stay on character boundaries. The QString
 * overloads search whole characters and ask the cp932 helpers for byte widths. Both kinds treat an
 * empty pattern as nothing to find.
 */
#include "core/text/SjisText.h"

#include "core/text/Cp932.h"

#include <vector>

namespace soramiru {
namespace {

enum class ByteClass : unsigned char { Single, Lead, Trail };

// A lead byte without a trail byte after it stands alone, as a single byte.
std::vector<ByteClass> classify(QByteArrayView bytes)
{
    std::vector<ByteClass> out(static_cast<size_t>(bytes.size()), ByteClass::Single);
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        // Pairs are taken from left to right, because many byte values can be either lead or trail
        // and only the bytes before them tell which. The last byte has no successor, so it stays
        // Single.
        if (cp932::isLeadByte(static_cast<unsigned char>(bytes[i]))
            && cp932::isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            out[static_cast<size_t>(i)] = ByteClass::Lead;
            out[static_cast<size_t>(i + 1)] = ByteClass::Trail;
            ++i;
        }
    }
    return out;
}

// Calls f(start, length) for each character of bytes.
template<typename F>
void forEachChar(QByteArrayView bytes, F f)
{
    const auto classes = classify(bytes);
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = classes[static_cast<size_t>(i)] == ByteClass::Lead ? 2 : 1;
        f(i, len);
        i += len;
    }
}

// 0-based index of the first character-true match at or after from, or -1.
qsizetype findChar(QByteArrayView pattern, QByteArrayView text, const std::vector<ByteClass> &textClasses,
                   const std::vector<ByteClass> &patternClasses)
{
    // Comparing the two end bytes is enough: a hit that starts on a boundary pairs up like the
    // pattern, except that a lone lead byte ending the pattern could be the first half of a
    // character in the text.
    const ByteClass first = patternClasses.front();
    const ByteClass last = patternClasses.back();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(pattern, from);
        if (at < 0)
            return -1;
        const auto begin = static_cast<size_t>(at);
        const auto end = static_cast<size_t>(at + pattern.size() - 1);
        if (textClasses[begin] == first && textClasses[end] == last)
            return at;
        // Steps over the whole character at a rejected hit. Searching 5C in 83 5C hits index 1,
        // which is Trail and not Single, so the search resumes at 2 and finds nothing.
        from = at + (textClasses[begin] == ByteClass::Lead ? 2 : 1);
    }
}

}  // namespace

qsizetype sjisPos(QByteArrayView pattern, QByteArrayView text)
{
    // findChar() reads the pattern's first and last class, so an empty pattern must not reach it.
    if (pattern.isEmpty() || text.isEmpty())
        return 0;
    return findChar(pattern, text, classify(text), classify(pattern)) + 1;
}

qsizetype sjisPos(QStringView pattern, QStringView text)
{
    if (pattern.isEmpty() || text.isEmpty())
        return 0;
    const qsizetype at = text.indexOf(pattern);
    // Converts a character index to a byte position: "b" in "あb" is at index 1, the text before it
    // takes 2 bytes, and the result is 3.
    return at < 0 ? 0 : cp932::byteLength(text.left(at)) + 1;
}

QByteArray removeText(QByteArrayView pattern, QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    if (pattern.isEmpty())
        return out;
    const auto patternClasses = classify(pattern);
    while (true) {
        // Classified anew on each round, since a deletion shifts the bytes and the old marks no
        // longer fit them.
        const qsizetype at = findChar(pattern, out, classify(out), patternClasses);
        if (at < 0)
            return out;
        out.remove(at, pattern.size());
    }
}

QString removeText(QStringView pattern, QStringView text)
{
    QString out = text.toString();
    // indexOf() finds an empty pattern at 0 every time, so the loop below would never end.
    if (pattern.isEmpty())
        return out;
    for (qsizetype at = out.indexOf(pattern); at >= 0; at = out.indexOf(pattern))
        out.remove(at, pattern.size());
    return out;
}

QByteArray removeDoubleBytes(QByteArrayView text)
{
    QByteArray out;
    forEachChar(text, [&](qsizetype at, qsizetype len) {
        if (len == 1)
            out.append(text[at]);
    });
    return out;
}

QString removeDoubleBytes(QStringView text)
{
    QString out;
    for (const QChar ch : text)
        if (!cp932::isDoubleByte(ch.unicode()))
            out.append(ch);
    return out;
}

QByteArray blankDoubleBytes(QByteArrayView text)
{
    QByteArray out;
    forEachChar(text, [&](qsizetype at, qsizetype len) {
        if (len == 1)
            out.append(text[at]);
        else
            out.append("  ");
    });
    return out;
}

QString blankDoubleBytes(QStringView text)
{
    QString out;
    for (const QChar ch : text) {
        if (cp932::isDoubleByte(ch.unicode()))
            out.append(QLatin1String("  "));
        else
            out.append(ch);
    }
    return out;
}

QString trimSpaces(QStringView text, QStringView sides)
{
    const auto isBlank = [](QChar ch) { return ch == u' ' || ch == u'\u3000'; };
    // Letters other than L and R have no effect, so sides holding neither trims nothing.
    const bool left = sides.isEmpty() || sides.contains(u'L', Qt::CaseInsensitive);
    const bool right = sides.isEmpty() || sides.contains(u'R', Qt::CaseInsensitive);
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (left)
        while (begin < end && isBlank(text[begin]))
            ++begin;
    if (right)
        while (end > begin && isBlank(text[end - 1]))
            --end;
    return text.mid(begin, end - begin).toString();
}

QString extractNumber(QStringView text)
{
    const QString blanked = blankDoubleBytes(text);
    QString out;
    // A hyphen anywhere puts the sign in front, before the digits are gathered.
    if (blanked.contains(u'-'))
        out.append(u'-');
    bool pointSeen = false;
    for (const QChar ch : blanked) {
        if (ch >= u'0' && ch <= u'9') {
            // "1.2.3" gives "1.23": the second point is dropped and the digits after it are kept.
            out.append(ch);
        } else if (ch == u'.' && !pointSeen) {
            out.append(ch);
            pointSeen = true;
        }
    }
    if (out.isEmpty() || out == QLatin1String("-"))
        return QStringLiteral("0");
    return out;
}

}  // namespace soramiru
