#include "ImportFixtures.h"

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
#include <QTest>
#include <QTimer>

using namespace soramiru;
using namespace soramiru::imports;
using namespace soramiru::test;

namespace {

// Runs the checks while the window is shown modally; a window left open is closed.
int runModal(QDialog &window, const std::function<void()> &whileOpen)
{
    QTimer::singleShot(0, &window, whileOpen);
    QTimer::singleShot(10000, &window, &QDialog::reject);
    return window.exec();
}

// A key on whatever has the window's focus.
void press(QWidget &window, Qt::Key key)
{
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
        seedCodes(dm.data());
    }
    static QString fixture(const QString &name) { return importFixture(name); }
    qint64 books() { return BookStore(dm.data()).count(); }
};

TEST_F(ImportWindows, MarcWindowByKeysFromAStartNumberWithAChosenDefault)
{
    ASSERT_TRUE(BookStore(dm.data()).insert({{"BOOK_ID", 41}}));
    TBookMarcLoad window(dm, prompter);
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

        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.oplRadio());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.fromStartRadio());
        press(window, Qt::Key_Space);
        EXPECT_TRUE(window.fromStartRadio()->isChecked());
        EXPECT_TRUE(window.startEdit()->isVisible());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.startEdit());
        window.startEdit()->selectAll();
        QTest::keyClicks(window.startEdit(), QStringLiteral("50"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.fromFileRadio());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.hknBox());
        press(window, Qt::Key_Down);
        EXPECT_EQ(window.hknBox()->currentText(), u"2 学級文庫");
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.ukeireBox());
        press(window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.runButton());
        EXPECT_TRUE(window.isVisible());  // Enter never pressed a button on the way
        saveScreenshot(&window, QStringLiteral("TBookMarcLoad"));
        press(window, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(asked, 1);
    // Five lines numbered 50 to 54 whatever their own numbers say.
    EXPECT_EQ(books(), 6);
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

TEST_F(ImportWindows, CsvWindowByKeysStaysOpenOnAFaultAndClosesWhenDone)
{
    const QString bad = QDir(dir.path()).filePath(QStringLiteral("bad.csv"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(QStringLiteral(u"ISBN,書名,著者,ヨミ\r\n4834000826,よい本,,\r\nABC,悪い本,,\r\n")));
    }
    TBookCSVLoad window(dm, prompter);
    QString file = bad;
    std::vector<CsvSource> asked;
    window.setFileChooser([&](CsvSource source) {
        asked.push_back(source);
        return file;
    });
    const int result = runModal(window, [&] {
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Riiburu));
        press(window, Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Fukuinkan));
        saveScreenshot(&window, QStringLiteral("TBookCSVLoad"));
        press(window, Qt::Key_Space);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
        EXPECT_TRUE(prompter.texts().value(0).startsWith(u"3 行目: 識別番号「ABC」は ISBN ではありません。"));
        EXPECT_EQ(books(), 0);
        EXPECT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Fukuinkan));
        file = fixture(QStringLiteral("fukuinkan.csv"));
        press(window, Qt::Key_Space);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(asked, (std::vector<CsvSource>{CsvSource::Fukuinkan, CsvSource::Fukuinkan}));
    EXPECT_EQ(books(), 2);
    EXPECT_EQ(BookStore(dm.data()).read(1)->value("syuppansya").toString(), u"福音館");
    EXPECT_EQ(prompter.texts().size(), 1);  // success is silent
}

TEST_F(ImportWindows, EscapeWhileAFileIsReadStopsItAndKeepsTheWindow)
{
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    for (int i = 0; i < 300; ++i)
        csv += QStringLiteral(u"4%1,本,,500\r\n").arg(i, 9, 10, QChar(u'0'));
    const QString file = QDir(dir.path()).filePath(QStringLiteral("many.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(csv));
    }
    TBookCSVLoad window(dm, prompter);
    window.setFileChooser([&](CsvSource) {
        // Pressed as soon as the import lets the window answer.
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(window.progress()->running());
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
        ASSERT_EQ(window.focusWidget(), window.sourceButton(CsvSource::Kaiseisha));
        press(window, Qt::Key_Space);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.lastResult().cancelled);
        EXPECT_FALSE(window.progress()->running());
        window.closeButton()->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(books(), 0);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"読込みを中止しました。図書データは変更していません。")});
}

TEST_F(ImportWindows, BothWindowsAreRegisteredByName)
{
    registerImportWindows();
    EXPECT_NE(WindowRegistry::instance().find(QStringLiteral("TBookMarcLoad")), nullptr);
    EXPECT_NE(WindowRegistry::instance().find(QStringLiteral("TBookCSVLoad")), nullptr);
}
