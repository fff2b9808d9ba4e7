// The pupils' reading record on both engines: written with the loan and
// undone with it, kept through the year end by the fixed number, removed
// with a leaving pupil only when the school says so, counts without titles,
// the register taken in once, and a deleted book's lines kept.

#include "DeskFixture.h"

#include "circulation/passbook/Passbook.h"
#include "circulation/register/NewSchoolYear.h"
#include "core/books/BookStore.h"
#include "core/db/TableOps.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReadingRecord.h"

using namespace soramiru;
using soramiru::test::DeskFixture;

namespace {

const QString kAoki = QStringLiteral("000001");   // 50101, goes on to grade 6
const QString kInoue = QStringLiteral("000002");  // 60101, leaves this spring

class ReadingRecordTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        if (!db)
            return;
        for (int i = 1; i <= 4; ++i) {
            addBook(i, QStringLiteral("本%1").arg(i));
            Query(*db, QStringLiteral("UPDATE BOOK SET cyosya1 = :PM1, NDC_ID = 913, pageSuu = :PM2 WHERE BOOK_ID = :PM3"))
                .bind(QStringLiteral("PM1"), QStringLiteral("著者%1").arg(i))
                .bind(QStringLiteral("PM2"), QStringLiteral("%1p").arg(i * 100))
                .bind(QStringLiteral("PM3"), i)
                .exec();
        }
        addPatron(kAoki, QStringLiteral("50101"), QStringLiteral("青木"));
        addPatron(kInoue, QStringLiteral("60101"), QStringLiteral("井上"));
    }
    LendResult lend(const QString &who, const QList<qint64> &books, QDate on, const ReadingPolicy &policy = {})
    {
        return LoanStore(*db, policy).lend(who, books, on, on.addDays(14));
    }
    void giveBack(qint64 book, QDate on) { ASSERT_TRUE(LoanStore(*db).close(book, on, CloseHow::Return)); }
    // The lines as "date title/author pages", oldest first.
    QStringList lines(const QString &who)
    {
        QStringList out;
        for (const ReadingLine &l : ReadingRecord(*db).linesOf(who))
            out << QStringLiteral("%1 %2/%3 %4 %5")
                       .arg(l.lentOn.toString(Qt::ISODate), l.title, l.author)
                       .arg(l.pages)
                       .arg(l.bookId);
        return out;
    }
    // The engine refuses every change of a patron's count of books.
    void refuseCountChanges()
    {
        if (db->dialect().isSQLite()) {
            db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF mihenkyakuSU ON name "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            return;
        }
        db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                                "LANGUAGE plpgsql"));
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF mihenkyakusu ON name FOR EACH ROW "
                                "EXECUTE FUNCTION refuse()"));
    }
    void allowCountChanges() { db->exec(db->dialect().isSQLite() ? QStringLiteral("DROP TRIGGER refuse")
                                                                  : QStringLiteral("DROP TRIGGER refuse ON name")); }
    qint64 lineCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM dokusyo")); }
};

TEST_P(ReadingRecordTest, TheLoanWritesItsLinesAndAFailedLoanWritesNone)
{
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1, 2}, QDate(2026, 5, 1)).kind);
    const QStringList first{QStringLiteral("2026-05-01 本1/著者1 100 1"), QStringLiteral("2026-05-01 本2/著者2 200 2")};
    EXPECT_EQ(first, lines(kAoki));

    // A book refused half-way leaves no loan and no line.
    ASSERT_EQ(LendResult::LentMeanwhile, lend(kAoki, {3, 1}, QDate(2026, 5, 2)).kind);
    EXPECT_EQ(first, lines(kAoki));
    // The engine refusing the count, written after the lines, undoes them too.
    refuseCountChanges();
    EXPECT_THROW(lend(kAoki, {3}, QDate(2026, 5, 2)), DbError);
    EXPECT_EQ(first, lines(kAoki));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 3")));
    allowCountChanges();

    // A return keeps the line; a cancelled loan was never read.
    giveBack(1, QDate(2026, 5, 8));
    ASSERT_TRUE(LoanStore(*db).close(2, QDate(2026, 5, 8), CloseHow::Cancel));
    EXPECT_EQ(QStringList{first.front()}, lines(kAoki));
}

TEST_P(ReadingRecordTest, ThePolicyDecidesWhatALoanLeaves)
{
    ReadingPolicy off;
    off.enabled = false;
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1}, QDate(2026, 5, 1), off).kind);
    EXPECT_EQ(0, lineCount());

    ReadingPolicy counts;
    counts.titles = false;
    ASSERT_EQ(LendResult::Lent, lend(kInoue, {2}, QDate(2026, 5, 1), counts).kind);
    EXPECT_EQ(QStringList{QStringLiteral("2026-05-01 / 200 0")}, lines(kInoue));
    // Nothing stored names the book.
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM dokusyo WHERE BOOK_ID IS NOT NULL OR "
                                       "COALESCE(syomei, '') <> '' OR COALESCE(cyosya, '') <> ''")));
}

TEST_P(ReadingRecordTest, SwitchingOnTakesInTheRegisterOnce)
{
    ReadingPolicy off;
    off.enabled = false;
    ReadingRecord::applyPolicy(*settings, *db, off);
    ASSERT_EQ(off, ReadingPolicy::read(*settings));
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1, 2}, QDate(2026, 5, 1), off).kind);
    giveBack(1, QDate(2026, 5, 8));
    ASSERT_EQ(0, lineCount());

    const ReadingPolicy on;
    EXPECT_EQ(2, ReadingRecord::applyPolicy(*settings, *db, on));
    EXPECT_EQ(on, ReadingPolicy::read(*settings));
    EXPECT_EQ(0, ReadingRecord::applyPolicy(*settings, *db, on));
    EXPECT_EQ(0, ReadingRecord(*db).takeInRegister(on));
    // The next loan adds its own line and no second one of the open loan.
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {3}, QDate(2026, 5, 9), on).kind);
    EXPECT_EQ(3, lineCount());
    EXPECT_EQ(0, ReadingRecord(*db).takeInRegister(on));

    // Counts only from now on: the titles already kept go, the lines stay.
    ReadingPolicy counts;
    counts.titles = false;
    ReadingRecord::applyPolicy(*settings, *db, counts);
    EXPECT_EQ(QStringList({QStringLiteral("2026-05-01 / 100 0"), QStringLiteral("2026-05-01 / 200 0"),
                           QStringLiteral("2026-05-09 / 300 0")}),
              lines(kAoki));
}

TEST_P(ReadingRecordTest, TheUpgradeThatBringsTheRecordTakesInTheRegister)
{
    ReadingPolicy off;
    off.enabled = false;
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1, 2}, QDate(2026, 5, 1), off).kind);
    giveBack(2, QDate(2026, 5, 3));
    tables::drop(*db, QStringLiteral("dokusyo"));  // a database of the version before

    MakeTable(prompter).createAndConvertDataTables(*db);
    MakeTable(prompter).upgradeDataTables(*db);
    EXPECT_EQ(2, lines(kAoki).size());
    // The next start finds the record there and takes in nothing.
    Query(*db, QStringLiteral("DELETE FROM dokusyo WHERE BOOK_ID = 2")).exec();
    MakeTable(prompter).createAndConvertDataTables(*db);
    MakeTable(prompter).upgradeDataTables(*db);
    EXPECT_EQ(QStringList{QStringLiteral("2026-05-01 本1/著者1 100 1")}, lines(kAoki));
}

TEST_P(ReadingRecordTest, TheYearEndKeepsTheRecordByTheFixedNumber)
{
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1}, QDate(2026, 5, 1)).kind);
    ASSERT_EQ(LendResult::Lent, lend(kInoue, {2}, QDate(2026, 5, 1)).kind);
    giveBack(1, QDate(2026, 5, 8));
    giveBack(2, QDate(2026, 5, 8));
    for (const QString &who : {kAoki, kInoue}) {
        circulation::PassbookRequest one;
        one.nameId = who;
        circulation::Passbook book(*db);
        book.remember(book.collect(one));
    }
    ASSERT_EQ(2, scalar(QStringLiteral("SELECT COUNT(*) FROM dokusyo_insatsu")));

    // Spring 2027: grade 6 leaves, Aoki moves up to 60101.
    const auto gone = circulation::deleteLeavers(*db, QStringLiteral("60101"), QStringLiteral("69999"));
    EXPECT_EQ(1, gone.readingLines);
    EXPECT_TRUE(lines(kInoue).isEmpty());
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM dokusyo_insatsu WHERE NAME_ID = '000002'")));
    EXPECT_EQ(QString(), circulation::setNewNumber(*db, kAoki, QStringLiteral("60101")));
    EXPECT_EQ(1, circulation::applyNewNumbers(*db));
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {3}, QDate(2027, 4, 10)).kind);
    giveBack(3, QDate(2027, 4, 17));
    // One record over both years, whatever the register kept.
    EXPECT_EQ(QStringList({QStringLiteral("2026-05-01 本1/著者1 100 1"), QStringLiteral("2027-04-10 本3/著者3 300 3")}),
              lines(kAoki));

    // Spring 2028, at a school that keeps the record of its graduates.
    ReadingPolicy keep;
    keep.removeOnLeaving = false;
    const auto kept = circulation::deleteLeavers(*db, QStringLiteral("60101"), QStringLiteral("69999"), keep);
    EXPECT_EQ(1, kept.patrons);
    EXPECT_EQ(0, kept.readingLines);
    EXPECT_EQ(2, lines(kAoki).size());
    // Taking in the register again brings back no one who left.
    EXPECT_EQ(0, ReadingRecord(*db).takeInRegister());
    EXPECT_EQ(2, lineCount());
}

TEST_P(ReadingRecordTest, ADeletedBookKeepsItsLines)
{
    ASSERT_EQ(LendResult::Lent, lend(kAoki, {1, 2}, QDate(2026, 5, 1)).kind);
    giveBack(2, QDate(2026, 5, 8));
    ASSERT_EQ(2, BookStore(*db).removeMany({1, 2}));
    EXPECT_EQ(QStringList({QStringLiteral("2026-05-01 本1/著者1 100 1"), QStringLiteral("2026-05-01 本2/著者2 200 2")}),
              lines(kAoki));
}

SORAMIRU_ON_BOTH_ENGINES(ReadingRecordTest);

TEST(ReadingPages, LeadingNumberOfThePageText)
{
    const std::pair<const char *, int> cases[] = {
        {"123p", 123}, {"１２３ページ", 123}, {"p.45", 45}, {"全 300 頁", 300}, {"", 0}, {"なし", 0}, {"12-34", 12}};
    for (const auto &[text, pages] : cases)
        EXPECT_EQ(pages, ReadingRecord::pagesOf(QString::fromUtf8(text))) << text;
}

}  // namespace
