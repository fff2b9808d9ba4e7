// The register and new-school-year windows under the keyboard, with a
// picture of each saved to look at.

#include "support/DataFixtures.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "circulation/register/Readjustment.h"
#include "circulation/register/TCyosei.h"
#include "circulation/register/TKoushin.h"
#include "circulation/register/Tkashibo.h"
#include "circulation/register/Tkoushin2.h"
#include "circulation/register/RegisterWindows.h"
#include "controls/grid/TLibXGrid.h"
#include "controls/range/RangeDialogs.h"
#include "core/db/Query.h"
#include "core/widgets/MainMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace soramiru;

namespace {

// Runs the register and new-school-year windows against a small seeded database, pressing keys and
// clicking buttons as a user would, then asks the tables by SQL what was really written. Each test
// builds its own window over the fixture's data module. Questions and messages go to the recording
// prompter, which takes its answers from a list the test fills beforehand. Dialogs that block are
// answered by a zero timer queued before the click that opens them. The tests depend on the three
// patrons, two books and two loans from SetUp, so changing a seeded row changes the expected
// counts.
class RegisterWindows : public test::LocalDataModuleTest {
protected:
    // The register and the stored totals disagree on purpose. Patron 000001 has book 1 on an open
    // loan (kashidashiF '1'), yet the book's own flag is FALSE and the patron's mihenkyakuSU is 0,
    // which gives the readjustment something to correct. Patron 000002 has no loan, and 000003 has
    // only a closed one.
    void SetUp() override
    {
        // The inserts below go through dm, so the base fixture has to be set up first.
        LocalDataModuleTest::SetUp();
        auto &db = dm.data();
        db.exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES "
                               "('000001', '30101', '青木', 0), ('000002', '30102', '井上', 0), ('000003', '20101', '上田', 0)"));
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, kashidashiF) VALUES (1, 'ぐりとぐら', FALSE), (2, 'スイミー', FALSE)"));
        db.exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, henkyakuyotei) VALUES "
                               "(1, '000001', '30101', '1', '2026-12-01', '2026-12-15'), "
                               "(2, '000003', '20101', '', '2026-11-01', '2026-11-15')"));
    }
    // Takes the first value of the result as a number. A null or non-numeric value becomes 0, so
    // an expectation of 0 would not tell an empty result from a real zero.
    qint64 scalar(const QString &sql) { return Query(dm.data(), sql).scalar().toLongLong(); }
    static void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }

    // Lent to the run context by pointer. As a fixture member it outlives the window that each
    // test body creates.
    RangeDialogs ranges;
};

TEST_F(RegisterWindows, MenuButtonsOpenTheirWindows)
{
    registerRegisterWindows();
    for (const char *w : {"TCyosei", "Tkashibo", "TKoushin", "Tkoushin2"})
        EXPECT_NE(WindowRegistry::instance().find(QString::fromLatin1(w)), nullptr) << w;
}

TEST_F(RegisterWindows, ReadjustmentRunsAndCloses)
{
    TCyosei w(dm, prompter);
    w.show();
    test::saveScreenshot(&w, QStringLiteral("TCyosei"));
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    // A dialog's result is Rejected until it is accepted, so this shows that the run itself closed
    // the window.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.progressBar()->value(), w.progressBar()->maximum());
    // Both books start with a FALSE flag. Only book 1 has a register row with '1', so exactly one
    // flag is raised, and below its patron's count goes from 0 to 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE kashidashiF = TRUE")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'")), 1);
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_F(RegisterWindows, LeaversByKeys)
{
    TKoushin w(dm, prompter);
    w.show();
    QApplication::setActiveWindow(&w);
    // Focus moves only in an active window. Without this wait focusWidget() could be null and the
    // checks on Enter would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    test::saveScreenshot(&w, QStringLiteral("TKoushin"));
    // A reversed range is refused before anything is asked.
    w.fromEdit()->setFocus();
    // From 31099 to 30101 runs backwards. Enter in the first field must lead to the second, and
    // Enter there to the run button, so the whole form works without the mouse.
    QTest::keyClicks(w.fromEdit(), "31099");
    enter(w.fromEdit());
    ASSERT_EQ(QApplication::focusWidget(), w.toEdit());
    QTest::keyClicks(w.toEdit(), "30101");
    enter(w.toEdit());
    ASSERT_EQ(QApplication::focusWidget(), w.runButton());
    QTest::keyClick(w.runButton(), Qt::Key_Space);
    // One warning and still three patrons: the refusal comes before the question and before any
    // delete.
    ASSERT_EQ(prompter.count(test::RecordingPrompter::Entry::Warn), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM name")), 3);

    // setText replaces the numbers still standing in the fields, where typed keys would be added
    // to them.
    w.fromEdit()->setText(QStringLiteral("30101"));
    w.toEdit()->setText(QStringLiteral("31099"));
    // Drops the earlier warning so that texts() holds only what this second run says.
    prompter.entries.clear();
    prompter.answers = {Answer::Yes};
    QTest::keyClick(w.runButton(), Qt::Key_Space);
    // The range 30101 to 31099 covers two patrons, of whom one is deleted. The closed loan belongs
    // to 20101, outside the range, so the count of removed register rows is 0.
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("実行しますか。"),
                                             QStringLiteral("削除しました。\n貸出簿（返却済み）：0件\n生徒：1名\n予約：0件")}));
    // 30101 holds a book and stays; 30102 goes.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM name")), 2);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(RegisterWindows, NewNumbersTypedWithEnterMovingDown)
{
    Tkoushin2 w(dm, prompter);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTableView *grid = w.grid();
    grid->setFocus();
    // Rows come in the order of the old numbers: 20101, 30101, 30102. The numbers typed below
    // therefore give 20101 to 30101, 30101 to 40101 and 30102 to 40102. The first new number is
    // another patron's old one, so the update has to cope with overlapping old and new numbers.
    ASSERT_EQ(grid->currentIndex().row(), 0);  // 20101 first
    for (const char *typed : {"30101", "40101", "40102"}) {
        // The first key opens the cell's editor, which takes the rest.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // With the grid itself focused the cast gives null, and the first character has to go to
        // the grid to open an editor. If Enter has already opened the next cell's editor, the
        // whole number is typed there.
        if (!editor) {
            QTest::keyClick(grid, typed[0]);
            editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            // The first character already went in with the key that opened the editor, so typing
            // goes on from the second.
            QTest::keyClicks(editor, typed + 1);
        } else {
            QTest::keyClicks(editor, typed);
        }
        enter(editor);
    }
    test::saveScreenshot(&w, QStringLiteral("Tkoushin2"));
    // Column 2 holds the new number, and the last row must have received the last one typed.
    EXPECT_EQ(w.model()->index(2, 2).data().toString(), QStringLiteral("40102"));
    prompter.answers = {Answer::Yes};
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    // value(0) gives an empty string when nothing was asked, so a missing question fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(prompter.texts().value(0),
              QStringLiteral("すべての新しい生徒番号を入力してから実行してください。\n\n実行しますか。"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM name WHERE seito_No IN ('30101', '40101', '40102')")), 3);
    // After the run the first row shows 30101 as its current number, so the grid has read the
    // table again.
    EXPECT_EQ(w.model()->index(0, 0).data().toString(), QStringLiteral("30101"));
}

// ＋ shows a new row that reaches the register only when posted with a book
// and a patron; cancelled, it leaves nothing.
TEST_F(RegisterWindows, RegisterEditorWritesANewRowOnlyWhenComplete)
{
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
    run.ranges = &ranges;
    run.exportFolder = dir.path();
    Tkashibo w(run);
    w.show();
    auto *model = w.grid()->model();
    auto *insert = w.findChild<QPushButton *>(QStringLiteral("insert"));
    auto *post = w.findChild<QPushButton *>(QStringLiteral("post"));
    auto *cancel = w.findChild<QPushButton *>(QStringLiteral("cancel"));
    // findChild gives null for a name that does not exist, so the test stops here before clicking
    // through a null pointer.
    ASSERT_TRUE(insert && post && cancel);
    insert->click();
    insert->click();  // one new row at a time
    // Two seeded rows and one new one. The second click on insert adds nothing, and the table
    // still holds two rows because the new one lives only in the model.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 2);
    cancel->click();
    EXPECT_EQ(model->rowCount(), 2);

    insert->click();
    // Row 2 is the new row after the two seeded ones; column 3 takes the book.
    EXPECT_TRUE(model->setData(model->index(2, 3), QStringLiteral("2")));
    post->click();
    EXPECT_EQ(prompter.count(test::RecordingPrompter::Entry::Warn), 1);  // no patron yet
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 2);
    // The refused row is still being edited and keeps its book, so adding the patron in column 1
    // is enough to make it complete.
    EXPECT_TRUE(model->setData(model->index(2, 1), QStringLiteral("000002")));
    EXPECT_TRUE(model->setData(model->index(2, 5), QStringLiteral("1")));
    post->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 3);
    // Posting an open loan also updates the patron's count, from the seeded 0 to 1, without a
    // readjustment.
    EXPECT_EQ(scalar(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000002'")), 1);
    EXPECT_TRUE(w.rowEdited());
}

TEST_F(RegisterWindows, RegisterEditorRangesAndACancelledPeriod)
{
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
    run.ranges = &ranges;
    run.exportFolder = dir.path();
    Tkashibo w(run);
    w.show();
    auto *grid = w.grid();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    test::saveScreenshot(&w, QStringLiteral("Tkashibo"));

    w.onLoanButton()->click();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // "する" with a cancelled dialog: no restriction, a valid statement, the open loans.
    QTimer::singleShot(0, [this] { ranges.date().reject(); });
    w.periodOnButton()->click();
    EXPECT_TRUE(w.periodButton()->isVisible());
    EXPECT_EQ(grid->model()->rowCount(), 1);
    w.allButton()->click();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_TRUE(prompter.entries.empty());

    // A restriction from the dialog: today only, no loan.
    QTimer::singleShot(0, [this] { ranges.date().accept(); });
    QTest::mouseClick(w.periodButton(), Qt::LeftButton);
    EXPECT_EQ(grid->model()->rowCount(), 0);

    // The student search shows nothing until Enter.
    QTimer::singleShot(0, [this] { ranges.date().reject(); });
    // Cancelling lifts the "today only" restriction. Left in force, it would also hide the loan of
    // 20101 that the student search has to find.
    QTest::mouseClick(w.periodButton(), Qt::LeftButton);
    w.studentButton()->click();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    QTest::keyClicks(w.studentEdit(), "20101");
    enter(w.studentEdit());
    EXPECT_EQ(grid->model()->rowCount(), 1);

    // An edited row makes the closing open the readjustment.
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, 5), QStringLiteral("x")));
    // Column 5 is the loan flag, and the typed "x" is stored as '1'. With the open loan of book 1
    // that makes two.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")), 2);
    EXPECT_TRUE(w.rowEdited());
    // Closing creates its own readjustment window, which the test has no pointer to. The timer
    // therefore looks for a visible TCyosei among the top-level widgets and presses its run button
    // while accept() is still waiting.
    QTimer::singleShot(0, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TCyosei *>(top); c && c->isVisible())
                c->runButton()->click();
    });
    w.accept();
    // Both register rows are open loans now, so the readjustment must leave both books flagged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE kashidashiF = TRUE")), 2);
}

}  // namespace
