/*
 * Drives the import windows with keys and clicks inside their modal loop, then checks what was
 * written after the loop ends. The file choosers and reviewers are replaced by lambdas that count
 * their calls and answer at once, so no second dialog waits for a person. The data runs from the
 * chosen file through the review to the books, and a refused review or a cancel must leave the
 * catalogue as it was. Messages collect in the prompter.
 */
#include "ImportFixtures.h"

#include "core/widgets/ImportReviewDialog.h"
#include "core/widgets/MainMenu.h"
#include "lookup/imports/ImportProgress.h"
#include "lookup/imports/ImportWindows.h"
#include "lookup/imports/TBookCSVLoad.h"
#include "lookup/imports/TBookMarcLoad.h"
#include "support/Screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace soramiru;
using namespace soramiru::imports;
using namespace soramiru::test;

namespace {

// Runs the checks while the window is shown modally; a window left open is closed.
int runModal(QDialog &window, const std::function<void()> &whileOpen)
{
    // Queued before exec(), which blocks; the zero timer fires once the modal loop runs, when the
    // window is already shown.
    QTimer::singleShot(0, &window, whileOpen);
    // Checks that forget to close the window end after ten seconds as Rejected instead of hanging.
    // The window is the timer's context, so destroying it drops the timer.
    QTimer::singleShot(10000, &window, &QDialog::reject);
    return window.exec();
}

// A key on whatever has the window's focus.
void press(QWidget &window, Qt::Key key)
{
    // The window is asked for its focus widget, not the application, so this also works while
    // another window is active.
    QWidget *focus = window.focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

}  // namespace

class ImportWindows : public LocalDataModuleTest {
protected:
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("import-window-settings")));
        // The boxes show these rows; 1 図書室 and 1 書店 in the first test depend on them.
        seedCodes(dm.data());
    }
    static QString fixture(const QString &name) { return importFixture(name); }
    qint64 books() { return BookStore(dm.data()).count(); }
};

TEST_F(ImportWindows, MarcWindowByKeysFromAStartNumberWithAChosenDefault)
{
    // Number 41 fixes the suggested start at 42. This book is also the one counted during the
    // review and the sixth at the end.
    ASSERT_TRUE(BookStore(dm.data()).insert({{"BOOK_ID", 41}}));
    TBookMarcLoad window(dm, prompter);
    int reviewed = 0;
    // Returning true lets the import go on to write. The depth of 0 matters because a person may
    // leave a review open for long, and an open transaction could block others meanwhile.
    window.setReviewer([&](const tableio::ImportReview &review, const QString &) {
        ++reviewed;
        EXPECT_EQ(books(), 1);  // nothing written while the review is shown
        EXPECT_EQ(dm.data().transactionDepth(), 0);
        EXPECT_EQ(review.added, 5);
        return true;
    });
    int asked = 0;
    window.setFileChooser([&] {
        ++asked;
        return fixture(QStringLiteral("marc_basic.txt"));
    });
    const int result = runModal(window, [&] {
        EXPECT_EQ(window.focusWidget(), window.nissyorenRadio());
        EXPECT_TRUE(window.fromFileRadio()->isChecked());
        EXPECT_FALSE(window.startEdit()->isVisible());
        EXPECT_EQ(window.startEdit()->text(), u"42");  // one above the highest number
        EXPECT_EQ(window.hknBox()->currentText(), u"1 図書室");
        EXPECT_EQ(window.ukeireBox()->currentText(), u"1 書店");

        // Enter moves the focus to the next field, and Space checks the radio button that has it.
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.oplRadio());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.fromStartRadio());
        // The start number is shown only once numbering from a start is chosen; it was hidden
        // while the file's numbers were.
        press(window, Qt::Key_Space);
        EXPECT_TRUE(window.fromStartRadio()->isChecked());
        EXPECT_TRUE(window.startEdit()->isVisible());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.startEdit());
        // The suggested 42 is selected so that typing replaces it; otherwise 50 would be added to
        // its digits.
        window.startEdit()->selectAll();
        QTest::keyClicks(window.startEdit(), QStringLiteral("50"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.fromFileRadio());
        // Enter passes this radio button without checking it, so the numbering from 50 stays
        // chosen.
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.hknBox());
        press(window, Qt::Key_Down);
        EXPECT_EQ(window.hknBox()->currentText(), u"2 学級文庫");
        // Two presses, because one more field lies between the two boxes.
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.ukeireBox());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.runButton());
        EXPECT_TRUE(window.isVisible());  // Enter never pressed a button on the way
        saveScreenshot(&window, QStringLiteral("TBookMarcLoad"));
        // On the run button Enter starts the whole chain: file, review, writing and closing the
        // window.
        press(window, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reviewed, 1);
    // Five lines numbered 50 to 54 whatever their own numbers say.
    EXPECT_EQ(books(), 6);
    // Numbers count up from 50, so 51 is the second line. The dereference needs that book to
    // exist.
    const BookRow second = *BookStore(dm.data()).read(51);
    EXPECT_EQ(second.value("syomei2").toString(), u"日本の歴史");
    EXPECT_EQ(second.value("HKN_ID").toLongLong(), 2);  // the location chosen by key
    EXPECT_EQ(BookStore(dm.data()).read(54)->value("syomei2").toString(), u"同じ番号の本");
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(u"図書データの読み込みは完了しました。"));

    // No file chosen: the window closes and nothing is imported.
    TBookMarcLoad again(dm, prompter);
    again.setFileChooser([] { return QString(); });
    EXPECT_EQ(runModal(again, [&] { again.runButton()->click(); }), QDialog::Rejected);
    EXPECT_EQ(books(), 6);
}

TEST_F(ImportWindows, CsvWindowReviewsFirstWritesNothingOnCancelAndClosesWhenDone)
{
    const QString file = QDir(dir.path()).filePath(QStringLiteral("mixed.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(QStringLiteral(u"ISBN,書名,著者,ヨミ\r\n4834000826,よい本,,\r\nABC,ISBNのない本,,\r\n")));
    }
    TBookCSVLoad window(dm, prompter);
    std::vector<CsvSource> asked;
    window.setFileChooser([&](CsvSource source) {
        asked.push_back(source);
        return file;
    });
    // Captured by reference, so the same reviewer refuses the first time and agrees the second.
    bool accept = false;
    int reviewed = 0;
    window.setReviewer([&](const tableio::ImportReview &review, const QString &) {
        ++reviewed;
        EXPECT_EQ(books(), 0);
        EXPECT_EQ(review.added, 2);
        // A changed line still counts as added: both books are in the 2, and the one with the bad
        // ISBN is also the 1.
        EXPECT_EQ(review.changed, 1);
        EXPECT_EQ(review.problems.size(), 1u);
        EXPECT_EQ(review.problems.at(0).line, 3);
        EXPECT_EQ(review.problems.at(0).field, u"ISBN");
        return accept;
    });
    const int result = runModal(window, [&] {
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Riiburu));
        press(window, Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Fukuinkan));
        saveScreenshot(&window, QStringLiteral("TBookCSVLoad"));
        // The chooser and the reviewer both run inside this key press, so the outcome can be
        // checked right after it.
        press(window, Qt::Key_Space);
        // Cancelled in the review: nothing written, the window stays.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(books(), 0);
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Fukuinkan));
        accept = true;
        // This works only because the focus came back to the same button after the cancel.
        press(window, Qt::Key_Space);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(asked, (std::vector<CsvSource>{CsvSource::Fukuinkan, CsvSource::Fukuinkan}));
    EXPECT_EQ(reviewed, 2);
    EXPECT_EQ(books(), 2);
    // The file has no publisher column, so this value comes from the chosen source.
    EXPECT_EQ(BookStore(dm.data()).read(1)->value("syuppansya").toString(), u"福音館");
    EXPECT_TRUE(prompter.texts().isEmpty());  // success is silent
}

TEST_F(ImportWindows, ReviewWindowListsTheProblemsAndExportsThem)
{
    tableio::ImportReview review;
    review.added = 4;
    // change notes a value that is altered while its line is still imported; skip notes a line
    // that is left out. The last column checked below tells them apart.
    review.change(3, QStringLiteral("ISBN"), QStringLiteral(u"なし"), QStringLiteral(u"空にします。"));
    review.skip(7, QStringLiteral("ID"), QStringLiteral("12a"), QStringLiteral(u"数字ではありません。"));
    ImportReviewDialog window(review, QStringLiteral("/x/books.csv"), prompter);
    const QString out = QDir(dir.path()).filePath(QStringLiteral("problems.csv"));
    window.setSaveChooser([&] { return out; });
    const int result = runModal(window, [&] {
        saveScreenshot(&window, QStringLiteral("ImportReviewDialog"));
        EXPECT_LE(window.width(), 1366);
        EXPECT_EQ(window.focusWidget(), window.runButton());
        // Must hold before the cells are read, since item() gives null for a row that does not
        // exist.
        ASSERT_EQ(window.problemTable()->rowCount(), 2);
        EXPECT_EQ(window.problemTable()->item(1, 0)->text(), u"7");
        EXPECT_EQ(window.problemTable()->item(1, 4)->text(), u"読み込まない");
        // click() does not move the focus, so the Enter that follows still reaches the run button.
        window.exportButton()->click();
        press(window, Qt::Key_Return);  // 取込実行 has the focus
    });
    EXPECT_EQ(result, QDialog::Accepted);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(cp932::decode(f.readAll()), review.toCsv());

    // Nothing to write: only キャンセル.
    tableio::ImportReview none;
    none.skip(2, {}, QStringLiteral("x"), QStringLiteral(u"読めません。"));
    ImportReviewDialog empty(none, QStringLiteral("b.csv"), prompter);
    EXPECT_FALSE(empty.runButton()->isEnabled());
    EXPECT_EQ(runModal(empty, [&] { empty.cancelButton()->click(); }), QDialog::Rejected);
}

TEST_F(ImportWindows, EscapeWhileAFileIsReadStopsItAndKeepsTheWindow)
{
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    // The number is padded to nine digits behind the 4, giving ten in all: row 7 has 4000000007.
    for (int i = 0; i < 300; ++i)
        csv += QStringLiteral(u"4%1,本,,500\r\n").arg(i, 9, 10, QChar(u'0'));
    const QString file = QDir(dir.path()).filePath(QStringLiteral("many.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(csv));
    }
    TBookCSVLoad window(dm, prompter);
    // The timer is set here and not before the key press, because it would then fire while no
    // import was running yet.
    window.setFileChooser([&](CsvSource) {
        // Pressed as soon as the import lets the window answer.
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(window.progress()->running());
            // During the import the focus sits on the cancel button, so Escape stops the reading
            // instead of closing the window.
            EXPECT_EQ(window.focusWidget(), window.progress()->cancelButton());
            press(window, Qt::Key_Escape);
        });
        return file;
    });
    const int result = runModal(window, [&] {
        press(window, Qt::Key_Tab);
        press(window, Qt::Key_Tab);
        press(window, Qt::Key_Tab);
        press(window, Qt::Key_Tab);
        // Space would start another source if the order of the buttons changed, so the test stops
        // here in that case.
        ASSERT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Kaiseisha));
        press(window, Qt::Key_Space);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.lastResult().cancelled);
        EXPECT_FALSE(window.progress()->running());
        // A cancelled import leaves the window open, so the test closes it, which gives Rejected.
        window.closeButton()->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(books(), 0);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"読込みを中止しました。図書データは変更していません。")});
}

TEST_F(ImportWindows, BothWindowsAreRegisteredByName)
{
    registerImportWindows();
    // The lookup goes by the exact string, so a renamed window must stay registered under this
    // name.
    EXPECT_NE(WindowRegistry::instance().find(QStringLiteral("TBookMarcLoad")), nullptr);
    EXPECT_NE(WindowRegistry::instance().find(QStringLiteral("TBookCSVLoad")), nullptr);
}
