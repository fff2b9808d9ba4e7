// The loan store as the desk, the register tools and the catalogue use it:
// derived values kept in step by every writer, a register with two open rows
// of one book, the readjustment against a desk returning meanwhile, and the
// desk's busy time.

#include "DeskFixture.h"

#include "catalogue/BookRemoval.h"
#include "circulation/register/Readjustment.h"
#include "core/books/BookStore.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"
#include "support/OtherWorkstation.h"

#include <atomic>

using namespace soramiru;
using namespace soramiru::circulation;
using soramiru::test::DeskFixture;

namespace {

class LoanStoreTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        if (!db)
            return;
        for (int i = 1; i <= 8; ++i)
            addBook(i, QStringLiteral("本%1").arg(i), i >= 7 ? QStringLiteral("978400000007") : QString());
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"));
        addPatron(QStringLiteral("000003"), QStringLiteral("10103"), QStringLiteral("佐藤一郎"));
    }
    // A loan row as an older system left it, with the derived values to match.
    void addOpenRow(qint64 book, const QString &nameId, QDate lent)
    {
        Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                  "kashidashiF) VALUES (:PM1, :PM2, '', :PM3, :PM3, '1')"))
            .bind(QStringLiteral("PM1"), book)
            .bind(QStringLiteral("PM2"), nameId)
            .bind(QStringLiteral("PM3"), lent)
            .exec();
        Query(*db, QStringLiteral("UPDATE name SET mihenkyakuSU = mihenkyakuSU + 1 WHERE NAME_ID = :PM1"))
            .bind(QStringLiteral("PM1"), nameId)
            .exec();
        setFlag(book, QStringLiteral("kashidashiF"));
    }
    qint64 count(const QString &nameId)
    {
        return Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = :PM1"))
            .bind(QStringLiteral("PM1"), nameId)
            .scalar()
            .toLongLong();
    }
    bool lent(qint64 book)
    {
        return value::toFlag(Query(*db, QStringLiteral("SELECT kashidashiF FROM BOOK WHERE BOOK_ID = :PM1"))
                                 .bind(QStringLiteral("PM1"), book)
                                 .scalar());
    }
    void lend(Desk &desk, const QString &patron, std::initializer_list<const char *> books)
    {
        desk.enterPatron(patron);
        for (const char *b : books)
            desk.enterBook(QString::fromLatin1(b));
        ASSERT_TRUE(desk.executeLoan()) << prompter.texts().join(u'|').toStdString();
    }
};

TEST_P(LoanStoreTest, TwoOpenRowsOfOneBookAreReturnedOneBorrowerAtATime)
{
    addOpenRow(3, QStringLiteral("000001"), QDate(2024, 5, 1));
    addOpenRow(3, QStringLiteral("000002"), QDate(2024, 5, 2));
    expectConsistent();
    EXPECT_EQ(QList<qint64>{3}, readjust(*db).duplicateOpenBooks);

    auto desk = makeDesk();
    desk->options.confirmReturn = false;
    desk->enterReturn(QStringLiteral("3"), false);
    EXPECT_EQ(QStringLiteral("山田太郎"), desk->returnPanel().borrowerName);
    EXPECT_EQ(0, count(QStringLiteral("000001")));
    EXPECT_EQ(1, count(QStringLiteral("000002")));
    EXPECT_TRUE(lent(3));  // the second loan is still open
    expectConsistent();

    desk->enterReturn(QStringLiteral("3"), false);
    EXPECT_EQ(QStringLiteral("鈴木花子"), desk->returnPanel().borrowerName);
    EXPECT_EQ(0, count(QStringLiteral("000002")));
    EXPECT_FALSE(lent(3));
    expectConsistent();
    EXPECT_TRUE(readjust(*db).duplicateOpenBooks.isEmpty());
}

TEST_P(LoanStoreTest, EveryWriterKeepsTheDerivedValuesInStep)
{
    auto desk = makeDesk();
    desk->options.confirmLoan = false;
    ReservationStore(*db).reserve(2, {QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子")},
                                  std::nullopt, false);
    ReservationStore(*db).reserve(8, {QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎")},
                                  std::nullopt, false);
    // Copy 7 shares copy 8's ISBN: lending it ends the patron's reservation of 8.
    lend(*desk, QStringLiteral("000001"), {"1", "7"});
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Name_ID = '000001'")));
    expectConsistent();

    // Deleting a lent, reserved book: its loan is closed and stays, the
    // borrower's count falls, its reservations go.
    desk->hooks.reservations = [](qint64, const QString &, bool) { return true; };
    lend(*desk, QStringLiteral("000003"), {"2"});
    EXPECT_TRUE(BookStore(*db).remove(2));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 2 AND COALESCE(kashidashiF, '') = ''")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID = 2")));
    EXPECT_EQ(0, count(QStringLiteral("000003")));
    expectConsistent();

    // Renumbering a lent, reserved book carries its loan and reservation along.
    ReservationStore(*db).reserve(1, {QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子")},
                                  std::nullopt, false);
    ASSERT_TRUE(BookStore(*db).update(1, {{QStringLiteral("BOOK_ID"), 101}}));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 1")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 101 AND kashidashiF = '1'")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID = 101")));
    EXPECT_TRUE(lent(101));
    expectConsistent();
    desk->options.confirmReturn = false;
    desk->enterReturn(QStringLiteral("101"), false);
    EXPECT_EQ(1, count(QStringLiteral("000001")));  // book 7 is still out
    expectConsistent();

    // The range deletion of the batch work goes the same way.
    lend(*desk, QStringLiteral("000002"), {"4", "5"});
    const auto removed = catalogue::removeBooks(*db, {QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID >= 4 "
                                                                     "AND BOOK_ID <= 5"),
                                                      {}});
    EXPECT_EQ(2, removed.books);
    EXPECT_EQ(2, removed.loans);
    EXPECT_EQ(0, count(QStringLiteral("000002")));
    expectConsistent();
}

TEST_P(LoanStoreTest, ScansDuringTheLoanWaitAndTheDeskNeverStaysBusy)
{
    auto desk = makeDesk();
    desk->options.confirmLoan = false;
    // The reader reads ACTION twice, then the next child's card, while
    // "貸出完了" is on the screen.
    desk->hooks.loanDone = [&] {
        EXPECT_EQ(Next::Stay, desk->enterBook(QStringLiteral("ACTION")));
        EXPECT_EQ(Next::Stay, desk->enterBook(QStringLiteral("000002")));
        EXPECT_EQ(Next::Stay, desk->enterPatron(QStringLiteral("CANCEL")));
    };
    lend(*desk, QStringLiteral("000001"), {"1"});
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'|').toStdString();
    EXPECT_EQ(std::optional<QString>(QStringLiteral("000002")), desk->takeKept());
    EXPECT_FALSE(desk->takeKept());
    EXPECT_FALSE(desk->busy());

    // The selection cannot be emptied after a loan: the error reaches the
    // window, and the desk still takes the next patron.
    desk->enterPatron(QStringLiteral("000002"));
    desk->enterBook(QStringLiteral("2"));
    desk->hooks.loanDone = {};
    desk->hooks.betweenBooks = [&](qint64) { settings->exec(QStringLiteral("ALTER TABLE WK01 RENAME TO WK01_gone")); };
    EXPECT_THROW(desk->executeLoan(), DbError);
    EXPECT_FALSE(desk->busy());
    EXPECT_TRUE(lent(2));
    expectConsistent();
}

TEST_P(LoanStoreTest, AClearedLentFlagOverAnOpenLoanPointsToTheReadjustment)
{
    addOpenRow(3, QStringLiteral("000002"), QDate(2024, 5, 1));
    Query(*db, QStringLiteral("UPDATE BOOK SET kashidashiF = FALSE WHERE BOOK_ID = 3")).exec();
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("3"));
    EXPECT_TRUE(desk->selection().empty());
    EXPECT_EQ(deskmsg::flagDrift(3), prompter.texts().value(0));
    EXPECT_TRUE(prompter.texts().value(0).contains(QStringLiteral("貸出簿再調整")));

    // Drifted after the scan: the loan fails with the same explanation, not "another place".
    prompter.entries.clear();
    desk->enterBook(QStringLiteral("4"));
    addOpenRow(4, QStringLiteral("000003"), QDate(2024, 5, 1));
    Query(*db, QStringLiteral("UPDATE BOOK SET kashidashiF = FALSE WHERE BOOK_ID = 4")).exec();
    EXPECT_FALSE(desk->executeLoan());
    EXPECT_FALSE(desk->lentMeanwhile());
    EXPECT_TRUE(prompter.texts().value(0).contains(QStringLiteral("貸出簿再調整")));
    EXPECT_FALSE(prompter.texts().value(0).contains(QStringLiteral("他の場所")));
}

TEST_P(LoanStoreTest, ClosingTheDeskWithChosenBooksAsksFirst)
{
    auto desk = makeDesk();
    EXPECT_TRUE(desk->mayClose());
    desk->enterPatron(QStringLiteral("000001"));
    EXPECT_TRUE(desk->mayClose());  // a patron, no book yet
    desk->enterBook(QStringLiteral("1"));
    prompter.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(desk->mayClose());
    EXPECT_EQ(deskmsg::closeWithChosenBooks(), prompter.texts().value(0));
    EXPECT_TRUE(desk->mayClose());
}

// A desk on another connection returns a book while the readjustment runs:
// the return waits for it, and the derived values agree with the register
// afterwards.
TEST_P(LoanStoreTest, ReadjustmentShutsOutADeskReturningDuringTheRun)
{
    auto desk = makeDesk();
    desk->options.confirmLoan = false;
    lend(*desk, QStringLiteral("000001"), {"1", "2"});
    struct ReturnDuringPass final : Progress {
        std::function<void()> atPass;
        void step(qint64 done, qint64, const QString &) override
        {
            // After the open loans have been read, before the flags are rebuilt from them.
            if (done == 4 && atPass)
                atPass();
        }
        bool cancelled() const override { return false; }
    } progress;

    std::unique_ptr<test::OtherWorkstation> other;
    std::atomic<bool> returned{false};
    auto observer = scratch->openAnother();
    progress.atPass = [&] {
        other = std::make_unique<test::OtherWorkstation>(*scratch, [&](Database &second) {
            returned = LoanStore(second).close(1, QDate::currentDate(), CloseHow::Return).has_value();
        });
        // The return has begun and waits for the run.
        ASSERT_TRUE(other->waitUntilBlocked(*observer)) << (other->ended() ? "it ended first" : "it never waited");
        EXPECT_FALSE(returned);
    };
    readjust(*db, &progress);
    ASSERT_TRUE(other) << "the run never reached the pass the return waits for";
    ASSERT_EQ(other->finish(), QString());
    ASSERT_TRUE(returned);
    EXPECT_FALSE(lent(1));
    EXPECT_TRUE(lent(2));
    EXPECT_EQ(1, count(QStringLiteral("000001")));
    expectConsistent();
}

SORAMIRU_ON_BOTH_ENGINES(LoanStoreTest);

}  // namespace
