// The class list of barcodes and deletion by range.

#include "patrons/batch/BatchFixtures.h"
#include "reports/QtPrinting.h"

#include "patrons/batch/ClassList.h"
#include "patrons/batch/PatronDeletion.h"
#include "patrons/batch/PatronRange.h"
#include "reports/Document.h"

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::patrons;
using soramiru::test::RecordingPrompter;

namespace {

// Checks how range inputs become five-digit numbers, how rows become class list pages, and how a
// range of patrons is selected and deleted. The ClassList tests pass hand-made row tables to
// classListReport and need no database. The BatchEngineTest cases work on an open database, run
// for both engines, and start from four patrons and one open loan. Deletion checks the range first
// and asks second, so the recorded prompt tells which of the two steps ended it.
TEST(PatronRange, LeavingAnInputKeepsFiveDigitsOfItsValue)
{
    // Only a whole number is padded. Blanks around it are ignored, so " 201 " gives 00201, while
    // "1a" is not read as 1 but becomes 00000, like empty input.
    const struct {
        const char *typed;
        const char *kept;
    } cases[] = {{"1", "00001"}, {"10101", "10101"}, {" 201 ", "00201"}, {"abc", "00000"}, {"", "00000"}, {"1a", "00000"}};
    for (const auto &c : cases)
        EXPECT_EQ(normaliseRange(QString::fromLatin1(c.typed)), QString::fromLatin1(c.kept)) << c.typed;
}

// Patrons of classes 101 (15), 102 (2) and 201 (1), in no particular order.
std::shared_ptr<report::RowTable> classRows()
{
    auto t = std::make_shared<report::RowTable>(QStringList{QStringLiteral("NAME_ID"), QStringLiteral("Seito_No"), QStringLiteral("NAME")});
    int id = 0;
    // The ID counts on across the classes, so 10201 gets 000016. ID and number therefore differ,
    // and a barcode made from the wrong column would be noticed.
    const auto add = [&](const QString &no) { t->addRow({QString::asprintf("%.6d", ++id), no, QString(QStringLiteral("N") + no)}); };
    for (int i = 1; i <= 15; ++i)
        add(QString::asprintf("101%.2d", i));
    add(QStringLiteral("10201"));
    add(QStringLiteral("10202"));
    add(QStringLiteral("20101"));
    return t;
}

TEST(ClassList, AClassAPageRunningDownFourColumns)
{
    const report::Document doc = classListReport(classRows()).layout();
    // An ASSERT, because the loop indexes three pages.
    ASSERT_EQ(doc.pageCount(), 3);
    const char *classes[] = {"101", "102", "201"};
    const size_t lines[] = {15, 2, 1};
    for (int p = 0; p < 3; ++p) {
        const auto &page = doc.pages[static_cast<size_t>(p)];
        EXPECT_EQ(page.withText(QStringLiteral(u"ク　ラ　ス　別　一　覧")).size(), 1u);
        const auto cls = page.named(QStringLiteral("Class"));
        ASSERT_EQ(cls.size(), 1u);
        EXPECT_EQ(cls[0]->text(), QString::fromLatin1(classes[p]));
        EXPECT_GT(cls[0]->rect.left(), 100);  // at the right
        // A line has one barcode, so counting barcodes counts the patrons of the class.
        EXPECT_EQ(page.named(QStringLiteral("Barcode")).size(), lines[p]);
    }
    // Number and name on one line over the barcode of the fixed number.
    const auto first = doc.pages[0].withText(QStringLiteral(u"10101　N10101"));
    ASSERT_EQ(first.size(), 1u);
    const auto codes = doc.pages[0].named(QStringLiteral("Barcode"));
    // The barcode carries NAME_ID, here 000001, and not the number 10101 printed above it.
    EXPECT_EQ(codes[0]->text(), QStringLiteral("000001"));
    EXPECT_NEAR(codes[0]->rect.top(), first[0]->rect.top() + 5.5, 1e-6);
    // 13 lines of 19 mm fill the first column; the 14th heads the second.
    const auto fourteenth = doc.pages[0].withText(QStringLiteral(u"10114　N10114"));
    ASSERT_EQ(fourteenth.size(), 1u);
    // Thirteen lines take 13 x 19 = 247 mm. The next one goes back to the top of the first line,
    // 42.5 mm further right.
    EXPECT_NEAR(fourteenth[0]->rect.left(), first[0]->rect.left() + 42.5, 1e-6);
    EXPECT_NEAR(fourteenth[0]->rect.top(), first[0]->rect.top(), 1e-6);
}

TEST(ClassList, AnEmptySelectionIsAnEmptyPage)
{
    // The table has neither number nor name column, which does no harm as long as there are no
    // rows.
    const report::Document doc = classListReport(std::make_shared<report::RowTable>(QStringList{QStringLiteral("NAME_ID")})).layout();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_TRUE(doc.pages[0].named(QStringLiteral("Barcode")).empty());
}

class BatchEngineTest : public test::PatronEngineTest {
protected:
    void SetUp() override
    {
        test::PatronEngineTest::SetUp();
        // The base set-up can end without a database; returning here keeps the lines below from
        // using an empty pointer.
        if (!db)
            return;
        // The first two IDs run against their numbers, so sorting by number can be told from
        // sorting by ID.
        test::addPatron(*db, QStringLiteral("000001"), QStringLiteral("10102"), QStringLiteral(u"あ"));
        test::addPatron(*db, QStringLiteral("000002"), QStringLiteral("10101"), QStringLiteral(u"い"));
        test::addPatron(*db, QStringLiteral("000003"), QStringLiteral("10201"), QStringLiteral(u"う"));
        test::addPatron(*db, QStringLiteral("000004"), QStringLiteral("20101"), QStringLiteral(u"え"));
        // An open loan of the patron in 10101.
        tables::insertRecord(*db, QStringLiteral("kashibo"),
                             {{QStringLiteral("BOOK_ID"), 7}, {QStringLiteral("NAME_ID"), QStringLiteral("000002")},
                              {QStringLiteral("kashidashiF"), QStringLiteral("1")}, {QStringLiteral("seitoNo"), QStringLiteral("10101")}});
    }
    QStringList remaining()
    {
        // Sorted by ID, so a test can compare the whole list at once.
        QStringList out;
        Query q(*db, QStringLiteral("SELECT NAME_ID FROM name ORDER BY NAME_ID"));
        q.exec();
        while (q.next())
            out << q.text(QStringLiteral("NAME_ID"));
        return out;
    }
};

TEST_P(BatchEngineTest, ClassListSelectsTheRangeByOperationalNumber)
{
    EXPECT_EQ(test::idsAndNumbers(*selectClassListRows(*db, QStringLiteral("10101"), QStringLiteral("10199"))),
              QStringList({QStringLiteral("000002/10101"), QStringLiteral("000001/10102")}));
    // An end of 99999 takes in all four patrons.
    EXPECT_EQ(selectClassListRows(*db, QStringLiteral("10101"), QStringLiteral("99999"))->rowCount(), 4);
}

TEST_P(BatchEngineTest, DeletingARangeLeavesTheLoansInTheRegister)
{
    prompter.answers = {Answer::Yes};
    const DeletionResult r = deletePatrons(*db, QStringLiteral("10101"), QStringLiteral("10199"), prompter);
    EXPECT_EQ(r.outcome, DeletionResult::Deleted);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(prompter.texts(), QStringList{deletionQuestion()});
    EXPECT_EQ(remaining(), QStringList({QStringLiteral("000003"), QStringLiteral("000004")}));
    // Patron 000002 is gone by now, but the loan row that names the ID has to stay.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000002'")), 1);
}

TEST_P(BatchEngineTest, RefusedOrDeclinedDeletionsChangeNothing)
{
    // In the third case the end holds the letter O in place of a zero, so it is no whole number
    // and is refused like "abc" and the empty end.
    const struct {
        const char *from;
        const char *to;
        Answer answer;
        DeletionResult::Outcome outcome;
    } cases[] = {
        {"abc", "10199", Answer::Yes, DeletionResult::Refused},
        {"10101", "", Answer::Yes, DeletionResult::Refused},
        {"10101", "1O199", Answer::Yes, DeletionResult::Refused},
        {"10101", "99999", Answer::No, DeletionResult::Declined},
        // Whole numbers count by their five-digit form: "1" to "2" is not every number starting with 1.
        {"1", "2", Answer::Yes, DeletionResult::Deleted},
    };
    for (const auto &c : cases) {
        // A new prompter for each case, so that neither answers nor texts carry over from the one
        // before.
        RecordingPrompter p;
        p.answers = {c.answer};
        EXPECT_EQ(deletePatrons(*db, QString::fromLatin1(c.from), QString::fromLatin1(c.to), p).outcome, c.outcome) << c.from;
        // value(0) gives an empty string when nothing was prompted, so the comparison fails
        // cleanly instead of reading past the end.
        EXPECT_EQ(p.texts().value(0), c.outcome == DeletionResult::Refused ? rangeRefusedMessage() : deletionQuestion()) << c.from;
        // The cases share one database, so each must leave the four patrons in place. "1" to "2"
        // becomes 00001 to 00002, which matches nobody: the outcome is Deleted with no row
        // removed. Compared as typed, it would have taken 10101, 10102 and 10201.
        EXPECT_EQ(remaining().size(), 4) << c.from;
    }
}

// Tests written with TEST_P run only when their suite is instantiated for its parameters.
SORAMIRU_ON_BOTH_ENGINES(BatchEngineTest);

}  // namespace
