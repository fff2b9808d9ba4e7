// The code tables: default rows, the "all" lists, the grid editor and the classification list.

#include "support/KeyInput.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"
#include "support/DataFixtures.h"
#include "support/TestDatabases.h"

#include "codes/CodeTables.h"
#include "codes/NdcListReport.h"
#include "codes/TFCodeTable.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/text/Cp932.h"
#include "reports/Document.h"
#include "reports/Renderer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::RecordingPrompter;
using soramiru::test::ScratchDatabase;

namespace {

// Checks the code tables at two levels. The engine tests call the seeding and list functions
// directly and read the tables back, while the window tests drive the editors through their grid,
// model and CSV methods and watch the recorded prompts. Rows enter a table from the built-in list
// or from a seed file in the working folder, and the windows do this seeding themselves when they
// open. Seeding acts on an empty table, so what a test has already stored decides what a later
// call or opening does.
class CodeTablesTest : public test::DataTablesTest {
protected:
    // Gives one "code=name" string per row in code order. The code passes through a double, so
    // whole numbers print without a fraction (1 gives "1") while 913.6 keeps its decimal. The
    // table name is put into the text because SQL cannot bind an identifier.
    QStringList rows(const QString &table)
    {
        QStringList out;
        Query q(*db, QStringLiteral("SELECT %1_ID, %1 FROM %1 ORDER BY %1_ID").arg(table));
        q.exec();
        while (q.next())
            out << QString::number(q.value(0).toDouble()) + u'=' + q.value(1).toString();
        return out;
    }
    // Writes to the folder that the tests pass to seedDefaults. Opening with WriteOnly truncates
    // the file, so a second call replaces the earlier seed. A failed assertion leaves just this
    // helper, not the calling test.
    void writeSeed(const QByteArray &bytes)
    {
        QFile f(QDir(scratch->folder()).filePath(codes::ndcSeedFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

};

TEST_P(CodeTablesTest, EmptyTablesGetTheirDefaultsOnce)
{
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Hkn, scratch->folder()), 3);
    EXPECT_EQ(rows(QStringLiteral("HKN")), QStringList({QStringLiteral(u"1=図書室"), QStringLiteral(u"2=書庫１"), QStringLiteral(u"3=書庫２")}));
    // The return value is the number of rows added; with three rows already there, the second call
    // adds none.
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Hkn, scratch->folder()), 0);
    EXPECT_EQ(rows(QStringLiteral("HKN")).size(), 3);
    codes::seedDefaults(*db, codes::CodeTable::Ukeire, scratch->folder());
    EXPECT_EQ(rows(QStringLiteral("UKEIRE")).first(), QStringLiteral(u"1=ＡＡ書店"));

    // The comma operator finishes the seeding before rows() reads the table.
    const QStringList ndc = (codes::seedDefaults(*db, codes::CodeTable::Ndc, scratch->folder()), rows(QStringLiteral("NDC")));
    ASSERT_EQ(ndc.size(), 99);
    EXPECT_EQ(ndc.first(), QStringLiteral(u"0=＜総　記＞"));
    EXPECT_EQ(ndc.last(), QStringLiteral(u"980=ロシア文学"));
    // The run of spaces inside the name must survive unchanged.
    EXPECT_TRUE(ndc.contains(QStringLiteral(u"340=財      政")));
}

TEST_P(CodeTablesTest, TheSeedFileOfTheWorkingFolderReplacesTheBuiltInList)
{
    writeSeed(cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n")));
    // A seed file with a heading and no rows still takes precedence: the built-in 99 rows are not
    // used in its place.
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Ndc, scratch->folder()), 0);
    EXPECT_TRUE(rows(QStringLiteral("NDC")).isEmpty());  // and the next opening tries again

    // The table is still empty, so this second file is read. The expected name ends at the comma
    // even though the field is quoted, and the code keeps its fraction.
    writeSeed(cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n913.6,\"日本の小説, 物語\"\r\n")));
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Ndc, scratch->folder()), 1);
    EXPECT_EQ(rows(QStringLiteral("NDC")), QStringList({QStringLiteral(u"913.6=日本の小説")}));
}

// A seed file whose code repeats keeps the rows before it and says which code
// repeats, in Japanese; the table then has rows, so no later opening retries.
TEST_P(CodeTablesTest, ARepeatedSeedCodeIsNamedAndTheRowsBeforeItStay)
{
    writeSeed(cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n0,\"総記\"\r\n\r\n10,\"図書館\"\r\n10,\"重複\"\r\n20,\"後\"\r\n")));
    QString problem;
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Ndc, scratch->folder(), &problem), 2);
    EXPECT_EQ(problem, codes::repeatedCodeMessage(5, QStringLiteral("10")));
    EXPECT_EQ(problem, QStringLiteral(u"NDC.CSV の 5 行目: 分類コード 10 は前の行と重複しています。この行から後は登録していません。"));
    EXPECT_EQ(rows(QStringLiteral("NDC")), QStringList({QStringLiteral(u"0=総記"), QStringLiteral(u"10=図書館")}));
    // Cleared so that text left from the first call cannot be taken for a new message.
    problem.clear();
    EXPECT_EQ(codes::seedDefaults(*db, codes::CodeTable::Ndc, scratch->folder(), &problem), 0);
    EXPECT_TRUE(problem.isEmpty());
}

TEST_P(CodeTablesTest, AllListsLeadWithTheAllRowOnlyWhenTheTableHasRows)
{
    EXPECT_TRUE(codes::allList(*db, QStringLiteral("ZAIGEN")).empty());
    codes::seedDefaults(*db, codes::CodeTable::Zaigen, scratch->folder());
    const auto list = codes::allList(*db, QStringLiteral("ZAIGEN"));
    // Three default rows plus the leading row, whose code is -1.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].code, -1);
    EXPECT_EQ(list[0].name, QStringLiteral(u"(すべて)　　　　　　"));
    EXPECT_EQ(list[1].name, QStringLiteral(u"一般消耗品費"));
    // NDC has not been seeded here, so this single record makes a list of two. Its fractional code
    // must come through the list without being cut to 913.
    tables::insertRecord(*db, QStringLiteral("NDC"), {{QStringLiteral("NDC_ID"), 913.6}, {QStringLiteral("NDC"), QStringLiteral("x")}});
    const auto ndc = codes::allList(*db, QStringLiteral("NDC"));
    ASSERT_EQ(ndc.size(), 2u);
    EXPECT_DOUBLE_EQ(ndc[1].code, 913.6);
}

SORAMIRU_ON_BOTH_ENGINES(CodeTablesTest);

// Windows are built on the fixture's data module, and their messages go to a recording prompter
// that the tests can count and read.
class CodeWindowTest : public test::LocalDataModuleTest {};

TEST_F(CodeWindowTest, KeyboardEntryAndARefusedDuplicate)
{
    TFHKN window(dm, prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    QTableView *grid = window.grid();
    // Nothing was seeded by the test, so these three rows come from opening the window.
    ASSERT_EQ(window.model()->rowCount(), 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("保管場所マスター"));

    // From the last name, Enter opens a new row; code, Enter, name, Enter posts it.
    grid->setFocus();
    grid->setCurrentIndex(window.model()->index(2, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(window.model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex(), window.model()->index(3, 0));
    // Keys go to whichever widget has the focus, because the grid puts an editor over the current
    // cell and the focus moves as Return goes from cell to cell.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    test::typeText(QApplication::focusWidget(), QStringLiteral(u"絵本コーナー"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Read from the database and not from the model, which would also show a row not yet posted.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT HKN FROM HKN WHERE HKN_ID = 7")).scalar().toString(),
              QStringLiteral(u"絵本コーナー"));
    test::saveScreenshot(&window, QStringLiteral("TFHKN"));

    // A code that is there already: the engine's message, and the row stays in editing.
    const int before = prompter.count(RecordingPrompter::Entry::Warn);
    window.navigatorButton(QStringLiteral("insert"))->click();
    // The insert button makes the new row current, so its position is taken from the grid instead
    // of being assumed.
    const int r = grid->currentIndex().row();
    // Code 2 belongs to one of the default rows, so posting must collide with it.
    window.model()->setData(window.model()->index(r, 0), QStringLiteral("2"));
    window.model()->setData(window.model()->index(r, 1), QStringLiteral("dup"));
    EXPECT_FALSE(window.postPending());
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), before + 1);
    EXPECT_TRUE(window.model()->hasPendingRow());
    // Three defaults and the row with code 7; the refused duplicate is not among them.
    EXPECT_EQ(tables::rowCount(dm.data(), QStringLiteral("HKN")), 4);
    // Letters for a number are not taken.
    EXPECT_FALSE(window.model()->setData(window.model()->index(r, 0), QStringLiteral("abc")));
}

TEST_F(CodeWindowTest, ANonNumberInTheCodeCellIsRefusedWithAMessageAndStaysInEditing)
{
    TFHKN window(dm, prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    QTableView *grid = window.grid();
    grid->setFocus();
    grid->setCurrentIndex(window.model()->index(2, 1));
    QTest::keyClick(grid, Qt::Key_Return);  // a new row, at its code
    ASSERT_EQ(window.model()->rowCount(), 4);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Lets queued events run before the message, the current cell and the focus are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral(u"'abc' は有効な整数値ではありません。")}));
    // Still the code cell of the new row, its editor holding what was typed.
    EXPECT_EQ(grid->currentIndex(), window.model()->index(3, 0));
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));  // codes are typed without the input method
    // Saving with the refused text open refuses again; nothing is written.
    EXPECT_FALSE(window.postPending());
    QCoreApplication::processEvents();
    // One warning from Return and one from postPending.
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 2);
    EXPECT_EQ(tables::rowCount(dm.data(), QStringLiteral("HKN")), 3);

    // Mended, the row goes on as usual.
    edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    // Without clearing, the 8 would be added to the refused text.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("8"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), window.model()->index(3, 1));
    auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->testAttribute(Qt::WA_InputMethodEnabled));  // names with it
    test::typeText(name, QStringLiteral(u"絵本"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT HKN FROM HKN WHERE HKN_ID = 8")).scalar().toString(), QStringLiteral(u"絵本"));
    // Still two, so the mended row was posted without a further warning.
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 2);
}

TEST_F(CodeWindowTest, ClassificationListRunsDownThreeColumns)
{
    codes::seedDefaults(dm.data(), codes::CodeTable::Ndc, dir.path());
    const report::Document doc = codes::ndcListReport(dm.data()).layout();
    ASSERT_EQ(doc.pageCount(), 1);
    const auto first = doc.pages[0].withText(QStringLiteral(u"＜総　記＞"));
    const auto last = doc.pages[0].withText(QStringLiteral(u"ロシア文学"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // The first entry stands at the top of the list and the last at its end; a left edge more than
    // 100 units further right shows that the list has moved on to another column.
    EXPECT_GT(last[0]->rect.left(), first[0]->rect.left() + 100);  // in the third column
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("NDCコード一覧表")).size(), 1u);
    EXPECT_EQ(doc.pages[0].withText(QStringLiteral("NDC分類名")).size(), 3u);  // a column header per column
    // Creates the folder for the PDF below; mkpath also succeeds when the folder is already there.
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(report::writePdf(doc, QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/ndc-list.pdf")));

    TFNDC window(dm, prompter);
    // The table was filled above, so opening the window adds nothing to the 99 rows.
    EXPECT_EQ(window.model()->rowCount(), 99);
    test::saveScreenshot(&window, QStringLiteral("TFNDC"));
}

TEST_F(CodeWindowTest, EachWindowOpensOnItsTableWithItsDefaults)
{
    // Factories let one loop build four different window types, each created when its turn comes
    // and destroyed before the next.
    const struct { std::function<std::unique_ptr<TFCodeTable>()> make; const char *caption; int rows; } windows[] = {
        {[&] { return std::make_unique<TFNDC>(dm, prompter); }, "図書分類マスター", 99},
        {[&] { return std::make_unique<TFHKN>(dm, prompter); }, "保管場所マスター", 3},
        {[&] { return std::make_unique<TFZAIGEN>(dm, prompter); }, "財源マスター", 3},
        {[&] { return std::make_unique<TFUKEIRE>(dm, prompter); }, "FUKEIRE", 3},
    };
    for (const auto &w : windows) {
        auto window = w.make();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(w.caption));
        EXPECT_EQ(window->model()->rowCount(), w.rows);
        // Takes the part after the last colon, so a class name such as ns::TFNDC gives a file name
        // without the namespace.
        test::saveScreenshot(window.get(), QString::fromLatin1(window->metaObject()->className()).section(u':', -1));
    }
}

TEST_F(CodeWindowTest, ASeedFileThatRepeatsACodeIsToldAndTheWindowStillOpens)
{
    QFile seed(QDir(dir.path()).filePath(codes::ndcSeedFileName()));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n10,\"図書館\"\r\n10,\"図書館学\"\r\n")));
    // Closing flushes the bytes to disk before the window reads the file.
    seed.close();
    std::unique_ptr<TFNDC> window;
    // A repeated code must end in a message and not in an exception leaving the constructor.
    ASSERT_NO_THROW(window = std::make_unique<TFNDC>(dm, prompter));
    // Which code repeats, in Japanese; the row before it stays, so the next opening says nothing.
    EXPECT_EQ(prompter.texts(), QStringList{codes::repeatedCodeMessage(3, QStringLiteral("10"))});
    EXPECT_EQ(window->model()->rowCount(), 1);
    // The first window is gone and its messages are cleared before the second opens, so any entry
    // found afterwards belongs to the second opening.
    window.reset();
    prompter.entries.clear();
    window = std::make_unique<TFNDC>(dm, prompter);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(window->model()->rowCount(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("図書分類マスター"));
}

TEST_F(CodeWindowTest, ClassificationCsvOutAndIn)
{
    TFNDC window(dm, prompter);
    const QString file = QDir(dir.path()).filePath(TFNDC::defaultCsvName());
    window.writeCsv(file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // readLine keeps the line ending, so the CR LF pair is checked along with the quoted headings.
    EXPECT_EQ(cp932::decode(written.readLine()), QStringLiteral(u"\"NDCコード\",\"分類名\"\r\n"));
    written.close();
    // With the table emptied, each of the 99 exported rows counts as an addition in the review.
    tables::empty(dm.data(), QStringLiteral("NDC"));
    // The review comes first: cancelled, nothing is read.
    bool accept = false;
    qint64 reviewedAdds = 0;
    // The reviewer's return value decides whether the import goes on. It captures accept by
    // reference, so changing the variable later changes the answer for the second readCsv without
    // installing another reviewer.
    window.setReviewer([&](const tableio::ImportReview &review, const QString &) {
        reviewedAdds = review.added;
        return accept;
    });
    window.readCsv(file);
    EXPECT_EQ(reviewedAdds, 99);
    EXPECT_EQ(window.model()->rowCount(), 0);
    accept = true;
    window.readCsv(file);
    EXPECT_EQ(window.model()->rowCount(), 99);
    EXPECT_TRUE(prompter.entries.empty());
}

// 取込実行 writes the lines the review showed, even when the file changed on
// disk while the review was open.
TEST_F(CodeWindowTest, TheRunWritesWhatTheReviewShowed)
{
    TFNDC window(dm, prompter);
    const QString file = QDir(dir.path()).filePath(QStringLiteral("ndc.csv"));
    // The local QFile closes when the lambda returns, so the text is complete on disk before
    // anyone reads it.
    auto put = [&](const QString &text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(text));
    };
    put(QStringLiteral(u"NDCコード,分類名\r\n0,\"総記\"\r\n10,\"図書館\"\r\n"));
    window.setReviewer([&](const tableio::ImportReview &review, const QString &) {
        EXPECT_EQ(review.added, 2);
        // Rewrites the file between review and run. A run that read it again would store another
        // name for code 0 and bring in 30 and 40.
        put(QStringLiteral(u"NDCコード,分類名\r\n0,\"別物\"\r\n30,\"知らない\"\r\n40,\"行\"\r\n"));
        return true;
    });
    window.readCsv(file);
    QStringList rows;
    Query q(dm.data(), QStringLiteral("SELECT NDC_ID, NDC FROM NDC ORDER BY NDC_ID"));
    q.exec();
    while (q.next())
        rows << q.value(0).toString() + u'=' + q.value(1).toString();
    // The window opened on the built-in list, so finding just these two rows also shows that the
    // import replaces the table's contents and does not add to them.
    EXPECT_EQ(rows, QStringList({QStringLiteral(u"0=総記"), QStringLiteral(u"10=図書館")}));
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'\n').toStdString();
}

}  // namespace
