// The overdue lists on both engines: which loans they hold, their order, the
// refused ranges, the four printed forms and the on-loan list (golden first
// pages), the remembered range and the letter preface.

#include "circulation/overdue/OverdueFixture.h"

#include "circulation/overdue/Overdue.h"
#include "core/AppError.h"
#include "core/text/Rtf.h"
#include "reports/Document.h"
#include "reports/Renderer.h"
#include "support/Golden.h"

#include <QCoreApplication>
#include <QFile>

using namespace soramiru;
using namespace soramiru::test;
using namespace soramiru::circulation;

namespace {

// Runs the loan queries against a seeded database and checks what comes back, then feeds the same
// rows to the report builders and checks the laid-out pages. Rows pass from overdue() or
// onLoanRows() into a list or letter builder, whose layout() yields a Document that is searched
// for texts and compared with a golden file. The expected book numbers and counts depend on the
// loans the base fixture seeds, so changing those loans shifts many expectations at once. The
// Preface tests further down stand apart: they only write and read a text file in a temporary
// folder.
class Overdue : public OverdueTest {
protected:
    // Puts the cutoff last so that tests can leave it out, while overdueLoans takes it first. With
    // no arguments it asks for 10101 to 99999, by number, due by today().
    std::vector<OverdueRow> overdue(const QString &from = QStringLiteral("10101"), const QString &to = QStringLiteral("99999"),
                                    OverdueOrder order = OverdueOrder::ByNumber, QDate cutoff = today())
    {
        return overdueLoans(*db, cutoff, from, to, order);
    }
    // One page as a picture under build/screenshots/, to look at.
    static void savePage(const report::Document &doc, const QString &name)
    {
        // The folder has to exist first, because saving an image does not create directories;
        // mkpath also succeeds when it is already there.
        QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
        // Page index 0: only the first page is drawn, however long the document is.
        report::renderPage(doc, 0, 120).save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + name
                                             + QStringLiteral(".png"));
    }
};

TEST_P(Overdue, DueByTheCutOffWithinTheRangeAndStillOnTheRegister)
{
    // Due today is overdue, tomorrow is not; the returned loan and the
    // deleted patron's loan never appear.
    EXPECT_EQ(bookIds(overdue()), QStringLiteral("2 1 5 6"));
    EXPECT_EQ(bookIds(overdue(QStringLiteral("10101"), QStringLiteral("99999"), OverdueOrder::ByNumber, today().addDays(1))),
              QStringLiteral("2 1 3 5 6"));
    // Bounds that both begin with the grade digit 1: first grade only.
    EXPECT_EQ(bookIds(overdue(QStringLiteral("10000"), QStringLiteral("19999"))), QStringLiteral("2 1 5"));
    // Equal bounds still find that one patron's two loans, so both ends of the range are
    // inclusive.
    EXPECT_EQ(bookIds(overdue(QStringLiteral("10101"), QStringLiteral("10101"))), QStringLiteral("2 1"));
    // Due-date order, then the number.
    EXPECT_EQ(bookIds(overdue(QStringLiteral("10101"), QStringLiteral("99999"), OverdueOrder::ByDueDate)),
              QStringLiteral("5 6 2 1"));

    const auto rows = overdue();
    // Stops the test here on a wrong count, since the lines below index up to rows[3].
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].seitoNo, QStringLiteral("10102"));
    EXPECT_EQ(rows[2].name, QStringLiteral("井上　花子"));
    EXPECT_TRUE(rows[2].reserved);
    EXPECT_FALSE(rows[0].reserved);
    // The first row is book 2, due on the 10th; the same patron's book 1, due on the 15th, follows
    // it. Within one number the earlier due date comes first.
    EXPECT_EQ(rows[0].due, QDate(2026, 12, 10));
    // The class is the leading three digits of the number, here 201.
    EXPECT_EQ(classOf(rows[3].seitoNo), QStringLiteral("201"));
}

TEST_P(Overdue, RangeComparesTheCurrentNumberNotTheLoansNumber)
{
    // The loan keeps the number of the day it was lent; the lists follow the patron.
    Query(*db, QStringLiteral("UPDATE name SET seito_No = '20102' WHERE NAME_ID = '000002'")).exec();
    // Book 5 belongs to patron 000002. With the number now 20102 it enters the 20000 to 29999
    // range and sorts after book 6, though it was in the first-grade range before the update.
    EXPECT_EQ(bookIds(overdue(QStringLiteral("20000"), QStringLiteral("29999"))), QStringLiteral("6 5"));
}

TEST_P(Overdue, BadRangesAreRefusedWithAMessage)
{
    // Each case pairs a range with a fragment its message must contain, so the wording around the
    // fragment may change. The full-width digits matter because QChar::isDigit accepts them: a
    // check built on it would let them through. The 13-digit start is also numerically above
    // 99999, yet the length is what must be reported.
    struct Case {
        const char16_t *from, *to, *says;
    } cases[] = {
        {u"1a101", u"99999", u"数字"},
        {u"10101", u"９９９９９", u"数字"},
        {u"20000", u"10000", u"開始番号が終了番号より大きく"},
        {u"", u"99999", u"範囲を入力"},
        {u"1234567890123", u"99999", u"12桁"},
    };
    for (const Case &c : cases) {
        try {
            overdue(QString::fromUtf16(c.from), QString::fromUtf16(c.to));
            // Reached only when no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << "accepted " << QString::fromUtf16(c.from).toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.says))) << e.message().toStdString();
        }
    }
}

TEST_P(Overdue, ClassListsBreakOrFollowOnByClass)
{
    const auto rows = overdue();
    const report::Document paged = classList(rows, organisation(), true).layout();
    const report::Document continuous = classList(rows, organisation(), false).layout();
    // Four rows in two classes: three in 101 and one in 201. Paged gives each class its own page,
    // continuous puts both on one.
    EXPECT_EQ(paged.pageCount(), 2);
    EXPECT_EQ(continuous.pageCount(), 1);
    EXPECT_EQ(paged.pages[0].withText(QStringLiteral("クラス　101")).size(), 1u);
    EXPECT_EQ(paged.pages[1].withText(QStringLiteral("クラス　201")).size(), 1u);
    EXPECT_TRUE(continuous.pages[0].withText(QStringLiteral("クラス　101")).empty());
    // Every class ends with its own count.
    EXPECT_EQ(continuous.pages[0].withText(QStringLiteral("件数　　3")).size(), 1u);
    EXPECT_EQ(continuous.pages[0].withText(QStringLiteral("件数　　1")).size(), 1u);
    // Each class brings its own heading, so the list title stands twice on the single page.
    EXPECT_EQ(continuous.pages[0].withText(QStringLiteral("未返却図書一覧表")).size(), 2u);
    // Both engines are compared with the same golden file, so row order and text must not differ
    // between them.
    EXPECT_TRUE(matchesGolden(paged, QStringLiteral("circulation/overdue/golden/class_paged.txt")));
    EXPECT_TRUE(matchesGolden(continuous, QStringLiteral("circulation/overdue/golden/class_continuous.txt")));
    // The picture names carry no engine, so only the SQLite run writes them. They are for viewing
    // and decide nothing in the test.
    if (GetParam() == Engine::SQLite) {
        savePage(paged, QStringLiteral("overdue_class_paged"));
        savePage(continuous, QStringLiteral("overdue_class_continuous"));
    }
}

TEST_P(Overdue, PagedClassRepeatsItsHeaderOnEveryPage)
{
    // Books 100 to 149, all for the patron of class 101 and due on 1 December, before the cutoff,
    // so they join the seeded loans.
    for (int i = 0; i < 50; ++i)
        dueLoan(100 + i, QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("1"), QDate(2026, 12, 1));
    const report::Document paged = classList(overdue(), organisation(), true).layout();
    ASSERT_EQ(paged.pageCount(), 3);  // class 101 over two pages, then 201
    for (int p : {0, 1})
        EXPECT_EQ(paged.pages[std::size_t(p)].withText(QStringLiteral("クラス　101")).size(), 1u) << p;
    EXPECT_EQ(paged.pages[1].withText(QStringLiteral("返却予定日")).size(), 1u);
    // 50 added loans plus the seeded books 2, 1 and 5 make 53. The count covers the whole class
    // and stands on its last page, not a subtotal per page.
    EXPECT_EQ(paged.pages[1].withText(QStringLiteral("件数　　53")).size(), 1u);
    EXPECT_EQ(paged.pages[2].withText(QStringLiteral("件数　　1")).size(), 1u);
}

TEST_P(Overdue, DueDateListCountsPagesOfAll)
{
    const report::Document doc = dueDateList(overdue(QStringLiteral("10101"), QStringLiteral("99999"), OverdueOrder::ByDueDate),
                                             organisation()).layout();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("1 of 1")).size(), 1u);
    // One count over all four rows: this list is not split by class.
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("件数　　4")).size(), 1u);
    EXPECT_TRUE(matchesGolden(doc, QStringLiteral("circulation/overdue/golden/due_date.txt")));
    if (GetParam() == Engine::SQLite)
        savePage(doc, QStringLiteral("overdue_due_date"));
}

TEST_P(Overdue, OneLetterPerPatronWithOneRowPerBook)
{
    const QString preface = QStringLiteral("下記の図書の返却期限が過ぎています。\n早めに図書室へ返してください。");
    const auto rows = overdue();
    const report::Document doc = requestLetters(rows, organisation(), preface, true, today()).layout();
    // Four rows but three letters, because books 2 and 1 belong to the same patron and share the
    // first one.
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("10101　　青木　一郎")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("0000002")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("0000001")).size(), 1u);
    EXPECT_TRUE(doc.pages[0].withText(QStringLiteral("0000005")).empty());
    // The second letter is for the patron of book 5, the row flagged as reserved above.
    EXPECT_EQ(doc.pages[1].withText(QStringLiteral("あり")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("2026/12/15")).size(), 2u);  // printed on, and book 1's due date
    EXPECT_TRUE(matchesGolden(doc, QStringLiteral("circulation/overdue/golden/letters.txt")));
    if (GetParam() == Engine::SQLite)
        savePage(doc, QStringLiteral("overdue_letter"));

    // Without titles the cells (and their frames) stay, empty.
    const report::Document bare = requestLetters(rows, organisation(), preface, false, today()).layout();
    EXPECT_TRUE(bare.pages[0].withText(QStringLiteral("はらぺこあおむし")).empty());
    // Equal item counts show that dropping the titles blanks their cells without removing any item
    // from the page.
    EXPECT_EQ(bare.pages[0].items.size(), doc.pages[0].items.size());
}

TEST_P(Overdue, OnLoanListInItsFourOrdersKeepsDeletedPatrons)
{
    // 番号 is the loan's own number; the deleted patron's loan stays, nameless.
    const auto byNumber = onLoanRows(*db, OnLoanOrder::ByNumber);
    // Two more than the overdue list: book 3, not due until tomorrow, and book 7, whose patron is
    // deleted. No cutoff or patron range applies here.
    EXPECT_EQ(bookIds(byNumber), QStringLiteral("2 1 3 5 6 7"));
    EXPECT_EQ(byNumber.back().seitoNo, QStringLiteral("30101"));
    EXPECT_TRUE(byNumber.back().name.isEmpty());
    EXPECT_EQ(bookIds(onLoanRows(*db, OnLoanOrder::ByBook)), QStringLiteral("1 2 3 5 6 7"));
    // Lending dates and due dates rank these six loans alike, so this order and the next read the
    // same.
    EXPECT_EQ(bookIds(onLoanRows(*db, OnLoanOrder::ByLent)), QStringLiteral("5 7 6 2 1 3"));
    EXPECT_EQ(bookIds(onLoanRows(*db, OnLoanOrder::ByDue)), QStringLiteral("5 7 6 2 1 3"));

    const report::Document doc = onLoanList(byNumber, organisation()).layout();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("件数　　6")).size(), 1u);
    EXPECT_TRUE(matchesGolden(doc, QStringLiteral("circulation/overdue/golden/on_loan.txt")));
    if (GetParam() == Engine::SQLite)
        savePage(doc, QStringLiteral("on_loan_list"));
}

TEST_P(Overdue, RangeRememberedInItsSettingsRow)
{
    // The settings table must exist before the range is loaded from it.
    tables::createIfMissing(*db, schema::regist());
    const OverdueRange first = loadOverdueRange(*db);
    EXPECT_EQ(first.from, QStringLiteral("10101"));
    EXPECT_EQ(first.to, QStringLiteral("99999"));
    // Counted before anything is saved: the row is already there after the first load, and there
    // is just one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Regist WHERE ID = 45")), 1);
    saveOverdueRange(*db, {QStringLiteral("20101"), QStringLiteral("29999")});
    const OverdueRange again = loadOverdueRange(*db);
    EXPECT_EQ(again.from, QStringLiteral("20101"));
    EXPECT_EQ(again.to, QStringLiteral("29999"));
}

SORAMIRU_ON_BOTH_ENGINES(Overdue);

// The preface file needs no database.
class Preface : public ::testing::Test {
protected:
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("Memo1.txt")); }
    // Opening with WriteOnly truncates, so a second call replaces the earlier content. The file is
    // closed when f goes out of scope, so the bytes are on disk before loadPreface reads them. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void write(const QByteArray &bytes)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A new folder for each test, removed with the fixture, so the first load finds no file.
    QTemporaryDir dir;
};

TEST_F(Preface, RoundTripsAsRichTextAndAnEmptyOneStaysEmpty)
{
    EXPECT_TRUE(loadPreface(file()).text.isEmpty());  // no file yet: nothing, no complaint
    EXPECT_TRUE(loadPreface(file()).error.isEmpty());
    const QString text = QStringLiteral("返却日を過ぎています。\n至急返却してください。");
    ASSERT_TRUE(savePreface(file(), text));
    {
        // Closed before the next save: Windows replaces no file another handle holds.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith("{\\rtf1"));
    }
    // The line break inside the text has to survive the trip through rich text.
    EXPECT_EQ(loadPreface(file()).text, text);

    // Saving an empty text still writes a file, and loading it reports no error, just as when no
    // file exists.
    ASSERT_TRUE(savePreface(file(), QString()));
    EXPECT_TRUE(QFile::exists(file()));
    const PrefaceLoad empty = loadPreface(file());
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_TRUE(empty.error.isEmpty());
}

TEST_F(Preface, ReadsWhatEarlierEditorsWroteAndRefusesDamagedFiles)
{
    // An older editing box: Japanese code page, Shift-JIS escapes, a font table.
    write("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 MS UI Gothic;}}\\f0\\fs20 "
          "\\'95\\'d4\\'8b\\'70\\par }");
    // The four escaped bytes form two double-byte characters, so they must be decoded in pairs
    // under the Japanese code page. The font name and the closing paragraph mark must not show up
    // in the text.
    EXPECT_EQ(loadPreface(file()).text, QStringLiteral("返却"));

    // The first sample breaks off before its closing brace, the second is not rich text at all.
    // The length 12 is given explicitly because the zero bytes would otherwise end the array after
    // four.
    for (const QByteArray &bad : {QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'95\\'d4"), QByteArray("PK\x03\x04\0\0binary", 12)}) {
        write(bad);
        const PrefaceLoad p = loadPreface(file());
        // The cut-off sample does hold a readable character, but a damaged file must yield no
        // partial text, only the error.
        EXPECT_TRUE(p.text.isEmpty());
        EXPECT_TRUE(p.error.contains(QStringLiteral("壊れている"))) << p.error.toStdString();
    }
}

}  // namespace
