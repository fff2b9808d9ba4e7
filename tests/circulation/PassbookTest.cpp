// The reading passbook on both engines, read back from the PDF: the lines
// of a pupil's whole record with the running counts, a continued run that
// prints on the same page below the last line of the run before, and a
// pupil who read nothing new left out.

#include "DeskFixture.h"

#include "circulation/passbook/Passbook.h"
#include "core/loans/LoanStore.h"
#include "reports/Renderer.h"
#include "reports/ExternalTools.h"

#include <QProcess>
#include <QRegularExpression>

using namespace soramiru;
using namespace soramiru::circulation;
using soramiru::test::DeskFixture;

namespace {

struct Word {
    QString text;
    int page = 0;
    double x = 0, y = 0;  // points from the page's top-left corner
};

// Every word of the PDF with its page and position (pdftotext -bbox).
std::vector<Word> pdfWords(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> words;
    int page = 0;
    static const QRegularExpression tag(
        QString::fromUtf8(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.push_back({m.captured(3), page, m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

const Word *find(const std::vector<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

class PassbookTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        if (!db)
            return;
        addPatron(QStringLiteral("000001"), QStringLiteral("30101"), QStringLiteral("青木"));
        addPatron(QStringLiteral("000002"), QStringLiteral("30102"), QStringLiteral("井上"));
        addPatron(QStringLiteral("000003"), QStringLiteral("30201"), QStringLiteral("上田"));
    }
    // n books read one after the other, a day each, with 10, 20, ... pages.
    void read(const QString &who, int n, QDate from)
    {
        for (int i = 0; i < n; ++i) {
            const qint64 id = ++lastBook_;
            addBook(id, QStringLiteral("本%1").arg(id));
            Query(*db, QStringLiteral("UPDATE BOOK SET cyosya1 = :PM1, pageSuu = :PM2 WHERE BOOK_ID = :PM3"))
                .bind(QStringLiteral("PM1"), QStringLiteral("著者%1").arg(id))
                .bind(QStringLiteral("PM2"), QStringLiteral("%1p").arg(id * 10))
                .bind(QStringLiteral("PM3"), id)
                .exec();
            const QDate on = from.addDays(i);
            ASSERT_EQ(LendResult::Lent, LoanStore(*db).lend(who, {id}, on, on.addDays(7)).kind);
            ASSERT_TRUE(LoanStore(*db).close(id, on.addDays(1), CloseHow::Return));
        }
    }
    // Prints as the command does and reads the words back.
    std::vector<Word> print(const PassbookRequest &request, const QString &name)
    {
        Passbook book(*db);
        const auto pupils = book.collect(request);
        if (pupils.empty())
            return {};
        const QString pdf = path(name);
        QString error;
        EXPECT_TRUE(report::writePdf(Passbook::layout(pupils, request.pages).layout(), pdf, &error)) << error.toStdString();
        book.remember(pupils);
        return pdfWords(pdf);
    }
    qint64 lastBook_ = 0;
};

TEST_P(PassbookTest, AWholeRecordWithItsRunningCounts)
{
    SORAMIRU_REQUIRE_TOOL("pdftotext");
    read(QStringLiteral("000001"), 3, QDate(2026, 4, 10));
    PassbookRequest r;
    r.nameId = QStringLiteral("000001");
    r.start = PassbookRequest::Start::FromStart;
    const auto words = print(r, QStringLiteral("whole.pdf"));
    // Row by row: count, day, title, author, pages, pages so far.
    QStringList rows;
    for (const Word &w : words)
        if (w.y > 100)
            rows << w.text;
    EXPECT_EQ(QStringLiteral("1 2026/04/10 本1 著者1 10 10 2 2026/04/11 本2 著者2 20 30 3 2026/04/12 本3 著者3 30 60"),
              rows.join(u' '));
    ASSERT_TRUE(find(words, QStringLiteral("3年1組1番")));
    EXPECT_TRUE(find(words, QStringLiteral("1ページ")));
    EXPECT_EQ(3, Passbook(*db).lastPrinted(QStringLiteral("000001")));
}

TEST_P(PassbookTest, AContinuedRunPrintsBelowTheLastLineOnTheSamePage)
{
    SORAMIRU_REQUIRE_TOOL("pdftotext");
    read(QStringLiteral("000001"), 23, QDate(2026, 4, 10));
    PassbookRequest r;
    r.nameId = QStringLiteral("000001");
    const auto first = print(r, QStringLiteral("first.pdf"));
    ASSERT_EQ(2, first.back().page);
    const Word *line21 = find(first, QStringLiteral("本21"));
    ASSERT_TRUE(line21);
    EXPECT_EQ(2, line21->page);

    // Three more books: the next run starts on passbook page 2 at its fourth row.
    read(QStringLiteral("000001"), 3, QDate(2026, 6, 1));
    const auto next = print(r, QStringLiteral("next.pdf"));
    EXPECT_FALSE(find(next, QStringLiteral("本23")));
    const Word *line24 = find(next, QStringLiteral("本24"));
    ASSERT_TRUE(line24);
    EXPECT_EQ(1, line24->page);
    EXPECT_TRUE(find(next, QStringLiteral("2ページ")));
    EXPECT_NEAR(line24->y - line21->y, 3 * 8 * 72 / 25.4, 1.0);
    EXPECT_NEAR(line24->x, line21->x, 0.5);
    EXPECT_TRUE(find(next, QStringLiteral("26")));  // the running count goes on
    EXPECT_EQ(26, Passbook(*db).lastPrinted(QStringLiteral("000001")));

    // Nothing new: nothing to print.
    EXPECT_TRUE(print(r, QStringLiteral("none.pdf")).empty());
    // 最初から: the whole record again, from page 1.
    r.start = PassbookRequest::Start::FromStart;
    const auto again = print(r, QStringLiteral("again.pdf"));
    ASSERT_TRUE(find(again, QStringLiteral("本1")));
    EXPECT_EQ(2, again.back().page);
}

TEST_P(PassbookTest, AClassTakesItsPupilsWhoReadSomethingNew)
{
    read(QStringLiteral("000002"), 2, QDate(2026, 4, 10));
    read(QStringLiteral("000003"), 1, QDate(2026, 4, 10));  // another class
    PassbookRequest r;
    r.classPrefix = QStringLiteral("301");
    const auto pupils = Passbook(*db).collect(r);
    ASSERT_EQ(1u, pupils.size());
    EXPECT_EQ(QStringLiteral("000002"), pupils[0].nameId);
    // From a day: that day's lines on, numbered as in the whole record.
    r.start = PassbookRequest::Start::FromDate;
    r.from = QDate(2026, 4, 11);
    const auto later = Passbook(*db).collect(r);
    ASSERT_EQ(1u, later.size());
    ASSERT_EQ(1u, later[0].lines.size());
    EXPECT_EQ(2, later[0].lines[0].number);
    EXPECT_EQ(30, later[0].lines[0].totalPages);
}

SORAMIRU_ON_BOTH_ENGINES(PassbookTest);

TEST(PassbookRequests, WhatCannotBePrinted)
{
    PassbookRequest both;
    both.nameId = QStringLiteral("000001");
    both.classPrefix = QStringLiteral("301");
    PassbookRequest neither;
    PassbookRequest badClass;
    badClass.classPrefix = QStringLiteral("3年");
    PassbookRequest noDay;
    noDay.nameId = QStringLiteral("000001");
    noDay.start = PassbookRequest::Start::FromDate;
    for (const PassbookRequest *r : {&both, &neither, &badClass, &noDay})
        EXPECT_TRUE(Passbook::requestError(*r));
    PassbookRequest good;
    good.classPrefix = QStringLiteral("301");
    EXPECT_FALSE(Passbook::requestError(good));
}

}  // namespace
