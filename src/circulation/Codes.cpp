/*
 * Reduces scanned or typed text to patron and book codes. Both normalising functions keep only the
 * digits, then judge by their count, for books also by the field and leading digits. The other
 * functions convert between the text and stored forms.
 */
#include "circulation/Codes.h"

namespace soramiru::circulation {

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

PatronCode normalisePatron(const QString &text)
{
    PatronCode code;
    code.digits = digitsOf(text);
    if (code.digits.size() == 13)
        code.digits = code.digits.right(6);
    switch (code.digits.size()) {
    case 0: code.kind = PatronCode::Empty; break;
    case 5: code.kind = PatronCode::Operational; break;
    case 6: code.kind = PatronCode::Fixed; break;
    default: code.kind = PatronCode::Other; break;
    }
    return code;
}

// The order of the tests matters: price code and ISBN also have thirteen digits, so they must be
// recognised before the general thirteen-digit rule, which keeps the last nine.
BookCode normaliseBook(const QString &text, BookField field, bool isbnAllowed)
{
    const QString d = digitsOf(text);
    if (d.isEmpty())
        return {BookCode::Empty, {}};
    if (field == BookField::LoanCheck)
        return {BookCode::Number, d};
    // The second barcode under a Japanese book's ISBN carries its price and
    // classification; it is never a book number.
    if ((field == BookField::Lending || field == BookField::Return) && d.size() == 13 && d.startsWith(u"192"))
        return {BookCode::PriceCode, d};
    if (isbnAllowed && d.size() == 13
        && (field == BookField::ReserveStatus || d.startsWith(u"9784")))
        return {BookCode::Isbn, d.left(12)};
    if (d.size() == 13 && field != BookField::ReserveStatus)
        return {BookCode::Number, d.mid(4)};
    // The sixth to eleventh digits go behind a 1: 123456789012 gives 1678901.
    if (d.size() == 12)
        return {BookCode::Number, QStringLiteral("1") + d.mid(5, 6)};
    if (d.size() >= 10)
        return {BookCode::Number, d.right(7)};
    return {BookCode::Number, d};
}

// Empty text and a number too large for qint64 both give the fallback.
qint64 bookNumber(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : fallback;
}

QString sevenDigits(qint64 bookId)
{
    return QStringLiteral("%1").arg(bookId, 7, 10, QLatin1Char('0'));
}

QString storedIsbn(const QString &isbn)
{
    return isbn.trimmed().left(12);
}

}  // namespace soramiru::circulation
