// The label windows under the keyboard: Enter order, inputs rewritten when
// left, refused input told with nothing printed, Regist row 1 remembered, and
// WK3's scanning, mode changes and "大分類設定".

#include "catalogue/labels/LabelFixture.h"
#include "catalogue/labels/LabelWindows.h"
#include "support/Screenshot.h"

#include "core/widgets/MainMenu.h"
#include "core/widgets/TLibEdit.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace soramiru;
using namespace soramiru::catalogue::labels;

namespace {

// Drives the three label windows as a user would, with key presses sent to whatever input has the
// focus, and checks what was printed, asked and stored. The base fixture supplies a temporary
// folder with its databases, a prompter that records messages and gives prepared answers, and a
// presenter that keeps laid-out documents. Focus is part of what is tested: each Enter must lead
// to the next input, or later keystrokes land in the wrong one. Messages and documents pile up
// during a test, so counts include earlier steps unless the list was cleared.
class LabelWindows : public test::labels::LabelWindowTest {
protected:
    void SetUp() override
    {
        // The base must run first because it opens the settings database that the next line adds a
        // table to.
        test::labels::LabelWindowTest::SetUp();
        tables::createIfMissing(dm.settings(), schema::head());
    }
    // Types into the focused input and presses Enter.
    static void enter(const char *text)
    {
        // Null unless a window of the application is active, so tests show and activate their
        // window before calling this. The assertion leaves this helper alone; the test itself
        // carries on.
        QWidget *w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        // Selecting the old text makes the typed characters replace it. Otherwise typing 2 into an
        // input holding 1 would give 12 or 21.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->selectAll();
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    static void press(QPushButton *button)
    {
        // Taking the focus first makes the previous input notice that it was left, just as when a
        // user tabs away. Space then activates the button.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
    template <class W>
    static void expectNamedInputs(W &w)
    {
        // Line edits and tables carry no caption of their own, so a screen reader needs the
        // accessible name. For buttons the visible text does that job.
        for (QLineEdit *e : w.template findChildren<QLineEdit *>())
            EXPECT_FALSE(e->accessibleName().isEmpty()) << e->metaObject()->className();
        for (QTableWidget *t : w.template findChildren<QTableWidget *>())
            EXPECT_FALSE(t->accessibleName().isEmpty());
        for (QRadioButton *b : w.template findChildren<QRadioButton *>())
            EXPECT_FALSE(b->text().isEmpty());
        for (QPushButton *b : w.template findChildren<QPushButton *>())
            EXPECT_FALSE(b->text().isEmpty());
    }
};

TEST_F(LabelWindows, NumberLabelsUnderTheKeyboard)
{
    TFBOOK_WK1 w(dm, prompter, &reports);
    w.show();
    // Without an active window QApplication::focusWidget() returns null and the checks on Enter
    // order could not work.
    QApplication::setActiveWindow(&w);
    expectNamedInputs(w);
    // The argument goes straight into the SELECT, so an expression works as well as a column. One
    // row must exist once the window is open, since choices are kept in row 1.
    EXPECT_EQ(regist(QStringLiteral("COUNT(*)")).toInt(), 1);
    EXPECT_TRUE(w.sheetButton(Sheet::Sheet4x11)->isChecked());
    EXPECT_EQ(w.pagesEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(w.sizeEdit()->text(), QStringLiteral("9"));
    EXPECT_EQ(w.topEdit()->text(), QStringLiteral("0"));
    // With an input method on, digits typed on a Japanese system could end up in a composition
    // instead of the input.
    EXPECT_FALSE(w.startEdit()->testAttribute(Qt::WA_InputMethodEnabled));

    // Enter walks start, pages, skip, top, left, size, then the print button;
    // letters are rewritten as 0 when left.
    w.startEdit()->setFocus();
    // The text is rewritten without a message when the input is left; the refusal comes at
    // printing, because 0 is no valid start.
    enter("12a");
    EXPECT_EQ(w.startEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(QApplication::focusWidget(), w.pagesEdit());
    enter("2");
    EXPECT_EQ(QApplication::focusWidget(), w.skipEdit());
    enter("3");
    enter("-1");
    enter("2");
    EXPECT_EQ(QApplication::focusWidget(), w.sizeEdit());
    enter("11");
    EXPECT_EQ(QApplication::focusWidget(), w.runButton());
    press(w.runButton());
    EXPECT_TRUE(reports.docs.empty());
    // Exactly one message: the other inputs, among them the negative top margin, are accepted.
    EXPECT_EQ(prompter.texts(), QStringList{message::badStart()});

    w.startEdit()->setFocus();
    enter("5001");
    press(w.runButton());
    ASSERT_EQ(reports.docs.size(), 1u);
    const report::Document &doc = reports.docs[0];
    // Two pages with three labels skipped give 41 + 44 = 85 numbers, from 5001 to 5085.
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("Barcode")).size(), 41u);
    EXPECT_EQ(doc.pages[1].named(QStringLiteral("Barcode")).back()->text(), QStringLiteral("0005085"));
    EXPECT_NEAR(doc.pages[0].named(QStringLiteral("Barcode"))[0]->rect.top(), 8.8 - 1 + report::px(30.236), 0.01);
    // After three skipped labels the first one printed is in the fourth column, three label widths
    // of 48.3 mm along, and the typed left margin adds 2 mm.
    EXPECT_NEAR(doc.pages[0].named(QStringLiteral("Barcode"))[0]->rect.left(), 8.4 + 2 + 3 * 48.3 + report::px(33.2596), 0.01);
    const auto *name = static_cast<const report::TextObject *>(doc.pages[0].named(QStringLiteral("Name"))[0]->object);
    EXPECT_DOUBLE_EQ(name->font().sizePt, 11);
    EXPECT_EQ(doc.pages[0].named(QStringLiteral("Name"))[0]->text(), QStringLiteral(u"ひまわり小学校"));
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_WK1"));

    // Typed numbers: Enter stores a row and opens the next; printed in number order.
    w.listModeButton()->setChecked(true);
    EXPECT_FALSE(w.startEdit()->isVisible());
    QTableWidget *list = w.numberList();
    ASSERT_EQ(QApplication::focusWidget(), list);
    for (const char *n : {"300", "12", "x"}) {
        // The focus is asked for again at each key, because the first character opens a cell
        // editor that takes the focus from the table.
        for (const char *c = n; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(list->currentRow(), 3);
    // The earlier refusal is still recorded and would otherwise show up in the next comparison.
    prompter.entries.clear();
    w.run();
    // One bad entry stops the whole print: 300 and 12 are good, yet the number of documents stays
    // at one.
    EXPECT_EQ(prompter.texts(), QStringList{message::badListed(QStringLiteral("x"))});
    EXPECT_EQ(reports.docs.size(), 1u);
    // An emptied row is passed over rather than refused, as is the blank row opened after the last
    // Enter.
    list->item(2, 0)->setText(QString());
    w.skipEdit()->setText(QStringLiteral("0"));
    w.run();
    ASSERT_EQ(reports.docs.size(), 2u);
    const auto bars = reports.docs[1].pages[0].named(QStringLiteral("Barcode"));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->text(), QStringLiteral("0000012"));
    EXPECT_EQ(bars[1]->text(), QStringLiteral("0000300"));
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_WK1-list"));
}

TEST_F(LabelWindows, NumberLabelChoicesAreRemembered)
{
    {
        // The window is never shown and no input is left by keyboard; reject() alone has to store
        // what was set. The scope ends its life before the row is read, so the second window can
        // get its values from the database alone.
        TFBOOK_WK1 w(dm, prompter, &reports);
        w.startEdit()->setText(QStringLiteral("120"));
        w.sheetButton(Sheet::Sheet5x13)->setChecked(true);
        w.emphasisButton(Emphasis::Red)->setChecked(true);
        w.nameBelowButton()->setChecked(true);
        w.sizeEdit()->setText(QStringLiteral("12"));
        w.topEdit()->setText(QStringLiteral("-2"));
        w.leftEdit()->setText(QStringLiteral("3"));
        w.reject();
    }
    EXPECT_EQ(regist(QStringLiteral("P1")).toInt(), 120);
    EXPECT_EQ(regist(QStringLiteral("P7")).toInt(), 2);
    EXPECT_EQ(regist(QStringLiteral("P8")).toInt(), 3);
    EXPECT_EQ(regist(QStringLiteral("P9")).toInt(), 1);
    TFBOOK_WK1 again(dm, prompter, &reports);
    EXPECT_EQ(again.startEdit()->text(), QStringLiteral("120"));
    EXPECT_EQ(again.topEdit()->text(), QStringLiteral("-2"));
    EXPECT_EQ(again.leftEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(again.sizeEdit()->text(), QStringLiteral("12"));
    EXPECT_TRUE(again.sheetButton(Sheet::Sheet5x13)->isChecked());
    EXPECT_TRUE(again.emphasisButton(Emphasis::Red)->isChecked());
    EXPECT_TRUE(again.nameBelowButton()->isChecked());
    // The other windows share the start number and the margins.
    TFBOOK_WK2 titles(dm, prompter, &reports);
    EXPECT_EQ(titles.startEdit()->text(), QStringLiteral("120"));
    EXPECT_EQ(titles.leftEdit()->text(), QStringLiteral("3"));
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_F(LabelWindows, TitleLabelsRefuseAReversedRange)
{
    test::labels::addBooks(dm.data(), test::labels::numbers(10, 15));
    TFBOOK_WK2 w(dm, prompter, &reports);
    w.show();
    QApplication::setActiveWindow(&w);
    expectNamedInputs(w);
    w.startEdit()->setFocus();
    // The start is higher than the end. Leaving the inputs does not correct or report this; the
    // message comes when printing is asked for.
    enter("14");
    EXPECT_EQ(QApplication::focusWidget(), w.endEdit());
    enter("11");
    EXPECT_EQ(QApplication::focusWidget(), w.skipEdit());
    enter("1");
    enter("0");
    enter("0");
    EXPECT_EQ(QApplication::focusWidget(), w.runButton());
    press(w.runButton());
    EXPECT_TRUE(reports.docs.empty());
    EXPECT_EQ(prompter.texts(), QStringList{message::reversedRange()});

    w.endEdit()->setFocus();
    enter("40");
    w.nameBelowButton()->setChecked(true);
    press(w.runButton());
    ASSERT_EQ(reports.docs.size(), 1u);
    // The range is now 14 to 40, but books exist up to 15, so two labels come out.
    EXPECT_EQ(reports.docs[0].pages[0].named(QStringLiteral("Barcode")).size(), 2u);
    EXPECT_EQ(reports.docs[0].pages[0].named(QStringLiteral("Title"))[1]->text(), QStringLiteral(u"本15"));
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_WK2"));
    w.reject();
    // The end is stored as typed, not cut back to the last book that exists.
    EXPECT_EQ(regist(QStringLiteral("P2")).toInt(), 40);
}

TEST_F(LabelWindows, SpineLabelsByScanningAndByRange)
{
    test::labels::addBooks(dm.data(), test::labels::numbers(1, 80), {{QStringLiteral("NDC_ID"), 480}});
    // Marks live in the BOOK table and outlast the window that set them. Opening WK3 must clear
    // this workstation's old ones, or book 7 would be printed along with the newly scanned books.
    ASSERT_TRUE(marks::mark(dm.data(), 7, marks::workstationMark(dm.settings())));  // left by an earlier run
    TFBOOK_WK3 w(dm, prompter, &reports);
    w.show();
    QApplication::setActiveWindow(&w);
    expectNamedInputs(w);
    EXPECT_EQ(marked(), 0);
    EXPECT_TRUE(w.rangeModeButton()->isChecked());
    EXPECT_TRUE(w.paperSourceButton(1)->isChecked());
    EXPECT_FALSE(w.mainClassButton()->isVisible());

    // Scanning marks the book and shows it at once; the input is cleared.
    w.listModeButton()->setChecked(true);
    ASSERT_EQ(QApplication::focusWidget(), w.scanEdit());
    enter("0000012");
    // A scanned code may carry a prefix; the book number is taken from it, and the grid shows it
    // padded to seven digits.
    enter("ID-0000034");
    EXPECT_TRUE(w.scanEdit()->text().isEmpty());
    ASSERT_EQ(w.markedGrid()->rowCount(), 2);
    EXPECT_EQ(w.markedGrid()->item(1, 0)->text(), QStringLiteral("0000034"));
    EXPECT_EQ(w.markedGrid()->item(1, 3)->text(), QStringLiteral("480"));
    // No such book: the user is told and the two marks already set remain.
    enter("999");
    EXPECT_EQ(prompter.texts(), QStringList{message::bookNotFound()});
    EXPECT_EQ(marked(), 2);
    w.paperSourceButton(0)->setChecked(true);
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_WK3-list"));
    w.run();
    ASSERT_EQ(reports.docs.size(), 1u);
    EXPECT_EQ(reports.docs[0].pages[0].named(QStringLiteral("BookNo")).size(), 2u);

    // "大分類設定" on the A-one panel: only Yes sets the colours.
    w.sheetButton(Sheet::Spine5x13)->setChecked(true);
    EXPECT_TRUE(w.mainClassButton()->isVisible());
    prompter.entries.clear();
    // Answers are used up in order, so the first press is declined and the second accepted. The
    // count after the first shows that declining changes nothing.
    prompter.answers = {Answer::Cancel, Answer::Yes};
    press(w.mainClassButton());
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yobi1_ID = 4")).scalar().toInt(), 0);
    press(w.mainClassButton());
    EXPECT_EQ(prompter.texts(), QStringList({message::setMainClassQuestion(), message::setMainClassQuestion()}));
    // The change reaches all 80 books, not just the two marked ones. Each has NDC 480, whose first
    // digit gives colour code 4.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yobi1_ID = 4")).scalar().toInt(), 80);
    // The grid was filled before the change, so it has to be refreshed to show the new code.
    EXPECT_EQ(w.markedGrid()->item(0, 4)->text(), QStringLiteral("4"));

    // Back to the range: the scanned marks are dropped; one A-one page of 65 marks 10 to 74.
    w.rangeModeButton()->setChecked(true);
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(w.markedGrid()->rowCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), w.startEdit());
    enter("10");
    EXPECT_EQ(QApplication::focusWidget(), w.pagesEdit());
    press(w.runButton());
    ASSERT_EQ(reports.docs.size(), 2u);
    // Printing a range sets marks too and leaves them in place, so the grid lists what was
    // printed. The sheet is still the one with 65 labels, chosen above.
    EXPECT_EQ(marked(), 65);
    EXPECT_EQ(w.markedGrid()->rowCount(), 65);
    EXPECT_EQ(reports.docs[1].pages[0].named(QStringLiteral("MainClass")).size(), 65u);
    test::saveScreenshot(&w, QStringLiteral("TFBOOK_WK3"));

    // Letters in the pages: told, nothing printed.
    w.pagesEdit()->setText(QStringLiteral("x"));
    prompter.entries.clear();
    w.run();
    EXPECT_EQ(prompter.texts(), QStringList{message::badPages()});
    EXPECT_EQ(reports.docs.size(), 2u);
    w.reject();
    EXPECT_EQ(regist(QStringLiteral("P10")).toInt(), 0);
    EXPECT_EQ(regist(QStringLiteral("P1")).toInt(), 10);
}

TEST_F(LabelWindows, RegisteredByClassName)
{
    // Must come before the lookup, since the registry finds a window by the name it was registered
    // under.
    registerLabelWindows();
    for (const char *name : {"TFBOOK_WK1", "TFBOOK_WK2", "TFBOOK_WK3"})
        EXPECT_NE(WindowRegistry::instance().find(QString::fromLatin1(name)), nullptr) << name;
}

}  // namespace
