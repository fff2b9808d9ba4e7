/*
 * Writes Qt values to a stream in readable form for failed comparisons. Texts, bytes and string
 * variants share one quoting helper, so stray line ends and tabs show up as escapes, while null,
 * invalid and empty values keep distinct spellings.
 */
#include "support/Printers.h"

namespace {

// Quotes and escapes control characters; everything else is written as UTF-8.
void quoted(const QString &text, std::ostream *out)
{
    *out << '"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': *out << "\\\""; break;
        case '\\': *out << "\\\\"; break;
        case '\n': *out << "\\n"; break;
        case '\r': *out << "\\r"; break;
        case '\t': *out << "\\t"; break;
        default:
            // The remaining control characters become two hex digits, so U+0001 prints as \x01.
            if (c.unicode() < 0x20)
                *out << "\\x" << QByteArray::number(c.unicode(), 16).rightJustified(2, '0').constData();
            else
                *out << QString(c).toStdString();
        }
    }
    *out << '"';
}

}  // namespace

void PrintTo(const QString &text, std::ostream *out)
{
    // Qt compares a null and an empty string as equal; printing them differently keeps the
    // distinction visible.
    if (text.isNull()) {
        *out << "null QString";
        return;
    }
    quoted(text, out);
}

void PrintTo(QStringView text, std::ostream *out) { quoted(text.toString(), out); }

// The code point tells look-alike characters apart: 'A' prints as 'A' (U+0041).
void PrintTo(QChar c, std::ostream *out)
{
    *out << '\'' << QString(c).toStdString() << "' (U+" << QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0').constData()
         << ')';
}

void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << "bytes ";
    // Latin-1 maps each byte to one character, so bytes that are not valid UTF-8 still print one
    // by one.
    quoted(QString::fromLatin1(bytes), out);
}

void PrintTo(const QDate &date, std::ostream *out)
{
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}

void PrintTo(const QDateTime &moment, std::ostream *out)
{
    *out << (moment.isValid() ? moment.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid date-time"));
}

void PrintTo(const QVariant &value, std::ostream *out)
{
    // Must come first: an invalid variant has no type name to stream below.
    if (!value.isValid()) {
        *out << "QVariant()";
        return;
    }
    *out << "QVariant(" << value.metaType().name() << ", ";
    if (value.isNull())
        *out << "null";
    else if (value.typeId() == QMetaType::QString)
        quoted(value.toString(), out);
    else if (value.canConvert<QString>())
        *out << value.toString().toStdString();
    else
        *out << "...";
    *out << ')';
}
