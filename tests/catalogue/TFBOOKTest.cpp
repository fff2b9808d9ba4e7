// The registration window driven by keys: ten books from their ISBNs, a
// correction, a copy, a deletion, a scanned ISBN in the number search, the
// list filtered and exported.

#include "CatalogueFixture.h"
#include "WindowFinder.h"

#include "catalogue/TFBOOK.h"
#include "catalogue/pages/AuxWork.h"
#include "catalogue/pages/BookListPage.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/schema/AppConfig.h"
#include "core/startup/HeadRow.h"
#include "core/tables/TextFile.h"
#include "core/widgets/ImportReviewDialog.h"
#include "core/widgets/TLibEdit.h"
#include "lookup/BookLookup.h"
#include "lookup/LookupSettings.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Runs the real window through a RunContext. The window works on a second connection to the
// scratch database while the tests read through the fixture's own, so a value found there has been
// written and committed, not merely shown on screen.
class TFBOOKTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // The base SetUp may have skipped the test, and its return does not end this function;
        // going on would use a database that may not be open.
        if (IsSkipped())
            return;
        dm.setData(scratch->openAnother());
        // From here the settings belong to dm and the fixture's pointer is empty, so the tests
        // below read them through dm.settings().
        dm.setSettings(std::move(settings));
        // Working and export folders both point into the fixture's settings folder, so the files
        // written end up there.
        dm.values.workingFolder = settingsDir.path();
        run = std::make_unique<RunContext>(RunContext{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}});
        // A plain pointer: the lookups stay owned by the fixture, so run is dropped before the
        // fixture's teardown.
        run->lookups = lookups.get();
        run->exportFolder = settingsDir.path();
    }
    void TearDown() override
    {
        run.reset();
        CatalogueFixture::TearDown();
    }
    // Opens the window as the menu does, without the modal loop.
    std::unique_ptr<TFBOOK> open()
    {
        // The window refers to *run. Each test holds it in a local variable, so it is gone before
        // TearDown resets run.
        auto w = std::make_unique<TFBOOK>(*run);
        // Collects addresses in place of starting a browser.
        w->setUrlOpener([this](const QUrl &u) { opened << u; });
        w->show();
        QApplication::setActiveWindow(w.get());
        // Keys go by focus, which an inactive window does not have. EXPECT is used because ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Sends the key where a keyboard would, to the focused widget, and to the window when nothing
    // has the focus. The function keys must therefore work from any field the test happens to be
    // in.
    static void press(QWidget *w, Qt::Key key) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, key); }
    // Types key by key, unlike setText, so length limits and refused characters take effect. The
    // old text is selected and deleted first; an empty text therefore just clears the field.
    static void typeInto(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    qint64 books() { return BookStore(*db).count(); }

    TDM dm;
    // Declared after dm, which it refers to, so that it is destroyed before it.
    std::unique_ptr<RunContext> run;
    QList<QUrl> opened;
};

TEST_P(TFBOOKTest, TenBooksByKeyboardThenCorrectCopyDeleteAndFind)
{
    serveRakuten();
    // Written before the window opens, because the form reads the lookup choice when it is
    // activated.
    headrow::write(dm.settings(), {{"PM8", kRakuten}});
    auto w = open();
    EXPECT_EQ(w->windowTitle(), u"図書登録");
    EXPECT_EQ(w->pages()->count(), 6);
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "0");
    QLineEdit *number = field(w.get(), "BOOK_ID"), *isbn = field(w.get(), "ISBN");
    // Nothing can be typed until F1 or F2 leaves Browse.
    EXPECT_FALSE(w->findChild<QWidget *>("panel")->isEnabled());

    for (int i = 1; i <= 10; ++i) {
        press(w.get(), Qt::Key_F2);
        ASSERT_EQ(w->form().mode(), BookMode::New) << i;
        EXPECT_EQ(w->findChild<QFrame *>("modeStrip1")->palette().color(QPalette::Window), QColor(0xFF0000));
        // Numbers are shown with seven digits, so the first book reads 0000001.
        EXPECT_EQ(number->text(), QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')));
        ASSERT_EQ(QApplication::focusWidget(), number) << i;
        // Enter walks from the number to the ISBN as an operator does; the focus checks use ASSERT
        // since the keys that follow would otherwise land in the wrong field.
        QTest::keyClick(number, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), isbn) << i;
        // The counter makes ten different ISBNs: book 7 gets 978-4-06-512307-0.
        QTest::keyClicks(isbn, QStringLiteral("978-4-06-5123%1-0").arg(i, 2, 10, QLatin1Char('0')));
        // The lookup has finished when this call returns, so the filled fields can be checked
        // without waiting.
        QTest::keyClick(isbn, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), field(w.get(), "tourokubi")) << i;
        EXPECT_EQ(field(w.get(), "syomei3")->text(), u"DEF");  // filled from the lookup answer
        EXPECT_TRUE(named<QPushButton>(w.get(), QStringLiteral(u"楽天URLへ"))->isVisible());
        press(w.get(), Qt::Key_F4);
        EXPECT_EQ(w->form().mode(), BookMode::Browse);
        // Saving returns the strip from red to the plain button colour.
        EXPECT_EQ(w->findChild<QFrame *>("modeStrip1")->palette().color(QPalette::Window), w->palette().color(QPalette::Button));
    }
    EXPECT_EQ(books(), 10);
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "10");
    // The typed 9784065123070 without its last digit.
    EXPECT_EQ(Query(*db, "SELECT ISBN FROM BOOK WHERE BOOK_ID = 7").scalar().toString(), "978406512307");
    // Ten registrations with no message; the texts are printed on failure to show what was asked.
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();

    // Correct book 10: a title typed by key, the colour swatch follows the code.
    press(w.get(), Qt::Key_F1);
    EXPECT_EQ(QApplication::focusWidget(), number);
    typeInto(field(w.get(), "syomei2"), "NEW TITLE");
    typeInto(field(w.get(), "yobi1_ID"), "9");
    // The swatch changes while the code is typed, before anything is saved.
    EXPECT_EQ(w->findChild<QFrame *>("swatch")->palette().color(QPalette::Window), QColor(0xFF0000));
    typeInto(field(w.get(), "kakaku"), "1,2a00");  // a letter in the price is refused as it is typed
    EXPECT_EQ(field(w.get(), "kakaku")->text(), "1,200");
    press(w.get(), Qt::Key_F4);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
    EXPECT_EQ(Query(*db, "SELECT syomei2 FROM BOOK WHERE BOOK_ID = 10").scalar().toString(), "NEW TITLE");
    // The comma is for display; the amount is stored as a plain 1200.
    EXPECT_EQ(Query(*db, "SELECT kakaku FROM BOOK WHERE BOOK_ID = 10").scalar().toDouble(), 1200);

    // Copy it, then delete the copy.
    prompter.answers = {Answer::Yes};
    // The copy is stored under number 11 as soon as the question is answered with Yes, and opens
    // for further editing.
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"複写登録")), Qt::LeftButton);
    EXPECT_EQ(number->text(), "0000011");
    press(w.get(), Qt::Key_F4);
    EXPECT_EQ(Query(*db, "SELECT syomei2 FROM BOOK WHERE BOOK_ID = 11").scalar().toString(), "NEW TITLE");
    // Removal is switched off in Browse, so correction has to be entered before the delete button
    // works.
    press(w.get(), Qt::Key_F1);
    prompter.answers = {Answer::Yes};
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"レコード削除")), Qt::LeftButton);
    // The plain question, not the one for a book on loan: this copy has no loan entry.
    EXPECT_EQ(prompter.texts().last(), msg::kDelete);
    EXPECT_EQ(books(), 10);

    // A scanned ISBN in the number search finds its book.
    QTest::keyClicks(named<TLibEdit>(w.get(), QStringLiteral(u"番号検索")), "9784065123045");
    // The search compares the first twelve digits, 978406512304, which the loop gave to book 4.
    QTest::keyClick(named<TLibEdit>(w.get(), QStringLiteral(u"番号検索")), Qt::Key_Return);
    EXPECT_EQ(number->text(), "0000004");
    // A search that succeeds empties its box, ready for the next scan.
    EXPECT_TRUE(named<TLibEdit>(w.get(), QStringLiteral(u"番号検索"))->text().isEmpty());
    saveScreenshot(w.get(), "TFBOOK_registration");

    // The choice is kept for the next opening.
    w->close();
    EXPECT_EQ(headrow::value(dm.settings(), "PM8").toInt(), kRakuten);
}

TEST_P(TFBOOKTest, UnsavedNewBookIsRemovedOnClose)
{
    addBooks(1, 3);
    auto w = open();
    press(w.get(), Qt::Key_F2);
    // F2 stores the row at once, which is why closing has something to remove.
    EXPECT_EQ(books(), 4);
    w->close();
    EXPECT_EQ(books(), 3);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();  // nothing typed, nothing asked
}

// Esc, wherever the focus is, leaves the window and the typing alone: also
// right after an input-method conversion in the memo, where it is pressed
// out of habit.
TEST_P(TFBOOKTest, EscapeNeverClosesTheWindowNorDropsTheTyping)
{
    addBooks(1, 2);
    auto w = open();
    press(w.get(), Qt::Key_F1);
    typeInto(field(w.get(), "syomei2"), QStringLiteral("Typed"));
    // The memo handles keys through its own editor and an input method, unlike the single-line
    // fields.
    auto *memo = named<QPlainTextEdit>(w.get(), QStringLiteral(u"内容紹介"));
    ASSERT_TRUE(memo);
    memo->setFocus();
    // Two events stand for a conversion: the first shows the reading as uncommitted text, the
    // second commits the result.
    QInputMethodEvent composing(QStringLiteral(u"ないよう"), {});
    QApplication::sendEvent(memo, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral(u"内容"));
    QApplication::sendEvent(memo, &committed);
    // Only the committed text may be in the memo before Escape is tried, or a later difference
    // could not be blamed on the key.
    ASSERT_EQ(memo->toPlainText(), u"内容");

    // One target for each kind of widget, since each may treat Escape in its own way, and the
    // window last, where a dialog would close.
    const QList<std::pair<const char *, QWidget *>> targets{
        {"memo", memo},
        {"check box", named<QCheckBox>(w.get(), QStringLiteral(u"禁帯フラグ"))},
        {"code list", named<QComboBox>(w.get(), QStringLiteral(u"保管場所（一覧）"))},
        {"text input", field(w.get(), "syomei3")},
        {"window", w.get()},
    };
    for (const auto &[what, target] : targets) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(target);
        target->setFocus();
        // The window itself need not take the focus; for it the delivery of the key is what
        // counts.
        ASSERT_TRUE(target == w.get() || QApplication::focusWidget() == target);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->form().mode(), BookMode::Correction);
        EXPECT_EQ(field(w.get(), "syomei2")->text(), u"Typed");
        EXPECT_EQ(memo->toPlainText(), u"内容");
    }
    // The list page's grid as well.
    w->pages()->setCurrentIndex(1);
    auto *grid = w->findChild<TLibXGrid *>("list");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    // Back to the registration page, where F4 writes the correction begun before the first Escape.
    w->pages()->setCurrentIndex(0);
    press(w.get(), Qt::Key_F4);
    const BookRow saved = *BookStore(*db).read(2);
    EXPECT_EQ(saved.value("syomei2").toString(), u"Typed");
    // The memo's text is kept in the kenmei1 column; finding it there shows that the committed
    // conversion was saved too.
    EXPECT_EQ(saved.value("kenmei1").toString(), u"内容");
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
}

// Closing with something typed, or with a new book written in part, asks
// first: はい writes it as 書込 F4 does, いいえ drops it (the new book goes),
// キャンセル keeps the window. The close box, Alt+F4 and 閉じる all ask.
TEST_P(TFBOOKTest, ClosingWithUnsavedWorkAsksWhetherToWriteIt)
{
    // Corrections work on book 3, the last, and a new book gets number 4.
    addBooks(1, 3);
    // Both ways out must ask the same question: CloseBox calls close() on the window, CloseButton
    // clicks 閉じる.
    enum How { CloseBox, CloseButton };
    const struct {
        bool newBook;
        Answer answer;
        How how;
    } cases[] = {
        {false, Answer::Cancel, CloseBox}, {false, Answer::No, CloseBox}, {false, Answer::Yes, CloseButton},
        {true, Answer::Cancel, CloseButton}, {true, Answer::No, CloseBox}, {true, Answer::Yes, CloseBox},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.newBook ? "new book" : "correction") << ", answer " << int(c.answer)
                                          << (c.how == CloseBox ? ", close box" : ", 閉じる"));
        // The prompter outlives each window, so its record is emptied to count this case's
        // questions alone.
        prompter.entries.clear();
        auto w = open();
        press(w.get(), c.newBook ? Qt::Key_F2 : Qt::Key_F1);
        const qint64 id = *w->form().currentId();
        // The title stored before typing, needed to tell an untouched row from a written one and
        // to put it back afterwards.
        const QString before = BookStore(*db).read(id)->value("syomei2").toString();
        typeInto(field(w.get(), "syomei2"), QStringLiteral("Typed"));
        if (c.newBook) {
            // Leaving the number writes the new book: typed, yet not saved.
            field(w.get(), "BOOK_ID")->setFocus();
            field(w.get(), "syomei3")->setFocus();
            // The row already holds the typing although the book was not saved with F4.
            ASSERT_EQ(BookStore(*db).read(id)->value("syomei2").toString(), u"Typed");
            // Nothing is being edited now, so the question on closing cannot depend on unposted
            // input alone; a pending new book must count as well.
            ASSERT_FALSE(w->form().editing());
        }
        prompter.answers = {c.answer};
        if (c.how == CloseBox)
            w->close();
        else
            QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"閉じる")), Qt::LeftButton);
        // Exactly one question, whichever way the window was closed.
        EXPECT_EQ(prompter.texts(), QStringList{msg::kUnsavedOnClose});
        EXPECT_EQ(w->isVisible(), c.answer == Answer::Cancel);
        // Empty when closing removed the book, so it is tested before it is read.
        const auto row = BookStore(*db).read(id);
        switch (c.answer) {
        case Answer::Cancel:
            EXPECT_EQ(field(w.get(), "syomei2")->text(), u"Typed");
            ASSERT_TRUE(row);
            // Cancel writes nothing: a correction still has its old title in the database, and a
            // new book has what leaving the number had already posted.
            EXPECT_EQ(row->value("syomei2").toString(), c.newBook ? QStringLiteral("Typed") : before);
            // Asked again on the next close; いいえ then ends it.
            prompter.answers = {Answer::No};
            w->close();
            EXPECT_FALSE(w->isVisible());
            // The second close drops the work: the new book is deleted, the corrected one merely
            // keeps its old title.
            EXPECT_EQ(BookStore(*db).exists(id), !c.newBook);
            break;
        case Answer::No:
            // No removes a new book even though its typing was already in the table.
            EXPECT_EQ(bool(row), !c.newBook);
            if (row) {
                EXPECT_EQ(row->value("syomei2").toString(), before);
            }
            break;
        default:
            ASSERT_TRUE(row);
            EXPECT_EQ(row->value("syomei2").toString(), u"Typed");
            break;
        }
        // Puts back what Yes wrote, so that the next case again starts from three books with their
        // first titles. The other answers leave nothing behind.
        if (c.newBook && c.answer == Answer::Yes)
            BookStore(*db).remove(id);
        else if (!c.newBook && c.answer == Answer::Yes)
            BookStore(*db).update(id, {{"syomei2", before}});
    }
}

TEST_P(TFBOOKTest, CorrectionKeyKeepsWhatWasTyped)
{
    addBooks(1, 3);
    auto w = open();
    auto *title = w->findChild<QLineEdit *>("syomei2");
    ASSERT_TRUE(title);
    press(w.get(), Qt::Key_F1);
    typeInto(title, QStringLiteral("Revised"));
    // A second F1 while correcting must save before it reads the record again, or the field would
    // return to the old title.
    press(w.get(), Qt::Key_F1);
    EXPECT_EQ(BookStore(*db).read(3)->value("syomei2").toString(), "Revised");
    EXPECT_EQ(title->text(), "Revised");

    // F2 is off during correction, so F4 returns to Browse first.
    press(w.get(), Qt::Key_F4);
    press(w.get(), Qt::Key_F2);
    ASSERT_EQ(books(), 4);
    typeInto(title, QStringLiteral("New book"));
    press(w.get(), Qt::Key_F1);
    // Still on screen after the new book was saved and opened again for correction.
    EXPECT_EQ(title->text(), "New book");
    w->close();
    ASSERT_EQ(books(), 4);  // saved by F1, so closing keeps it
    EXPECT_EQ(BookStore(*db).read(4)->value("syomei2").toString(), "New book");
}

TEST_P(TFBOOKTest, ListPageFiltersTogglesAndExports)
{
    addBooks(1, 5, {{"syomei2", "ぐりとぐら"}});
    // The percent sign in the title must be matched as a character when the prefix is typed below.
    addBooks(6, 8, {{"syomei2", "100%の本"}, {"HKN_ID", 1}});
    auto w = open();
    // The list page is built when it is first shown, so its widgets can be looked up only from
    // here on.
    w->pages()->setCurrentIndex(1);
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "8");
    typeInto(named<TLibEdit>(w.get(), QStringLiteral(u"前方一致検索")), "100%");
    QTest::keyClick(named<TLibEdit>(w.get(), QStringLiteral(u"前方一致検索")), Qt::Key_Return);
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "3");
    EXPECT_EQ(w->findChild<TLibXGrid *>("list")->model()->rowCount(), 3);
    // The registration page counts the same three books: one filter serves both pages.
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "3");
    typeInto(named<TLibEdit>(w.get(), QStringLiteral(u"前方一致検索")), "");
    QTest::keyClick(named<TLibEdit>(w.get(), QStringLiteral(u"前方一致検索")), Qt::Key_Return);
    // An empty prefix lifts the condition and all eight books return.
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "8");

    // Double-click on 廃棄 toggles the flag at once.
    int phaiki = -1;
    // Looks the column up by its heading, so that the test does not depend on the column order.
    for (int c = 0; c < w->findChild<TLibXGrid *>("list")->model()->columnCount(); ++c)
        if (w->findChild<TLibXGrid *>("list")->gridModel().title(c) == u"廃棄")
            phaiki = c;
    ASSERT_GE(phaiki, 0);
    // Rows count from 0, so row 1 is book 2, as the query on the next line confirms.
    w->findChild<BookListPage *>()->toggleFlag(1, "haikiF");
    EXPECT_TRUE(Query(*db, "SELECT haikiF FROM BOOK WHERE BOOK_ID = 2").scalar().toBool());
    // The grid shows the new value without being filtered or opened again.
    EXPECT_EQ(w->findChild<TLibXGrid *>("list")->model()->index(1, phaiki).data().toString(), "True");
    named<QComboBox>(w.get(), QStringLiteral(u"図書の区分"))->setCurrentIndex(2);
    w->findChild<BookListPage *>()->applyFilter();
    // Book 2 is the only one with haikiF set, so the choice leaves a single row.
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "1");
    // Two frozen columns: a second view over the same rows shows just those.
    typeInto(named<TLibEdit>(w.get(), QStringLiteral(u"列固定")), "2");
    QTest::keyClick(named<TLibEdit>(w.get(), QStringLiteral(u"列固定")), Qt::Key_Return);
    // The frozen part is a table view inside the grid. With two columns fixed, columns 0 and 1 are
    // shown there and column 2 is hidden.
    auto *frozen = w->findChild<TLibXGrid *>("list")->findChild<QTableView *>("frozenColumns");
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    // Same rows as the grid behind it, one after the filter; otherwise the two halves would not
    // line up.
    EXPECT_EQ(frozen->model()->rowCount(), 1);
    saveScreenshot(w.get(), "TFBOOK_list");

    QStringList sheets;
    // Takes the finished file's name in place of starting a spreadsheet program; true reports it
    // as opened.
    w->findChild<TLibXGrid *>("list")->exporter().setOpener([&](const QString &f) {
        sheets << f;
        return true;
    });
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"エクセル出力")), Qt::LeftButton);
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(QFile::exists(sheets[0]));
}

TEST_P(TFBOOKTest, ReadingsHelpPageUrlAndEditableList)
{
    addBooks(1, 2);
    auto w = open();
    press(w.get(), Qt::Key_F1);
    // A reading typed as hiragana through the input method becomes half-width katakana on leaving.
    QLineEdit *reading = field(w.get(), "key1");
    reading->setFocus();
    typeText(reading, QStringLiteral(u"ぐりとぐら"));
    // Conversion happens when the field is left, so Tab is pressed before the text is compared.
    QTest::keyClick(reading, Qt::Key_Tab);
    EXPECT_EQ(reading->text(), u"ｸﾞﾘﾄｸﾞﾗ");
    // Sixty bytes: the thirty-first full-width character is refused.
    field(w.get(), "syomei2")->setFocus();
    // The old title would use up part of the sixty bytes. With it selected, thirty characters of
    // two bytes each fit and the thirty-first would make 62.
    field(w.get(), "syomei2")->selectAll();
    typeText(field(w.get(), "syomei2"), QString(31, QChar(u'本')));
    EXPECT_EQ(field(w.get(), "syomei2")->text(), QString(30, QChar(u'本')));
    press(w.get(), Qt::Key_F4);
    EXPECT_EQ(Query(*db, "SELECT key1 FROM BOOK WHERE BOOK_ID = 2").scalar().toString(), u"ｸﾞﾘﾄｸﾞﾗ");

    // Book 2 has no address stored, so the button leading to it is hidden.
    EXPECT_FALSE(named<QPushButton>(w.get(), QStringLiteral(u"楽天URLへ"))->isVisible());
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"図書の引当説明")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    // The help page is handed to the opener as a local file, which can be read back to check its
    // heading.
    QFile help(opened[0].toLocalFile());
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(help.readAll()).contains(u"<h1>図書の引当説明</h1>"));

    // The editable list writes a changed cell at once.
    w->pages()->setCurrentIndex(1);
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "2");
    auto *model = w->findChild<TLibXGrid *>("list")->model();
    int titleColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (w->findChild<TLibXGrid *>("list")->gridModel().title(c) == u"書名")
            titleColumn = c;
    ASSERT_GE(titleColumn, 0);
    // The list starts read-only; the cell gains the editable flag only from the 編集可能 switch.
    EXPECT_FALSE(model->flags(model->index(0, titleColumn)) & Qt::ItemIsEditable);
    // Searched by caption among all buttons, so the test holds whether the switch is a check box
    // or a push button.
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->text() == u"編集可能")
            b->click();
    ASSERT_TRUE(model->flags(model->index(0, titleColumn)) & Qt::ItemIsEditable);
    // Writes straight through to the table: the query that follows finds the value with no F4 in
    // between.
    EXPECT_TRUE(model->setData(model->index(0, titleColumn), QStringLiteral("edited")));
    EXPECT_EQ(Query(*db, "SELECT syomei2 FROM BOOK WHERE BOOK_ID = 1").scalar().toString(), "edited");
}

TEST_P(TFBOOKTest, DatesTakeErasAndUnpaddedForms)
{
    addBooks(1, 1);
    auto w = open();
    // Three spellings of one day. R6 is the sixth year of Reiwa, which began in 2019, so it gives
    // 2024.
    for (const char16_t *typed : {u"2024/4/1", u"R6/4/1", u"20240401"}) {
        SCOPED_TRACE(QString::fromUtf16(typed).toStdString());
        press(w.get(), Qt::Key_F1);
        typeInto(field(w.get(), "tourokubi"), QString::fromUtf16(typed));
        // The second date field has to accept the same forms as the first.
        typeInto(field(w.get(), "haiki_date"), QString::fromUtf16(typed));
        press(w.get(), Qt::Key_F4);
        EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
        const BookRow row = *BookStore(*db).read(1);
        EXPECT_EQ(row.value("tourokubi").toDate(), QDate(2024, 4, 1));
        EXPECT_EQ(row.value("haiki_date").toDate(), QDate(2024, 4, 1));
        // Empties both columns, so that a later form which stored nothing could not pass on the
        // date of the one before.
        Query(*db, "UPDATE BOOK SET tourokubi = NULL, haiki_date = NULL").exec();
    }
}

TEST_P(TFBOOKTest, TheBookNumberTakesNineDigitsAsItIsTyped)
{
    addBooks(1, 1);
    auto w = open();
    press(w.get(), Qt::Key_F1);
    // The tenth digit is refused as it is typed, leaving 123456789 in the field.
    typeInto(field(w.get(), "BOOK_ID"), "1234567890");
    EXPECT_EQ(field(w.get(), "BOOK_ID")->text(), "123456789");
    // The remaining nine digits are a usable free number, so F4 moves book 1 to it.
    press(w.get(), Qt::Key_F4);
    EXPECT_FALSE(BookStore(*db).exists(1234567890));
    EXPECT_TRUE(BookStore(*db).exists(123456789));
}

TEST_P(TFBOOKTest, TheListAndTheRegistrationPageShareOneBook)
{
    addBooks(1, 5);
    auto w = open();
    w->pages()->setCurrentIndex(1);
    TLibXGrid *grid = w->findChild<TLibXGrid *>("list");
    // Row 4 is book 5, the last one, on which the window opens.
    EXPECT_EQ(grid->currentIndex().row(), 4);  // the list opens on the book on screen

    // A row chosen with the mouse is the book F1 corrects.
    const QModelIndex second = grid->model()->index(1, 4);
    // A real click on the viewport, which is the widget that receives an item view's mouse events,
    // aimed at the middle of the cell.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(second).center());
    EXPECT_EQ(w->form().currentId(), 2);
    // The navigator and the number search move the list.
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"次へ")), Qt::LeftButton);
    // From book 2 the navigator goes to book 3, which is row 2.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    auto *search = named<QLineEdit>(w.get(), QStringLiteral(u"番号検索"));
    // setText is enough here, since the search starts on Enter and not while typing.
    search->setText("5");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().row(), 4);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 4)).center());

    w->pages()->setCurrentIndex(0);
    // The click on row 3 chose book 4 while the registration page was hidden; the page has to show
    // it on return.
    EXPECT_EQ(field(w.get(), "BOOK_ID")->text(), "0000004");
    press(w.get(), Qt::Key_F1);
    typeInto(field(w.get(), "syomei2"), "Fourth");
    press(w.get(), Qt::Key_F4);
    // Shows that the correction went to the book chosen in the list, not to book 5, found by the
    // search before it.
    EXPECT_EQ(BookStore(*db).read(4)->value("syomei2").toString(), "Fourth");
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
}

TEST_P(TFBOOKTest, NumberSearchSaysWhatIsWrongOnce)
{
    addBooks(1, 3);
    auto w = open();
    auto *search = named<QLineEdit>(w.get(), QStringLiteral(u"番号検索"));
    const struct {
        const char *typed;
        QString message;
    } cases[] = {{"", msg::kSearchEmpty}, {"abc", msg::kNoSuchBook}, {"77", msg::kNoSuchBook}};
    for (const auto &c : cases) {
        // Emptied for each case, so the comparison also fails when the same mistake is reported
        // twice.
        prompter.entries.clear();
        search->setText(c.typed);
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_EQ(prompter.texts(), QStringList{c.message}) << c.typed;
    }
    // A duplicate number typed into the record: its own message, and no other.
    press(w.get(), Qt::Key_F1);
    // Book 3 is on screen and number 2 is taken. The field is not left, so the search is the first
    // to post the number.
    typeInto(field(w.get(), "BOOK_ID"), "2");
    prompter.entries.clear();
    search->setText("1");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(prompter.texts(), QStringList{msg::kNumberTaken});
    // The refused search keeps its text, so it can be repeated once the number is put right.
    EXPECT_EQ(search->text(), "1");
}

TEST_P(TFBOOKTest, EveryHintIsShownBesideItsInput)
{
    addBooks(1, 1);
    auto w = open();
    w->resize(1366, 768);
    QStringList hints;
    // Only labels on the page being shown count; a hint that exists but is hidden would be of no
    // use beside its input.
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisible())
            hints << l->text();
    for (const char16_t *hint : {u"例）2000/01/01", u"60文字(全角30)", u"30文字(全角15)", u"AAA-BBB-CCC 14文字"})
        EXPECT_TRUE(hints.contains(QString::fromUtf16(hint))) << QString::fromUtf16(hint).toStdString();
    // The same date hint stands on the page twice, so finding it once is not enough.
    EXPECT_EQ(hints.count(QStringLiteral(u"例）2000/01/01")), 2);
    EXPECT_EQ(field(w.get(), "seikyu")->toolTip(), u"図書の背表紙にはるラベルです。");
    EXPECT_EQ(named<QPushButton>(w.get(), QStringLiteral(u"書名検索(国会図書館)"))->toolTip(),
              u"ISBNコードで検索出来ない図書は書名で検索できます。");
}

TEST_P(TFBOOKTest, WithoutARakutenIdNdlAloneGoesOnAndItIsSaidOnce)
{
    serveAbc();
    appconfig::set(dm.settings(), lookup::kRakutenApplicationId, QString());
    // A choice that asks both services in turn, so the NDL answer has to be used although Rakuten
    // cannot be asked.
    headrow::write(dm.settings(), {{"PM8", kNdlThenRakuten}});
    auto w = open();
    // Two books in one opening of the window: the second must fill and move on just like the
    // first, but without repeating the message.
    for (int i = 0; i < 2; ++i) {
        press(w.get(), Qt::Key_F2);
        field(w.get(), "ISBN")->setFocus();
        QTest::keyClicks(field(w.get(), "ISBN"), "9784065123454");
        QTest::keyClick(field(w.get(), "ISBN"), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), field(w.get(), "tourokubi")) << i;
        EXPECT_EQ(field(w.get(), "syomei2")->text(), u"ABC") << i;
        press(w.get(), Qt::Key_F4);
    }
    // One text for two lookups.
    EXPECT_EQ(prompter.texts(), QStringList{lookupmsg::kRakutenNoId});
}

TEST_P(TFBOOKTest, OnlyTheRegistrationPageIsBuiltWithTheWindow)
{
    addBooks(1, 3);
    auto w = open();
    // Looking for a child gives null while its page has not been built.
    EXPECT_EQ(w->findChild<BookListPage *>(), nullptr);
    EXPECT_EQ(w->findChild<TLibXGrid *>("stockList"), nullptr);
    EXPECT_EQ(w->findChild<TLibXGrid *>("deleteList"), nullptr);
    // Built on first showing, shown at once, and built once.
    w->pages()->setCurrentIndex(1);
    BookListPage *list = w->findChild<BookListPage *>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(w->findChild<QLabel *>("listCount")->text(), "3");
    // Built late, the list still has to pick up the current book: book 3 is row 2.
    EXPECT_EQ(w->findChild<TLibXGrid *>("list")->currentIndex().row(), 2);  // on the book on screen
    w->pages()->setCurrentIndex(4);
    EXPECT_TRUE(w->findChild<TLibXGrid *>("stockList")->isVisible());
    w->pages()->setCurrentIndex(1);
    // Coming back to the page reuses the first list; a second one would also confuse every lookup
    // by name.
    EXPECT_EQ(w->findChildren<BookListPage *>().size(), 1);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
}

TEST_P(TFBOOKTest, EveryPageFitsASmallLaptopScreen)
{
    // 1366×768 maximised: what the title bar and the taskbar leave.
    const QSize screen(1366, 698);
    // A few books, so that the list pages are measured with rows in them.
    addBooks(1, 3);
    auto w = open();
    // Each page is built when it is first shown: every one is, before measuring.
    for (int page = w->pages()->count() - 1; page >= 0; --page)
        w->pages()->setCurrentIndex(page);
    // Collects each page's least size for the failure text, as the window's own figure does not
    // tell which page is too big.
    std::string perPage;
    for (int page = 0; page < w->pages()->count(); ++page) {
        const QSize m = w->pages()->widget(page)->minimumSizeHint();
        perPage += w->pages()->tabText(page).toStdString() + " " + std::to_string(m.width()) + "x" +
                   std::to_string(m.height()) + "; ";
    }
    // The least size the layouts ask for, not the present size: the tab widget has to make room
    // for its largest page.
    EXPECT_LE(w->minimumSizeHint().width(), screen.width()) << perPage;
    EXPECT_LE(w->minimumSizeHint().height(), screen.height()) << perPage;
    // Leaves any maximised state first, in which a resize would not give the wanted size.
    w->setWindowState(Qt::WindowNoState);
    w->resize(screen);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (int page = 0; page < w->pages()->count(); ++page) {
        w->pages()->setCurrentIndex(page);
        // Lets the layout of the page just shown take effect; positions read earlier could be out
        // of date.
        QApplication::processEvents();
        const QString name = w->pages()->tabText(page);
        for (QWidget *c : w->findChildren<QWidget *>()) {
            // Measures inputs, buttons, lists and labels, and leaves out containers and widgets
            // without width.
            if (!c->isVisible() || c->width() == 0 || !(qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c) ||
                                                       qobject_cast<QComboBox *>(c) || qobject_cast<QLabel *>(c)))
                continue;
            // Widgets in an item view are children of its viewport, so the view is the
            // grandparent. They scroll with the rows and may lie outside the window's area.
            if (c->parentWidget() && qobject_cast<QAbstractItemView *>(c->parentWidget()->parentWidget()))
                continue;  // inside a grid
            // Positions are relative to each parent, so they are mapped to the window before
            // comparing.
            const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
            EXPECT_TRUE(w->rect().contains(r)) << name.toStdString() << ": " << c->accessibleName().toStdString() << " "
                                               << c->metaObject()->className() << " at " << r.x() << "," << r.y() << " "
                                               << r.width() << "x" << r.height();
            // A widget can lie inside the window and still be narrower than its text needs, which
            // the check above would not notice.
            EXPECT_GE(c->width(), c->minimumSizeHint().width())
                << name.toStdString() << ": " << c->accessibleName().toStdString() << " squeezed";
        }
        // The picture names carry the page but not the engine, so a second engine would only write
        // over them.
        if (GetParam() == Engine::SQLite) {
            EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/TFBOOK-%1-%2.png").arg(page + 1).arg(name)));
        }
    }
}

// 補助作業's CSV read, by keyboard: the review comes first; Escape there
// writes nothing, 取込実行 writes the lines it accepted (a blank line passed over).
TEST_P(TFBOOKTest, AuxiliaryCsvReadIsReviewedBeforeAnythingIsWritten)
{
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(BookStore(*db).insert({{"BOOK_ID", id}, {"syomei2", QStringLiteral(u"本%1").arg(id)}}));
    const QString file = QDir(settingsDir.path()).filePath(QStringLiteral("Book.CSV"));
    // The test edits a file the program exported itself, so the columns and encoding are those the
    // reader expects.
    ASSERT_EQ(catalogue::AuxWork(dm.data(), prompter).exportRange(1, 3, file, false), tableio::WriteResult::Written);
    QString text;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = textfile::decode(f.readAll()).text;
    }
    // The heading and three books; dropping empty parts takes away the end left by the last line
    // break.
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Index 0 is the heading, so this is book 2: a changed title for a number that exists.
    lines[2].replace(QStringLiteral(u"本2"), QStringLiteral(u"新しい題"));
    // Adds a blank line, then book 3's line with its leading 3 turned into 7, which makes a new
    // book with the title of book 3.
    lines << QString() << QString(lines[3]).replace(0, 1, QStringLiteral("7"));
    ASSERT_TRUE(textfile::write(file, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).isEmpty());

    auto w = open();
    // Answers the file dialog with the prepared file, so no second modal window gets in the way.
    w->setFileChooser([&file](bool, const QString &, const QString &) { return file; });
    // Three steps from the first page with Ctrl+Tab reach the page at index 3.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->pages(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(w->pages()->tabText(w->pages()->currentIndex()), u"補助作業");
    auto *read = named<QPushButton>(w.get(), QStringLiteral(u"CSVﾃﾞｰﾀ読込"));
    ASSERT_TRUE(read && read->isVisible());

    // Presses the button, and answers the review window with one key once it is up.
    int reviews = 0;
    // A std::function, because the lambda has to name itself to be scheduled again.
    std::function<void()> look;
    Qt::Key answerKey = Qt::Key_Escape;
    look = [&] {
        auto *review = qobject_cast<ImportReviewDialog *>(QApplication::activeModalWidget());
        if (!review) {
            // The review window may not be up yet when the timer fires; try again in 10 ms without
            // blocking the event loop that has to open it.
            QTimer::singleShot(10, look);
            return;
        }
        ++reviews;
        // The key goes where the window's focus is: 取込実行 when it can run.
        EXPECT_EQ(review->focusWidget(), review->runButton());
        QTest::keyClick(review->focusWidget(), answerKey);
    };
    const auto readWith = [&](Qt::Key key) {
        answerKey = key;
        // The timer is set before the key, because the click returns only when the review has
        // closed; the answer comes from inside the dialog's own event loop.
        QTimer::singleShot(0, look);
        read->setFocus();
        QTest::keyClick(read, Qt::Key_Space);
    };
    readWith(Qt::Key_Escape);
    // Shows that the review really appeared; without it, nothing written would prove little.
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(BookStore(*db).read(2)->value("syomei2").toString(), u"本2");
    EXPECT_FALSE(BookStore(*db).exists(7));
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "3");

    readWith(Qt::Key_Return);
    EXPECT_EQ(reviews, 2);
    EXPECT_EQ(BookStore(*db).read(2)->value("syomei2").toString(), u"新しい題");
    // Book 7 came from the line copied from book 3.
    EXPECT_EQ(BookStore(*db).read(7)->value("syomei2").toString(), u"本3");
    // Three books and the new one: the changed title replaced a row, and the blank line added
    // none.
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "4");
}

// Runs every test of the class once for each database engine.
SORAMIRU_ON_BOTH_ENGINES(TFBOOKTest);

}  // namespace
