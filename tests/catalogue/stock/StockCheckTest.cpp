// The stock check: reset, the data file in its three forms, single scans,
// the six lists and the printed report.

#include "StockFixture.h"

#include "catalogue/stock/StockCheck.h"
#include "core/text/Cp932.h"
#include "reports/Document.h"

#include <QFile>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Runs StockCheck directly, without a window, on the eight books of addCatalogue(). Actions go
// through reset(), loadFile() and scan(); the tests then compare the tenkenF flags, the lists and
// the prompter's texts. Books 3 and 4 start as checked, which is why they turn up in nearly every
// expected list. The reports are checked on their laid-out pages.
class StockCheckTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        if (IsSkipped())
            return;
        addCatalogue();
    }
    // Writes the bytes unchanged and returns the full path; the file is closed when f goes out of
    // scope, before the caller loads it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString file = path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
    QList<qint64> listed(int item) { return column(StockCheck::listSql(item)); }
};

TEST_P(StockCheckTest, ResetAsksThenTheListsFollowTheFlags)
{
    StockCheck check(*db, prompter);
    using L = QList<qint64>;
    // Before: each item lists its group, discarded and lent books kept apart.
    EXPECT_EQ(listed(0), (L{1}));
    // Book 7, whose flags were never filled in, counts as unchecked. Book 8 is listed too, because
    // the list goes by the book's own flag and not by the register.
    EXPECT_EQ(listed(1), (L{5, 6, 7, 8}));
    EXPECT_EQ(listed(2), (L{3}));
    EXPECT_EQ(listed(3), (L{3, 4}));
    EXPECT_EQ(listed(4), (L{2, 4}));
    // Item 5 is the overlap of items 3 and 4: checked and discarded, so only book 4.
    EXPECT_EQ(listed(5), (L{4}));
    EXPECT_EQ(check.count(3), 2);

    prompter.answers = {Answer::No};
    EXPECT_FALSE(check.reset());
    EXPECT_EQ(checked(), (L{3, 4}));
    prompter.answers = {Answer::Yes};
    EXPECT_TRUE(check.reset());
    EXPECT_EQ(prompter.texts(), (QStringList{stockmsg::kResetQuestion, stockmsg::kResetQuestion}));
    EXPECT_TRUE(listed(2).isEmpty());
    // Book 3 moves over to the unchecked ones; book 4 lost its check as well but stays out as
    // discarded.
    EXPECT_EQ(listed(1), (L{3, 5, 6, 7, 8}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM BOOK WHERE tenkenF IS NULL"), 0);
}

TEST_P(StockCheckTest, DataFileInEveryFormMarksItsBooks)
{
    // The number column is found by its header, wherever it stands; without a header it is the
    // first one. Blank lines are passed over, and of a label code such as 1230000007 the last
    // seven digits count, giving book 7.
    const struct {
        const char *name;
        QByteArray bytes;
        QList<qint64> marked;
    } cases[] = {
        {"csv, header in another order", "\"SNo\",\"BOOK_ID\"\r\n1,\"5\"\r\n2,\"0000006\"\r\n", {3, 4, 5, 6}},
        {"csv, no header", "5,1\r\n6,2\r\n", {3, 4, 5, 6}},
        {"tab-separated, header", "BOOK_ID\tSNo\n7\t1\n\n8\t2\n", {3, 4, 7, 8}},
        {"one code per line, label barcodes", "0000005\r\n1230000007\r\n", {3, 4, 5, 7}},
        {"unknown numbers pass silently", "5\r\n999\r\n", {3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.entries.clear();
        // Takes back the marks of the case before, so each case starts from 3 and 4 alone.
        db->exec(QStringLiteral("UPDATE BOOK SET tenkenF = FALSE WHERE BOOK_ID NOT IN (3, 4)"));
        const StockLoadResult r = StockCheck(*db, prompter).loadFile(write(QStringLiteral("ChkTBL.csv"), c.bytes));
        EXPECT_EQ(checked(), c.marked);
        EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
        EXPECT_EQ(r.bad, 0);
    }
    // The last case: one of two numbers is not in the catalogue.
    db->exec(QStringLiteral("UPDATE BOOK SET tenkenF = FALSE"));
    const StockLoadResult r = StockCheck(*db, prompter).loadFile(write(QStringLiteral("x.txt"), "5\r\n999\r\n5\r\n"));
    EXPECT_EQ(r.rows, 3);
    // Book 5 stands in the file twice: both lines count as rows, but it is marked once.
    EXPECT_EQ(r.marked, 1);
    EXPECT_EQ(r.unknown, 1);
}

TEST_P(StockCheckTest, RowsThatAreNoNumberAreReportedOneByOneAndPassedOver)
{
    QByteArray bytes = "BOOK_ID,SNo\r\n5,1\r\n12a,2\r\n";
    // The Japanese text is written in CP932 and has to come back readable in the message.
    bytes += cp932::encode(u"ほん") + ",3\r\n6,4\r\n";
    const StockLoadResult r = StockCheck(*db, prompter).loadFile(write(QStringLiteral("ChkTBL.csv"), bytes));
    // The header is not counted, so 12a is reported as row 2.
    EXPECT_EQ(prompter.texts(), (QStringList{stockmsg::badRow("2", "12a"), stockmsg::badRow("3", QStringLiteral(u"ほん"))}));
    EXPECT_EQ(stockmsg::badRow("2", "12a"), QStringLiteral(u"2 12aのBook_IDが正しくありません。"));
    EXPECT_EQ(r.bad, 2);
    // Book 6 comes after both bad rows and is still marked.
    EXPECT_EQ(checked(), (QList<qint64>{3, 4, 5, 6}));

    // A file that is not there marks nothing and says so.
    prompter.entries.clear();
    EXPECT_FALSE(StockCheck(*db, prompter).loadFile(path("missing.csv")).error.isEmpty());
    EXPECT_EQ(prompter.entries.size(), 1u);
}

TEST_P(StockCheckTest, EachScanIsAnsweredAtOnce)
{
    StockCheck check(*db, prompter);
    // The order matters, as all codes go to one StockCheck: 5 is already checked only because
    // 0000005 came before it. A null text leaves the wording untested.
    const struct {
        const char *code;
        ScanOutcome outcome;
        qint64 id;
        const char16_t *says;
    } cases[] = {
        {"0000005", ScanOutcome::Confirmed, 5, u"0000005　確認しました。　本5"},
        {"5", ScanOutcome::AlreadyChecked, 5, u"0000005　点検済みです。　本5"},
        {"0000001", ScanOutcome::OnLoan, 1, u"0000001　貸出中の図書です。返却処理を確認してください。　本1"},
        {"0000008", ScanOutcome::OnLoan, 8, nullptr},  // lent by the register only
        {"0000002", ScanOutcome::Discarded, 2, u"0000002　廃棄図書です。書架から除いてください。　本2"},
        {"0000099", ScanOutcome::NotRegistered, 99, u"0000099　登録されていない図書番号です。"},
        {"9784065123454", ScanOutcome::NotANumber, 0, u"9784065123454　図書番号ではありません。"},
        {"ACTION", ScanOutcome::NotANumber, 0, nullptr},
        {"99999999999", ScanOutcome::NotRegistered, 9999999, nullptr},  // a label code keeps its last seven
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const ScanAnswer a = check.scan(QString::fromLatin1(c.code));
        EXPECT_EQ(a.outcome, c.outcome);
        EXPECT_EQ(a.bookId, c.id);
        if (c.says) {
            EXPECT_EQ(a.text, QString::fromUtf16(c.says));
        }
    }
    // Books on loan (1, 8) and the discarded book 2 are marked too, although their answers are
    // warnings.
    EXPECT_EQ(checked(), (QList<qint64>{1, 2, 3, 4, 5, 8}));
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_P(StockCheckTest, ReportsListTheLoansWithBorrowerAndTheOtherItemsByPlace)
{
    StockCheck check(*db, prompter);
    const report::Document loans = check.report(0, QStringLiteral(u"ひかり小学校")).layout();
    ASSERT_EQ(loans.pageCount(), 1);
    EXPECT_EQ(loans.title, QStringLiteral(u"貸出中図書"));
    const report::Page &page = loans.pages[0];
    EXPECT_EQ(page.withText(QStringLiteral(u"ひかり小学校")).size(), 1u);
    // Both open loans (one of them only in the register), with the borrower and the due date.
    EXPECT_EQ(page.withText(QStringLiteral("0000001")).size(), 1u);
    // The loan report goes by the register, so book 8 is in it although listSql(0) leaves it out.
    EXPECT_EQ(page.withText(QStringLiteral("0000008")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("0000005")).size(), 0u);  // returned
    EXPECT_EQ(page.withText(QStringLiteral("10101")).size(), 2u);
    // Only the loan of book 1 has a due date, 2026-12-20; the one of book 8 was stored without.
    EXPECT_EQ(page.withText(QStringLiteral("26/12/20")).size(), 1u);

    const report::Document unchecked = check.report(1, QString()).layout();
    EXPECT_EQ(unchecked.title, QStringLiteral(u"未確認図書(貸出除く・廃棄を除く)"));
    for (const char *n : {"0000005", "0000006", "0000007", "0000008"})
        EXPECT_EQ(unchecked.pages[0].withText(QString::fromLatin1(n)).size(), 1u) << n;
    EXPECT_EQ(unchecked.pages[0].withText(QStringLiteral("0000003")).size(), 0u);
}

SORAMIRU_ON_BOTH_ENGINES(StockCheckTest);

}  // namespace
