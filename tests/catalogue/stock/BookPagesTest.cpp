// The four last pages of the book window driven as a librarian does: the
// barcode reader types codes and Enter into the stock check, Space and the
// buttons on the deletion page, the label and batch buttons open windows
// registered by name (or say they are missing).

#include "../CatalogueFixture.h"
#include "../WindowFinder.h"

#include "catalogue/TFBOOK.h"
#include "catalogue/pages/BulkDeletionPage.h"
#include "catalogue/pages/StockCheckPage.h"
#include "core/widgets/TLibEdit.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/widgets/MainMenu.h"
#include "reports/Document.h"
#include "reports/ReportPresenter.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Each test opens the window over a RunContext that SetUp builds on a second database connection,
// while the test seeds and counts rows through the fixture's own one. What the window does to the
// outside is caught in lists: prompter texts, report titles, sounds, URLs and the names of opened
// windows. Fake windows are put in the registry before a test starts, and they note each call in
// file-level variables. A test calls open() with a page index, sends real key and mouse events,
// then compares the widgets, those lists and the table.
class RecordingReports : public report::ReportPresenter {
public:
    void present(const report::Report &r, QWidget *) override { titles << r.layout().title; }
    QStringList titles;
};

// What the fake windows saw.
struct Opened {
    // The full registered name, including any part after the colon.
    QString name;
    // True when the window was handed the very RunContext of the running test, compared by
    // address.
    bool sameContext = false;
};
// At file level because the registered functions capture only their own name; SetUp empties it for
// each test.
std::vector<Opened> opened;
RunContext *expectedRun = nullptr;

// Other tests of this binary register the real windows; these take their place,
// and the two the test expects missing are taken out.
void registerFakes()
{
    for (const char *name : {"TFBOOK_WK1", "TFBOOK_DEL"})
        WindowRegistry::instance().remove(QString::fromLatin1(name));
    // The colon suffix belongs to the name, so the haiki and kintai buttons reach two separate
    // entries and can be told apart.
    for (const char *name : {"TFBOOK_WK2", "TFBook_WK6:haiki", "TFBook_WK6:kintai", "TBookMarcLoad"}) {
        // A copy captured by value, since the function stays registered after this loop has ended.
        const QString window = QString::fromLatin1(name);
        WindowRegistry::instance().add(window, [window](QWidget *, RunContext &run) {
            opened.push_back({window, &run == expectedRun});
            // The MARC import adds a book; the window must show it afterwards.
            if (window == u"TBookMarcLoad")
                BookStore(run.dm.data()).insert({{"BOOK_ID", 50}, {"syomei2", QStringLiteral(u"MARCの本")}});
        });
    }
}

class BookPagesTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses the scratch database.
        if (IsSkipped())
            return;
        // The window works on its own connection; db stays with the test for seeding and counting.
        dm.setData(scratch->openAnother());
        // Hands the settings over to dm, so a test must no longer use the fixture's member after
        // this.
        dm.setSettings(std::move(settings));
        dm.values.workingFolder = settingsDir.path();
        dm.values.organisationName = QStringLiteral(u"ひかり小学校");
        run = std::make_unique<RunContext>(RunContext{dm, prompter, &reports, nullptr, nullptr, {}, {}, {}});
        run->exportFolder = settingsDir.path();
        // Needs the context to exist already, as the fakes compare this address with the one they
        // receive.
        expectedRun = run.get();
        opened.clear();
        registerFakes();
    }
    void TearDown() override
    {
        // The context goes before the base fixture is torn down, in the reverse order of SetUp.
        run.reset();
        CatalogueFixture::TearDown();
    }
    // Shows the window with its outlets replaced by recorders and turns to the given page, counted
    // from 0: 2 labels, 3 batch commands, 4 stock check, 5 deletion. The recorders capture this
    // fixture, so the window must be gone before it; the tests hold it in a local variable.
    std::unique_ptr<TFBOOK> open(int page)
    {
        auto w = std::make_unique<TFBOOK>(*run);
        w->setUrlOpener([this](const QUrl &u) { urls << u; });
        w->setScanSound([this](bool ok) { sounds << ok; });
        // Reads chosenFile when the window asks, so a test may set the path long after opening.
        w->setFileChooser([this](bool, const QString &, const QString &) { return chosenFile; });
        w->show();
        QApplication::setActiveWindow(w.get());
        // The window has to be active for focusWidget() to report its fields. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->pages()->setCurrentIndex(page);
        return w;
    }
    // A barcode reader types the code and Enter.
    static void scan(QLineEdit *e, const QString &code)
    {
        typeText(e, code);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Reads the book numbers of a column from the model, in the order shown. The stock list has
    // them in column 0, the deletion list in column 1 behind the box.
    QList<qint64> gridIds(TLibXGrid *grid, int column)
    {
        QList<qint64> ids;
        for (int r = 0; r < grid->gridModel().rowCount(); ++r)
            ids << grid->gridModel().data(grid->gridModel().index(r, column), Qt::EditRole).toLongLong();
        return ids;
    }
    qint64 scalar(const QString &sql) { return Query(*db, sql).exec().scalar().toLongLong(); }

    TDM dm;
    RecordingReports reports;
    // Declared after dm and reports, from which it is built, so it is also destroyed before them.
    std::unique_ptr<RunContext> run;
    QList<QUrl> urls;
    QList<bool> sounds;
    QString chosenFile;
};

TEST_P(BookPagesTest, StockCheckByScannerAtTheShelfAndFromItsFile)
{
    addBooks(1, 6);
    db->exec("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID = 2");
    // Book 6 starts as checked, so the empty list after the reset shows that its flag was really
    // cleared.
    db->exec("UPDATE BOOK SET tenkenF = TRUE WHERE BOOK_ID = 6");
    auto w = open(4);

    // ① reset, declined then done: the list of confirmed books shows, empty.
    QPushButton *reset = named<QPushButton>(w.get(), QStringLiteral(u"点検初期化"));
    prompter.answers = {Answer::Yes};
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{stockmsg::kResetQuestion});
    EXPECT_TRUE(reset->isEnabled());
    // The reset selects item 2, the confirmed books, without a click.
    EXPECT_TRUE(choiceItem<StockCheckPage>(w.get(), 2)->isChecked());
    EXPECT_EQ(w->findChild<TLibXGrid *>("stockList")->gridModel().rowCount(), 0);
    EXPECT_EQ(w->findChild<QLabel *>("stockCount")->text(), QStringLiteral(u"0冊"));

    // Scans at the shelf, each answered at once and with its tone.
    QLineEdit *in = w->findChild<TLibEdit *>("stockScan");
    in->setFocus();
    scan(in, "0000001");
    EXPECT_EQ(w->findChild<QLabel *>("stockAnswer")->text(), QStringLiteral(u"0000001　確認しました。　本1"));
    EXPECT_TRUE(in->text().isEmpty());
    // Focus has to stay in the field, or the next code from the reader would go elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), in);
    EXPECT_EQ(gridIds(w->findChild<TLibXGrid *>("stockList"), 0), (QList<qint64>{1}));  // the list follows
    EXPECT_EQ(w->findChild<QLabel *>("stockCount")->text(), QStringLiteral(u"1冊"));
    scan(in, "0000001");
    EXPECT_TRUE(w->findChild<QLabel *>("stockAnswer")->text().contains(QStringLiteral(u"点検済み")));
    scan(in, "0000099");
    EXPECT_TRUE(w->findChild<QLabel *>("stockAnswer")->text().contains(QStringLiteral(u"登録されていない")));
    scan(in, "0000002");
    EXPECT_TRUE(w->findChild<QLabel *>("stockAnswer")->text().contains(QStringLiteral(u"貸出中")));
    // One tone per scan: only the first is good; the repeated, the unknown and the lent book all
    // give the other one.
    EXPECT_EQ(sounds, (QList<bool>{true, false, false, false}));
    // The single entry is still the reset question.
    EXPECT_EQ(prompter.entries.size(), 1u);  // no box stops the reader
    saveScreenshot(w.get(), "TFBOOK_stockcheck");

    // ② the scanner's file: 3 and 4, one bad row reported.
    chosenFile = QDir(settingsDir.path()).filePath("ChkTBL.csv");
    {
        // The inner block closes the file, so its bytes are written out before the button makes
        // the window read it.
        QFile f(chosenFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BOOK_ID,SNo\r\n3,1\r\nX3,2\r\n0000004,3\r\n");
    }
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"点検データの読み込み")), Qt::LeftButton);
    EXPECT_EQ(prompter.texts().last(), stockmsg::badRow("2", "X3"));
    // Book 2 was scanned while on loan and is not listed here, and the bad row did not keep the 4
    // after it from being read.
    EXPECT_EQ(gridIds(w->findChild<TLibXGrid *>("stockList"), 0), (QList<qint64>{1, 3, 4}));

    // ③ another item, printed.
    choiceItem<StockCheckPage>(w.get(), 1)->setFocus();
    QTest::keyClick(choiceItem<StockCheckPage>(w.get(), 1), Qt::Key_Space);
    // Of the six books 1, 3 and 4 are confirmed and 2 is lent, which leaves 5 and 6.
    EXPECT_EQ(gridIds(w->findChild<TLibXGrid *>("stockList"), 0), (QList<qint64>{5, 6}));
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"印　　刷")), Qt::LeftButton);
    EXPECT_EQ(reports.titles, QStringList{QStringLiteral(u"未確認図書(貸出除く・廃棄を除く)")});
    QStringList sheets;
    // Takes the place of opening the sheet in another program and keeps its path; true tells the
    // exporter that it was opened.
    w->findChild<TLibXGrid *>("stockList")->exporter().setOpener([&](const QString &f) {
        sheets << f;
        return true;
    });
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"エクセル出力")), Qt::LeftButton);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(QFile::exists(sheets[0]));

    // Changing pages clears the choice.
    w->pages()->setCurrentIndex(0);
    w->pages()->setCurrentIndex(4);
    EXPECT_FALSE(choiceItem<StockCheckPage>(w.get(), 1)->isChecked());
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"印　　刷")), Qt::LeftButton);
    // With no item chosen the print button does nothing, so the count stays at the one report from
    // before.
    EXPECT_EQ(reports.titles.size(), 1);
}

TEST_P(BookPagesTest, DeletionOfAReviewedGroupByKeyboard)
{
    addBooks(1, 5);
    db->exec("UPDATE BOOK SET haikiF = TRUE WHERE BOOK_ID IN (2, 3, 4)");
    auto w = open(5);
    // Nothing chosen: the button does nothing.
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"削除の実行")), Qt::LeftButton);
    EXPECT_TRUE(prompter.entries.empty());

    choiceItem<BulkDeletionPage>(w.get(), 1)->setFocus();
    QTest::keyClick(choiceItem<BulkDeletionPage>(w.get(), 1), Qt::Key_Space);
    // On failure the prompter's texts are printed, which tell whether the window raised a message
    // instead of choosing.
    ASSERT_TRUE(choiceItem<BulkDeletionPage>(w.get(), 1)->isChecked()) << prompter.texts().join('|').toStdString();
    EXPECT_EQ(w->findChild<QLabel *>("deleteCount")->text(), QStringLiteral(u"3冊"));
    TLibXGrid *grid = w->findChild<TLibXGrid *>("deleteList");
    EXPECT_EQ(gridIds(grid, 1), (QList<qint64>{2, 3, 4}));
    // Keep book 3: its box cleared with Space.
    grid->setFocus();
    // Row 1 is book 3. The current cell is the number in column 1, yet Space toggles the box in
    // column 0 of that row.
    grid->setCurrentIndex(grid->gridModel().index(1, 1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->gridModel().data(grid->gridModel().index(1, 0), Qt::DisplayRole).toString(), QStringLiteral(u"☐"));
    EXPECT_EQ(grid->gridModel().data(grid->gridModel().index(0, 0), Qt::DisplayRole).toString(), QStringLiteral(u"☑"));
    saveScreenshot(w.get(), "TFBOOK_deletion");

    prompter.answers = {Answer::Yes};
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"削除の実行")), Qt::LeftButton);
    // The question counts the two boxes still set, books 2 and 4, and names no book on loan.
    EXPECT_EQ(prompter.texts().last(), deletemsg::question(2, {}, 0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM BOOK"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 3"), 1);
    EXPECT_FALSE(choiceItem<BulkDeletionPage>(w.get(), 1)->isChecked());
    EXPECT_EQ(grid->gridModel().rowCount(), 0);
    // The window's own total follows the deletion: five books less two.
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "3");
}

TEST_P(BookPagesTest, LabelAndBatchButtonsOpenRegisteredWindowsOrSaySoWhenMissing)
{
    addBooks(1, 2);
    auto w = open(2);
    saveScreenshot(w.get(), "TFBOOK_labels");
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"バーコード連番印刷")), Qt::LeftButton);
    ASSERT_EQ(prompter.texts().size(), 1);
    // registerFakes() took this name out, so the message has to name the window that could not be
    // opened.
    EXPECT_TRUE(prompter.texts()[0].contains("TFBOOK_WK1"));
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"書名付ﾊﾞｰｺｰﾄﾞ印刷")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].name, "TFBOOK_WK2");
    EXPECT_TRUE(opened[0].sameContext);

    w->pages()->setCurrentIndex(3);
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"廃棄図書の連続設定")), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"禁帯図書の連続設定")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[1].name, "TFBook_WK6:haiki");
    EXPECT_EQ(opened[2].name, "TFBook_WK6:kintai");
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"MARCデータの読込み")), Qt::LeftButton);
    // Two books from addBooks and the one the fake import inserted.
    EXPECT_EQ(w->findChild<QLabel *>("count")->text(), "3");
    EXPECT_EQ(field(w.get(), "BOOK_ID")->text(), "0000050");  // the last book after an import
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"データの一括削除")), Qt::LeftButton);
    EXPECT_TRUE(prompter.texts().last().contains("TFBOOK_DEL"));

    // The hidden commands appear on a double-click of their spots.
    QPushButton *isbn = named<QPushButton>(w.get(), QStringLiteral(u"ISBNコード変換"));
    // The button exists from the start and can be found while hidden; only its visibility changes.
    EXPECT_FALSE(isbn->isVisible());
    QTest::mouseDClick(w->findChild<QWidget *>("isbnSpot"), Qt::LeftButton);
    EXPECT_TRUE(isbn->isVisible());
    QTest::mouseDClick(w->findChild<QWidget *>("importSpot"), Qt::LeftButton);
    QTest::mouseDClick(w->findChild<QWidget *>("importPanelSpot"), Qt::LeftButton);
    EXPECT_TRUE(named<QPushButton>(w.get(), QStringLiteral(u"CSVデータ読込２"))->isVisible());
    QTest::mouseDClick(w->findChild<QWidget *>("tidySpot"), Qt::LeftButton);
    saveScreenshot(w.get(), "TFBOOK_aux");
    QTest::mouseClick(named<QPushButton>(w.get(), QStringLiteral(u"書誌データの入出力について")), Qt::LeftButton);
    ASSERT_EQ(urls.size(), 1);
    // The help opens as a local file, which must really be there.
    EXPECT_TRUE(QFile::exists(urls[0].toLocalFile()));
}

TEST_P(BookPagesTest, EmptyCatalogueShowsTheImportPanel)
{
    auto w = open(3);
    // With no books added the panel shows at once, without the double-clicks the other test needs.
    EXPECT_TRUE(w->findChild<QWidget *>("importPanel")->isVisible());
}

SORAMIRU_ON_BOTH_ENGINES(BookPagesTest);

}  // namespace
