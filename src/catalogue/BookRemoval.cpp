#include "catalogue/BookRemoval.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

namespace soramiru::catalogue {

namespace {

Query &bindAll(Query &q, const BookSelection &books)
{
    for (const auto &[name, value] : books.params)
        q.bind(name, value);
    return q;
}

}  // namespace

BookRemovalCount removeBooks(Database &db, const BookSelection &books)
{
    Transaction tx(db);
    QList<qint64> ids;
    {
        Query q(db, books.sql + QStringLiteral(" ORDER BY BOOK_ID"));
        bindAll(q, books).exec();
        while (q.next())
            ids << q.value(0).toLongLong();
    }
    QList<std::pair<QString, qint64>> borrowers;
    {
        Query q(db, QStringLiteral("SELECT NAME_ID, COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND BOOK_ID IN (") +
                        books.sql + QStringLiteral(") GROUP BY NAME_ID"));
        bindAll(q, books).exec();
        while (q.next())
            borrowers.append({q.value(0).toString(), q.value(1).toLongLong()});
    }
    Query lower(db, QStringLiteral("UPDATE name SET mihenkyakuSU = CASE WHEN COALESCE(mihenkyakuSU, 0) > :PM2 "
                                   "THEN COALESCE(mihenkyakuSU, 0) - :PM3 ELSE 0 END WHERE NAME_ID = :PM1"));
    for (const auto &[nameId, count] : borrowers)
        lower.bind(QStringLiteral("PM1"), nameId).bind(QStringLiteral("PM2"), count).bind(QStringLiteral("PM3"), count).exec();

    Query loans(db, QStringLiteral("DELETE FROM kashibo WHERE BOOK_ID IN (") + books.sql + u')');
    bindAll(loans, books).exec();
    BookRemovalCount removed;
    removed.loans = loans.rowsAffected();
    if (!ids.isEmpty())
        removed.books = BookStore(db).removeMany(ids);
    tx.commit();
    return removed;
}

}  // namespace soramiru::catalogue
