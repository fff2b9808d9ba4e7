// The register editor's rows on both engines: lending-date order read in
// pages from either end, the display ranges and the date restriction as
// bound values, the lent-flag rule and the deletion of returned loans.

#include "circulation/register/RegisterFixture.h"

#include "circulation/register/LendingRegister.h"
#include "core/AppError.h"
#include "core/loans/LoanStore.h"

#include <QCoreApplication>

using namespace soramiru;
using namespace soramiru::test;
using circulation::DisplayRange;
using circulation::RegisterFilter;
using circulation::RegisterPages;

namespace {

class LendingRegister : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        if (!db)
            return;
        patron(QStringLiteral("000001"), QStringLiteral("30101"), QStringLiteral("青木"));
        book(1, QStringLiteral("ぐりとぐら"));
        // 250 loans, one a day; every tenth still out.
        for (int i = 0; i < 250; ++i)
            loan(1 + i % 3, QStringLiteral("000001"), i % 2 ? QStringLiteral("30101") : QStringLiteral("20101"),
                 i % 10 == 0 ? QVariant(QStringLiteral("1")) : QVariant(QString()), QDate(2026, 1, 1).addDays(i),
                 i % 10 == 0 ? QDate() : QDate(2026, 1, 1).addDays(i + 5));
    }
    static QDate lent(const RegisterPages &p, int row) { return p.value(row, 6).toDate(); }
};

TEST_P(LendingRegister, PagesInLendingDateOrderFromEitherEnd)
{
    RegisterPages pages(*db);
    pages.setFilter({});
    ASSERT_EQ(pages.rowCount(), 250);
    // The first rows cost one page; the last rows one more, read backwards.
    EXPECT_EQ(lent(pages, 0), QDate(2026, 1, 1));
    EXPECT_EQ(pages.value(0, 2).toString(), QStringLiteral("青木"));
    EXPECT_EQ(pages.value(0, 4).toString(), QStringLiteral("ぐりとぐら"));
    EXPECT_TRUE(pages.value(1, 4).isNull());  // book 2 is not in the catalogue
    EXPECT_EQ(lent(pages, 249), QDate(2026, 1, 1).addDays(249));
    EXPECT_EQ(pages.pagesRead(), 2);
    for (int r = 0; r < 250; ++r)
        ASSERT_EQ(lent(pages, r), QDate(2026, 1, 1).addDays(r)) << r;
}

TEST_P(LendingRegister, DisplayRangesAndDateRestriction)
{
    RegisterPages pages(*db);
    RegisterFilter f;
    f.range = DisplayRange::OnLoan;
    pages.setFilter(f);
    EXPECT_EQ(pages.rowCount(), 25);
    f.from = QDate(2026, 1, 1);
    f.to = QDate(2026, 1, 31);
    pages.setFilter(f);
    EXPECT_EQ(pages.rowCount(), 4);  // days 0, 10, 20, 30
    f.range = DisplayRange::Student;
    f.student = QStringLiteral("30101");
    pages.setFilter(f);
    EXPECT_EQ(pages.rowCount(), 15);
    // The typed text is only ever a value.
    f.student = QStringLiteral("' OR '1'='1");
    pages.setFilter(f);
    EXPECT_EQ(pages.rowCount(), 0);
    // No restriction after a cancelled range dialog: every row.
    pages.setFilter(RegisterFilter{DisplayRange::All, {}, std::nullopt, std::nullopt});
    EXPECT_EQ(pages.rowCount(), 250);
}

TEST_P(LendingRegister, EditsKeepTheLentFlagRule)
{
    RegisterPages pages(*db);
    pages.setFilter({});
    const struct {
        const char16_t *typed;
        const char16_t *stored;
    } cases[] = {{u"x", u"1"}, {u"1", u"1"}, {u"", u""}, {u"  ", u""}};
    for (const auto &c : cases) {
        pages.write(3, QStringLiteral("kashidashiF"), QString::fromUtf16(c.typed));
        EXPECT_EQ(pages.value(3, 5).toString(), QString::fromUtf16(c.stored)) << QString::fromUtf16(c.typed).toStdString();
    }
    pages.write(3, QStringLiteral("henkyakubi"), QStringLiteral("2026/02/01"));
    pages.write(3, QStringLiteral("seitoNo"), QStringLiteral("40101"));
    EXPECT_EQ(pages.value(3, 8).toDate(), QDate(2026, 2, 1));
    EXPECT_EQ(pages.value(3, 0).toString(), QStringLiteral("40101"));
    EXPECT_THROW(pages.write(3, QStringLiteral("kashidashibi"), QStringLiteral("2026/13/45")), AppError);
    EXPECT_THROW(pages.write(3, QStringLiteral("BOOK_ID"), QStringLiteral("abc")), AppError);
}

// ＋ writes nothing until the new row has a book and a patron; a blank row
// never reaches the register, however often its cells are edited.
TEST_P(LendingRegister, ANewRowIsWrittenOnlyWithABookAndAPatron)
{
    RegisterPages pages(*db);
    pages.setFilter({});
    pages.addPlaceholder();
    EXPECT_EQ(pages.shownRows(), 251);
    EXPECT_EQ(pages.write(250, QStringLiteral("kashidashiF"), QStringLiteral("1")), RegisterPages::Write::Kept);
    EXPECT_EQ(pages.write(250, QStringLiteral("seitoNo"), QStringLiteral("30101")), RegisterPages::Write::Kept);
    EXPECT_EQ(pages.value(250, 5).toString(), QStringLiteral("1"));
    EXPECT_FALSE(pages.savePending());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 250);
    pages.write(250, QStringLiteral("BOOK_ID"), QStringLiteral("1"));
    EXPECT_FALSE(pages.savePending());
    pages.write(250, QStringLiteral("NAME_ID"), QStringLiteral("000001"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 250);
    ASSERT_TRUE(pages.savePending());
    EXPECT_FALSE(pages.hasPending());
    EXPECT_EQ(pages.rowCount(), 251);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID IS NULL OR BOOK_ID IS NULL")), 0);
    // The new open loan counts at once: 25 open before, one more now.
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'")), 26);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 1 AND kashidashiF = TRUE")), 1);

    // A dropped new row leaves nothing behind.
    pages.addPlaceholder();
    pages.write(251, QStringLiteral("BOOK_ID"), QStringLiteral("2"));
    pages.dropPending();
    EXPECT_EQ(pages.shownRows(), 251);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 251);
}

// A row shown before another place changed the register is refused, never
// written into whatever row took its place.
TEST_P(LendingRegister, AnEditOfARowChangedMeanwhileIsRefused)
{
    patron(QStringLiteral("000002"), QStringLiteral("30102"), QStringLiteral("井上"));
    book(9, QStringLiteral("はらぺこあおむし"));
    loan(9, QStringLiteral("000001"), QStringLiteral("30101"), QStringLiteral("1"), QDate(2027, 1, 1));
    RegisterPages pages(*db);
    pages.setFilter({});
    ASSERT_EQ(pages.value(250, 3).toLongLong(), 9);
    // The newest loan is cancelled at the desk and the copy lent to another child.
    ASSERT_TRUE(LoanStore(*db).close(9, QDate(2027, 1, 1), CloseHow::Cancel));
    ASSERT_EQ(LoanStore(*db).lend(QStringLiteral("000002"), {9}, QDate(2027, 1, 1), QDate(2027, 1, 15)).kind,
              LendResult::Lent);
    EXPECT_THROW(pages.write(250, QStringLiteral("henkyakuyotei"), QStringLiteral("2027/02/01")), AppError);
    EXPECT_THROW(pages.remove(250), AppError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 9 AND NAME_ID = '000002' "
                                   "AND henkyakuyotei = '2027-01-15'")),
              1);
    // Shown again, the same edit lands on the row shown.
    pages.refresh();
    pages.write(250, QStringLiteral("henkyakuyotei"), QStringLiteral("2027/02/01"));
    EXPECT_EQ(pages.value(250, 7).toDate(), QDate(2027, 2, 1));
    EXPECT_EQ(pages.value(250, 1).toString(), QStringLiteral("000002"));
    // Changed by another place but still there: refused as well.
    Query(*db, QStringLiteral("UPDATE kashibo SET seitoNo = '39999' WHERE BOOK_ID = 9")).exec();
    EXPECT_THROW(pages.write(250, QStringLiteral("kashidashiF"), QString()), AppError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 9 AND kashidashiF = '1'")), 1);
}

// A page that cannot be read while the grid paints shows empty rows; the
// failure is told afterwards, outside the paint.
TEST_P(LendingRegister, AFailedReadInsideDataDoesNotEscape)
{
    RegisterPages pages(*db);
    pages.setFilter({});
    circulation::RegisterModel model(pages);
    QStringList told;
    QObject::connect(&model, &circulation::RegisterModel::refused, [&](const QString &m) { told << m; });
    db->exec(QStringLiteral("ALTER TABLE kashibo RENAME TO kashibo_away"));
    QVariant v;
    EXPECT_NO_THROW(v = model.data(model.index(0, 3)));
    EXPECT_TRUE(v.isNull());
    EXPECT_NO_THROW(model.data(model.index(1, 3)));
    EXPECT_TRUE(told.isEmpty());  // not from inside data()
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    db->exec(QStringLiteral("ALTER TABLE kashibo_away RENAME TO kashibo"));
}

TEST_P(LendingRegister, DeletingByPeriodTakesOnlyReturnedLoans)
{
    // Days 0..19 lent; returned ones came back on days 5..24.
    EXPECT_EQ(circulation::deleteReturnedLoans(*db, QDate(2026, 1, 1), QDate(2026, 1, 25)), 18);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 232);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")), 25);
    // A range holding only open loans deletes nothing.
    EXPECT_EQ(circulation::deleteReturnedLoans(*db, QDate(2025, 1, 1), QDate(2025, 12, 31)), 0);
    EXPECT_EQ(circulation::periodDeletionQuestion(QStringLiteral("2026/01/01"), QStringLiteral("2026/01/25")),
              QStringLiteral("返却予定日2026/01/01～2026/01/25までのデータを削除します。"));
}

SORAMIRU_ON_BOTH_ENGINES(LendingRegister);

}  // namespace
