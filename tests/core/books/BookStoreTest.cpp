/*
 * Drives BookStore against a live database and checks what its callers rely on: numbering, cutting
 * of long text, refusals told apart from thrown errors, range and batch changes, and statements
 * kept between calls. Each test makes a store on the fixture's connection, writes books as rows
 * keyed by field name, and reads them back through the store or by plain SQL. Listeners belong to
 * a connection rather than to a store and are passed as plain pointers, so a test takes its
 * listener off before that object leaves scope.
 */
#include "support/DataFixtures.h"

#include "core/books/BookStore.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

namespace soramiru::test {
namespace {

class BookStoreTest : public DataTablesTest {};

// Records what it was told, and whether the change was already visible.
struct SeeingListener : BookChangeListener {
    // The count goes through the connection handed in, so rows of a transaction still open on it
    // are included; another connection would not see them yet. Only the latest count is kept.
    void booksChanged(Database &d, const QList<qint64> &ids) override
    {
        calls << ids;
        seenCount = BookStore(d).count();
    }
    // One entry per call, not flattened, so a test can check how the numbers were grouped.
    QList<QList<qint64>> calls;
    // No row count can be -1, so this value means the listener was never told.
    qint64 seenCount = -1;
};

TEST_P(BookStoreTest, InsertReadAndNextNumber)
{
    BookStore store(*db);
    // An empty table gives 1 as the next number, while the last number is an empty optional and
    // not 0.
    EXPECT_EQ(store.nextNumber(), 1);
    EXPECT_FALSE(store.lastNumber().has_value());
    ASSERT_TRUE(store.insert({{"BOOK_ID", 41},
                              {"syomei2", QString(31, QChar(u'あ'))},  // 62 bytes into a 60-byte field
                              {"tourokubi", QDate(2026, 4, 1)},
                              {"kakaku", "1,500"},
                              {"NDC_ID", "913"},
                              {"haikiF", QVariant()},
                              {"ISBN", "978406987650"}}));
    const auto row = store.read(41);
    ASSERT_TRUE(row);
    // At two bytes a kana, 60 bytes hold 30 of them; the 31st is dropped whole.
    EXPECT_EQ(row->value("syomei2").toString(), QString(30, QChar(u'あ')));
    EXPECT_EQ(row->value("tourokubi").toDate(), QDate(2026, 4, 1));
    EXPECT_DOUBLE_EQ(row->value("kakaku").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(row->value("NDC_ID").toDouble(), 913);
    // A null flag given on insert reads back as a real false.
    EXPECT_EQ(row->value("haikiF"), QVariant(false));
    // Follows the stored number, 41 + 1, and not the count of books, which would give 2.
    EXPECT_EQ(store.nextNumber(), 42);
    EXPECT_EQ(store.findByIsbn("978406987650"), 41);
    EXPECT_FALSE(store.findByIsbn("978406987651"));
}

// A taken number makes the call return false, whereas a value its field cannot take throws
// BookValueError. Either way the table must stay as it was.
TEST_P(BookStoreTest, TakenNumbersAndBadValuesWriteNothing)
{
    BookStore store(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"syomei2", "first"}}));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 2}, {"syomei2", "second"}}));
    EXPECT_FALSE(store.insert({{"BOOK_ID", 1}, {"syomei2", "again"}}));
    // BOOK_ID among the changes asks for a new number. As 1 is taken, the whole update is refused
    // and the title given with it is not written either.
    EXPECT_FALSE(store.update(2, {{"BOOK_ID", 1}, {"syomei2", "renamed"}}));
    EXPECT_EQ(store.read(2)->value("syomei2").toString(), "second");
    EXPECT_THROW(store.insert({{"BOOK_ID", 3}, {"kakaku", "12a"}}), BookValueError);
    EXPECT_THROW(store.update(2, {{"HKN_ID", "x"}}), BookValueError);
    // A blank number is an error; it is not read as zero or as a wish for the next free number.
    EXPECT_THROW(store.insert({{"BOOK_ID", ""}}), BookValueError);
    EXPECT_EQ(store.count(), 2);
    // Renumbering frees the old number and keeps the fields that were not given.
    ASSERT_TRUE(store.update(2, {{"BOOK_ID", 7}}));
    EXPECT_FALSE(store.exists(2));
    EXPECT_EQ(store.read(7)->value("syomei2").toString(), "second");
    EXPECT_TRUE(store.remove(7));
    EXPECT_FALSE(store.remove(7));
}

// update returns false for two different reasons, so the optional third argument has to say which
// one applied.
TEST_P(BookStoreTest, UpdateOfAMissingBookSaysSo)
{
    BookStore store(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"syomei2", "first"}}));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 2}, {"syomei2", "second"}}));
    const struct {
        qint64 id;
        BookRow changes;
        BookRefusal why;
    } cases[] = {
        {9, {{"syomei2", "lost"}}, BookRefusal::NoSuchBook},
        {9, {{"BOOK_ID", 10}, {"syomei2", "lost"}}, BookRefusal::NoSuchBook},
        {9, {{"BOOK_ID", 9}}, BookRefusal::NoSuchBook},
        {2, {{"BOOK_ID", 1}}, BookRefusal::NumberTaken},
        {2, {{"syomei2", "kept"}}, BookRefusal::None},
    };
    for (const auto &c : cases) {
        // Starts at something other than None, so the successful last case shows that update
        // resets it.
        BookRefusal why = BookRefusal::NumberTaken;
        EXPECT_EQ(store.update(c.id, c.changes, &why), c.why == BookRefusal::None) << c.id;
        EXPECT_EQ(why, c.why) << c.id;
    }
    // Renumbering the missing book 9 to 10 must not bring a book 10 into being.
    EXPECT_FALSE(store.exists(10));
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.read(2)->value("syomei2").toString(), "kept");
}

TEST_P(BookStoreTest, ListenersSeeChangesInsideTheCallersTransaction)
{
    BookStore store(*db);
    SeeingListener listener;
    BookStore::addListener(*db, &listener);
    {
        Transaction tx(*db);
        ASSERT_TRUE(store.insert({{"BOOK_ID", 5}}));
        ASSERT_TRUE(store.update(5, {{"BOOK_ID", 6}}));
        // Both changes are uncommitted but visible here; the renumbered book is still one row.
        EXPECT_EQ(listener.seenCount, 1);
        // no commit: the caller's transaction undoes both
    }
    ASSERT_TRUE(store.insert({{"BOOK_ID", 9}}));
    EXPECT_TRUE(store.remove(9));
    // Changes through another connection are not this listener's.
    auto other = scratch->openAnother();
    ASSERT_TRUE(BookStore(*other).insert({{"BOOK_ID", 11}}));
    EXPECT_TRUE(BookStore(*other).remove(11));
    BookStore::removeListener(*db, &listener);
    EXPECT_EQ(store.count(), 0);
    // A renumbering tells the old and the new number, in that order. The first two calls stay
    // recorded although their changes were rolled back: listeners are told before the outcome of
    // the caller's transaction is known.
    EXPECT_EQ(listener.calls, (QList<QList<qint64>>{{5}, {5, 6}, {9}, {9}}));
}

TEST_P(BookStoreTest, RangeChangesTouchOnlyTheirBooksAndTellListeners)
{
    BookStore store(*db);
    // Books 1, 2, 4 and 10 get code 5 and book 3 gets 7; the even numbers 2, 4 and 10 are flagged.
    for (int id : {1, 2, 3, 4, 10})
        ASSERT_TRUE(store.insert({{"BOOK_ID", id}, {"HKN_ID", id == 3 ? 7 : 5}, {"NDC_ID", 913}, {"haikiF", id % 2 == 0}}));
    SeeingListener listener;
    BookStore::addListener(*db, &listener);
    // Only the range and only the old code; NDC_ID is a float field.
    EXPECT_EQ(store.replaceCode("HKN_ID", 5, 6, 2, 4), 2);
    EXPECT_EQ(store.replaceCode("NDC_ID", 913, 914, 1, 3), 3);
    EXPECT_THROW(store.replaceCode("HKN_ID", "x", 6, 1, 4), BookValueError);
    // Both ends of the range count, and the last argument narrows the result to books with haikiF
    // set.
    EXPECT_EQ(store.idsInRange(1, 10, true), (QList<qint64>{2, 4, 10}));
    EXPECT_EQ(store.removeRange(1, 4, true), 2);
    EXPECT_EQ(store.removeRange(5, 9), 0);
    BookStore::removeListener(*db, &listener);
    // Three calls only: the refused code and the range that held no books told nobody.
    EXPECT_EQ(listener.calls, (QList<QList<qint64>>{{2, 4}, {1, 2, 3}, {2, 4}}));
    EXPECT_EQ(store.idsInRange(0, 100), (QList<qint64>{1, 3, 10}));
    EXPECT_EQ(store.read(1)->value("HKN_ID").toLongLong(), 5);
    EXPECT_EQ(store.read(3)->value("HKN_ID").toLongLong(), 7);
    EXPECT_DOUBLE_EQ(store.read(3)->value("NDC_ID").toDouble(), 914);
    EXPECT_DOUBLE_EQ(store.read(10)->value("NDC_ID").toDouble(), 913);
}

TEST_P(BookStoreTest, FlagsAndDeletionsOfManyBooksInBatches)
{
    BookStore store(*db);
    {
        Transaction tx(*db);
        for (int i = 1; i <= 1200; ++i)
            ASSERT_TRUE(store.insert({{"BOOK_ID", i}}));
        tx.commit();
    }
    QList<qint64> ids;
    for (int i = 2; i <= 1202; i += 2)  // more than one batch, the last one unknown
        ids << i;
    SeeingListener listener;
    BookStore::addListener(*db, &listener);
    // The list has 601 numbers, but 1202 has no book, so 600 rows are changed.
    EXPECT_EQ(store.setFlag(ids, "tenkenF", true), 600);
    EXPECT_EQ(Query(*db, "SELECT COUNT(*) FROM BOOK WHERE tenkenF = TRUE").exec().scalar().toInt(), 600);
    EXPECT_EQ(store.setFlag({4, 6}, "TENKENF", false), 2);
    EXPECT_EQ(Query(*db, "SELECT COUNT(*) FROM BOOK WHERE tenkenF = TRUE").exec().scalar().toInt(), 598);
    EXPECT_THROW(store.setFlag({1}, "syomei2", true), BookValueError);
    EXPECT_EQ(store.removeMany(ids), 600);
    BookStore::removeListener(*db, &listener);
    EXPECT_EQ(store.count(), 600);
    ASSERT_EQ(listener.calls.size(), 3);
    // However many batches were needed, the listener gets one call with the list as it was given,
    // including the unknown 1202. A told number is therefore no proof that the book existed.
    EXPECT_EQ(listener.calls[0], ids);
    EXPECT_EQ(listener.calls[2], ids);
    EXPECT_EQ(listener.seenCount, 600);  // told after the rows were gone, inside the transaction
}

TEST_P(BookStoreTest, KeptStatementsCarryNoValueFromOneBookToTheNext)
{
    BookStore store(*db);
    Transaction tx(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"syomei2", "a"}, {"kakaku", 100}, {"haikiF", true}}));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 2}, {"syomei2", "b"}}));
    // Names the same fields as the first insert but gives them blank, so a price or flag left
    // bound from book 1 would show up here.
    ASSERT_TRUE(store.insert({{"BOOK_ID", 3}, {"syomei2", "c"}, {"kakaku", ""}, {"haikiF", QVariant()}}));
    EXPECT_FALSE(store.insert({{"BOOK_ID", 3}, {"syomei2", "d"}, {"kakaku", 5}, {"haikiF", true}}));
    ASSERT_TRUE(store.update(1, {{"syomei2", "a2"}, {"kakaku", ""}}));
    ASSERT_TRUE(store.update(2, {{"syomei2", "b2"}, {"kakaku", 7}}));
    tx.commit();
    EXPECT_EQ(store.count(), 3);
    const auto one = store.read(1), two = store.read(2), three = store.read(3);
    EXPECT_EQ(one->value("syomei2").toString(), "a2");
    // Blank text in a price field is stored as null, not zero, and replaces the earlier 100.
    EXPECT_TRUE(one->value("kakaku").isNull());
    EXPECT_EQ(one->value("haikiF"), QVariant(true));
    EXPECT_EQ(two->value("syomei2").toString(), "b2");
    EXPECT_DOUBLE_EQ(two->value("kakaku").toDouble(), 7);
    EXPECT_EQ(three->value("syomei2").toString(), "c");
    EXPECT_TRUE(three->value("kakaku").isNull());
    EXPECT_EQ(three->value("haikiF"), QVariant(false));
}

TEST_P(BookStoreTest, AFailedBookLeavesTheCallersTransactionUsable)
{
    // A second unique key makes the engine itself refuse a book.
    db->exec("CREATE UNIQUE INDEX book_isbn_once ON BOOK (ISBN)");
    BookStore store(*db);
    Transaction tx(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"ISBN", "978406987650"}}));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 2}, {"ISBN", "978406987651"}}));
    // Unlike a taken BOOK_ID, this comes from the engine as an exception. PostgreSQL then refuses
    // further statements until a rollback, so the store must undo the failed one by itself for the
    // insert of book 5 to work.
    EXPECT_THROW(store.insert({{"BOOK_ID", 3}, {"ISBN", "978406987650"}}), DbError);
    EXPECT_THROW(store.update(2, {{"BOOK_ID", 4}, {"ISBN", "978406987650"}}), DbError);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 5}, {"ISBN", "978406987652"}}));
    tx.commit();
    // Book 2 keeps its number, as the failed update moved nothing to 4.
    EXPECT_EQ(store.idsInRange(0, 10), (QList<qint64>{1, 2, 5}));
}

TEST_P(BookStoreTest, KeptStatementsOutliveTheTableBeingMadeAgain)
{
    BookStore store(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"syomei2", "old"}}));
    // Runs the lookup once before the table goes, so it has been used as well as the insert.
    EXPECT_TRUE(store.exists(1));
    // A kept statement must hold no lock on the table.
    db->exec("DROP TABLE BOOK");
    MakeTable(prompter).createAndConvertDataTables(*db);
    EXPECT_FALSE(store.exists(1));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1}, {"syomei2", "new"}}));
    EXPECT_EQ(store.read(1)->value("syomei2").toString(), "new");
}

TEST_P(BookStoreTest, TidyClearsNullFlags)
{
    // Goes around the store, which would have written false for a null flag.
    db->exec("INSERT INTO BOOK (BOOK_ID, syomei2) VALUES (1, 'a')");
    BookStore store(*db);
    store.tidy();
    // A comparison with NULL is not true in SQL, so the row is counted only once both flags hold a
    // real FALSE.
    Query q(*db, "SELECT COUNT(*) FROM BOOK WHERE haikiF = FALSE AND kintaiF = FALSE");
    EXPECT_EQ(q.exec().scalar().toInt(), 1);
}

SORAMIRU_ON_BOTH_ENGINES(BookStoreTest);

}  // namespace
}  // namespace soramiru::test
