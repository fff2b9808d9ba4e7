// The bulk deletion: marking a group, keeping books by clearing their box,
// the question with counts and books on loan, and one deletion with the
// lending-register rows.

#include "StockFixture.h"

#include "catalogue/stock/BulkDeletion.h"

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

class BulkDeletionTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        if (IsSkipped())
            return;
        addCatalogue();
    }
    QList<qint64> marks() { return column(QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE sakujoF = TRUE ORDER BY BOOK_ID")); }
    QList<qint64> books() { return column(QStringLiteral("SELECT BOOK_ID FROM BOOK ORDER BY BOOK_ID")); }
};

TEST_P(BulkDeletionTest, EachChoiceMarksItsGroupFromScratch)
{
    BulkDeletion del(*db, prompter);
    using L = QList<qint64>;
    EXPECT_EQ(del.choose(0), 1);
    EXPECT_EQ(marks(), (L{1}));
    EXPECT_EQ(del.choose(1), 2);
    EXPECT_EQ(marks(), (L{2, 4}));
    EXPECT_EQ(column(del.listSql()), (L{2, 4}));
    del.setMark(4, false);
    EXPECT_EQ(marks(), (L{2}));
    EXPECT_EQ(column(del.listSql()), (L{2, 4}));  // a cleared box stays listed
    EXPECT_EQ(del.choose(2), 4);
    EXPECT_EQ(marks(), (L{5, 6, 7, 8}));
    EXPECT_EQ(del.count(), 4);
}

TEST_P(BulkDeletionTest, DeletionAsksWithCountsAndRemovesTheBooksClosingTheirLoans)
{
    BulkDeletion del(*db, prompter);
    // Without a choice nothing happens.
    EXPECT_EQ(del.deleteMarked(), 0);
    EXPECT_TRUE(prompter.entries.empty());

    ASSERT_EQ(del.choose(2), 4);  // 5, 6, 7 and 8 (lent by the register)
    del.setMark(6, false);
    prompter.answers = {Answer::No};
    EXPECT_EQ(del.deleteMarked(), 0);
    const QString question = prompter.texts().last();
    EXPECT_EQ(question, deletemsg::question(3, {QStringLiteral(u"0000008 本8")}, 1));
    EXPECT_TRUE(question.startsWith(deletemsg::kQuestion));
    EXPECT_TRUE(question.contains(QStringLiteral(u"削除する図書：3冊")));
    EXPECT_EQ(books().size(), 8);

    prompter.answers = {Answer::Yes};
    EXPECT_EQ(del.deleteMarked(), 3);
    EXPECT_EQ(books(), (QList<qint64>{1, 2, 3, 4, 6}));
    // The loans of deleted books stay as history, the open one closed; the
    // borrower has one book fewer out.
    EXPECT_EQ(column("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID"), (QList<qint64>{1, 5, 8}));
    EXPECT_EQ(column("SELECT BOOK_ID FROM kashibo WHERE kashidashiF = '1' ORDER BY BOOK_ID"), (QList<qint64>{1}));
    EXPECT_EQ(scalar("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'"), 1);
    EXPECT_EQ(del.item(), -1);
    EXPECT_EQ(del.deleteMarked(), 0);  // the choice is cleared
}

// Fails on the deletion of books, after their open loan was closed.
struct FailingListener : BookChangeListener {
    void booksChanged(Database &d, const QList<qint64> &) override
    {
        if (Query(d, "SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'").exec().scalar().toInt() == 1)
            throw AppError(QStringLiteral("disk full"));
    }
};

TEST_P(BulkDeletionTest, AFailureHalfWayLeavesBooksRegisterAndCountsAsTheyWere)
{
    BulkDeletion del(*db, prompter);
    ASSERT_EQ(del.choose(2), 4);
    FailingListener failing;
    BookStore::addListener(*db, &failing);
    prompter.answers = {Answer::Yes};
    EXPECT_THROW(del.deleteMarked(), AppError);
    BookStore::removeListener(*db, &failing);
    EXPECT_EQ(books().size(), 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM kashibo"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'"), 2);
    EXPECT_EQ(scalar("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'"), 2);
    EXPECT_EQ(marks(), (QList<qint64>{5, 6, 7, 8}));
}

TEST_P(BulkDeletionTest, NothingMarkedIsSaidAndNothingAsked)
{
    BulkDeletion del(*db, prompter);
    ASSERT_EQ(del.choose(0), 1);
    del.setMark(1, false);
    EXPECT_EQ(del.deleteMarked(), 0);
    EXPECT_EQ(prompter.texts(), QStringList{deletemsg::kNothingMarked});
    EXPECT_EQ(books().size(), 8);
}

// Another workstation choosing its own group between this one's review and
// "削除の実行" rewrites the shared column, not what this one deletes.
TEST_P(BulkDeletionTest, EachWorkstationDeletesTheListItReviewed)
{
    auto other = scratch->openAnother();
    test::RecordingPrompter otherPrompter;
    BulkDeletion here(*db, prompter), there(*other, otherPrompter);
    ASSERT_EQ(here.choose(1), 2);  // discarded: 2 and 4
    here.setMark(4, false);
    ASSERT_EQ(there.choose(2), 4);  // unchecked: 5, 6, 7, 8
    EXPECT_EQ(marks(), (QList<qint64>{5, 6, 7, 8}));
    EXPECT_TRUE(here.marked(2));
    EXPECT_FALSE(here.marked(5));
    prompter.answers = {Answer::Yes};
    EXPECT_EQ(here.deleteMarked(), 1);
    EXPECT_EQ(prompter.texts().last(), deletemsg::question(1, {}, 0));
    EXPECT_EQ(books(), (QList<qint64>{1, 3, 4, 5, 6, 7, 8}));
}

SORAMIRU_ON_BOTH_ENGINES(BulkDeletionTest);

}  // namespace
