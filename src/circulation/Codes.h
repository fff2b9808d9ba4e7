#pragma once
// What a scanned or typed code at the desk stands for: patron cards (fixed
// or operational number), book labels in their printed variants, and the
// ISBN barcode on a book's cover.

#include <QString>

namespace soramiru::circulation {

// The digits of the entry, in order.
QString digitsOf(const QString &text);

struct PatronCode {
    enum Kind { Empty, Operational, Fixed, Other } kind = Empty;
    QString digits;  // what remains after normalising
};
// Thirteen digits (a printed card) keep their last six; five digits are an
// operational number, six a fixed number.
PatronCode normalisePatron(const QString &text);

// The field a book code is read in: each treats the code a little differently.
enum class BookField { Lending, Return, Reserve, ReserveStatus, LoanCheck };

struct BookCode {
    enum Kind {
        Empty,      // no digits: the field is cleared
        Isbn,       // look the book up by its stored ISBN (value: twelve digits)
        Number,     // a book number as text (value)
        PriceCode,  // the price barcode under an ISBN, refused
    } kind = Empty;
    QString value;
};
// isbnAllowed: the ISBN lending switch of Reg row 2 (N2 = 0).
BookCode normaliseBook(const QString &text, BookField field, bool isbnAllowed);

// The integer a book number text stands for; fallback when it is none.
qint64 bookNumber(const QString &text, qint64 fallback = 0);
// Book numbers are shown and printed with seven digits.
QString sevenDigits(qint64 bookId);
// The stored form of an ISBN: its first twelve characters.
QString storedIsbn(const QString &isbn);

}  // namespace soramiru::circulation
