// Two workstations against each other, one holding its transaction open
// (through a store's hook) while the other's statement waits for its locks.
// On the server (READ COMMITTED) a statement that waited for a row lock
// still sees the other rows as they were when it began; the stores lock
// first and derive afterwards, so every derived value comes out exact. On
// SQLite the second writer waits at BEGIN, which proves the same order.

#include "DeskFixture.h"

#include "core/books/BookStore.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"
#include "support/OtherWorkstation.h"

using namespace soramiru;
using soramiru::test::DeskFixture;
using soramiru::test::OtherWorkstation;

namespace {

class RacesTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        if (!db)
            return;
        for (int i = 1; i <= 3; ++i)
            addBook(i, QStringLiteral("本%1").arg(i));
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"));
    }
    // Runs work on the other workstation from inside our transaction (a
    // hook) and lets our transaction go on only once the work waits for it.
    std::function<void()> raceWith(std::unique_ptr<OtherWorkstation> &other, std::function<void(Database &)> work)
    {
        return [this, &other, work = std::move(work)] {
            if (other)
                return;
            other = std::make_unique<OtherWorkstation>(*scratch, work);
            ASSERT_TRUE(other->waitUntilBlocked(*observer()))
                << "the other workstation " << (other->ended() ? "ended without waiting" : "never waited");
        };
    }
    // Who looks at the server's locks: a third connection, since ours is
    // inside the transaction being raced.
    Database *observer()
    {
        if (!observer_)
            observer_ = scratch->openAnother();
        return observer_.get();
    }
    std::unique_ptr<Database> observer_;
};

// A book deleted while another desk lends it: the deletion waits for the
// loan, then closes it with the book, and the child's count falls again.
TEST_P(RacesTest, ABookDeletedWhileADeskLendsItTakesTheNewLoanWithIt)
{
    std::unique_ptr<OtherWorkstation> deletion;
    const auto race = raceWith(deletion, [](Database &other) { BookStore(other).remove(1); });
    const LendResult r = LoanStore(*db).lend(QStringLiteral("000001"), {1, 2}, QDate(2026, 5, 1), QDate(2026, 5, 15),
                                             [&](qint64 id) {
                                                 if (id == 2)  // book 1 lent and locked, not committed
                                                     race();
                                             });
    ASSERT_EQ(r.kind, LendResult::Lent);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->finish(), QString());
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 1")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 1 AND kashidashiF = '1'")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'")));
    expectConsistent();
}

// A reservation removed while another one of the same book is being made:
// the removal's flag waits for the new reservation and keeps the book reserved.
TEST_P(RacesTest, AReservationRemovedWhileAnotherIsMadeLeavesTheBookReserved)
{
    ReservationStore(*db).reserve(1, {QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎")},
                                  std::nullopt, false);
    std::unique_ptr<OtherWorkstation> removal;
    const auto result = ReservationStore(*db).reserve(
        1, {QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子")}, std::nullopt, false,
        QDateTime::currentDateTime(),
        raceWith(removal, [](Database &other) { ReservationStore(other).remove(1, QStringLiteral("000001")); }));
    ASSERT_EQ(result, ReservationStore::Result::Done);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->finish(), QString());
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID = 1")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 1 AND yoyakuF = TRUE")));
    expectConsistent();
}

// The register editor adds a loan of a child whom a desk is lending to: the
// editor's count waits for the desk's loan and counts both.
TEST_P(RacesTest, TheRegisterEditorRacingTheDeskCountsTheDesksLoan)
{
    std::unique_ptr<OtherWorkstation> editor;
    const auto race = raceWith(editor, [](Database &other) {
        LoanStore(other).addRow({{QStringLiteral("BOOK_ID"), 3},
                                 {QStringLiteral("NAME_ID"), QStringLiteral("000001")},
                                 {QStringLiteral("kashidashiF"), QStringLiteral("1")},
                                 {QStringLiteral("kashidashibi"), QDate(2026, 5, 1)}});
    });
    const LendResult r = LoanStore(*db).lend(QStringLiteral("000001"), {1, 2}, QDate(2026, 5, 1), QDate(2026, 5, 15),
                                             [&](qint64) { race(); });
    ASSERT_EQ(r.kind, LendResult::Lent);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->finish(), QString());
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'")));
    expectConsistent();
}

SORAMIRU_ON_BOTH_ENGINES(RacesTest);

}  // namespace
