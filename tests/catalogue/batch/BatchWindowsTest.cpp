// The batch windows under the keyboard, as a barcode reader drives them: a
// number and Enter, the answer at once. A picture of each window is saved.

#include "support/DataFixtures.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "catalogue/batch/BatchWindows.h"
#include "catalogue/batch/TFBOOK_DEL.h"
#include "catalogue/batch/TFBook_WK6.h"
#include "catalogue/batch/TFBook_WK7.h"
#include "catalogue/batch/TFBook_wk4.h"
#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace soramiru;

namespace {

// Opens the batch windows over a small local catalogue, works them by key events and checks both
// what a window shows and what the database then holds. SetUp stores books 1 to 6 and three
// storage locations, and run hands the windows the fixture's own dm and prompter. So field reads
// back what a window wrote, and prompter holds what it asked or told. A test that opens a window
// calls activate first, because focus is checked in the active window, and sets the prompter's
// answer before the key or click that starts the work.
class BatchWindows : public test::LocalDataModuleTest {
protected:
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        BookStore store(dm.data());
        // Even numbers start as discarded and odd ones not, all at location 1. The discard test
        // scans 3, 5 and 1, where a change of haikiF can be seen, and the range deletion finds 4
        // as the one discarded book from 3 to 5.
        for (int id = 1; id <= 6; ++id)
            ASSERT_TRUE(store.insert({{"BOOK_ID", id}, {"syomei2", QStringLiteral("本%1").arg(id)}, {"HKN_ID", 1},
                                      {"haikiF", id % 2 == 0}}));
        dm.data().exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (1, '図書室'), (2, '書庫'), (3, '学級文庫')"));
    }
    QVariant field(qint64 id, const char *name)
    {
        // Reads through a new BookStore, so the value comes from the stored book and not from the
        // window. The book must exist, as the result of read is used without a check.
        return BookStore(dm.data()).read(id)->value(QString::fromLatin1(name));
    }
    void activate(QWidget *w)
    {
        w->show();
        // QApplication::focusWidget() answers for the active window, so the focus checks need the
        // window active and not merely shown.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // What a reader does: the code, then Enter.
    static void scan(QWidget *edit, const QString &code)
    {
        test::typeText(edit, code);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // dm and prompter belong to the base class and are therefore built before this member, which
    // passes them on.
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
};

TEST_F(BatchWindows, RegisteredUnderTheirClassNames)
{
    registerBatchWindows();
    // The name is added to the message because one loop checks them all, and a bare null would not
    // tell which window is not registered.
    for (const QString &name : {QStringLiteral("TFBook_WK6"), kDiscardWindow, kNoLendingWindow, QStringLiteral("TFBook_WK7"),
                                QStringLiteral("TFBook_wk4"), QStringLiteral("TFBOOK_DEL")})
        EXPECT_NE(WindowRegistry::instance().find(name), nullptr) << name.toStdString();
}

TEST_F(BatchWindows, DiscardByScanning)
{
    TFBook_WK6 w(run, TFBook_WK6::Panel::Discard);
    activate(&w);
    w.dateEdit()->setDate(QDate(2026, 12, 10));
    EXPECT_EQ(QApplication::focusWidget(), w.numberEdit());
    scan(w.numberEdit(), QStringLiteral("0000003"));
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("廃棄処理完了"));
    // An emptied input is what lets the next label be read without touching the keyboard.
    EXPECT_EQ(w.numberEdit()->text(), QString());
    EXPECT_EQ(field(3, "haikiF"), QVariant(true));
    EXPECT_EQ(field(3, "haiki_date").toDate(), QDate(2026, 12, 10));
    test::saveScreenshot(&w, QStringLiteral("TFBook_WK6_discard"));
    // The next scan follows at once, in the same input.
    scan(w.numberEdit(), QStringLiteral("0000005"));
    EXPECT_EQ(field(5, "haikiF"), QVariant(true));
    EXPECT_TRUE(prompter.entries.empty());
    // Unknown: the message, the number kept for correction, the focus stays.
    scan(w.numberEdit(), QStringLiteral("1234567890"));
    EXPECT_EQ(prompter.texts(), QStringList{batch::notFoundMessage()});
    // Ten digits are cut to the last nine, so the input shows the number that was looked up,
    // 234567890, and not the text as scanned.
    EXPECT_EQ(w.numberEdit()->text(), QStringLiteral("234567890"));
    // The answer to the scan before must go, or a refused book would seem to be done.
    EXPECT_EQ(w.statusLabel()->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), w.numberEdit());
    // The answer goes after a second.
    scan(w.numberEdit(), QStringLiteral("0000001"));
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("廃棄処理完了"));
    // The macro keeps the event loop running while it waits, which the window needs to clear its
    // label. Three seconds leave room on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel()->text(), QString(), 3000);
}

TEST_F(BatchWindows, NoLendingByScanning)
{
    TFBook_WK6 w(run, TFBook_WK6::Panel::NoLending);
    activate(&w);
    // The same class serves both panels. This one has no date input, so code that uses dateEdit()
    // must allow for null here.
    EXPECT_EQ(w.dateEdit(), nullptr);
    EXPECT_EQ(w.numberEdit()->accessibleName(), QStringLiteral("貸出を禁止する図書の登録番号"));
    scan(w.numberEdit(), QStringLiteral("0000004"));
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("禁貸処理完了"));
    EXPECT_EQ(field(4, "kintaiF"), QVariant(true));
    // Book 4 was stored as discarded but without a date, so an empty date shows that this panel
    // leaves the discard fields alone.
    EXPECT_EQ(field(4, "haiki_date"), QVariant());
    test::saveScreenshot(&w, QStringLiteral("TFBook_WK6_kintai"));
}

TEST_F(BatchWindows, StorageLocationByScanning)
{
    // Declared outside the block because it must outlive the first window, which is destroyed
    // before the second is opened.
    QString remembered;
    {
        TFBook_WK7 w(run);
        activate(&w);
        EXPECT_EQ(w.placeList()->count(), 3);
        // A scan before a location is chosen is refused.
        w.numberEdit()->setFocus();
        scan(w.numberEdit(), QStringLiteral("0000002"));
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("保管場所コードを指定してください。")});
        EXPECT_EQ(field(2, "HKN_ID").toInt(), 1);
        // Typed code: the list shows its place; Enter goes on to the number.
        w.locationEdit()->setFocus();
        test::typeText(w.locationEdit(), QStringLiteral("3"));
        EXPECT_EQ(w.placeList()->currentText(), QStringLiteral("3  学級文庫"));
        QTest::keyClick(w.locationEdit(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.numberEdit());
        // A refused scan keeps its number in the input, so it is emptied before the same book is
        // scanned again.
        w.numberEdit()->clear();
        scan(w.numberEdit(), QStringLiteral("0000002"));
        EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("処理完了"));
        EXPECT_EQ(field(2, "HKN_ID").toInt(), 3);
        // Chosen from the list: the code follows.
        w.placeList()->setFocus();
        // The list stands in code order at 3, so one step up is 2, and the code input has to
        // follow without being typed in.
        QTest::keyClick(w.placeList(), Qt::Key_Up);
        EXPECT_EQ(w.locationEdit()->text(), QStringLiteral("2"));
        w.numberEdit()->setFocus();
        scan(w.numberEdit(), QStringLiteral("0000006"));
        EXPECT_EQ(field(6, "HKN_ID").toInt(), 2);
        test::saveScreenshot(&w, QStringLiteral("TFBook_WK7"));
        remembered = w.location();
    }
    // Opened again in the same run: the location is still chosen.
    TFBook_WK7 again(run, remembered);
    activate(&again);
    EXPECT_EQ(again.placeList()->currentText(), QStringLiteral("2  書庫"));
    // With the location already known, the window starts at the number, ready for a scan.
    EXPECT_EQ(QApplication::focusWidget(), again.numberEdit());
}

TEST_F(BatchWindows, CodeConversionByKeys)
{
    TFBook_wk4 w(run);
    activate(&w);
    test::saveScreenshot(&w, QStringLiteral("TFBook_wk4"));
    // The kind by keyboard: Space on 保管場所コード.
    w.kindButton(batch::CodeKind::Place)->setFocus();
    QTest::keyClick(w.kindButton(batch::CodeKind::Place), Qt::Key_Space);
    EXPECT_EQ(w.kind(), batch::CodeKind::Place);
    w.fromEdit()->setFocus();
    // Each round checks the focus before it types, so Enter in one input is proved by the next
    // round, and the last Enter by the check on the run button.
    for (auto [edit, text] : {std::pair{w.fromEdit(), "2"}, std::pair{w.toEdit(), "4"}, std::pair{w.oldCodeEdit(), "1"},
                              std::pair{w.newCodeEdit(), "2"}}) {
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    EXPECT_EQ(QApplication::focusWidget(), w.runButton());
    prompter.answers = {Answer::Yes};
    QTest::keyClick(w.runButton(), Qt::Key_Space);
    EXPECT_EQ(prompter.texts(), (QStringList{batch::conversionQuestion(), QStringLiteral("3冊のコードを変換しました。")}));
    // Books 2 to 4 had code 1 and now have 2, which makes three. Book 1 has the old code too but
    // lies outside the range.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE HKN_ID = 2")).scalar().toInt(), 3);
    EXPECT_EQ(field(1, "HKN_ID").toInt(), 1);
    // Unlike the range deletion, a finished conversion leaves its window open.
    EXPECT_TRUE(w.isVisible());
}

TEST_F(BatchWindows, RangeDeletionByKeys)
{
    // The patron's count of 1 matches the one open loan stored next, on book 4.
    dm.data().exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000001', '30101', '青木', 1)"));
    dm.data().exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF) VALUES (4, '000001', '30101', '1')"));
    TFBOOK_DEL w(run);
    activate(&w);
    EXPECT_TRUE(w.discardedButton()->isChecked());
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_DEL"));
    EXPECT_EQ(QApplication::focusWidget(), w.fromEdit());
    QTest::keyClicks(w.fromEdit(), "3");
    QTest::keyClick(w.fromEdit(), Qt::Key_Return);
    // Leaving the start offered it as the end.
    EXPECT_EQ(w.toEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(QApplication::focusWidget(), w.toEdit());
    // The offered 3 has to be replaced. Typed after it, the 5 would make 35, and the range would
    // take in the discarded book 6 as well.
    w.toEdit()->selectAll();
    QTest::keyClicks(w.toEdit(), "5");
    QTest::keyClick(w.toEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.runButton());
    prompter.answers = {Answer::Yes};
    QTest::keyClick(w.runButton(), Qt::Key_Space);
    // Must hold before the texts are indexed below: the question comes first, then the report.
    ASSERT_EQ(prompter.texts().size(), 2);
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("削除する図書：1冊")));
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("貸出中の図書が1冊含まれています（0000004）")));
    EXPECT_EQ(BookStore(dm.data()).idsInRange(0, 100), (QList<qint64>{1, 2, 3, 5, 6}));
    // The loan stays as history, returned.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE COALESCE(kashidashiF, '') = ''"))
                  .scalar()
                  .toInt(),
              1);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(BatchWindows, RangeDeletionRefusedClosesWithNothingDeleted)
{
    TFBOOK_DEL w(run);
    activate(&w);
    w.fromEdit()->setText(QStringLiteral("5"));
    w.toEdit()->setText(QStringLiteral("1"));
    w.allButton()->setChecked(true);
    // Yes to whatever is asked: if the window put the question in spite of the reversed range, the
    // deletion would go ahead and the count of 6 would fail.
    prompter.defaultAnswer = Answer::Yes;
    w.runButton()->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("開始番号が終了番号より大きくなっています。")});
    EXPECT_EQ(BookStore(dm.data()).count(), 6);
    // A refusal closes this window too, so the numbers are not kept for correction as they are
    // after a scan.
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
