// The two range dialogs, driven by keys and clicks on the real widgets.

#include "support/KeyInput.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"

#include "controls/range/RangeDialogs.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::RecordingPrompter;

namespace {

const QString kNotANumber = QStringLiteral(u"入力したデータは数値ではありません。");

// Focus changes and keys only work as for a user once the window is active. The assertion ends
// this helper alone, so the calling test goes on after a failure.
void showActive(QDialog &dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Goes through key presses instead of setText, so the input sees what a user would do. An empty
// text leaves the field cleared, and the focus stays here for the Tab or Enter that follows.
void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    test::typeText(edit, text);
}

// Searches all levels below the widget, so the tests need not know how the labels are nested.
QStringList labelTexts(const QWidget &w)
{
    QStringList out;
    for (const QLabel *l : w.findChildren<QLabel *>())
        out << l->text();
    return out;
}

}  // namespace

// The whole text must be an optional sign and ASCII digits. Blanks, full-width digits, fractions
// and trailing letters give no value. Leading zeros are still decimal, so 000123 is 123, and
// 99999999999 lies beyond an int and is refused, not cut down to the largest one.
TEST(RangeNumber, IsAnIntegerTheCallerCanUse)
{
    const struct {
        const char16_t *text;
        std::optional<int> expected;
    } cases[] = {
        {u"12", 12}, {u"-3", -3}, {u"+7", 7}, {u"000123", 123}, {u"1.5", std::nullopt}, {u"", std::nullopt},
        {u" 12", std::nullopt}, {u"１２", std::nullopt}, {u"12a", std::nullopt}, {u"99999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rangeNumber(QString::fromUtf16(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(TSetRenge0, HasItsCaptionHeadingInputsAndButtons)
{
    QString from, to;
    RecordingPrompter prompter;
    // The dialog is bound to the caller's two strings. They are empty here while the inputs show 1
    // and 0, so the opening values come from the dialog itself.
    TSetRenge0 dialog(from, to, &prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"範囲の指定"));
    EXPECT_EQ(dialog.heading(), QStringLiteral(u"図書の登録番号を入力"));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral(u"開始番号")));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral(u"終了番号")));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral(u"～")));
    EXPECT_EQ(dialog.startEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.endEdit()->text(), QStringLiteral("0"));
    for (QLineEdit *e : {dialog.startEdit(), dialog.endEdit()}) {
        EXPECT_EQ(e->maxLength(), 12);
        // An input method could enter full-width digits, which rangeNumber does not accept.
        EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled));
    }
    EXPECT_EQ(dialog.runButton()->text(), QStringLiteral(u"実　　行"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral(u"キャンセル"));
    showActive(dialog);
    EXPECT_FALSE(test::saveScreenshot(&dialog, QStringLiteral("TSetRenge0")).isEmpty());
}

// The check runs when the focus leaves an input, and it only warns: the focus still moves on and
// the text is not corrected. Tab and Enter must behave alike here. One dialog serves all cases, so
// each starts with the texts of the one before.
TEST(TSetRenge0, LeavingAnInputThatIsNotANumberWarnsAndTheFocusMovesOn)
{
    const struct {
        const char16_t *typed;
        bool warns;
    } cases[] = {{u"250", false}, {u"-3", false}, {u"1.5", true}, {u"", true}, {u"１２", true}, {u"12a", true}};
    QString from, to;
    RecordingPrompter prompter;
    TSetRenge0 dialog(from, to, &prompter);
    showActive(dialog);
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        // From the start input to the end input by Tab, and back by Enter.
        prompter.entries.clear();
        retype(dialog.startEdit(), typed);
        QTest::keyClick(dialog.startEdit(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.endEdit());
        // The whole list is compared, so a second warning for the same step would fail too.
        EXPECT_EQ(prompter.texts(), c.warns ? QStringList{kNotANumber} : QStringList{});

        prompter.entries.clear();
        retype(dialog.endEdit(), typed);
        QTest::keyClick(dialog.endEdit(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), dialog.runButton());
        EXPECT_EQ(prompter.texts(), c.warns ? QStringList{kNotANumber} : QStringList{});
        EXPECT_TRUE(dialog.isVisible());  // Enter in an input never closes the dialog
        EXPECT_EQ(dialog.startEdit()->text(), typed);  // the text stays as typed
    }
}

// RangeDialogs keeps the dialog and the two strings it fills. Both texts arrive there after a
// cancel as well, even one that is not a number, so a caller has to look at the dialog's result
// before using them.
TEST(TSetRenge0, HandsBackBothTextsWhateverClosedItAndKeepsThemForNextTime)
{
    RecordingPrompter prompter;
    RangeDialogs ranges;
    TSetRenge0 &dialog = ranges.number();
    // Needed before the inputs are used: "2x0" is not a number, and a real message box on leaving
    // it would hold up the test.
    dialog.setPrompter(prompter);
    dialog.setWindowTitle(QStringLiteral(u"図書コード"));
    dialog.setHeading(QStringLiteral(u"図書コードを指定してください。"));

    showActive(dialog);
    retype(dialog.startEdit(), QStringLiteral("100"));
    QTest::keyClick(dialog.startEdit(), Qt::Key_Return);
    retype(dialog.endEdit(), QStringLiteral("2x0"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ranges.RangeStart, QStringLiteral("100"));
    EXPECT_EQ(ranges.RangeEnd, QStringLiteral("2x0"));

    // The next use starts from the last inputs; Enter on the button runs it.
    showActive(dialog);
    EXPECT_EQ(dialog.startEdit()->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.endEdit()->text(), QStringLiteral("2x0"));
    EXPECT_EQ(dialog.heading(), QStringLiteral(u"図書コードを指定してください。"));
    retype(dialog.endEdit(), QStringLiteral("200"));
    QTest::keyClick(dialog.endEdit(), Qt::Key_Return);
    // Enter runs the dialog only from the button, so the next key would prove nothing if the focus
    // were elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), dialog.runButton());
    QTest::keyClick(dialog.runButton(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ranges.RangeStart, QStringLiteral("100"));
    EXPECT_EQ(ranges.RangeEnd, QStringLiteral("200"));
}

// Unlike the number dialog, this one forgets its last inputs: both pickers go back to the current
// day at each showing. The dates are handed back as yyyy/MM/dd texts on cancel and on run alike.
TEST(TSetRenge1, StartsAtTodayOnEveryShowingAndHandsBackSlashDates)
{
    QString from, to;
    TSetRenge1 dialog(from, to);
    QDate today(2024, 4, 15);
    // The dialog asks this function for the day instead of the clock. It captures the variable by
    // reference, so changing today further down acts like a new day.
    dialog.setToday([&] { return today; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"期日の範囲"));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral(u"開始期日")));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral(u"終了期日")));
    EXPECT_EQ(dialog.runButton()->text(), QStringLiteral(u"実　　行"));

    showActive(dialog);
    EXPECT_EQ(dialog.startPicker()->date(), today);
    EXPECT_EQ(dialog.endPicker()->date(), today);
    EXPECT_EQ(dialog.startPicker()->text(), QStringLiteral("2024/04/15"));
    test::saveScreenshot(&dialog, QStringLiteral("TSetRenge1"));
    // The year is the first section of the picker; one down is a year back.
    dialog.startPicker()->setFocus();
    QTest::keyClick(dialog.startPicker(), Qt::Key_Down);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Only the year of the start date moved, and it comes back although the dialog was cancelled.
    EXPECT_EQ(from, QStringLiteral("2023/04/15"));
    EXPECT_EQ(to, QStringLiteral("2024/04/15"));

    today = QDate(2024, 5, 1);
    showActive(dialog);
    // The start was left at 2023/04/15. Finding May 1 in both pickers shows that the day was asked
    // for again and not kept from the first showing.
    EXPECT_EQ(dialog.startPicker()->date(), today);
    EXPECT_EQ(dialog.endPicker()->date(), today);
    QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(from, QStringLiteral("2024/05/01"));
    EXPECT_EQ(to, QStringLiteral("2024/05/01"));
}
