/*
 * Adds ISBNs, patrons and loans to books that are already in the catalogue, and does so with fixed
 * values that the expected counts of the lending tests are worked out from. The book updates only
 * change existing rows, so the catalogue has to be filled first. Nine of the loans fall in the
 * school year, and changing any date, number or book here shifts several expected tables at once.
 */
#pragma once
// Loans for the lending statistics over the ledger catalogue: four patrons,
// one of whom changed number after borrowing, and eleven loans around the
// school year 2026 (two just outside it).

#include "ledgers/LedgerFixtures.h"

namespace soramiru::test {

inline void fillLoans(Database &db)
{
    // Twelve digits each. Books 1 and 2 get the same one, so a ranking by ISBN has to join two
    // copies that a ranking by number keeps apart.
    const QString isbnX = QStringLiteral("978483400001"), isbnY = QStringLiteral("978483400002");
    Query(db, QStringLiteral("UPDATE BOOK SET ISBN = :PM1 WHERE BOOK_ID IN (1, 2)")).bind(QStringLiteral("PM1"), isbnX).exec();
    Query(db, QStringLiteral("UPDATE BOOK SET ISBN = :PM1 WHERE BOOK_ID = 3")).bind(QStringLiteral("PM1"), isbnY).exec();
    // Too short to count as an ISBN, which lets the tests check that such a book stays out of the
    // ISBN ranking.
    Query(db, QStringLiteral("UPDATE BOOK SET ISBN = '9784834' WHERE BOOK_ID = 4")).exec();
    // Book 8 shares book 1's title.
    Query(db, QStringLiteral("UPDATE BOOK SET syomei2 = :PM1 WHERE BOOK_ID = 8"))
        .bind(QStringLiteral("PM1"), QStringLiteral(u"はらぺこあおむし"))
        .exec();
    const std::tuple<const char *, const char *, const char16_t *> patrons[] = {
        {"P00001", "10101", u"あおき　はると"},
        {"P00002", "10305", u"いとう　ゆい"},
        {"P00003", "20102", u"うえだ　そうた"},  // 10102 when borrowing
        {"P00004", "30101", u"えんどう　めい"},
    };
    for (const auto &[id, no, name] : patrons)
        tables::insertRecord(db, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QString::fromLatin1(id)},
                                                          {QStringLiteral("seito_No"), QString::fromLatin1(no)},
                                                          {QStringLiteral("NAME"), QString::fromUtf16(name)}});
    // The number is stored with the loan separately from the patron's record, because the two may
    // differ: P00003 borrowed as 10102 and is 20102 now.
    struct Loan {
        int book;
        const char *patron, *no;
        QDate day;
        bool returned;
    };
    const Loan loans[] = {
        {1, "P00001", "10101", QDate(2026, 4, 1), true},   {1, "P00002", "10305", QDate(2026, 4, 30), true},
        {1, "P00003", "10102", QDate(2026, 6, 10), true},  {2, "P00001", "10101", QDate(2027, 1, 15), false},
        {2, "P00004", "30101", QDate(2027, 3, 31), false}, {3, "P00002", "10305", QDate(2026, 5, 20), true},
        {4, "P00001", "10101", QDate(2026, 9, 1), true},   {8, "P00004", "30101", QDate(2026, 12, 24), true},
        {3, "P00001", "10101", QDate(2026, 3, 31), true},  {1, "P00002", "10305", QDate(2027, 4, 1), false},
        {4, "P00003", "20102", QDate(2026, 10, 10), true},
    };
    // The first loan, of 1 April 2026, is due on 15 April, came back on 8 April and has flag "0".
    for (const Loan &l : loans) {
        QVariantMap row{{QStringLiteral("BOOK_ID"), l.book},
                        {QStringLiteral("NAME_ID"), QString::fromLatin1(l.patron)},
                        {QStringLiteral("seitoNo"), QString::fromLatin1(l.no)},
                        {QStringLiteral("kashidashibi"), l.day},
                        {QStringLiteral("henkyakuyotei"), l.day.addDays(14)},
                        {QStringLiteral("kashidashiF"), l.returned ? QStringLiteral("0") : QStringLiteral("1")}};
        // A loan still out has flag "1" and gets no return date at all.
        if (l.returned)
            row[QStringLiteral("henkyakubi")] = l.day.addDays(7);
        // Only books 1 to 3 carry an ISBN on the loan; book 4's short one is not copied.
        if (l.book <= 3)
            row[QStringLiteral("ISBN_ID")] = l.book == 3 ? isbnY : isbnX;
        tables::insertRecord(db, QStringLiteral("kashibo"), row);
    }
}

}  // namespace soramiru::test
