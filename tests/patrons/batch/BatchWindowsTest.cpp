// The three batch windows: what they remember, how their inputs behave under
// the keyboard, and the pages they preview (saved for a person to look at).

#include "patrons/batch/BatchFixtures.h"
#include "reports/QtPrinting.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "core/text/Rtf.h"
#include "patrons/batch/PatronDeletion.h"
#include "patrons/batch/PatronRange.h"
#include "patrons/batch/TFNAME_WK4.h"
#include "patrons/batch/TFName_wk2.h"
#include "patrons/batch/TFName_wk3.h"
#include "reports/Document.h"
#include "reports/Renderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::patrons;
using soramiru::test::RecordingPrompter;

namespace {

// Opens the batch windows over a test database, fills their inputs by setter or key press, and
// checks what is stored, prompted or handed to the preview callback. Each test starts from
// thirteen patrons: 10101 to 10112 in class 101, and 10201. Closing a window is what stores its
// settings, so the tests call reject() or accept() first and read the tables afterwards. The
// preview callback lays the report out into a document, which is then counted and saved as a
// picture. Prompts go to a recording prompter, whose answers must be queued before the run that
// asks.
class PatronBatchWindows : public test::BatchWindowTest {
protected:
    void SetUp() override
    {
        test::BatchWindowTest::SetUp();
        // ID, number and name run in step: i = 3 gives patron 000003 with number 10103 and a name
        // ending in 3. Later checks depend on these figures, such as twelve barcodes for class 101
        // and three patrons left after deleting 10101 to 10110.
        for (int i = 1; i <= 12; ++i)
            test::addPatron(dm.data(), QString::asprintf("%.6d", i), QString::asprintf("101%.2d", i),
                            QStringLiteral(u"としょ　たろう%1").arg(i));
        test::addPatron(dm.data(), QStringLiteral("000101"), QStringLiteral("10201"), QStringLiteral(u"やまだ　はなこ"));
    }
    // Focus moves from one input to the next as a click or Tab would move it.
    static void leave(QWidget *from, QWidget *to)
    {
        // A widget can lose focus only if it has it, so the first call gives it and the second
        // takes it away, which triggers the rewriting on leaving. Qt delivers focus events within
        // the active window, so callers show and activate the window first.
        from->setFocus(Qt::TabFocusReason);
        to->setFocus(Qt::TabFocusReason);
    }
    // Saves the preview's first page as a picture next to the window screenshots.
    static void savePage(const report::Document &doc, const QString &name)
    {
        // Saving an image does not create folders, so the folder is made first; mkpath also
        // succeeds when it already exists.
        QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
        report::renderPage(doc, 0, 120).save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + name +
                                             QStringLiteral(".png"));
    }
};

// The first window lives in its own block, so it is gone before its stored values are read and a
// second window is opened on them. It is closed with reject(), which shows that leaving without a
// run still stores the inputs.
TEST_F(PatronBatchWindows, LabelWindowRemembersEverythingItKeeps)
{
    {
        TFName_wk3 w(dm, prompter);
        // A first opening appends row 11 and shows the defaults.
        EXPECT_EQ(regist(QStringLiteral("COUNT(*)")).toInt(), 1);
        EXPECT_EQ(w.fromEdit()->text(), QStringLiteral("10101"));
        EXPECT_EQ(w.toEdit()->text(), QStringLiteral("10101"));
        EXPECT_EQ(w.sizeEdit()->text(), QStringLiteral("9"));
        EXPECT_EQ(w.topEdit()->text(), QStringLiteral("0"));
        EXPECT_TRUE(w.paperButton(LabelPaper::Sheet4x11)->isChecked());

        // The values checked above are all moved away from their defaults, so a setting that was
        // not stored would show up below.
        w.fromEdit()->setText(QStringLiteral("10105"));
        w.toEdit()->setText(QStringLiteral("10110"));
        w.topEdit()->setText(QStringLiteral("3"));
        // A negative adjustment has to survive the way to a number and back: P5 reads -2 and the
        // second window shows "-2".
        w.leftEdit()->setText(QStringLiteral("-2"));
        w.sizeEdit()->setText(QStringLiteral("12"));
        w.paperButton(LabelPaper::CardFront)->setChecked(true);
        w.titleEdit()->setText(QStringLiteral(u"図書館利用者カード"));
        w.backEdit()->setPlainText(QStringLiteral(u"一、本は大切に。\n二、返却日を守ろう。"));
        w.setBackFont(QStringLiteral(u"ＭＳ 明朝"), 14);
        w.reject();
    }
    EXPECT_EQ(regist(QStringLiteral("P1")).toInt(), 10105);
    EXPECT_EQ(regist(QStringLiteral("P2")).toInt(), 10110);
    EXPECT_EQ(regist(QStringLiteral("P4")).toInt(), 3);
    EXPECT_EQ(regist(QStringLiteral("P5")).toInt(), -2);
    EXPECT_EQ(regist(QStringLiteral("P6")).toInt(), 12);
    // The paper is stored as the number of its enum value, so renumbering LabelPaper would make
    // existing rows select another paper.
    EXPECT_EQ(regist(QStringLiteral("P7")).toInt(), static_cast<int>(LabelPaper::CardFront));
    // The title is not kept with the numbers: it is in Reg of the data database, while Regist
    // belongs to the settings database.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT B1 FROM Reg WHERE ID = 1")).scalar().toString(),
              QStringLiteral(u"図書館利用者カード"));
    // The back text is a rich-text file in the data folder.
    QFile memo(dm.values.dataFolder + QStringLiteral("Memo2.txt"));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    const QByteArray bytes = memo.readAll();
    // The header names code page 932, which the Japanese text depends on. The content is compared
    // through rtf::read, so the test does not fix how the writer encodes each character.
    EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg932"));
    EXPECT_EQ(rtf::read(bytes).text, QStringLiteral(u"一、本は大切に。\n二、返却日を守ろう。"));

    // A stored size of 0 shows as 9.
    Query(dm.settings(), QStringLiteral("UPDATE Regist SET P6 = 0 WHERE ID = 11")).exec();
    // The stored values are read on construction, so the update to P6 has to come before this
    // window is made.
    TFName_wk3 again(dm, prompter);
    EXPECT_EQ(again.fromEdit()->text(), QStringLiteral("10105"));
    EXPECT_EQ(again.leftEdit()->text(), QStringLiteral("-2"));
    EXPECT_EQ(again.sizeEdit()->text(), QStringLiteral("9"));
    EXPECT_TRUE(again.paperButton(LabelPaper::CardFront)->isChecked());
    EXPECT_EQ(again.titleEdit()->text(), QStringLiteral(u"図書館利用者カード"));
    EXPECT_EQ(again.backEdit()->toPlainText(), QStringLiteral(u"一、本は大切に。\n二、返却日を守ろう。"));
    // Size and font name come back too, although neither is visible in the plain text compared
    // above.
    EXPECT_DOUBLE_EQ(again.backText().fontSizePt, 14);
    EXPECT_EQ(again.backText().fontName, QStringLiteral(u"ＭＳ 明朝"));
    EXPECT_TRUE(prompter.entries.empty());
}

// The card back text is written only when it changed, so its formatting
// survives a look at the window; a damaged file is said so and left alone.
TEST_F(PatronBatchWindows, CardBackFileIsCheckedAndWrittenOnlyWhenChanged)
{
    const QString file = dm.values.dataFolder + QStringLiteral("Memo2.txt");
    // A failed ASSERT leaves only this lambda, not the test; the test is still marked as failed.
    // WriteOnly truncates, so each call replaces the whole content.
    auto writeMemo = [&](const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // An unreadable or removed file gives an empty array, which differs from the contents written
    // below, so the comparisons fail instead of passing by chance.
    auto readMemo = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Formatting the window does not keep (bold, a colour table) survives an unchanged close.
    const QByteArray formatted = "{\\rtf1\\ansi\\ansicpg932{\\colortbl;\\red255\\green0\\blue0;}\\b\\cf1 Bold back\\b0\\par}";
    writeMemo(formatted);
    {
        TFName_wk3 w(dm, prompter);
        EXPECT_EQ(w.backEdit()->toPlainText(), QStringLiteral("Bold back"));
        w.reject();
    }
    // Bytes are compared, not text: writing the same words again would lose the bold and the
    // colour while the text still matched.
    EXPECT_EQ(readMemo(), formatted);
    EXPECT_TRUE(prompter.entries.empty());

    // A NUL byte: told, and the file is kept for mending.
    const QByteArray damaged("abc\0def", 7);
    writeMemo(damaged);
    {
        TFName_wk3 w(dm, prompter);
        // An ASSERT, because the next line reads the first recorded text and needs one to be
        // there.
        ASSERT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
        EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral(u"壊れています"))) << prompter.texts()[0].toStdString();
        // The editor starts empty here, and closing it untouched has to count as unchanged.
        // Otherwise the empty text would be written over the file that is to be mended.
        EXPECT_TRUE(w.backEdit()->toPlainText().isEmpty());
        w.reject();
    }
    EXPECT_EQ(readMemo(), damaged);

    // A changed text is written.
    {
        TFName_wk3 w(dm, prompter);
        // The file is still the damaged one at this point, so this also shows that a text entered
        // on purpose replaces it.
        w.backEdit()->setPlainText(QStringLiteral(u"新しい文"));
        w.reject();
    }
    EXPECT_EQ(rtf::read(readMemo()).text, QStringLiteral(u"新しい文"));
}

TEST_F(PatronBatchWindows, LabelInputsUnderTheKeyboard)
{
    TFName_wk3 w(dm, prompter);
    // Without a shown and active window, focusWidget() would not report the inputs and the Enter
    // checks below would fail.
    w.show();
    QApplication::setActiveWindow(&w);

    // Enter: from, to, then the card title.
    w.fromEdit()->setFocus();
    w.fromEdit()->clear();
    QTest::keyClicks(w.fromEdit(), "1");
    QTest::keyClick(w.fromEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.toEdit());
    EXPECT_EQ(w.fromEdit()->text(), QStringLiteral("00001"));  // rewritten on leaving
    QTest::keyClick(w.toEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.titleEdit());

    // The title holds 28 bytes: fourteen full-width characters.
    test::typeText(w.titleEdit(), QStringLiteral(u"ひまわり小学校図書館利用者カードです"));
    // Eighteen characters are typed. At two bytes each, 28 bytes take the first fourteen and the
    // last four are dropped.
    EXPECT_EQ(w.titleEdit()->text(), QStringLiteral(u"ひまわり小学校図書館利用者カ"));
    // Typed inside a full title: taken, and cut when the title is used.
    w.titleEdit()->setCursorPosition(4);
    test::typeText(w.titleEdit(), QStringLiteral(u"西"));
    // The new character goes in after the fourth, which makes fifteen characters or 30 bytes. The
    // request cuts back to 28, so the last character falls off and the inserted one stays.
    EXPECT_EQ(w.request().layout.cardTitle, QStringLiteral(u"ひまわり西小学校図書館利用者"));
    // Numbers with the input method off, the title with it on.
    for (QWidget *e : {static_cast<QWidget *>(w.fromEdit()), static_cast<QWidget *>(w.toEdit()),
                       static_cast<QWidget *>(w.skipEdit()), static_cast<QWidget *>(w.sizeEdit())})
        EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(w.titleEdit()->testAttribute(Qt::WA_InputMethodEnabled));

    // setText alone does not move the focus, so the input has to be left for "x" to become 0.
    w.skipEdit()->setText(QStringLiteral("x"));
    leave(w.skipEdit(), w.topEdit());
    EXPECT_EQ(w.skipEdit()->text(), QStringLiteral("0"));
    QTest::keyClick(w.topEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.leftEdit());

    // A four-character range that never left its input is refused.
    w.fromEdit()->setText(QStringLiteral("1010"));
    bool previewed = false;
    w.setPreview([&](const report::Report &) { previewed = true; });
    // run() is called directly, so the input keeps the focus and "1010" is not padded to "01010".
    // The check works on the text as it stands and comes before the preview.
    w.run();
    EXPECT_FALSE(previewed);
    EXPECT_EQ(prompter.texts(), QStringList{rangeRefusedMessage()});
}

TEST_F(PatronBatchWindows, LabelsByRangeAndByTypedNumbersReachThePreview)
{
    TFName_wk3 w(dm, prompter);
    w.show();
    QApplication::setActiveWindow(&w);
    // Empty until the preview is reached. The callback receives the report by reference, so it is
    // laid out there and the document is kept.
    std::optional<report::Document> shown;
    w.setPreview([&](const report::Report &r) { shown = r.layout(); });
    w.fromEdit()->setText(QStringLiteral("10101"));
    w.toEdit()->setText(QStringLiteral("10199"));
    w.skipEdit()->setText(QStringLiteral("5"));
    w.paperButton(LabelPaper::Sheet3x10)->setChecked(true);
    test::saveScreenshot(&w, QStringLiteral("TFName_wk3"));
    w.runButton()->click();
    ASSERT_TRUE(shown);
    // The range takes the twelve patrons of class 101 and leaves out 10201. The five skipped
    // labels carry no barcode, and 5 + 12 = 17 labels fit on the first sheet of 30.
    EXPECT_EQ(shown->pages[0].named(QStringLiteral("Barcode")).size(), 12u);
    savePage(*shown, QStringLiteral("labels-3x10-skip5"));

    // Typed numbers: Enter stores a row and moves to the next.
    w.listModeButton()->setChecked(true);
    // The hidden range inputs still hold 10101 and 10199. A malformed range is refused even for
    // listed numbers, so they must stay valid for the run below.
    EXPECT_FALSE(w.fromEdit()->isVisible());
    QTableWidget *list = w.numberList();
    list->setFocus();
    list->setCurrentCell(0, 0);
    // The focus widget is asked for again at each key, because the first key moves the focus from
    // the table to the cell's editor.
    for (const char *n : {"10201", "10103"}) {
        // The first key opens the row's editor, which takes the rest.
        for (const char *c = n; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("10201"));
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("10103"));
    EXPECT_EQ(list->currentRow(), 2);
    w.paperButton(LabelPaper::Sheet4x11)->setChecked(true);
    w.hideNumberBox()->setChecked(true);
    w.skipEdit()->setText(QStringLiteral("0"));
    test::saveScreenshot(&w, QStringLiteral("TFName_wk3-list"));
    // Cleared so that the next check proves this run reached the preview, not the earlier one.
    shown.reset();
    w.run();
    ASSERT_TRUE(shown);
    const auto names = shown->pages[0].named(QStringLiteral("Name"));
    ASSERT_EQ(names.size(), 2u);
    // The labels follow the number, not the order of typing: 10201 was entered first, but 10103 is
    // printed first.
    EXPECT_EQ(names[0]->text(), QStringLiteral(u"としょ　たろう3"));
    EXPECT_EQ(names[1]->text(), QStringLiteral(u"やまだ　はなこ"));
    EXPECT_TRUE(shown->pages[0].named(QStringLiteral("SeitoNo")).empty());
    savePage(*shown, QStringLiteral("labels-4x11-listed"));

    // Card front and back over the range.
    w.rangeModeButton()->setChecked(true);
    // Fourteen characters with the full-width space, exactly 28 bytes, so nothing is cut.
    w.titleEdit()->setText(QStringLiteral(u"ひまわり小学校　図書館カード"));
    w.backEdit()->setPlainText(QStringLiteral(u"このカードで本を借りることができます。\n・なくしたら先生に知らせましょう。\n・返却日を守りましょう。"));
    w.hideNumberBox()->setChecked(false);
    w.paperButton(LabelPaper::CardFront)->setChecked(true);
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&picture);
        painter.setBrush(QColor(250, 170, 0));
        painter.drawEllipse(20, 20, 160, 160);
    }
    ASSERT_TRUE(picture.save(logo));
    // Takes the place of the picture dialog; its argument, the path to start from, is not needed
    // here.
    w.setLogoChooser([&](const QString &) { return logo; });
    // One answer covers both runs below, as the card back does not ask for a logo.
    prompter.answers = {Answer::Yes};
    w.run();
    ASSERT_TRUE(shown);
    // Twelve patrons at ten cards a sheet: ten are on this page and two go to the next.
    EXPECT_EQ(shown->pages[0].named(QStringLiteral("Barcode")).size(), 10u);  // ten cards a sheet
    EXPECT_EQ(shown->pages[0].named(QStringLiteral("Logo")).size(), 10u);
    savePage(*shown, QStringLiteral("cards-front"));
    w.paperButton(LabelPaper::CardBack)->setChecked(true);
    w.run();
    ASSERT_TRUE(shown);
    savePage(*shown, QStringLiteral("cards-back"));
    // The chosen logo is remembered for the next run.
    w.reject();
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT B2 FROM Reg WHERE ID = 1")).scalar().toString(), logo);
}

TEST_F(PatronBatchWindows, ClassListWindowSharesTheRangeOfTheLabels)
{
    // Number 20101 lies beyond the stored end 10299. If the range were ignored, class 201 would
    // add a third page.
    test::addPatron(dm.data(), QStringLiteral("000201"), QStringLiteral("20101"), QStringLiteral(u"にねん　いちろう"));
    // The 4 is the top adjustment, read back from P4 at the end to show that this window leaves it
    // alone.
    patrons::saveLabelSettings(dm.settings(), {QStringLiteral("10101"), QStringLiteral("10299"), 4, 0, 9, LabelPaper::Sheet3x10});
    {
        TFNAME_WK4 w(dm, prompter);
        EXPECT_EQ(w.fromEdit()->text(), QStringLiteral("10101"));
        EXPECT_EQ(w.toEdit()->text(), QStringLiteral("10299"));
        std::optional<report::Document> shown;
        w.setPreview([&](const report::Report &r) { shown = r.layout(); });
        test::saveScreenshot(&w, QStringLiteral("TFNAME_WK4"));
        w.runButton()->click();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pageCount(), 2);  // classes 101 and 102
        savePage(*shown, QStringLiteral("class-list"));
        w.toEdit()->setText(QStringLiteral("29999"));
        // This window is closed with accept(), and the changed end of the range is stored in the
        // row the label window reads.
        w.accept();
    }
    EXPECT_EQ(regist(QStringLiteral("P2")).toInt(), 29999);
    EXPECT_EQ(regist(QStringLiteral("P4")).toInt(), 4);  // the label margins are the label window's
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_F(PatronBatchWindows, DeletionDialogAsksThenDeletesAndAlwaysCloses)
{
    // Runs the query again at each call, so it gives the count at that moment.
    const auto patrons = [this] { return Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM name")).scalar().toInt(); };
    {
        TFName_wk2 w(dm, prompter);
        w.show();
        QApplication::setActiveWindow(&w);
        test::saveScreenshot(&w, QStringLiteral("TFName_wk2"));
        // A whole number is rewritten on leaving; letters stay for OK to refuse.
        w.fromEdit()->setText(QStringLiteral("201"));
        w.toEdit()->setText(QStringLiteral("abc"));
        leave(w.fromEdit(), w.toEdit());
        // The first call ended with the focus in the second input, so this one takes it out again
        // and both inputs have been left once.
        leave(w.toEdit(), w.fromEdit());
        EXPECT_EQ(w.fromEdit()->text(), QStringLiteral("00201"));
        // Turning "abc" into 00000 would make a valid bound out of a typing error, and a deletion
        // could then go ahead with it.
        EXPECT_EQ(w.toEdit()->text(), QStringLiteral("abc"));
        w.okButton()->click();
        EXPECT_EQ(prompter.texts(), QStringList{rangeRefusedMessage()});
        // The dialog closes after a refusal as well, so a second attempt needs a new one.
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(patrons(), 13);
    }
    TFName_wk2 w(dm, prompter);
    w.fromEdit()->setText(QStringLiteral("10101"));
    w.toEdit()->setText(QStringLiteral("10110"));
    prompter.answers = {Answer::Yes};
    w.ok();
    // The last text is taken because the prompter still holds the refusal from the first dialog.
    EXPECT_EQ(prompter.texts().last(), deletionQuestion());
    // Ten of the thirteen are deleted; 10111, 10112 and 10201 remain.
    EXPECT_EQ(patrons(), 3);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

}  // namespace
