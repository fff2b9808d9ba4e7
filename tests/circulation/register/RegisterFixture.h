/*
 * Fills the tables with plain INSERT statements and reads them back as short texts that a test can
 * compare in one go. The writers keep nothing in step: a loan changes neither the patron's count
 * nor the book's flag, which lets a test build a register that disagrees with itself. Everything
 * goes through db, so a derived set-up calls the base SetUp first and returns if db is null.
 */
#pragma once
// A small register on either engine: patrons, books, loans and reservations.

#include "support/DataFixtures.h"

#include "core/db/Query.h"

#include <QDate>

namespace soramiru::test {

class RegisterTest : public DataTablesTest {
protected:
    // The count is a QVariant so that a test can store null as well as a wrong number.
    void patron(const QString &id, const QString &seitoNo, const QString &name, QVariant count = 0)
    {
        Query(*db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (:PM1, :PM2, :PM3, :PM4)"))
            .bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), seitoNo).bind(QStringLiteral("PM3"), name)
            .bind(QStringLiteral("PM4"), count).exec();
    }
    void book(qint64 id, const QString &title, QVariant lent = false, QVariant reserved = false)
    {
        Query(*db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, kashidashiF, yoyakuF) VALUES (:PM1, :PM2, :PM3, :PM4)"))
            .bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), title).bind(QStringLiteral("PM3"), lent)
            .bind(QStringLiteral("PM4"), reserved).exec();
    }
    // flag: "1" open, "" or a null QVariant returned.
    void loan(qint64 bookId, const QString &nameId, const QString &seitoNo, const QVariant &flag, QDate lent,
              QDate returned = {})
    {
        // The due date is always 14 days after lending, so a loan of 2026/12/01 is due on
        // 2026/12/15. The flag and the return date are independent; without a return date
        // henkyakubi is null.
        Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, "
                                  "henkyakuyotei, henkyakubi) VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, :PM6, :PM7)"))
            .bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), nameId)
            .bind(QStringLiteral("PM3"), seitoNo).bind(QStringLiteral("PM4"), flag)
            .bind(QStringLiteral("PM5"), lent).bind(QStringLiteral("PM6"), lent.addDays(14))
            .bind(QStringLiteral("PM7"), returned.isValid() ? QVariant(returned) : QVariant())
            .exec();
    }
    // The book's yoyakuF is not touched, so a test that needs it set passes it to book().
    void reservation(qint64 bookId, int no, const QString &nameId, const QString &seitoNo)
    {
        Query(*db, QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, yoyakubi) "
                                  "VALUES (:PM1, :PM2, :PM3, :PM4, :PM5)"))
            .bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), no).bind(QStringLiteral("PM3"), nameId)
            .bind(QStringLiteral("PM4"), seitoNo).bind(QStringLiteral("PM5"), QDate(2026, 12, 1)).exec();
    }
    qint64 count(const QString &sql)
    {
        return Query(*db, sql).scalar().toLongLong();
    }
    // The first column of every row, joined by spaces.
    QString column(const QString &sql)
    {
        // A null value becomes an empty entry. The order is that of the query, so one that can
        // give several rows needs an ORDER BY.
        QStringList out;
        Query q(*db, sql);
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out.join(u' ');
    }
    // Every value that the readjustment derives, as one text to compare.
    QString derived()
    {
        // Each entry ends with a space, the last one too, so expected texts must end with one.
        // "B1:10" is book 1, lent and not reserved.
        QString out;
        Query b(*db, QStringLiteral("SELECT BOOK_ID, kashidashiF, yoyakuF FROM BOOK ORDER BY BOOK_ID"));
        b.exec();
        while (b.next())
            out += QStringLiteral("B%1:%2%3 ").arg(b.integer(QStringLiteral("BOOK_ID")))
                       .arg(int(b.flag(QStringLiteral("kashidashiF")))).arg(int(b.flag(QStringLiteral("yoyakuF"))));
        // The count is read as text, so a null count shows as "N000001:" and differs from a 0.
        Query n(*db, QStringLiteral("SELECT NAME_ID, mihenkyakuSU FROM name ORDER BY NAME_ID"));
        n.exec();
        while (n.next())
            out += QStringLiteral("N%1:%2 ").arg(n.text(QStringLiteral("NAME_ID")), n.value(1).toString());
        // The lending date settles the order when a patron has borrowed the same book more than
        // once.
        Query k(*db, QStringLiteral("SELECT BOOK_ID, NAME_ID, seitoNo FROM kashibo ORDER BY BOOK_ID, NAME_ID, kashidashibi"));
        k.exec();
        while (k.next())
            out += QStringLiteral("K%1/%2/%3 ").arg(k.integer(QStringLiteral("BOOK_ID")))
                       .arg(k.text(QStringLiteral("NAME_ID")), k.text(QStringLiteral("seitoNo")));
        return out;
    }
};

}  // namespace soramiru::test
