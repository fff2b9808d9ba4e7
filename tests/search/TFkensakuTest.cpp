// The search window driven by keys and clicks: the methods and their panels,
// the lists, the detail page, the class list, the print, the reservation.

#include "search/Catalogue.h"

#include "support/DataFixtures.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "codes/CodeTables.h"
#include "controls/grid/TLibXGrid.h"
#include "core/widgets/InputMode.h"
#include "core/widgets/RunContext.h"
#include "reports/Document.h"
#include "reports/ReportPresenter.h"
#include "reports/Renderer.h"
#include "search/TFkensaku.h"
#include "search/TkensakuJyoken.h"
#include "search/WordIndex.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

using namespace soramiru;
using namespace soramiru::search;
using namespace soramiru::test;

namespace {

// Stands in for the report output: the print button ends here and nothing is shown. The report is
// laid out during the call and the finished document kept, so a test can read its pages after the
// report itself is gone.
class RecordingReports : public report::ReportPresenter {
public:
    void present(const report::Report &r, QWidget *) override { documents.push_back(r.layout()); }
    std::vector<report::Document> documents;
};

// Three books that differ where the window has to decide. Book 1 has every field, a web page, an
// open loan and a reservation; book 2 has haikiF and kintaiF set; book 3 is nearly bare. Each test
// builds its own window as a local, so the index, the reports and the callbacks here outlive it.
class TFkensakuTest : public LocalDataModuleTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the inserts below already write through dm.data().
        LocalDataModuleTest::SetUp();
        dm.values.organisationName = QStringLiteral("ひまわり市立ひまわり小学校");
        Database &db = dm.data();
        db.exec(QStringLiteral("INSERT INTO NDC (NDC_ID, NDC) VALUES (913, '日本文学小説')"));
        db.exec(QStringLiteral("INSERT INTO NDC (NDC_ID, NDC) VALUES (480, '動物学')"));
        db.exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (1, '図書室')"));
        db.exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (2, '学級文庫')"));
        db.exec(QStringLiteral(
            "INSERT INTO BOOK (BOOK_ID, tourokubi, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, cyosya4, "
            "syuppansya, syuppannen, ookisa, pageSuu, kakaku, seikyu, kenmei1, NDC_ID, HKN_ID, key1, key2, ISBN, URL, "
            "kashidashiF, haikiF, kintaiF, yoyakuF) VALUES "
            "(1, '2024-04-01', 'こどものとも傑作集', 'ぐりとぐら', 'ふたごのねずみ', 'なかがわりえこ', 'おおむらゆりこ', "
            "'さとう', 'たろう', '福音館書店', '1967', '20cm', '28p', 990, '913ナ', 'のねずみのぐりとぐらが大きな卵を見つけます。', "
            "913, 1, 'ｸﾞﾘﾄｸﾞﾗ', 'ﾅｶｶﾞﾜﾘｴｺ', '978483400082', 'https://books.example/item/1', TRUE, FALSE, FALSE, TRUE)"));
        // Both flags are set on purpose, so that one refused reservation has two reasons to
        // report.
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, NDC_ID, HKN_ID, key1, haikiF, kintaiF) VALUES "
                               "(2, 'どうぶつ図鑑', 'やまだ', 480, 2, 'ﾄﾞｳﾌﾞﾂ', TRUE, TRUE)"));
        // Shares title words, author and class 913 with book 1 but has no readings, no URL and
        // another HKN_ID. Searches can therefore find both books or tell them apart.
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, NDC_ID, HKN_ID) VALUES "
                               "(3, 'ぐりとぐらのえんそく', 'なかがわりえこ', 913, 2)"));
        // The loan date and the due date differ, so the list shows which of the two it prints.
        db.exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, kashidashibi, henkyakuyotei) VALUES "
                               "(1, '000001', '1', '2026-12-01', '2026-12-15')"));
        run.reports = &reports;
        run.exportFolder = dir.path();
        // Records the id and also sets yoyakuF in the database. Without the update the window
        // would have nothing new to show when it reads the row again.
        run.reserveBook = [this](QWidget *, qint64 id) {
            reserved << id;
            dm.data().exec(QStringLiteral("UPDATE BOOK SET yoyakuF = TRUE WHERE BOOK_ID = %1").arg(id));
        };
    }

    // Replaces the whole text and presses Return, which runs the search of the panel. An empty
    // text empties the input and still presses Return.
    void enter(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->clear();
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Asks the model and not the painted cells, so it also reads lists on hidden tabs and rows far
    // out of view.
    QString cell(TLibXGrid *grid, int row, int column) { return grid->gridModel().displayText(row, column); }

    WordIndex index;
    RecordingReports reports;
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
    QList<qint64> reserved;
};

// One window goes through a search with one hit, one with none and one for every book, because
// what the earlier search leaves behind is part of what is checked.
TEST_F(TFkensakuTest, WordSearchFillsTheListsAndTheDetailPage)
{
    TFkensaku w(run, &index);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.wordInput);
    EXPECT_EQ(w.countField->text(), QStringLiteral("0"));
    EXPECT_FALSE(w.exportButton->isEnabled());
    EXPECT_EQ(w.ndcList->currentText(), codes::allRowName());

    // A full-width space separates the words, and both must match. ぐり is in the titles of books 1
    // and 3, but half-width ﾅｶｶﾞﾜ is only in the stored reading of book 1; the hiragana author of
    // book 3 does not match it, so one book is left.
    enter(w.wordInput, QStringLiteral("ぐり　ﾅｶｶﾞﾜ"));
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.exportButton->isEnabled() && w.printButton->isEnabled() && w.reserveButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.wordInput);
    ASSERT_EQ(w.list1->model()->rowCount(), 1);
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000001"));
    EXPECT_EQ(cell(w.list1, 0, 2), QStringLiteral("こどものとも傑作集ぐりとぐらふたごのねずみ"));
    // The list joins the first two of the four authors; さとう and たろう appear only in the print.
    EXPECT_EQ(cell(w.list1, 0, 3), QStringLiteral("なかがわりえこおおむらゆりこ"));
    EXPECT_EQ(cell(w.list1, 0, 4), QStringLiteral("貸出中"));
    EXPECT_EQ(cell(w.list1, 0, 5), QStringLiteral("予約あり"));
    // This is kashidashibi, the day of the loan, not the due date 2026-12-15.
    EXPECT_EQ(cell(w.list1, 0, 6), QStringLiteral("2026/12/01"));
    EXPECT_EQ(cell(w.list2, 0, 1), QStringLiteral("図書室"));
    EXPECT_TRUE(w.urlButton->isVisible());
    saveScreenshot(&w, QStringLiteral("TFkensaku-list1"));
    w.tabs->setCurrentIndex(1);
    saveScreenshot(&w, QStringLiteral("TFkensaku-list2"));
    w.tabs->setCurrentIndex(2);
    EXPECT_EQ(w.detailFields[0]->text(), QStringLiteral("0000001"));
    EXPECT_EQ(w.detailFields[1]->text(), QStringLiteral("2024/04/01"));
    EXPECT_EQ(w.detailFields[13]->text(), QStringLiteral("990"));
    EXPECT_EQ(w.detailMemo->toPlainText(), QStringLiteral("のねずみのぐりとぐらが大きな卵を見つけます。"));
    saveScreenshot(&w, QStringLiteral("TFkensaku-detail"));

    // No result: the message, the count and the buttons stay, the lists empty.
    enter(w.wordInput, QStringLiteral("100%"));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("検索の結果、該当する図書はありません。\n\n検索方法などを変えてみてください。")});
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.exportButton->isEnabled());
    EXPECT_EQ(w.list1->model()->rowCount(), 0);
    EXPECT_FALSE(w.urlButton->isVisible());

    // Every book; the navigator walks them and the web-page button follows.
    enter(w.wordInput, QStringLiteral(" "));
    // A lone space holds no word, and no word means no restriction.
    EXPECT_EQ(w.countField->text(), QStringLiteral("3"));
    QTest::mouseClick(w.lastButton, Qt::LeftButton);
    EXPECT_EQ(w.detailFields[3]->text(), QStringLiteral("ぐりとぐらのえんそく"));
    EXPECT_FALSE(w.urlButton->isVisible());
    QTest::mouseClick(w.priorButton, Qt::LeftButton);
    // Rows count from 0: last went to row 2 (book 3), so one step back is row 1 (book 2).
    EXPECT_EQ(w.currentRow(), 1);
    QTest::mouseClick(w.firstButton, Qt::LeftButton);
    EXPECT_TRUE(w.urlButton->isVisible());
    QString opened;
    // Replaces the opening of the page, so the click starts no browser and the address can be
    // compared.
    w.openUrl = [&](const QString &url) { opened = url; };
    QTest::mouseClick(w.urlButton, Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("https://books.example/item/1"));
}

TEST_F(TFkensakuTest, OtherMethodsAndTheClassList)
{
    TFkensaku w(run, &index);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QList<std::pair<QWidget *, InputMode>> modes{
        {w.wordInput, InputMode::Hiragana},       {w.readingTitle, InputMode::HalfWidthKatakana},
        {w.readingAuthor, InputMode::HalfWidthKatakana}, {w.bookNumber, InputMode::Off},
        {w.isbnInput, InputMode::Off}};
    for (const auto &[input, mode] : modes) {
        EXPECT_EQ(inputMode(input), mode) << input->accessibleName().toStdString();
        // Off is carried out by taking the input method away from the widget; the kana modes need
        // it enabled.
        EXPECT_EQ(input->testAttribute(Qt::WA_InputMethodEnabled), mode != InputMode::Off);
    }

    QTest::mouseClick(w.methods->button(1), Qt::LeftButton);
    EXPECT_EQ(w.panels->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.readingTitle);
    // Only book 1 has an author reading stored, so book 3 by the same author is not found here.
    enter(w.readingAuthor, QStringLiteral("ﾅｶ"));
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));
    // Typed in hiragana: searched, and shown, as the stored reading.
    enter(w.readingAuthor, QString());
    // The four kana become six half-width characters, since ど and ぶ each split into a letter and a
    // voicing mark. That is the form key1 holds.
    enter(w.readingTitle, QStringLiteral("どうぶつ"));
    EXPECT_EQ(w.readingTitle->text(), QStringLiteral("ﾄﾞｳﾌﾞﾂ"));
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000002"));
    w.readingTitle->clear();

    QTest::mouseClick(w.methods->button(2), Qt::LeftButton);
    // The number is taken out of the text around it; below, full-width digits with leading zeros
    // come down to 2. Text without digits empties the list and leaves the count of the search
    // before.
    enter(w.bookNumber, QStringLiteral("No.3"));
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000003"));
    enter(w.bookNumber, QStringLiteral("００００００２"));
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000002"));
    enter(w.bookNumber, QStringLiteral("abc"));
    EXPECT_EQ(w.list1->model()->rowCount(), 0);
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));

    QTest::mouseClick(w.methods->button(3), Qt::LeftButton);
    enter(w.isbnInput, QStringLiteral("4-8340-0082-8"));
    // The last digit is wrong: the weighted sum of the first nine is 192, so the check digit would
    // have to be 6 to reach 198, a multiple of 11. The prompter keeps all messages, so the exact
    // match also shows that the search for abc gave none.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("ISBNコードが不正です。")});
    // Found although the column holds 978483400082: the hyphens and the check digit 5 are not part
    // of the stored value.
    enter(w.isbnInput, QStringLiteral("978-4-8340-0082-5"));
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000001"));

    QTest::mouseClick(w.methods->button(4), Qt::LeftButton);
    // Answers in place of the condition dialog, which would otherwise wait for a user. Only the
    // author is given, and that fits books 1 and 3.
    w.askConditions = [](QWidget *) { return Conditions{QString(), QStringLiteral("なかがわ"), QString()}; };
    QTest::mouseClick(w.conditionButton, Qt::LeftButton);
    EXPECT_EQ(w.countField->text(), QStringLiteral("2"));

    w.tabs->setCurrentIndex(3);
    w.ndcList->setFocus();
    QTest::keyClick(w.ndcList, Qt::Key_Down);  // the first class after "(すべて)"
    // The classes are listed by number, not in the order they were inserted: 480 stands before
    // 913.
    EXPECT_EQ(w.ndcList->currentData().toDouble(), 480.0);
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));
    EXPECT_EQ(cell(w.list4, 0, 1), QStringLiteral("動物学"));
    saveScreenshot(&w, QStringLiteral("TFkensaku-classlist"));
    // Moves on to 913, which holds books 1 and 3. The choice in the second list then narrows this
    // one, leaving book 1.
    QTest::keyClick(w.ndcList, Qt::Key_Down);
    w.hknList->setFocus();
    QTest::keyClick(w.hknList, Qt::Key_Down);
    EXPECT_EQ(w.countField->text(), QStringLiteral("1"));  // 913 in 図書室
}

TEST_F(TFkensakuTest, ReservationPrintAndExport)
{
    TFkensaku w(run, &index);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    enter(w.wordInput, QStringLiteral("図鑑"));
    QTest::mouseClick(w.reserveButton, Qt::LeftButton);
    // Both reasons are reported by one click, and the reservation callback is not reached.
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("この図書は廃棄されているため、予約できません。"),
                                             QStringLiteral("この図書は貸出禁止図書のため、予約できません。")}));
    EXPECT_TRUE(reserved.isEmpty());

    enter(w.wordInput, QStringLiteral("えんそく"));
    EXPECT_EQ(cell(w.list1, 0, 5), QString());
    QTest::mouseClick(w.reserveButton, Qt::LeftButton);
    EXPECT_EQ(reserved, QList<qint64>{3});
    EXPECT_EQ(cell(w.list1, 0, 5), QStringLiteral("予約あり"));  // read again after the reservation

    enter(w.wordInput, QStringLiteral("ぐら"));
    QTest::mouseClick(w.printButton, Qt::LeftButton);
    // Must stop the test on failure, because front() on an empty vector is undefined.
    ASSERT_EQ(reports.documents.size(), 1u);
    const report::Document &doc = reports.documents.front();
    ASSERT_EQ(doc.pageCount(), 1);
    const report::Page &page = doc.pages[0];
    EXPECT_EQ(page.withText(QStringLiteral("検索図書の一覧表")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("ひまわり市立ひまわり小学校")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("大 き さ\nページ数\n請求記号")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("0000001\n2024/04/01")).size(), 1u);
    // The author cell gives the first two authors a line each and joins the third and fourth on
    // the last line.
    EXPECT_EQ(page.withText(QStringLiteral("なかがわりえこ\nおおむらゆりこ\nさとうたろう")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("1 of 1")).size(), 1u);
    const auto cells = page.named(QStringLiteral("cell1"));
    // One cell1 for each book found: ぐら is in books 1 and 3.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_NEAR(cells[0]->rect.left(), 20.0, 0.01);
    // Cells of one row share a height, whichever of them has the most lines.
    EXPECT_EQ(page.named(QStringLiteral("cell6"))[0]->rect.height(), cells[0]->rect.height());
    const QString png = QDir(dir.path()).filePath(QStringLiteral("list.png"));
    ASSERT_TRUE(report::renderPage(doc, 0, 100).save(png));
    QDir().mkpath(QStringLiteral("screenshots"));
    QFile::copy(png, QStringLiteral("screenshots/TFkensaku-print.png"));

    w.tabs->setCurrentIndex(2);  // the detail page has no list to export
    // Drops the earlier messages, so the check below sees only what this click causes.
    prompter.entries.clear();
    QTest::mouseClick(w.exportButton, Qt::LeftButton);
    EXPECT_TRUE(prompter.entries.empty());

    // A search that found nothing keeps the button enabled over no rows.
    w.tabs->setCurrentIndex(0);
    enter(w.wordInput, QStringLiteral("100%"));
    ASSERT_TRUE(w.exportButton->isEnabled());
    // The search itself has just reported that it found nothing; that message must go before the
    // export's own is compared.
    prompter.entries.clear();
    QTest::mouseClick(w.exportButton, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("出力するデータがありません。")});
}

// The numbers start at 10 to stay clear of the three fixture books.
TEST_F(TFkensakuTest, ALargeResultShowsItsFirstRowsWithoutReadingTheRest)
{
    {
        // One transaction for all the inserts; it has to be committed, as leaving the block
        // without that would roll them back.
        Transaction tx(dm.data());
        for (int i = 10; i < 5010; ++i)
            insertBook(dm.data(), i, {QStringLiteral("本%1").arg(i)});
        tx.commit();
    }
    TFkensaku w(run, &index);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    enter(w.wordInput, QStringLiteral("本"));
    // Lets the list paint, so that the pages painting needs are counted below.
    QApplication::processEvents();
    EXPECT_EQ(w.countField->text(), QStringLiteral("5000"));
    EXPECT_EQ(cell(w.list1, 0, 0), QStringLiteral("0000010"));
    // Has to come before the look at the last row, which makes the model read a page far from the
    // start.
    EXPECT_LE(w.pages().pagesRead(), 3);
    // Row 4999 is the last of 5000, and 10 + 4999 gives book 5009.
    EXPECT_EQ(cell(w.list1, 4999, 2), QStringLiteral("本5009"));
}

}  // namespace

namespace {

TEST(TkensakuJyokenTest, EnterWalksTheInputsAndRunAccepts)
{
    TkensakuJyoken d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("kensakuJyoken"));
    d.title->setFocus();
    typeText(d.title, QStringLiteral("ぐり"));
    QTest::keyClick(d.title, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.author);
    EXPECT_TRUE(d.isVisible());  // Enter does not press a button
    QTest::keyClick(d.author, Qt::Key_Return);
    typeText(d.publisher, QStringLiteral("福音館"));
    saveScreenshot(&d, QStringLiteral("TkensakuJyoken"));
    QTest::mouseClick(d.run, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const Conditions c = d.conditions();
    EXPECT_EQ(c.title, QStringLiteral("ぐり"));
    // An input passed over with Enter comes back empty; the window test above hands over empty
    // strings the same way for conditions not given.
    EXPECT_TRUE(c.author.isEmpty());
    EXPECT_EQ(c.publisher, QStringLiteral("福音館"));
}

}  // namespace
