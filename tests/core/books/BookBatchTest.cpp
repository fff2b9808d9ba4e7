#include "support/DataFixtures.h"

#include "core/books/BookBatch.h"
#include "core/books/BookStore.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

namespace soramiru::test {
namespace {

class BookBatchTest : public DataTablesTest {};

// Rows of varying shape: fields given or left out, blanks, flags, dates,
// prices with commas, a text longer than its field.
BookRow varied(int i)
{
    BookRow row{{"syomei2", QStringLiteral(u"ほん%1").arg(i)}, {"cyosya1", QStringLiteral(u"さくしゃ%1").arg(i % 7)}};
    if (i % 3 != 0)
        row.insert("syomei3", QStringLiteral(u"ふくだい"));
    if (i % 4 == 0)
        row.insert("syomei1", QString(40, QChar(u'あ')));  // 80 bytes into 60
    if (i % 5 == 0)
        row.insert("haikiF", true);
    if (i % 6 == 0)
        row.insert("kintaiF", QVariant());
    if (i % 2 == 0) {
        row.insert("tourokubi", QDate(2020, 1 + i % 12, 1 + i % 28));
        row.insert("kakaku", QStringLiteral("1,%1").arg(100 + i % 900));
        row.insert("NDC_ID", 913.5);
        row.insert("HKN_ID", i % 3);
        row.insert("key1", QStringLiteral("ﾎﾝ"));
        row.insert("key2", QStringLiteral("ｻｸｼｬ"));
        row.insert("ISBN", QStringLiteral("978406987650"));
        row.insert("seikyu", QStringLiteral("913-ホ-1"));
        row.insert("kenmei1", QString(300, QChar(u'け')));
        row.insert("syuppansya", QString());
    }
    return row;
}

struct RecordingListener : BookChangeListener {
    void booksChanged(Database &d, const QList<qint64> &ids) override
    {
        told += ids;
        depths << d.transactionDepth();
    }
    QList<qint64> told;
    QList<int> depths;
};

// Over several queues and statements: each book as BookStore::insert writes
// the same row (compared under another number), every one told.
TEST_P(BookBatchTest, WritesEachBookAsASingleInsertWould)
{
    constexpr int kBooks = 2345;
    RecordingListener listener;
    BookStore::addListener(*db, &listener);
    BookStore store(*db);
    {
        Transaction tx(*db);
        BookBatchInsert batch(*db);
        for (int i = 1; i <= kBooks; ++i) {
            BookRow row = varied(i);
            row.insert("BOOK_ID", i);
            batch.add(BookBatchInsert::convert(row));
        }
        batch.flush();
        EXPECT_EQ(batch.written(), kBooks);
        tx.commit();
    }
    BookStore::removeListener(*db, &listener);
    for (int i = 1; i <= kBooks; i += 17) {
        BookRow row = varied(i);
        row.insert("BOOK_ID", 100000 + i);
        ASSERT_TRUE(store.insert(row));
        BookRow single = *store.read(100000 + i);
        BookRow batched = store.read(i).value_or(BookRow());
        single.remove("BOOK_ID");
        ASSERT_EQ(batched.take("BOOK_ID").toLongLong(), i);
        ASSERT_EQ(batched, single) << i;
    }
    EXPECT_EQ(store.count(), kBooks + (kBooks + 16) / 17);
    ASSERT_EQ(listener.told.size(), kBooks);
    EXPECT_EQ(listener.told.front(), 1);
    EXPECT_EQ(listener.told.back(), kBooks);
    for (int depth : listener.depths)
        EXPECT_EQ(depth, 1);
}

// A refusal in a later statement (a number already taken, a book the engine
// rejects) fails the batch, and the transaction takes every book back.
TEST_P(BookBatchTest, ARefusalMidwayLeavesTheCatalogueAsItWas)
{
    BookStore store(*db);
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1500}, {"syomei2", QStringLiteral(u"元からある本")}}));
    refuseBooksTitledNG(*db);
    for (const bool takenNumber : {true, false}) {
        {
            Transaction tx(*db);
            BookBatchInsert batch(*db);
            auto fill = [&] {
                for (int i = 1; i <= 2000; ++i) {
                    BookRow row{{"BOOK_ID", 2000 + i}, {"syomei2", QStringLiteral("b")}};
                    if (i == 1700)
                        row.insert(takenNumber ? QStringLiteral("BOOK_ID") : QStringLiteral("syomei2"),
                                   takenNumber ? QVariant(1500) : QVariant(QStringLiteral("NG")));
                    batch.add(BookBatchInsert::convert(row));
                }
                batch.flush();
            };
            EXPECT_THROW(fill(), DbError);
        }
        EXPECT_EQ(store.count(), 1);
        EXPECT_EQ(store.read(1500)->value("syomei2").toString(), u"元からある本");
    }
    // A value the field cannot take is refused before anything is queued.
    EXPECT_THROW(BookBatchInsert::convert({{"BOOK_ID", 1}, {"kakaku", "12a"}}), BookValueError);
    EXPECT_THROW(BookBatchInsert::convert({{"syomei2", "no number"}}), BookValueError);
    EXPECT_THROW(BookBatchInsert outside(*db), DbError);  // outside a transaction
}

// An update overwrites the fields it gives, as BookStore::update does (compared
// on a twin book), reaches a book still queued, and finds no missing book.
TEST_P(BookBatchTest, UpdatesOverwriteTheGivenFieldsOfQueuedAndStoredBooks)
{
    BookStore store(*db);
    for (const int id : {1, 2})
        ASSERT_TRUE(store.insert({{"BOOK_ID", id}, {"syomei2", "old"}, {"cyosya1", "keep"}, {"kakaku", 100}, {"haikiF", true}}));
    const BookRow changes{{"syomei2", QString(40, QChar(u'あ'))}, {"kakaku", "1,500"}, {"haikiF", QVariant()}, {"NDC_ID", QVariant()}};
    RecordingListener listener;
    BookStore::addListener(*db, &listener);
    {
        Transaction tx(*db);
        BookBatchInsert batch(*db);
        batch.add(BookBatchInsert::convert({{"BOOK_ID", 10}, {"syomei2", "new"}}));
        BookRow withNumber = changes;
        withNumber.insert("BOOK_ID", 1);
        EXPECT_TRUE(batch.update(BookBatchInsert::convert(withNumber)));
        EXPECT_TRUE(batch.update(BookBatchInsert::convert({{"BOOK_ID", 10}, {"syomei3", "sub"}})));
        EXPECT_FALSE(batch.update(BookBatchInsert::convert({{"BOOK_ID", 99}, {"syomei2", "none"}})));
        EXPECT_TRUE(batch.update(BookBatchInsert::convert({{"BOOK_ID", 2}})));
        tx.commit();
    }
    BookStore::removeListener(*db, &listener);
    ASSERT_TRUE(store.update(2, changes));
    BookRow batched = *store.read(1), single = *store.read(2);
    batched.remove("BOOK_ID");
    single.remove("BOOK_ID");
    EXPECT_EQ(batched, single);
    EXPECT_EQ(batched.value("cyosya1").toString(), "keep");
    EXPECT_EQ(store.read(10)->value("syomei3").toString(), "sub");
    EXPECT_EQ(store.read(10)->value("syomei2").toString(), "new");
    EXPECT_FALSE(store.exists(99));
    EXPECT_EQ(listener.told, (QList<qint64>{10, 1, 10}));
}

// Queued changes end as the same changes made one by one: a book changed
// twice keeps the later values, a queued new book can be changed, changes of
// other field sets go in their own statements, and a book that is not there
// stops the batch with BookGoneError.
TEST_P(BookBatchTest, QueuedUpdatesEndAsTheSameChangesOneByOne)
{
    BookStore store(*db);
    for (int id = 1; id <= 1200; ++id)
        ASSERT_TRUE(store.insert({{"BOOK_ID", id}, {"syomei2", "old"}, {"kakaku", 100}, {"tourokubi", QDate(2020, 4, 1)}}));
    RecordingListener listener;
    BookStore::addListener(*db, &listener);
    {
        Transaction tx(*db);
        BookBatchInsert batch(*db);
        for (int id = 1; id <= 1100; ++id) {
            batch.queueUpdate(BookBatchInsert::convert(
                {{"BOOK_ID", id}, {"syomei2", QStringLiteral(u"新%1").arg(id)}, {"kakaku", id}, {"tourokubi", QDate(2024, 5, id % 28 + 1)}}));
            if (id == 300)  // while the first change of 7 is still queued, in one statement with it
                batch.queueUpdate(BookBatchInsert::convert({{"BOOK_ID", 7}, {"syomei2", "twice"}, {"kakaku", 7}, {"tourokubi", QVariant()}}));
        }
        batch.add(BookBatchInsert::convert({{"BOOK_ID", 5000}, {"syomei2", "new"}}));
        batch.queueUpdate(BookBatchInsert::convert({{"BOOK_ID", 5000}, {"haikiF", true}}));
        batch.queueUpdate(BookBatchInsert::convert({{"BOOK_ID", 1150}}));
        batch.flush();
        tx.commit();
    }
    BookStore::removeListener(*db, &listener);
    EXPECT_EQ(store.read(1)->value("syomei2").toString(), u"新1");
    EXPECT_EQ(store.read(1100)->value("kakaku").toLongLong(), 1100);
    EXPECT_EQ(value::toDate(store.read(1100)->value("tourokubi")), QDate(2024, 5, 1100 % 28 + 1));
    EXPECT_EQ(store.read(7)->value("syomei2").toString(), "twice");
    EXPECT_TRUE(store.read(7)->value("tourokubi").isNull());
    EXPECT_EQ(store.read(1101)->value("syomei2").toString(), "old");
    EXPECT_EQ(store.read(5000)->value("syomei2").toString(), "new");
    EXPECT_TRUE(store.read(5000)->value("haikiF").toBool());
    EXPECT_EQ(listener.told.size(), 1100 + 1 + 1 + 1);

    {
        Transaction tx(*db);
        BookBatchInsert batch(*db);
        EXPECT_THROW(
            {
                batch.queueUpdate(BookBatchInsert::convert({{"BOOK_ID", 3}, {"syomei2", "gone?"}}));
                batch.queueUpdate(BookBatchInsert::convert({{"BOOK_ID", 99999}, {"syomei2", "gone?"}}));
                batch.flush();
            },
            BookGoneError);
    }
    EXPECT_EQ(store.read(3)->value("syomei2").toString(), u"新3");
}

}  // namespace

SORAMIRU_ON_BOTH_ENGINES(BookBatchTest);

}  // namespace soramiru::test
