#pragma once
// Picking values out of a service answer by plain, case-sensitive substring
// search, the way the lookups have always read these answers: no XML or JSON
// parser, so an answer that is not quite well-formed still yields what it has.
//
// A cursor walks one text. A successful search moves the cursor past its
// marker, so searching the same marker again finds the next occurrence; a
// failed search leaves the cursor where it was and gives an empty value.
// Values come back raw; xmlText() and jsonText() make plain text of them.

#include <QString>
#include <QStringView>

namespace soramiru::markers {

class Cursor {
public:
    explicit Cursor(QStringView text) : text_(text) {}

    void reset() { pos_ = 0; }
    QStringView rest() const { return text_.sliced(pos_); }

    // True when found; the cursor then stands after the marker.
    bool find(QStringView marker);
    // The text from the cursor up to end, without moving; empty (and
    // *found false) when end does not follow.
    QStringView upTo(QStringView end, bool *found = nullptr) const;

    // openTag "<a:b>" gives the text up to "</a:b>" (empty when that is missing).
    QString element(QStringView openTag);
    // As element(), with the end marker given.
    QString bounded(QStringView open, QStringView end);
    // The first inner element after the outer marker; empty when the outer
    // marker is absent, so an inner tag elsewhere is never mistaken for it.
    QString nested(QStringView outer, QStringView innerTag);
    // After the key marker, the text up to the next double quote that is not
    // escaped with a backslash.
    QString jsonValue(QStringView keyMarker);

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// JSON key markers: "k":"   "k":["   "k":[{"value":"
QString textKey(QStringView name);
QString listKey(QStringView name);
QString objectListKey(QStringView name);

// Character references and the five predefined entities decoded; an unknown
// or malformed reference is kept as it stands.
QString decodeXml(QStringView raw);
// Backslash escapes decoded, \uXXXX with surrogate pairs; a malformed escape
// is kept as it stands.
QString decodeJson(QStringView raw);

// Plain values for a record: decoded and brought into the CP932 repertoire.
QString xmlText(QStringView raw);
QString jsonText(QStringView raw);

// The inner text of the first <item>, or the whole text when it has none
// (an entry kept on its own already is one item).
QStringView firstItem(QStringView text);

}  // namespace soramiru::markers
