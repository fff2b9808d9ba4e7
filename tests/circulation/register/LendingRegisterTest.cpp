// The register editor's rows on both engines: lending-date order read in
// pages from either end, the display ranges and the date restriction as
// bound values, the lent-flag rule and the deletion of returned loans.

#include "circulation/register/RegisterFixture.h"

#include "circulation/register/LendingRegister.h"
#include "core/AppError.h"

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
        pages.write(pages.identity(3), {{QStringLiteral("kashidashiF"), QString::fromUtf16(c.typed)}});
        EXPECT_EQ(pages.value(3, 5).toString(), QString::fromUtf16(c.stored)) << QString::fromUtf16(c.typed).toStdString();
    }
    pages.write(pages.identity(3), {{QStringLiteral("henkyakubi"), QStringLiteral("2026/02/01")},
                                    {QStringLiteral("seitoNo"), QStringLiteral("40101")}});
    EXPECT_EQ(pages.value(3, 8).toDate(), QDate(2026, 2, 1));
    EXPECT_EQ(pages.value(3, 0).toString(), QStringLiteral("40101"));
    EXPECT_THROW(pages.write(pages.identity(3), {{QStringLiteral("kashidashibi"), QStringLiteral("2026/13/45")}}), AppError);
    EXPECT_THROW(pages.write(pages.identity(3), {{QStringLiteral("BOOK_ID"), QStringLiteral("abc")}}), AppError);

    pages.write(QVariant(), {{QStringLiteral("kashidashibi"), QStringLiteral("2027/01/01")}});
    EXPECT_EQ(pages.rowCount(), 251);
    EXPECT_EQ(lent(pages, 250), QDate(2027, 1, 1));
    pages.remove(pages.identity(250));
    EXPECT_EQ(pages.rowCount(), 250);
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
