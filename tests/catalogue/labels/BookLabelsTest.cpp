// Book labels on both engines: the rows each window prints (skip rows first),
// the refused inputs, WK3's print marks and "大分類設定", and Regist row 1.

#include "catalogue/labels/LabelFixture.h"

#include "core/schema/SettingsRows.h"

using namespace soramiru;
using namespace soramiru::catalogue::labels;
using soramiru::test::RecordingPrompter;

namespace {

// Covers the way from a label request to the rows it prints, together with the kept settings and
// the small text helpers. A test fills a request, hands it to selectRows and gets either rows or
// an empty result with a recorded message. Skipped labels appear in the rows as leading blanks
// with negative keys, so the expected lists begin with them. Spine labels work through marks
// stored on the books, which outlive a call, so those tests plant and clear marks on purpose. The
// settings test works on its own temporary SQLite file.
class BookLabels : public test::DataTablesTest {
protected:
    Common common(int skip = 0)
    {
        Common c;
        c.skip = skip;
        c.organisationName = QStringLiteral(u"ひまわり小学校");
        return c;
    }
    qint64 count(const QString &sql) { return Query(*db, sql).scalar().toLongLong(); }
};

TEST_P(BookLabels, NumberLabelsFillThePagesAfterTheSkippedOnes)
{
    NumberLabels r;
    r.sheet = Sheet::Sheet4x11;
    r.start = QStringLiteral("1000");
    r.pages = QStringLiteral("2");
    r.common = common(5);
    const auto rows = selectRows(*db, r, prompter);
    ASSERT_TRUE(rows);
    const auto k = test::labels::keys(**rows, QStringLiteral("SNo"));
    // Skipped labels use up sheet positions: 88 less 5 leaves 83 numbers, 1000 to 1082. The
    // assertion also guards the indexing that follows.
    ASSERT_EQ(k.size(), 88u);  // two full sheets of 44
    const std::vector<qint64> skipped(k.begin(), k.begin() + 5);
    // A skip of n gives keys from -(10 + n) up to -11, here -15 to -11, so in ascending order the
    // blanks come before the book numbers.
    EXPECT_EQ(skipped, (std::vector<qint64>{-15, -14, -13, -12, -11}));
    EXPECT_EQ(k[5], 1000);
    EXPECT_EQ(k.back(), 1082);
    EXPECT_EQ((*rows)->value(5, (*rows)->column(QStringLiteral("Name"))).toString(), QStringLiteral(u"ひまわり小学校"));

    // Listed numbers print in number order; the next run rebuilds the work table.
    r.listed = true;
    r.common = common(1);
    // The list ends at its first empty entry, so 99 is missing from the rows expected below. The
    // blanks around 7 are ignored.
    r.numbers = {QStringLiteral("30"), QStringLiteral(" 7 "), QStringLiteral("1234567890"), QString(), QStringLiteral("99")};
    RecordingPrompter p;
    EXPECT_FALSE(selectRows(*db, r, p));  // ten digits: not a book number
    r.numbers[2] = QStringLiteral("123456789");
    const auto listed = selectRows(*db, r, p);
    ASSERT_TRUE(listed);
    EXPECT_EQ(test::labels::keys(**listed, QStringLiteral("SNo")), (std::vector<qint64>{-11, 7, 30, 123456789}));
    EXPECT_EQ(p.texts(), QStringList{message::badListed(QStringLiteral("1234567890"))});
}

TEST_P(BookLabels, BadNumberInputIsToldAndNothingIsSelected)
{
    struct Case {
        const char *label;
        bool listed;
        QString start, pages;
        QStringList numbers;
        int skip;
        QString message;
    };
    // A skip of 44 takes up the single page, and a list whose first entry is empty counts as empty
    // although 5 follows. Duplicates are found by value, so 05 repeats 5, while the message quotes
    // the text as typed.
    const Case cases[] = {
        {"letters", false, QStringLiteral("12a"), QStringLiteral("1"), {}, 0, message::badStart()},
        {"zero start", false, QStringLiteral("0"), QStringLiteral("1"), {}, 0, message::badStart()},
        {"empty start", false, QString(), QStringLiteral("1"), {}, 0, message::badStart()},
        {"no pages", false, QStringLiteral("1"), QStringLiteral("0"), {}, 0, message::badPages()},
        {"skip fills the sheet", false, QStringLiteral("1"), QStringLiteral("1"), {}, 44, message::nothingToPrint()},
        {"empty list", true, {}, {}, {QString(), QStringLiteral("5")}, 0, message::nothingToPrint()},
        {"letters listed", true, {}, {}, {QStringLiteral("5"), QStringLiteral("x9")}, 0, message::badListed(QStringLiteral("x9"))},
        {"listed twice", true, {}, {}, {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("05")}, 0,
         message::duplicateListed(QStringLiteral("05"))},
    };
    for (const Case &c : cases) {
        NumberLabels r;
        r.listed = c.listed;
        r.start = c.start;
        r.pages = c.pages;
        r.numbers = c.numbers;
        r.common = common(c.skip);
        RecordingPrompter p;
        EXPECT_FALSE(selectRows(*db, r, p)) << c.label;
        EXPECT_EQ(p.texts(), QStringList{c.message}) << c.label;
    }
}

TEST_P(BookLabels, TitleLabelsOnlyForExistingBooks)
{
    // Between 4 and 10 only 4, 6 and 9 exist. Books 3 and 12 lie outside on either side and would
    // show a range end that is not kept.
    test::labels::addBooks(*db, {3, 4, 6, 9, 12});
    TitleLabels r{QStringLiteral("4"), QStringLiteral("10"), common(2)};
    const auto rows = selectRows(*db, r, prompter);
    ASSERT_TRUE(rows);
    EXPECT_EQ(test::labels::keys(**rows, QStringLiteral("BOOK_ID")), (std::vector<qint64>{-12, -11, 4, 6, 9}));
    EXPECT_EQ((*rows)->value(2, (*rows)->column(QStringLiteral("syomei2"))).toString(), QStringLiteral(u"本4"));

    struct Case {
        QString start, end, message;
    };
    const Case refused[] = {
        {QStringLiteral("10"), QStringLiteral("4"), message::reversedRange()},
        {QStringLiteral("x"), QStringLiteral("4"), message::badStart()},
        {QStringLiteral("1"), QStringLiteral("4-"), message::badEnd()},
        {QStringLiteral("13"), QStringLiteral("20"), message::nothingToPrint()},  // skip rows alone print nothing
    };
    for (const Case &c : refused) {
        RecordingPrompter p;
        EXPECT_FALSE(selectRows(*db, TitleLabels{c.start, c.end, common(2)}, p)) << c.start.toStdString();
        EXPECT_EQ(p.texts(), QStringList{c.message});
    }
}

TEST_P(BookLabels, SpineLabelsMarkTheRangeOrPrintTheScannedBooks)
{
    std::vector<qint64> ids = test::labels::numbers(1, 70);
    ids.erase(std::remove(ids.begin(), ids.end(), 20), ids.end());
    test::labels::addBooks(*db, ids);
    // Book 70 lies beyond the range selected below, so its mark shows whether range mode clears
    // old marks before setting its own.
    ASSERT_TRUE(marks::mark(*db, 70));  // left over from an earlier run

    SpineLabels r;
    r.start = QStringLiteral("5");
    r.common = common(3);
    const auto rows = selectRows(*db, r, prompter);
    ASSERT_TRUE(rows);
    // One Hisago page: 60 labels less 3 skipped marks 5 to 61; number 20 has no book.
    const auto k = test::labels::keys(**rows, QStringLiteral("BOOK_ID"));
    ASSERT_EQ(k.size(), 3u + 56u);
    EXPECT_EQ(k[3], 5);
    EXPECT_EQ(k.back(), 61);
    EXPECT_EQ(std::count(k.begin(), k.end(), 20), 0);
    // The marks stay on the books after the rows are selected. Blanks carry none, so the count is
    // 56 and not 59.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yobi5_ID = 1")), 56);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 70 AND yobi5_ID = 1")), 0);

    // List mode prints what was scanned.
    marks::clear(*db);
    // mark answers false when there is no book with the number, as with 20, which was left out of
    // the seed.
    EXPECT_FALSE(marks::mark(*db, 20));
    EXPECT_FALSE(marks::mark(*db, -1));
    ASSERT_TRUE(marks::mark(*db, 33));
    ASSERT_TRUE(marks::mark(*db, 2));
    // The start of 5 is still set, but list mode ignores it, since book 2 is printed. The rows
    // come in number order although 33 was marked first.
    r.listed = true;
    r.common = common(0);
    const auto scanned = selectRows(*db, r, prompter);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(test::labels::keys(**scanned, QStringLiteral("BOOK_ID")), (std::vector<qint64>{2, 33}));
    EXPECT_EQ(test::labels::keys(*marks::marked(*db), QStringLiteral("BOOK_ID")), (std::vector<qint64>{2, 33}));
    EXPECT_TRUE(prompter.entries.empty());

    // Nothing marked: told, nothing printed.
    marks::clear(*db);
    RecordingPrompter p;
    EXPECT_FALSE(selectRows(*db, r, p));
    EXPECT_EQ(p.texts(), QStringList{message::nothingToPrint()});
    // A refused start leaves the marks as they were.
    ASSERT_TRUE(marks::mark(*db, 2));
    r.listed = false;
    r.start = QStringLiteral("abc");
    EXPECT_FALSE(selectRows(*db, r, p));
    // The one mark left is that of book 2, so the start is checked before range mode clears
    // anything.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yobi5_ID = 1")), 1);
}

// Two workstations scan spine labels at once: opening the window (which
// clears) and printing on one leave the other's list alone.
TEST_P(BookLabels, SpineLabelMarksBelongToTheirWorkstation)
{
    // Both workstations mark the same books in db; the two SQLite files below stand for the
    // settings each keeps for itself.
    test::labels::addBooks(*db, test::labels::numbers(1, 10));
    // Declared before the databases so that it is destroyed after them and removes the folder
    // last.
    QTemporaryDir folders;
    auto here = Database::openSqlite(QDir(folders.path()).filePath(QStringLiteral("a.sqlite")), QStringLiteral("ws-a"));
    auto there = Database::openSqlite(QDir(folders.path()).filePath(QStringLiteral("b.sqlite")), QStringLiteral("ws-b"));
    for (auto *s : {here.get(), there.get()})
        tables::createIfMissing(*s, schema::regist());
    const int a = marks::workstationMark(*here), b = marks::workstationMark(*there);
    EXPECT_EQ(a, marks::workstationMark(*here));  // kept
    // With equal marks the two lists would be one and the checks below would mean nothing, so the
    // test stops here.
    ASSERT_NE(a, b);
    ASSERT_TRUE(marks::mark(*db, 3, a));
    ASSERT_TRUE(marks::mark(*db, 4, a));
    marks::clear(*db, b);  // the other window opens
    ASSERT_TRUE(marks::mark(*db, 7, b));
    EXPECT_EQ(test::labels::keys(*marks::marked(*db, a), QStringLiteral("BOOK_ID")), (std::vector<qint64>{3, 4}));
    SpineLabels r;
    r.listed = true;
    r.workstation = b;
    r.common = common(0);
    const auto rows = selectRows(*db, r, prompter);
    ASSERT_TRUE(rows);
    EXPECT_EQ(test::labels::keys(**rows, QStringLiteral("BOOK_ID")), (std::vector<qint64>{7}));
    r.listed = false;
    r.start = QStringLiteral("8");
    ASSERT_TRUE(selectRows(*db, r, prompter));  // range mode clears and marks b's books only
    EXPECT_EQ(test::labels::keys(*marks::marked(*db, a), QStringLiteral("BOOK_ID")), (std::vector<qint64>{3, 4}));
}

TEST_P(BookLabels, MainClassIsTheFirstDigitOfTheClassWhereNoColourIsSet)
{
    test::labels::addBooks(*db, {1}, {{QStringLiteral("NDC_ID"), 913}});
    test::labels::addBooks(*db, {2}, {{QStringLiteral("NDC_ID"), 480}, {QStringLiteral("yobi1_ID"), 11}});
    test::labels::addBooks(*db, {3});
    test::labels::addBooks(*db, {4}, {{QStringLiteral("NDC_ID"), 70}});
    // A stored 0 counts as set: this book stays at 0 although 290 would give 2.
    test::labels::addBooks(*db, {5}, {{QStringLiteral("NDC_ID"), 290}, {QStringLiteral("yobi1_ID"), 0}});
    test::labels::addBooks(*db, {6}, {{QStringLiteral("NDC_ID"), 599.6}});  // truncated, not rounded up to 6
    test::labels::addBooks(*db, {7}, {{QStringLiteral("NDC_ID"), 99.9}});
    // The four are books 1, 4, 6 and 7. The digit is that of the hundreds, so 913 gives 9 while 70
    // and 99.9 give 0. Book 2 keeps its 11, and book 3 has no class to go by.
    EXPECT_EQ(setMainClasses(*db), 4);
    Query q(*db, QStringLiteral("SELECT BOOK_ID, yobi1_ID FROM BOOK ORDER BY BOOK_ID"));
    q.exec();
    QStringList got;
    // A null is written as nothing after the equals sign, so book 3, still unset, differs from a
    // book set to 0.
    while (q.next())
        got << q.text(QStringLiteral("BOOK_ID")) + u'=' + (q.isNull(QStringLiteral("yobi1_ID")) ? QString() : q.text(QStringLiteral("yobi1_ID")));
    EXPECT_EQ(got, QStringList({QStringLiteral("1=9"), QStringLiteral("2=11"), QStringLiteral("3="), QStringLiteral("4=0"),
                                QStringLiteral("5=0"), QStringLiteral("6=5"), QStringLiteral("7=0")}));
}

SORAMIRU_ON_BOTH_ENGINES(BookLabels);

// The first two hyphens split the call number and later ones stay in the third line, as in 2-b.
// Missing parts become empty lines, so three entries come back even for empty text. A first part
// of 24 characters is cut to 20.
TEST(BookLabelText, CallNumberSplitsIntoThreeLines)
{
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral(u"913-ア-2"), {QStringLiteral("913"), QStringLiteral(u"ア"), QStringLiteral("2")}},
        {QStringLiteral("913"), {QStringLiteral("913"), QString(), QString()}},
        {QStringLiteral(u"絵本-ア"), {QStringLiteral(u"絵本"), QStringLiteral(u"ア"), QString()}},
        {QStringLiteral("913-A-2-b"), {QStringLiteral("913"), QStringLiteral("A"), QStringLiteral("2-b")}},
        {QStringLiteral("123456789012345678901234-x"), {QStringLiteral("12345678901234567890"), QStringLiteral("x"), QString()}},
        {QString(), {QString(), QString(), QString()}},
    };
    for (const auto &[seikyu, lines] : cases)
        EXPECT_EQ(callNumberLines(seikyu), lines) << seikyu.toStdString();
    // Blanks are trimmed, and text that is not a whole number becomes 0, so 1.5 gives 0 and not 1.
    for (const auto &[text, normal] : {std::pair{"12", "12"}, {" -3 ", "-3"}, {"x", "0"}, {"", "0"}, {"1.5", "0"}})
        EXPECT_EQ(normaliseNumber(QString::fromUtf8(text)), QString::fromLatin1(normal)) << text;
}

TEST(BookLabelSettings, RowOneKeepsEachWindowsInputs)
{
    QTemporaryDir dir;
    auto settings = Database::openSqlite(dir.filePath(QStringLiteral("s.sqlite")), QStringLiteral("labels-settings"));
    tables::createIfMissing(*settings, schema::regist());
    // A first opening appends the row and shows the initial choices.
    LabelSettings s = loadSettings(*settings);
    // Loading also writes: Regist was only just created, and after the call it holds row 1.
    EXPECT_EQ(Query(*settings, QStringLiteral("SELECT COUNT(*) FROM Regist WHERE ID = 1")).scalar().toInt(), 1);
    EXPECT_EQ(s.topMm, 0);
    EXPECT_EQ(s.fontSize, 9);
    EXPECT_FALSE(s.sheet);
    EXPECT_EQ(s.paperSource, 1);

    s.start = QStringLiteral("120");
    s.end = QStringLiteral("180");
    s.topMm = -2;
    s.leftMm = 3;
    s.fontSize = 12;
    s.sheet = 2;
    s.emphasis = 3;
    s.namePosition = 1;
    s.paperSource = 0;
    // The keeper decides which fields are written. All of s is filled in, yet after a save as WK2
    // the range and the top offset come back while sheet, font size and paper source still load
    // with their initial values.
    saveSettings(*settings, Keeper::WK2, s);
    LabelSettings back = loadSettings(*settings);
    EXPECT_EQ(back.start, QStringLiteral("120"));
    EXPECT_EQ(back.end, QStringLiteral("180"));
    EXPECT_EQ(back.topMm, -2);
    EXPECT_FALSE(back.sheet);  // WK2 keeps no sheet, size or emphasis
    EXPECT_EQ(back.fontSize, 9);
    EXPECT_EQ(back.paperSource, 1);

    // The checks come after both saves, so they show what WK1 and WK3 keep between them, not which
    // of the two wrote a field.
    saveSettings(*settings, Keeper::WK1, s);
    saveSettings(*settings, Keeper::WK3, s);
    back = loadSettings(*settings);
    EXPECT_EQ(back.sheet, 2);
    EXPECT_EQ(back.emphasis, 3);
    EXPECT_EQ(back.namePosition, 1);
    EXPECT_EQ(back.fontSize, 12);
    EXPECT_EQ(back.paperSource, 0);

    // A stored size of 6 shows as 9; choices out of range leave the initial ones.
    settingsrows::writeRegist(*settings, 1, {{QStringLiteral("P6"), 6}, {QStringLiteral("P7"), 7}, {QStringLiteral("P9"), -1}});
    // Before the direct write these fields loaded as 12, 2 and 1, so the initial values seen now
    // come from the check made on loading.
    back = loadSettings(*settings);
    EXPECT_EQ(back.fontSize, 9);
    EXPECT_FALSE(back.sheet);
    EXPECT_FALSE(back.namePosition);
}

}  // namespace
