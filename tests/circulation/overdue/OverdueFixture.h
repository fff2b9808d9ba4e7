/*
 * Seeds one small set of patrons, books and loans, so that the suites built on it can state their
 * results as exact book orders and counts. SetUp writes the patrons first, then the books, then
 * the loans through dueLoan, which the tests also call to add loans of their own. Dates hang on
 * the fixed today() and not on the clock. Changing a seeded row shifts the expected values in the
 * lent-books and overdue tests alike. bookIds flattens result rows into one string, so a single
 * comparison covers both content and order.
 */
#pragma once
// A small register for the overdue and lent-books lists, on either engine:
// three patrons in two grades, one patron deleted, loans due before, on and
// after the cut-off 2026/12/15, one returned loan and one reserved book.

#include "circulation/register/RegisterFixture.h"

#include "core/db/TableOps.h"
#include "core/schema/Schema.h"

namespace soramiru::test {

class OverdueTest : public RegisterTest {
protected:
    static QDate today() { return QDate(2026, 12, 15); }
    static QString organisation() { return QStringLiteral("ひまわり市立ひまわり小学校"); }

    void SetUp() override
    {
        RegisterTest::SetUp();
        if (!db)
            return;
        // The last argument equals the number of loans flagged '1' below for that patron: 3, 1 and
        // 1.
        patron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("青木　一郎"), 3);
        patron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("井上　花子"), 1);
        patron(QStringLiteral("000003"), QStringLiteral("20101"), QStringLiteral("上田　健"), 1);
        const char16_t *titles[] = {u"ぐりとぐら", u"はらぺこあおむし", u"スイミー", u"ももたろう", u"てぶくろ",
                                    u"おおきなかぶ", u"かいじゅうたちのいるところ"};
        // Ids start at 1, so index 4 is book 5, the one reserved book.
        for (int i = 0; i < 7; ++i)
            book(i + 1, QString::fromUtf16(titles[i]), true, i == 4);
        dueLoan(1, QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("1"), today());          // due today
        dueLoan(2, QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("1"), QDate(2026, 12, 10));
        dueLoan(3, QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("1"), today().addDays(1));  // tomorrow
        dueLoan(4, QStringLiteral("000001"), QStringLiteral("10101"), QString(), QDate(2026, 12, 1), QDate(2026, 12, 2));
        dueLoan(5, QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("1"), QDate(2026, 12, 1));
        dueLoan(6, QStringLiteral("000003"), QStringLiteral("20101"), QStringLiteral("1"), QDate(2026, 12, 5));
        // The patron of this loan has been deleted from name.
        dueLoan(7, QStringLiteral("000009"), QStringLiteral("30101"), QStringLiteral("1"), QDate(2026, 12, 1));
    }

    // The lending date is derived as fourteen days before the due date, so due 2026/12/15 means
    // lent 2026/12/01. Without a return date henkyakubi is stored as NULL. Neither the book nor
    // the patron is checked or created here, which lets tests add loans whose partner rows do not
    // exist.
    void dueLoan(qint64 bookId, const QString &nameId, const QString &seitoNo, const QVariant &flag, QDate due,
                 QDate returned = {})
    {
        Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, "
                                  "henkyakuyotei, henkyakubi, ISBN_ID) VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, :PM6, :PM7, '')"))
            .bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), nameId)
            .bind(QStringLiteral("PM3"), seitoNo).bind(QStringLiteral("PM4"), flag)
            .bind(QStringLiteral("PM5"), due.addDays(-14)).bind(QStringLiteral("PM6"), due)
            .bind(QStringLiteral("PM7"), returned.isValid() ? QVariant(returned) : QVariant())
            .exec();
    }
};

template <class Rows>
QString bookIds(const Rows &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << QString::number(r.bookId);
    return out.join(u' ');
}

}  // namespace soramiru::test
