// The list's rows are read in blocks: a jump to a book reads around it, a
// scroll reads on from the block before, and every row is the book of its
// place under the filter.

#include "CatalogueFixture.h"

#include "catalogue/BookListModel.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

class BookListModelTest : public CatalogueFixture {};

TEST_P(BookListModelTest, RowsAndJumpsAcrossBlocksUnderAFilter)
{
    {
        Transaction tx(*db);
        addBooks(1, 1300);
        tx.commit();
    }
    db->exec("UPDATE BOOK SET haikiF = TRUE WHERE BOOK_ID % 3 = 0");
    BookListModel model(*db, prompter);
    model.setFilter({});
    ASSERT_EQ(model.rowCount(), 1300);
    // Jumps first (both sides of the middle), then a scroll from the top.
    for (const qint64 id : {1300, 1299, 1, 700, 257, 256})
        EXPECT_EQ(model.rowOf(id), id - 1) << id;
    for (int r = 0; r < 1300; ++r)
        ASSERT_EQ(model.idAt(r), r + 1) << r;

    BookListFilter current;
    current.choice = 3;  // 現有図書: not discarded
    model.setFilter(current);
    const int kept = 1300 - 1300 / 3;
    ASSERT_EQ(model.rowCount(), kept);
    EXPECT_EQ(model.rowOf(3), -1);  // discarded: not listed
    EXPECT_EQ(model.rowOf(1300), kept - 1);
    EXPECT_EQ(model.rowOf(1000), 1000 - 1000 / 3 - 1);
    for (int r = kept - 1; r >= 0; r -= 97) {
        const qint64 id = model.idAt(r);
        EXPECT_NE(id % 3, 0) << r;
        EXPECT_EQ(model.rowOf(id), r) << id;
    }
}

SORAMIRU_ON_BOTH_ENGINES(BookListModelTest);

}  // namespace
