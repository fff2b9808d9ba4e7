// The lent-books list on both engines: its columns, what a returned loan and
// a deleted patron's loan show, the three searches by value, and batches
// that neither skip nor repeat rows of one book.

#include "circulation/overdue/OverdueFixture.h"

#include "circulation/lentlist/LentList.h"
#include "core/AppError.h"
#include "core/db/Transaction.h"

#include <QSet>

using namespace soramiru;
using namespace soramiru::test;
using namespace soramiru::circulation;

namespace {

// Puts a LentListModel on top of the seeded register. Tests set a filter, let books() pull in the
// remaining batches, and then read cells by field name through at(), so a row number is only
// meaningful once its batch has been fetched.
class LentList : public OverdueTest {
protected:
    void SetUp() override
    {
        OverdueTest::SetUp();
        // db can still be null after the base set-up, and both statements below dereference it.
        if (!db)
            return;
        // Gives one book a twelve-character ISBN, so the ISBN search has a stored value to match
        // and a thirteen-digit one to miss.
        Query(*db, QStringLiteral("UPDATE BOOK SET ISBN = '978403330000' WHERE BOOK_ID = 1")).exec();
        model = std::make_unique<LentListModel>(*db);
    }
    // ADD_FAILURE records the error without stopping the test, so an unknown field still returns
    // column 0 and at() keeps a valid index.
    static int col(const QString &field)
    {
        const auto &c = lentColumns();
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i].field == field)
                return int(i);
        ADD_FAILURE() << "no column " << field.toStdString();
        return 0;
    }
    QVariant at(int row, const QString &field) { return model->data(model->index(row, col(field))); }
    // Fetches until the model reports no more rows, then joins the ids in row order. One string
    // therefore checks both membership and order; an empty list gives an empty string.
    QString books()
    {
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << at(r, QStringLiteral("BOOK_ID")).toString();
        return out.join(u' ');
    }
    // The filter is built before the model is touched, so a refused value throws while the
    // previous list is still in place.
    QString search(LentSearch s, const QString &typed)
    {
        model->setFilter(LentFilter::from(s, typed));
        return books();
    }
    // Created in SetUp because it needs the open database.
    std::unique_ptr<LentListModel> model;
};

TEST_P(LentList, ColumnsInTheirOrder)
{
    QStringList titles;
    for (const auto &c : lentColumns())
        titles << c.title;
    EXPECT_EQ(titles.join(u','),
              QStringLiteral("登録番号,ISBNコード,シリーズ名,書名,サブタイトル,著者１,著者２,著者３,著者４,出版社,出版年,大きさ,"
                             "ページ数,価格,請求ラベル,備考,NDC_ID,保管場所_ID,財源_ID,受入先_ID,予約フラグ,禁貸フラグ,"
                             "閉架フラグ,廃棄フラグ,書名フリガナ,著者名フリガナ,廃棄日,利用者番号,運用番号,性別,氏名,貸出中,"
                             "貸出日,返却予定日,返却日,Seito_NO2,郵便番号,住所,電話,所属_ID,登録日"));
    // Ties the model's width to the same table that col() searches, so a position found there is
    // also a valid model column.
    EXPECT_EQ(model->columnCount(), int(lentColumns().size()));
}

TEST_P(LentList, EveryLoanInBookOrderWithEmptyPartnersLeftEmpty)
{
    model->setFilter({});
    // Each seeded book has exactly one loan, so row r holds book r + 1: row 3 below is the
    // returned loan of book 4, and row 6 is book 7.
    EXPECT_EQ(books(), QStringLiteral("1 2 3 4 5 6 7"));
    // The returned loan: no flag, its return date.
    EXPECT_EQ(at(3, QStringLiteral("kashidashiF")).toString(), QString());
    EXPECT_EQ(at(3, QStringLiteral("henkyakubi")).toDate(), QDate(2026, 12, 2));
    // Book 1 is still out, so its flag is the '1' that the fixture stored.
    EXPECT_EQ(at(0, QStringLiteral("kashidashiF")).toString(), QStringLiteral("1"));
    EXPECT_EQ(at(0, QStringLiteral("syomei2")).toString(), QStringLiteral("ぐりとぐら"));
    EXPECT_EQ(at(0, QStringLiteral("NAME")).toString(), QStringLiteral("青木　一郎"));
    EXPECT_EQ(at(0, QStringLiteral("henkyakuyotei")).toDate(), today());
    // The deleted patron's loan: patron columns empty.
    EXPECT_EQ(at(6, QStringLiteral("NAME")).toString(), QString());
    // The loan row itself carries 30101, so an empty value here shows that this column is read
    // from the patron and not from the loan.
    EXPECT_EQ(at(6, QStringLiteral("seito_No")).toString(), QString());
}

TEST_P(LentList, SearchesCompareTheTypedValueExactly)
{
    EXPECT_EQ(search(LentSearch::BookNumber, QStringLiteral("5")), QStringLiteral("5"));
    // Leading zeros are accepted: 0000006 finds book 6, so the padded form shown in the lists can
    // be typed back.
    EXPECT_EQ(search(LentSearch::BookNumber, QStringLiteral("0000006")), QStringLiteral("6"));
    // The ISBN as stored (twelve characters), never normalised.
    EXPECT_EQ(search(LentSearch::Isbn, QStringLiteral("978403330000")), QStringLiteral("1"));
    // A full thirteen-digit ISBN does not find the twelve-character value set in SetUp.
    EXPECT_EQ(search(LentSearch::Isbn, QStringLiteral("9784033300007")), QString());
    // The patron's current number; the deleted patron's loan cannot be found.
    EXPECT_EQ(search(LentSearch::Student, QStringLiteral("10101")), QStringLiteral("1 2 3 4"));
    EXPECT_EQ(search(LentSearch::Student, QStringLiteral("30101")), QString());
    // Spliced into the SQL text, this input would make the condition true for every row; the empty
    // result shows that it is compared as one plain value.
    EXPECT_EQ(search(LentSearch::Student, QStringLiteral("1' OR '1'='1")), QString());
    // Empty input: the full list again.
    EXPECT_EQ(search(LentSearch::Student, QStringLiteral("  ")), QStringLiteral("1 2 3 4 5 6 7"));
    // The refusal comes from building the filter, before any query is run.
    EXPECT_THROW(LentFilter::from(LentSearch::BookNumber, QStringLiteral("12a")), AppError);
}

TEST_P(LentList, BatchesNeitherSkipNorRepeatLoansOfOneBook)
{
    // Far more loans of one book than a batch holds, told apart by patron.
    const int n = LentListModel::kBatchRows * 2 + 50;
    {
        // The block ends the transaction before the model reads.
        Transaction tx(*db);
        for (int i = 0; i < n; ++i)
            dueLoan(4, QStringLiteral("%1").arg(100000 + i), QStringLiteral("10101"), QString(), QDate(2026, 1, 10),
                    QDate(2026, 1, 5));
        tx.commit();
    }
    model->setFilter({});
    EXPECT_EQ(model->rowCount(), LentListModel::kBatchRows);  // only the first batch before the grid asks
    books();
    // The seven are the seeded loans. A wrong total stops the test here, before the rows are
    // examined.
    ASSERT_EQ(model->rowCount(), n + 7);
    // A row skipped at a batch edge and another repeated would leave the total right, but the
    // repeated patron collapses in the set and its size falls short.
    QSet<QString> seen;
    for (int r = 0; r < model->rowCount(); ++r)
        if (at(r, QStringLiteral("BOOK_ID")).toLongLong() == 4)
            seen.insert(at(r, QStringLiteral("NAME_ID")).toString());
    // The extra one is the seeded loan of book 4 by patron 000001.
    EXPECT_EQ(seen.size(), n + 1);
    EXPECT_EQ(model->batchesRead(), 3);
}

TEST_P(LentList, LoansWithoutABookNumberAreListedOnBothEnginesAlike)
{
    // Together with the ten other loans this passes one batch by 30 rows, so paging must also
    // carry on correctly in a list that starts with null book numbers.
    const int n = LentListModel::kBatchRows + 20;
    {
        Transaction tx(*db);
        for (int i = 0; i < n; ++i)
            dueLoan(4, QStringLiteral("%1").arg(100000 + i), QStringLiteral("10101"), QString(), QDate(2026, 1, 10),
                    QDate(2026, 1, 5));
        // BOOK_ID is left out of the insert, so these three loans have no book number.
        for (int i = 0; i < 3; ++i)
            Query(*db, QStringLiteral("INSERT INTO kashibo (NAME_ID, kashidashiF, kashidashibi) VALUES (:PM1, '', :PM2)"))
                .bind(QStringLiteral("PM1"), QStringLiteral("20000%1").arg(i))
                .bind(QStringLiteral("PM2"), QDate(2026, 1, 1))
                .exec();
        tx.commit();
    }
    model->setFilter({});
    books();
    ASSERT_EQ(model->rowCount(), n + 7 + 3);
    // Database engines differ on whether NULL sorts first or last, so the expected place is fixed
    // here: ahead of book 1, whichever engine runs.
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(at(r, QStringLiteral("BOOK_ID")).isNull()) << r;
    EXPECT_EQ(at(3, QStringLiteral("BOOK_ID")).toLongLong(), 1);
}

TEST_P(LentList, AFailedReadEndsTheListAndIsReported)
{
    // The grid asks for rows outside any guard; nothing may be thrown there.
    QStringList messages;
    // Connected before setFilter, because the first batch is read, and can fail, inside that call.
    QObject::connect(model.get(), &LentListModel::failed, [&](const QString &m) { messages << m; });
    // The list takes its patron columns from this table, so the next read must fail.
    db->exec(QStringLiteral("DROP TABLE name"));
    EXPECT_NO_THROW(model->setFilter({}));
    EXPECT_EQ(model->rowCount(), 0);
    // Were this still true, a grid or the loop in books() would keep asking for rows that cannot
    // come.
    EXPECT_FALSE(model->canFetchMore({}));
    EXPECT_EQ(messages.size(), 1);
}

// TEST_P bodies run only through an instantiation, so this line is what runs the suite on each
// engine.
SORAMIRU_ON_BOTH_ENGINES(LentList);

}  // namespace
