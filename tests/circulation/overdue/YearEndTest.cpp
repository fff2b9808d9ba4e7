// The year's end on both engines, step by step as the librarian runs it:
// letters for the overdue books, the leavers deleted, the new numbers read
// from a CSV file and applied, the reservations brought up to date and the
// register readjusted; the data is checked after every step.

#include "circulation/overdue/OverdueFixture.h"

#include "circulation/Reservations.h"
#include "circulation/overdue/Overdue.h"
#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/Readjustment.h"
#include "reports/Document.h"

#include <QFile>

using namespace soramiru;
using namespace soramiru::test;
using namespace soramiru::circulation;

namespace {

class YearEnd : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        if (!db)
            return;
        // Two sixth-graders leave: 60101 still holds an overdue book, 60102
        // holds nothing but has a reservation. 50101 moves up with an overdue
        // book and a reservation; 10101 moves up with nothing.
        patron(QStringLiteral("000001"), QStringLiteral("60101"), QStringLiteral("青木　一郎"), 1);
        patron(QStringLiteral("000002"), QStringLiteral("60102"), QStringLiteral("井上　花子"), 0);
        patron(QStringLiteral("000003"), QStringLiteral("50101"), QStringLiteral("上田　健"), 1);
        patron(QStringLiteral("000004"), QStringLiteral("10101"), QStringLiteral("江藤　咲"), 0);
        for (int i = 1; i <= 6; ++i)
            book(i, QStringLiteral("図書%1").arg(i), i <= 2, i == 3);
        loan(1, QStringLiteral("000001"), QStringLiteral("60101"), QStringLiteral("1"), QDate(2026, 11, 17));
        loan(4, QStringLiteral("000001"), QStringLiteral("60101"), QString(), QDate(2026, 6, 1), QDate(2026, 6, 8));
        loan(5, QStringLiteral("000002"), QStringLiteral("60102"), QVariant(), QDate(2026, 7, 1), QDate(2026, 7, 3));
        loan(2, QStringLiteral("000003"), QStringLiteral("50101"), QStringLiteral("1"), QDate(2026, 11, 26));
        loan(6, QStringLiteral("000003"), QStringLiteral("50101"), QString(), QDate(2026, 9, 1), QDate(2026, 9, 2));
        reservation(3, 1, QStringLiteral("000002"), QStringLiteral("60102"));
        reservation(3, 2, QStringLiteral("000003"), QStringLiteral("50101"));
    }
};

TEST_P(YearEnd, LettersLeaversNewNumbersReservationsAndReadjustment)
{
    // 1. Letters for everything overdue on 2026/12/15: one page per patron.
    const auto overdue = overdueLoans(*db, QDate(2026, 12, 15), QStringLiteral("10101"), QStringLiteral("99999"),
                                      OverdueOrder::ByNumber);
    const report::Document letters =
        requestLetters(overdue, QStringLiteral("ひまわり小学校"), QStringLiteral("返却してください。"), true, QDate(2026, 12, 15))
            .layout();
    ASSERT_EQ(letters.pageCount(), 2);
    EXPECT_EQ(letters.pages[0].withText(QStringLiteral("50101　　上田　健")).size(), 1u);
    EXPECT_EQ(letters.pages[1].withText(QStringLiteral("60101　　青木　一郎")).size(), 1u);
    EXPECT_EQ(letters.pages[1].withText(QStringLiteral("0000001")).size(), 1u);

    // 2. The sixth grade leaves: the one holding a book stays with that loan;
    //    the other goes with the returned loans and the reservation.
    const LeaverDeletion gone = deleteLeavers(*db, QStringLiteral("60101"), QStringLiteral("69999"));
    EXPECT_EQ(gone.loans, 2);
    EXPECT_EQ(gone.patrons, 1);
    EXPECT_EQ(gone.reservations, 1);
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID FROM name ORDER BY NAME_ID")), QStringLiteral("000001 000003 000004"));
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID")), QStringLiteral("1 2 6"));
    EXPECT_EQ(column(QStringLiteral("SELECT Name_ID FROM yoyaku")), QStringLiteral("000003"));

    // 3. New numbers from the file the spreadsheet gave back; an unknown
    //    number changes nothing.
    const QString csv = path(QStringLiteral("SeitoNo_CNV.CSV"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"seito_No\",\"Seito_NO2\"\r\n\"50101\",\"60105\"\r\n\"10101\",\"20101\"\r\n\"99999\",\"11111\"\r\n");
    }
    const NewNumberImport imported = importNewNumbers(*db, csv);
    ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
    EXPECT_EQ(imported.set, 2);
    EXPECT_EQ(imported.unknown, 1);
    EXPECT_EQ(applyNewNumbers(*db), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT seito_No || ':' || COALESCE(Seito_NO2, '') FROM name ORDER BY NAME_ID")),
              QStringLiteral("60101: 60105: 20101:"));
    // The loans still carry the number they were lent under.
    EXPECT_EQ(column(QStringLiteral("SELECT seitoNo FROM kashibo WHERE NAME_ID = '000003' ORDER BY BOOK_ID")),
              QStringLiteral("50101 50101"));

    // 4. The reservations take the new numbers.
    Reservations(*db).refreshPatrons();
    EXPECT_EQ(column(QStringLiteral("SELECT Seito_No FROM yoyaku")), QStringLiteral("60105"));

    // 5. The readjustment brings loans and flags in line with the register.
    readjust(*db);
    EXPECT_EQ(derived(), QStringLiteral("B1:10 B2:10 B3:01 B4:00 B5:00 B6:00 N000001:1 N000003:1 N000004:0 "
                                        "K1/000001/60101 K2/000003/60105 K6/000003/60105 "));
    // The new year's overdue list follows the new numbers.
    EXPECT_EQ(bookIds(overdueLoans(*db, QDate(2026, 12, 15), QStringLiteral("60000"), QStringLiteral("69999"),
                                   OverdueOrder::ByNumber)),
              QStringLiteral("1 2"));
}

SORAMIRU_ON_BOTH_ENGINES(YearEnd);

}  // namespace
