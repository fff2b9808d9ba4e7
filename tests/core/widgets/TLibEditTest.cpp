// The input edit under the keyboard: three edits in one window, driven by key
// clicks on the real widgets.

#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "core/AppError.h"
#include "core/widgets/TLibEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace soramiru;
using EditType = TLibEdit::EditType;

namespace {

// Three edits in a column, created in order so that focus runs from 0 to 1 to 2. Today is fixed
// and beeps are counted rather than sounded, which makes completed dates and refusals checkable.
class LibEditWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QGridLayout(&window);
        for (int i = 0; i < 3; ++i) {
            edits[i] = new TLibEdit(&window);
            edits[i]->setAccessibleName(QStringLiteral("edit%1").arg(i));
            // Supplies the year for dates typed without one: 1225 becomes 2024/12/25 in any year
            // the test is run.
            edits[i]->setToday([] { return QDate(2024, 5, 20); });
            edits[i]->setBeeper([this] { ++beeps; });
            edits[i]->setMinimumWidth(240);
            layout->addWidget(new QLabel(QStringLiteral("edit%1").arg(i), &window), i, 0);
            layout->addWidget(edits[i], i, 1);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Enters an edit as a click would, caret where the text ends.
    void enter(TLibEdit *e)
    {
        // Setting focus on a widget that already has it sends no focus event, so it is dropped
        // first; otherwise the edit's entering code would not run.
        if (e->hasFocus())
            e->clearFocus();
        e->setFocus(Qt::MouseFocusReason);
        // Entering may select the text, and a selection would be replaced by the next key, so it
        // is removed and the caret put at the end.
        e->deselect();
        e->end(false);
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // Sends the event straight to the widget, which handles it before the call returns. Qt counts
    // 120 for one notch of a usual wheel; a negative delta turns towards the user.
    static void wheel(QWidget *w, int delta)
    {
        QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    QWidget window;
    TLibEdit *edits[3] = {};
    int beeps = 0;
};

// Return, Down and a notch towards the user go to the next edit; Up and a notch away go back.
TEST_F(LibEditWindow, EnterUpDownAndTheWheelMoveBetweenFields)
{
    TLibEdit *a = edits[0], *b = edits[1], *c = edits[2];
    enter(a);
    test::typeText(a, QStringLiteral("ab"));
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(focused(), b);
    EXPECT_EQ(a->text(), QStringLiteral("ab"));  // nothing inserted
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_EQ(focused(), c);
    QTest::keyClick(c, Qt::Key_Up);
    EXPECT_EQ(focused(), b);
    wheel(b, -120);  // a notch towards the user
    EXPECT_EQ(focused(), c);
    wheel(c, 120);
    EXPECT_EQ(focused(), b);
    wheel(b, 60);  // not a whole notch: the edit's own
    EXPECT_EQ(focused(), b);

    // Explicit targets, and the switches that keep the focus.
    b->setTabStopEnter(a);
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focused(), a);
    // The first switch covers Enter and the second the arrow keys, so both have to be off for the
    // focus to stay.
    a->setEnterKeyNextField(false);
    a->setNextPrevKey(false);
    QTest::keyClick(a, Qt::Key_Return);
    QTest::keyClick(a, Qt::Key_Down);
    EXPECT_EQ(focused(), a);
    EXPECT_EQ(a->text(), QStringLiteral("ab"));
    EXPECT_EQ(beeps, 0);  // Enter never beeps
}

TEST_F(LibEditWindow, HomeClearsOnlyAtTheStart)
{
    TLibEdit *a = edits[0];
    a->setText(QStringLiteral("abc"));
    enter(a);
    QTest::keyClick(a, Qt::Key_Home);  // caret at the end: only moves
    EXPECT_EQ(a->text(), QStringLiteral("abc"));
    EXPECT_EQ(a->cursorPosition(), 0);
    QTest::keyClick(a, Qt::Key_End);
    QTest::keyClick(a, Qt::Key_Home, Qt::ShiftModifier);  // selects
    EXPECT_EQ(a->selectedText(), QStringLiteral("abc"));
    // Setting the caret also drops the selection. Shift+Home at the start then has nothing to
    // select, and must not clear the text as plain Home does.
    a->setCursorPosition(0);
    QTest::keyClick(a, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(a->text(), QStringLiteral("abc"));
    QTest::keyClick(a, Qt::Key_Home);  // at the start, nothing selected: clears
    EXPECT_TRUE(a->text().isEmpty());
    // Clearing by Home counts as the user's own edit, so the change is not lost on those who look
    // at the modified flag.
    EXPECT_TRUE(a->isModified());

    a->setText(QStringLiteral("abc"));
    // At the start with nothing selected Home would clear, so only the read-only state keeps the
    // text here.
    a->setReadOnly(true);
    a->setCursorPosition(0);
    QTest::keyClick(a, Qt::Key_Home);
    EXPECT_EQ(a->text(), QStringLiteral("abc"));
}

// The limit counts bytes, with a double-byte character taking two. Typing may run past it, and
// exitText() cuts the value back to whole characters that fit.
TEST_F(LibEditWindow, ByteLimitRefusesAtTheEndButNotInTheMiddle)
{
    TLibEdit *a = edits[0], *b = edits[1];
    // Focus goes elsewhere first, because the native limit is in place only while the edit is not
    // focused.
    enter(b);
    a->setMaxLength(5);
    EXPECT_EQ(a->QLineEdit::maxLength(), 5);
    enter(a);
    EXPECT_EQ(a->lengthLimit(), 5);
    EXPECT_EQ(a->QLineEdit::maxLength(), 32767);  // no native limit to cut a character while focused
    QTest::keyClicks(a, "abcdef");
    EXPECT_EQ(a->text(), QStringLiteral("abcde"));
    EXPECT_EQ(beeps, 0);  // refused silently
    // In the middle the x is accepted although the five bytes are used up, giving six; the value
    // on leaving then loses its last character, e.
    a->setCursorPosition(2);
    QTest::keyClicks(a, "x");
    EXPECT_EQ(a->text(), QStringLiteral("abxcde"));
    EXPECT_EQ(a->exitText(), QStringLiteral("abxcd"));

    // Four bytes and a double-byte character: the value keeps the four.
    a->clear();
    // After abcd one byte is free, so 漢 is still accepted and the text reaches six bytes; 字 then
    // comes at a full field and is refused. The value drops 漢 whole, as only half of it would fit.
    test::typeText(a, QStringLiteral(u"abcd漢字"));
    EXPECT_EQ(a->text(), QStringLiteral(u"abcd漢"));
    EXPECT_EQ(a->exitText(), QStringLiteral("abcd"));
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_EQ(focused(), b);
    EXPECT_EQ(a->QLineEdit::maxLength(), 5);
    EXPECT_EQ(beeps, 0);
}

TEST_F(LibEditWindow, NuminFiltersItsCharactersAndShowsTheNumberWhenLeft)
{
    TLibEdit *a = edits[0];
    a->setEditType(EditType::Numin);
    EXPECT_EQ(a->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(a->testAttribute(Qt::WA_InputMethodEnabled));
    enter(a);
    // The backslash is refused with a beep and the digits around it go in, leaving 1234. The
    // letter below beeps again, while the comma is allowed.
    QTest::keyClicks(a, "12\\34");
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(a, "a");
    EXPECT_EQ(beeps, 2);
    QTest::keyClicks(a, ",5");
    EXPECT_EQ(a->text(), QStringLiteral("1234,5"));
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(a->text(), QStringLiteral("1234,5"));  // the windows read the text as typed
    // Three views of one entry: text() stays as typed, exitText() drops the comma to give 12345,
    // and shownText() groups it afresh as 12,345.
    EXPECT_EQ(a->shownText(), QStringLiteral("12,345"));
    EXPECT_EQ(a->exitText(), QStringLiteral("12345"));

    // Too large: the value held on entering comes back, with a beep.
    enter(a);
    EXPECT_EQ(a->enterText(), QStringLiteral("12345"));
    a->selectAll();
    QTest::keyClicks(a, "600000000000");
    // Escape finds the typed number out of range and puts back 12345, the value noted on entering,
    // in its grouped form.
    QTest::keyClick(a, Qt::Key_Escape);
    EXPECT_EQ(a->text(), QStringLiteral("12,345"));
    EXPECT_EQ(beeps, 3);
}

TEST_F(LibEditWindow, AnEmptyNumberOfAFieldThatMayBeMissingShowsBlank)
{
    TLibEdit *a = edits[0];
    a->setEditType(EditType::Numin);
    // An empty number normally reads as 0; the switch below makes it blank, so a missing value can
    // be told from a zero. A number that is present is shown the same either way.
    EXPECT_EQ(a->shownText(), QStringLiteral("0"));
    a->setBlankWhenEmpty(true);
    EXPECT_EQ(a->shownText(), QString());
    a->setText(QStringLiteral("1200"));
    EXPECT_EQ(a->shownText(), QStringLiteral("1,200"));
}

TEST_F(LibEditWindow, FreshEntryReplacesTheTextOfAllButStrin)
{
    TLibEdit *a = edits[0], *b = edits[1];
    a->setEditType(EditType::Codein);
    a->setText(QStringLiteral("123-456-789"));
    enter(a);
    // Entering a Codein edit starts in overwrite, and the first key replaces the whole text, not
    // just one character: 9 clears the old code and 8 follows it.
    EXPECT_TRUE(a->overWrite());
    a->setCursorPosition(0);
    QTest::keyClicks(a, "98");
    EXPECT_EQ(a->text(), QStringLiteral("98"));
    QTest::keyClick(a, Qt::Key_Return);
    // The short code is filled up to its form: 98 becomes 098 in the first group, and the other
    // groups become 000.
    EXPECT_EQ(a->shownText(), QStringLiteral("098-000-000"));

    b->setText(QStringLiteral("abc"));
    enter(b);
    EXPECT_FALSE(b->overWrite());
    // A Strin edit keeps its text on entering, so x is inserted before abc.
    b->setCursorPosition(0);
    QTest::keyClicks(b, "x");
    EXPECT_EQ(b->text(), QStringLiteral("xabc"));
    // Insert toggles overwrite; a typed character then replaces the next.
    QTest::keyClick(b, Qt::Key_Insert);
    EXPECT_TRUE(b->overWrite());
    // The caret stands after x, so y replaces a and z replaces b, while c stays.
    QTest::keyClicks(b, "yz");
    EXPECT_EQ(b->text(), QStringLiteral("xyzc"));
    test::saveScreenshot(&window, QStringLiteral("TLibEdit-overwrite"));
    // With this switch even a Strin edit starts afresh when entered again, so q replaces all of
    // xyzc.
    b->setAutoClear(true);
    QTest::keyClick(b, Qt::Key_Tab);
    enter(b);
    b->setCursorPosition(0);
    QTest::keyClicks(b, "q");
    EXPECT_EQ(b->text(), QStringLiteral("q"));
}

TEST_F(LibEditWindow, EscapeShowsTheFieldAgainOrTrimsAnUnboundText)
{
    TLibEdit *a = edits[0], *b = edits[1];
    enter(a);
    // The text ends in a full-width and an ordinary space. Escape removes both, but keeps the two
    // leading spaces.
    test::typeText(a, QStringLiteral(u"  ab　 "));
    QTest::keyClick(a, Qt::Key_Escape);
    EXPECT_EQ(a->text(), QStringLiteral("  ab"));

    QString field = QStringLiteral("stored");
    QStringList stores;
    // Binding reads the field at once, so the edit shows "stored" without being entered. The
    // setter logs each write, which lets the test see when nothing was written.
    b->bindField(10, [&] { return field; }, [&](const QString &v) { stores << v; field = v; });
    EXPECT_EQ(b->text(), QStringLiteral("stored"));
    enter(b);
    EXPECT_EQ(b->lengthLimit(), 10);  // the field's size
    QTest::keyClicks(b, "xyz");
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_EQ(b->text(), QStringLiteral("stored"));
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(stores.isEmpty());  // nothing changed, nothing stored

    // 9 bytes and a double-byte character: the field gets the 9.
    enter(b);
    b->clear();
    // Nine bytes and a two-byte character make 11, over the field's 10, so the value ends before
    // 漢. Leaving stores it in a single write, and the edit then shows what was stored.
    test::typeText(b, QStringLiteral(u"aaaaaaaaa漢 "));
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_EQ(stores, QStringList{QStringLiteral("aaaaaaaaa")});
    EXPECT_EQ(b->text(), QStringLiteral("aaaaaaaaa"));
}

TEST_F(LibEditWindow, BoundFieldKeepsItsBoundsAndARefusalNeverEscapes)
{
    TLibEdit *a = edits[0];
    a->setEditType(EditType::Dayin);
    QString field;
    a->bindField(10, [&] { return field; }, [&](const QString &v) { field = v; });
    a->setExitMinChk(QStringLiteral("2024/04/01"));
    enter(a);
    // 0315 is completed to 2024/03/15, which lies before the lower bound, so the bound itself is
    // stored with one beep.
    QTest::keyClicks(a, "0315");
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_EQ(field, QStringLiteral("2024/04/01"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(a->text(), QStringLiteral("2024/04/01"));

    // The new setter always throws. The edit must catch this while it loses focus and report it
    // through storeFailed, since Qt does not support exceptions passing through its event
    // handling.
    a->bindField(10, [&] { return field; }, [](const QString &) { throw AppError(QStringLiteral("locked")); });
    QSignalSpy failed(a, &TLibEdit::storeFailed);
    enter(a);
    a->selectAll();
    QTest::keyClicks(a, "0501");
    QTest::keyClick(a, Qt::Key_Tab);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("locked"));
    // The refused entry stays as typed and selected, so the next key can replace it.
    EXPECT_EQ(a->selectedText(), QStringLiteral("0501"));
    EXPECT_EQ(beeps, 2);
}

TEST_F(LibEditWindow, LeavingTheWindowIsNotLeavingTheControl)
{
    TLibEdit *a = edits[0];
    a->setEnterColor(Qt::yellow);
    enter(a);
    QSignalSpy exited(a, &TLibEdit::exited);
    EXPECT_EQ(a->palette().color(QPalette::Base), QColor(Qt::yellow));
    // Qt gives this reason when another window is activated. The event is sent by hand, so a keeps
    // the focus and the Tab afterwards is its first real exit.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(a, &away);
    EXPECT_EQ(exited.count(), 0);
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_NE(a->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(LibEditWindow, InputMethodOnlyForStrinAndAutoReleaseAtTheLimit)
{
    TLibEdit *a = edits[0], *b = edits[1];
    EXPECT_FALSE(a->testAttribute(Qt::WA_InputMethodEnabled));  // closed after creation
    a->setImeMode(TLibEdit::ImeMode::Open);
    EXPECT_TRUE(a->testAttribute(Qt::WA_InputMethodEnabled));
    // A date edit closes the input method even though its mode is still Open.
    a->setEditType(EditType::Dayin);
    EXPECT_FALSE(a->testAttribute(Qt::WA_InputMethodEnabled));

    a->setEditType(EditType::NuminNo);
    // The pattern has five places. After four digits the focus stays, and the fifth fills the
    // field and moves on to b by itself.
    a->setUsingText(QStringLiteral("00000"));
    a->setAutoRelease(true);
    enter(a);
    QTest::keyClicks(a, "1234");
    EXPECT_EQ(focused(), a);
    QTest::keyClicks(a, "5");
    EXPECT_EQ(focused(), b);
    EXPECT_EQ(a->shownText(), QStringLiteral("12345"));
}

TEST_F(LibEditWindow, ShowsEachTypeInItsForm)
{
    const struct {
        EditType type;
        const char *typed;
        const char16_t *shown;
    } cases[] = {
        {EditType::Dayin, "1225", u"2024/12/25"},
        {EditType::DayinWa, "H180115", u"平成 18/01/15"},
        {EditType::DayinBi, "180115", u"平成 18年 01月 15日"},  // two digits: a year of 平成
    };
    // Entering each edit leaves the one before, so the dates are completed one after another.
    for (int i = 0; i < 3; ++i) {
        edits[i]->setEditType(cases[i].type);
        enter(edits[i]);
        QTest::keyClicks(edits[i], cases[i].typed);
    }
    // The last edit is left only by this step, as no further one follows it in the loop.
    edits[0]->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(edits[i]->shownText(), QString::fromUtf16(cases[i].shown));
    EXPECT_FALSE(test::saveScreenshot(&window, QStringLiteral("TLibEdit-types")).isEmpty());
    QTest::keyClicks(edits[0], "x");
    // A count of one also shows that none of the dates typed above caused a beep.
    EXPECT_EQ(beeps, 1);
}

}  // namespace
