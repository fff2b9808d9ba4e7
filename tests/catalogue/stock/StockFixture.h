#pragma once
// A small catalogue for the stock check and the bulk deletion: books with
// the flags each list or group turns on, a patron and the lending register.

#include "support/DataFixtures.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"

#include <QSet>

namespace soramiru::test {

class StockFixture : public DataTablesTest {
protected:
    // 1 lent (open loan of 000001), 2 discarded, 3 checked, 4 discarded and
    // checked, 5 and 6 plain, 7 flags left empty, 8 lent by the register
    // only (its flag has drifted).
    void addCatalogue()
    {
        BookStore store(*db);
        auto add = [&](qint64 id, BookRow row) {
            row.insert(QStringLiteral("BOOK_ID"), id);
            row.insert(QStringLiteral("syomei2"), QStringLiteral(u"本%1").arg(id));
            ASSERT_TRUE(store.insert(row));
        };
        const bool t = true, f = false;
        add(1, {{"kashidashiF", t}, {"haikiF", f}, {"tenkenF", f}});
        add(2, {{"kashidashiF", f}, {"haikiF", t}, {"tenkenF", f}});
        add(3, {{"kashidashiF", f}, {"haikiF", f}, {"tenkenF", t}});
        add(4, {{"kashidashiF", f}, {"haikiF", t}, {"tenkenF", t}});
        add(5, {{"kashidashiF", f}, {"haikiF", f}, {"tenkenF", f}});
        add(6, {{"kashidashiF", f}, {"haikiF", f}, {"tenkenF", f}});
        add(7, {});
        add(8, {{"kashidashiF", f}, {"haikiF", f}, {"tenkenF", f}});
        db->exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000001', '10101', 'A', 2)"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo, henkyakuyotei) "
                                "VALUES (1, '000001', '1', '10101', '2026-12-20')"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo) VALUES (8, '000001', '1', '10101')"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo) VALUES (5, '000001', '', '10101')"));
    }
    QList<qint64> column(const QString &sql)
    {
        QList<qint64> out;
        Query q(*db, sql);
        q.exec();
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }
    QList<qint64> checked() { return column(QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE tenkenF = TRUE ORDER BY BOOK_ID")); }
    qint64 scalar(const QString &sql) { return Query(*db, sql).exec().scalar().toLongLong(); }
};

}  // namespace soramiru::test
