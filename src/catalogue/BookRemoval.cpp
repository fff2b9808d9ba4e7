/*
 * Turns the selection into a list of ids first, then hands that list to BookStore inside the same
 * transaction.
 */
#include "catalogue/BookRemoval.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

namespace soramiru::catalogue {

BookRemovalCount removeBooks(Database &db, const BookSelection &books)
{
    Transaction tx(db);
    QList<qint64> ids;
    {
        // The clause is appended to the selection, so books.sql must not end in an ORDER BY of its
        // own.
        Query q(db, books.sql + QStringLiteral(" ORDER BY BOOK_ID"));
        for (const auto &[name, value] : books.params)
            q.bind(name, value);
        q.exec();
        while (q.next())
            ids << q.value(0).toLongLong();
    }
    BookRemovalCount removed;
    if (!ids.isEmpty())
        removed.books = BookStore(db).removeMany(ids, &removed.loans);
    tx.commit();
    return removed;
}

}  // namespace soramiru::catalogue
