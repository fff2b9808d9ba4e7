// The ledger and statistics windows under the keyboard: what they show on a
// first opening, how Enter walks their inputs, what they remember, and the
// report they hand over (its first page saved as a picture to look at).

#include "ledgers/LendingFixtures.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "controls/grid/TLibXGrid.h"
#include "core/widgets/TLibEdit.h"
#include "ledgers/TDaicyo.h"
#include "ledgers/TLendingStats.h"
#include "ledgers/TSyukei.h"
#include "reports/Document.h"
#include "reports/Renderer.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace soramiru;
using namespace soramiru::ledgers;

namespace {

// Lays the report out at once, while the data behind it still exists, and keeps the result instead
// of showing it. docs grows with each call in order, so a test that opens two windows on one
// presenter finds the second report at index 1.
class RecordingPresenter : public report::ReportPresenter {
public:
    void present(const report::Report &report, QWidget *) override { docs.push_back(report.layout()); }
    std::vector<report::Document> docs;
};

// Saves page 0 only. The folder is created first because saving an image does not create missing
// folders.
void savePage(const report::Document &doc, const QString &name)
{
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("screenshots"));
    report::renderPage(doc, 0, 120).save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + name +
                                         QStringLiteral(".png"));
}

// Gives each test its own working folder with a settings and a data database, reached through dm
// as the windows reach them. The windows are local to the test bodies, so dm, prompter and
// presenter outlive them.
class LedgerWindows : public ::testing::Test {
protected:
    // Both settings tables are created before the head row is written, and the data tables before
    // the catalogue is filled. The head period, April 2017 to March 2027, is what the statistics
    // windows show before they have saved a period of their own; it takes in all seven dated
    // books.
    void SetUp() override
    {
        dm.values.workingFolder = dir.path();
        dm.values.schoolYear = 2026;
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        tables::createIfMissing(dm.settings(), schema::regist());
        tables::createIfMissing(dm.settings(), schema::head());
        headrow::write(dm.settings(), {{QStringLiteral("nendo"), 2026},
                                       {QStringLiteral("meisyou"), QStringLiteral(u"ひまわり市立ひまわり小学校")},
                                       {QStringLiteral("date1"), QDate(2017, 4, 1)},
                                       {QStringLiteral("date2"), QDate(2027, 3, 31)}});
        dm.setData(Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName()), QStringLiteral("aaa")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
        test::fillCatalogue(dm.data());
    }
    // Reads one remembered value from a window's row in Regist. A column name cannot be a bound
    // parameter, so it is put into the SQL text and only the ID is bound; field must be a column
    // name written in the test.
    QVariant regist(int id, const QString &field)
    {
        return Query(dm.settings(), QStringLiteral("SELECT %1 FROM Regist WHERE ID = :PM1").arg(field))
            .bind(QStringLiteral("PM1"), id)
            .scalar();
    }
    // Sends Return to the widget given, whether or not it has the focus. That is why the tests
    // check focusWidget() between steps: the key alone does not prove that the walk went the right
    // way.
    static void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }

    // dir is declared before dm, so dm goes first and its databases are closed when the folder is
    // removed.
    QTemporaryDir dir;
    TDM dm;
    test::RecordingPrompter prompter;
    RecordingPresenter presenter;
};

// The first window lives in a block of its own, so it is closed and destroyed before the second
// one is built. What the second shows can then only come from row 33 of Regist.
TEST_F(LedgerWindows, ClassLedgerUnderTheKeyboard)
{
    {
        TDaicyo_NDC w(dm, prompter, &presenter);
        w.show();
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active, so the focus checks below have to wait for this.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_EQ(w.windowTitle(), QStringLiteral(u"NDC分類別台帳の印刷"));
        // First opening: the initial texts, today's period, the book-number inputs shown.
        EXPECT_EQ(w.firstNumberEdit()->text(), QStringLiteral("1"));
        EXPECT_EQ(w.lastNumberEdit()->text(), QStringLiteral("9999999"));
        EXPECT_EQ(w.firstCodeEdit()->text(), QStringLiteral("0"));
        EXPECT_EQ(w.lastCodeEdit()->text(), QStringLiteral("999"));
        EXPECT_EQ(w.firstDateEdit()->date(), QDate::currentDate());
        EXPECT_TRUE(w.firstNumberEdit()->isVisible());
        EXPECT_FALSE(w.firstDateEdit()->isVisible());
        // Read while the window is still open: a first opening already writes its initial texts to
        // the row, not only closing does.
        EXPECT_EQ(regist(33, QStringLiteral("S4")).toString(), QStringLiteral("999"));
        test::saveScreenshot(&w, QStringLiteral("TDaicyo_NDC"));

        // A number that is not one is warned about on leaving; the focus moves on.
        w.firstNumberEdit()->setFocus();
        // Selecting first makes the typed text replace the initial 1; otherwise the letters would
        // be added to it.
        w.firstNumberEdit()->selectAll();
        test::typeText(w.firstNumberEdit(), QStringLiteral("abc"));
        enter(w.firstNumberEdit());
        EXPECT_EQ(QApplication::focusWidget(), w.lastNumberEdit());
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"入力したデータは数値ではありません。")});
        // Puts a valid number back, because the report run further down reads this input again.
        w.firstNumberEdit()->setText(QStringLiteral("1"));

        // The hidden period is skipped; Enter in a code input selects its class.
        enter(w.lastNumberEdit());
        // Asserted rather than expected, since the typing that follows makes sense only with the
        // focus here.
        ASSERT_EQ(QApplication::focusWidget(), w.firstCodeEdit());
        w.firstCodeEdit()->selectAll();
        test::typeText(w.firstCodeEdit(), QStringLiteral("480"));
        enter(w.firstCodeEdit());
        // The list carries the class key as its data, so the code is compared as a number, not by
        // the name shown.
        EXPECT_EQ(w.firstList()->currentData().toDouble(), 480);
        ASSERT_EQ(QApplication::focusWidget(), w.lastCodeEdit());
        w.lastCodeEdit()->selectAll();
        test::typeText(w.lastCodeEdit(), QStringLiteral("913"));
        enter(w.lastCodeEdit());
        EXPECT_EQ(w.lastList()->currentData().toDouble(), 913);
        ASSERT_EQ(QApplication::focusWidget(), w.runButton());
        // Space presses a focused push button, so the report is started from the keyboard as well.
        QTest::keyClick(w.runButton(), Qt::Key_Space);

        ASSERT_EQ(presenter.docs.size(), 1u);
        const report::Document &doc = presenter.docs[0];
        // 480, then 912.5 on a page of its own; 913.4 is above 913.
        ASSERT_EQ(doc.pageCount(), 2);
        EXPECT_EQ(doc.pages[0].named(QStringLiteral("group_key"))[0]->text(), QStringLiteral(u"480   動物学"));
        // Only book 3 has class 912.5, and the catalogue names 912 but not 912.5, so the heading
        // ends after the code and its blanks.
        EXPECT_EQ(doc.pages[1].named(QStringLiteral("group_key"))[0]->text(), QStringLiteral("912.5   "));
        EXPECT_EQ(doc.pages[0].named(QStringLiteral("memo_title"))[0]->text(), QStringLiteral(u"ＮＤＣ分類別の図書台帳（登録番号指定）"));
        EXPECT_EQ(doc.pages[0].named(QStringLiteral("meisyou"))[0]->text(), QStringLiteral(u"ひまわり市立ひまわり小学校"));

        // Choosing in a list writes the class's key.
        w.lastList()->setCurrentIndex(w.lastList()->findData(914.0));
        // setCurrentIndex does not emit activated, which Qt sends only for a choice by the user,
        // so the test emits it to reach the window's handler.
        Q_EMIT w.lastList()->activated(w.lastList()->currentIndex());
        EXPECT_EQ(w.lastCodeEdit()->text(), QStringLiteral("914"));

        // The arrow key moves the choice to the period.
        w.numberChoice()->setFocus();
        QTest::keyClick(w.numberChoice(), Qt::Key_Down);
        EXPECT_TRUE(w.firstDateEdit()->isVisible());
        EXPECT_FALSE(w.firstNumberEdit()->isVisible());
        w.firstDateEdit()->setDate(QDate(2026, 4, 1));
        // Closes the window after the last code, the choice and the first date were changed. None
        // of these took part in a report run, so finding them later shows that remembering does
        // not depend on printing.
        w.reject();
    }
    // P1 = 1 stands for the period choice made with the arrow key. S3 and S4 are the first and
    // last class code; S4 went from 999 at opening through 913 for the report to 914 from the
    // list.
    EXPECT_EQ(regist(33, QStringLiteral("P1")).toInt(), 1);
    EXPECT_EQ(regist(33, QStringLiteral("S3")).toString(), QStringLiteral("480"));
    EXPECT_EQ(regist(33, QStringLiteral("S4")).toString(), QStringLiteral("914"));

    // Checks the way back: the period choice, the date and both lists are restored from the row,
    // the lists by finding the class that belongs to the saved code.
    TDaicyo_NDC again(dm, prompter, &presenter);
    EXPECT_TRUE(again.periodChoice()->isChecked());
    EXPECT_EQ(again.firstDateEdit()->date(), QDate(2026, 4, 1));
    EXPECT_EQ(again.firstList()->currentData().toDouble(), 480);
    EXPECT_EQ(again.lastList()->currentData().toDouble(), 914);
}

// The place codes are whole numbers, so 1.5 stops the run before a report is presented, with
// exactly one message. run() is called directly, so neither showing the window nor focus is
// needed.
TEST_F(LedgerWindows, ACodeThatIsNotAnIntegerShowsNoReport)
{
    TDaicyo_HKN w(dm, prompter, &presenter);
    w.firstCodeEdit()->setText(QStringLiteral("1.5"));
    w.run();
    EXPECT_TRUE(presenter.docs.empty());
    EXPECT_EQ(prompter.texts().size(), 1);
}

// This window has no number range to choose, so Enter goes from the first date to the last and
// from there straight to the run button.
TEST_F(LedgerWindows, PeriodOnlyListsRunFromTheirDates)
{
    TDaicyo_NewBooks w(dm, prompter, &presenter);
    w.show();
    EXPECT_FALSE(w.numberChoice()->isVisible());
    EXPECT_FALSE(w.firstNumberEdit()->isVisible());
    w.firstDateEdit()->setDate(QDate(2025, 1, 1));
    // The period ends on the very day book 6 was registered; books 1 and 3 lie inside it.
    w.lastDateEdit()->setDate(QDate(2026, 5, 1));
    test::saveScreenshot(&w, QStringLiteral("TDaicyo_NewBooks"));
    enter(w.firstDateEdit());
    EXPECT_EQ(QApplication::focusWidget(), w.lastDateEdit());
    enter(w.lastDateEdit());
    EXPECT_EQ(QApplication::focusWidget(), w.runButton());
    QTest::keyClick(w.runButton(), Qt::Key_Space);
    ASSERT_EQ(presenter.docs.size(), 1u);
    const auto &page = presenter.docs[0].pages[0];
    // withText returns the matching items, so a size of 1 says that the text is there and also
    // that it is not printed twice.
    EXPECT_EQ(page.withText(QStringLiteral(u"期間 2025/01/01 ～　2026/05/01 ")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral(u"内　容　紹　介")).size(), 1u);
    EXPECT_EQ(page.withText(QStringLiteral("1 of 1")).size(), 1u);
}

// The count and the amount by funding source share row 41: the period left in one window is the
// one the other opens with.
TEST_F(LedgerWindows, FundingStatisticsKeepThePeriodAndFillTheGauge)
{
    {
        TSyukei w(Statistic::ZaigenCount, dm, prompter, &presenter);
        w.show();
        // No row 41 yet: the period of head.
        EXPECT_EQ(w.firstDateEdit()->date(), QDate(2017, 4, 1));
        EXPECT_EQ(w.lastDateEdit()->date(), QDate(2027, 3, 31));
        test::saveScreenshot(&w, QStringLiteral("TSyukei05"));
        enter(w.firstDateEdit());
        enter(w.lastDateEdit());
        ASSERT_EQ(QApplication::focusWidget(), w.runButton());
        QTest::keyClick(w.runButton(), Qt::Key_Space);
        ASSERT_EQ(presenter.docs.size(), 1u);
        EXPECT_EQ(w.gauge()->value(), w.gauge()->maximum());
        // Eight books less book 5, which has no registration date. The other seven lie in the head
        // period, from book 4 on 1 May 2017 to book 2 on its last day.
        EXPECT_EQ(w.gauge()->maximum(), 7);  // the dated books of the period
        EXPECT_TRUE(w.runButton()->isEnabled());
        EXPECT_EQ(presenter.docs[0].pages[0].withText(QStringLiteral(u"その他の財源")).size(), 1u);
        // Changed only after the report, so the value found in D1 must have been saved on closing.
        w.firstDateEdit()->setDate(QDate(2026, 4, 1));
        w.reject();
    }
    EXPECT_EQ(value::toDate(regist(41, QStringLiteral("D1"))), QDate(2026, 4, 1));
    TSyukei amounts(Statistic::ZaigenAmount, dm, prompter, &presenter);
    EXPECT_EQ(amounts.firstDateEdit()->date(), QDate(2026, 4, 1));
}

// The year statistics take no dates, so the window has no date inputs and firstDateEdit() is null.
// The year comes from dm, set to 2026 in SetUp; the columns reach back nine years to 2017, which
// also gathers everything earlier.
TEST_F(LedgerWindows, YearStatisticsUseTheCurrentSchoolYear)
{
    TSyukei w(Statistic::YearCount, dm, prompter, &presenter);
    EXPECT_EQ(w.firstDateEdit(), nullptr);
    w.run();
    ASSERT_EQ(presenter.docs.size(), 1u);
    EXPECT_EQ(presenter.docs[0].pages[0].withText(QStringLiteral(u"2026年度")).size(), 1u);
    EXPECT_EQ(presenter.docs[0].pages[0].withText(QStringLiteral(u"2017年度\n以前")).size(), 1u);
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// Checks two things about the window names: that the registry can find each one, and that the
// menu's page 2 has the expected number of buttons leading to them. A new ledger or statistic with
// a button there changes the count at the end.
TEST_F(LedgerWindows, EveryButtonOfItsPageOpensAWindow)
{
    registerLedgerWindows();
    QStringList mine;
    for (Ledger l : allLedgers())
        mine << info(l).window;
    for (Statistic s : {Statistic::YearCount, Statistic::YearAmount, Statistic::ZaigenCount, Statistic::ZaigenAmount})
        mine << info(s).window;
    for (Lending l : {Lending::Books, Lending::Patrons, Lending::ClassMonth, Lending::Record})
        mine << info(l).window;
    for (const QString &w : mine)
        EXPECT_NE(WindowRegistry::instance().find(w), nullptr) << w.toStdString();
    int onPage = 0;
    // The condition is a bool and adds 0 or 1, so onPage counts buttons, not windows; two buttons
    // for one window would count twice.
    for (const MenuButton &b : mainMenuButtons())
        onPage += b.page == 2 && mine.contains(b.window);
    EXPECT_EQ(onPage, 14);
}

// Walks every input of the ranking window with Enter, then changes a value after the run, closes,
// and looks for the values in row 21 and in a second window.
TEST_F(LedgerWindows, BookRankingUnderTheKeyboard)
{
    test::fillLoans(dm.data());
    {
        Tsyukei01 w(dm, prompter, &presenter);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_EQ(w.windowTitle(), QStringLiteral(u"貸出ランキング集計"));
        // First opening: the period of head, no range, at least one loan.
        EXPECT_EQ(w.firstDateEdit()->date(), QDate(2017, 4, 1));
        EXPECT_EQ(w.rangeChoice()->currentText(), QStringLiteral(u"なし"));
        EXPECT_FALSE(w.firstNoEdit()->isVisible());
        EXPECT_EQ(w.minimumEdit()->value(), 1);
        // Only the first date is moved; the last one stays at the 2027/03/31 taken from head, as
        // the period line on the page shows.
        w.firstDateEdit()->setDate(QDate(2026, 4, 1));

        enter(w.firstDateEdit());
        enter(w.lastDateEdit());
        ASSERT_EQ(QApplication::focusWidget(), w.rangeChoice());
        // Down moves from なし to the next entry, which brings up the two number inputs. They have
        // to be visible before Enter is pressed, or the walk would pass them by.
        QTest::keyClick(w.rangeChoice(), Qt::Key_Down);
        EXPECT_TRUE(w.firstNoEdit()->isVisible());
        enter(w.rangeChoice());
        ASSERT_EQ(QApplication::focusWidget(), w.firstNoEdit());
        // The number inputs start empty, so nothing has to be selected before typing.
        test::typeText(w.firstNoEdit(), QStringLiteral("10101"));
        enter(w.firstNoEdit());
        ASSERT_EQ(QApplication::focusWidget(), w.lastNoEdit());
        test::typeText(w.lastNoEdit(), QStringLiteral("10199"));
        enter(w.lastNoEdit());
        ASSERT_EQ(QApplication::focusWidget(), w.minimumEdit());
        enter(w.minimumEdit());
        ASSERT_EQ(QApplication::focusWidget(), w.keyChoice());
        enter(w.keyChoice());
        ASSERT_EQ(QApplication::focusWidget(), w.namesChoice());
        // Switches to the second entry, which makes the report list the borrowers checked below.
        QTest::keyClick(w.namesChoice(), Qt::Key_Down);
        enter(w.namesChoice());
        ASSERT_EQ(QApplication::focusWidget(), w.runButton());
        test::saveScreenshot(&w, QStringLiteral("Tsyukei01"));
        QTest::keyClick(w.runButton(), Qt::Key_Space);

        ASSERT_EQ(presenter.docs.size(), 1u);
        const auto &page = presenter.docs[0].pages[0];
        EXPECT_EQ(page.withText(QStringLiteral(u"生徒番号 10101 ～　10199 ")).size(), 1u);
        EXPECT_EQ(page.withText(QStringLiteral(u"期間 2026/04/01 ～　2027/03/31 ")).size(), 1u);
        // Book 1 twice in the range, with its borrowers by the number they had then.
        EXPECT_EQ(page.withText(QStringLiteral("2")).size(), 1u);
        EXPECT_EQ(page.withText(QStringLiteral(u"10102 うえだ　そうた")).size(), 1u);
        EXPECT_TRUE(w.runButton()->isEnabled());
        // Set after the report was made, so it leaves the page alone and shows up only in the
        // saved row.
        w.minimumEdit()->setValue(2);
        w.reject();
    }
    EXPECT_EQ(regist(21, QStringLiteral("S1")).toString(), QStringLiteral("10101"));
    // P1 is the minimum number of loans, 2 as set just before closing, not the 1 the report used.
    EXPECT_EQ(regist(21, QStringLiteral("P1")).toInt(), 2);
    EXPECT_EQ(regist(21, QStringLiteral("P3")).toInt(), 1);
    EXPECT_EQ(regist(21, QStringLiteral("P4")).toInt(), 1);
    Tsyukei01 again(dm, prompter, &presenter);
    EXPECT_EQ(again.rangeChoice()->currentIndex(), 1);
    EXPECT_EQ(again.lastNoEdit()->text(), QStringLiteral("10199"));
    EXPECT_EQ(again.namesChoice()->currentIndex(), 1);
}

// Runs two windows on one presenter, so the second report is appended to the first. The buttons
// are clicked with the mouse, which needs no focus and so no wait for an active window.
TEST_F(LedgerWindows, PatronRankingAndRecordsFromTheirWindows)
{
    test::fillLoans(dm.data());
    {
        Tsyukei02 w(dm, prompter, &presenter);
        w.show();
        w.firstDateEdit()->setDate(QDate(2026, 4, 1));
        test::saveScreenshot(&w, QStringLiteral("Tsyukei02"));
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        ASSERT_EQ(presenter.docs.size(), 1u);
        // The gauge ends at its maximum of nine, the same figure as the grand total of the class
        // table for this period.
        EXPECT_EQ(w.gauge()->maximum(), 9);
        EXPECT_EQ(w.gauge()->value(), 9);
        // The same name stands under 20102 here but under 10102 in the book ranking, so the two
        // reports do not take the patron's number from the same point in time.
        EXPECT_EQ(presenter.docs[0].pages[0].withText(QStringLiteral(u"20102  うえだ　そうた")).size(), 1u);
    }
    {
        TSyukei06 w(dm, prompter, &presenter);
        w.show();
        // The record window always shows its range.
        EXPECT_TRUE(w.firstNoEdit()->isVisible());
        EXPECT_EQ(w.rangeChoice(), nullptr);
        w.firstDateEdit()->setDate(QDate(2026, 4, 1));
        w.firstNoEdit()->setText(QStringLiteral("10101"));
        w.lastNoEdit()->setText(QStringLiteral("10399"));
        test::saveScreenshot(&w, QStringLiteral("TSyukei06"));
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        // The patron ranking is still at index 0; the record is the second document.
        ASSERT_EQ(presenter.docs.size(), 2u);
        EXPECT_EQ(presenter.docs[1].pageCount(), 2);
        savePage(presenter.docs[1], QStringLiteral("report_TSyukei06"));
    }
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// Follows one set of figures through the window: the run fills the two grids, the print button
// turns them into a report and the export button writes a file.
TEST_F(LedgerWindows, ClassTableShowsExportsAndPrints)
{
    test::fillLoans(dm.data());
    Tsyukei03 w(dm, prompter, &presenter, dir.path());
    w.show();
    QString sheet;
    // Replaces the step that would open the exported file: the path is kept for the check at the
    // end, and true reports success, so no other program is started during the test.
    w.classList()->exporter().setOpener([&sheet](const QString &file) {
        sheet = file;
        return true;
    });
    EXPECT_EQ(w.rangeChoice()->currentIndex(), 0);  // always "なし" at first
    w.firstDateEdit()->setDate(QDate(2026, 4, 1));
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    EXPECT_EQ(w.gauge()->value(), 9);
    // The grid shows its data through a model of its own; sourceModel() gives the rows beneath it.
    // Headings are read from the grid's model, figures mostly from the source.
    const QAbstractItemModel *rows = w.classList()->gridModel().sourceModel();
    ASSERT_EQ(rows->rowCount(), 4);
    // The months follow the school year from April in column 1, so January is column 10 (April 1,
    // December 9, January 10) and the total comes after March in column 13.
    EXPECT_EQ(w.classList()->gridModel().headerData(10, Qt::Horizontal).toString(), QStringLiteral(u"１月"));
    EXPECT_EQ(rows->index(0, 10).data().toInt(), 1);  // 15 January, class 101
    const QAbstractItemModel *sums = w.totalList()->gridModel().sourceModel();
    EXPECT_EQ(w.totalList()->gridModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral(u"合計"));
    EXPECT_EQ(w.totalList()->gridModel().index(0, 13).data().toInt(), 9);  // shown under the last "合計"
    EXPECT_EQ(sums->index(0, 1).data().toInt(), 2);
    test::saveScreenshot(&w, QStringLiteral("Tsyukei03"));

    QTest::mouseClick(w.printButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.docs.size(), 1u);
    const auto &page = presenter.docs[0].pages[0];
    EXPECT_EQ(page.withText(QStringLiteral(u"学年計")).size(), 3u);
    EXPECT_EQ(page.withText(QStringLiteral(u"合　計")).size(), 2u);  // heading and the closing line
    savePage(presenter.docs[0], QStringLiteral("report_Tsyukei03"));

    QTest::mouseClick(w.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
    // If the export never reached the opener, sheet would still be empty and its size 0, so this
    // covers both the call and the content of the file.
    EXPECT_TRUE(QFileInfo(sheet).size() > 0) << sheet.toStdString();
}

// The first page of every report, as pictures for a person to look at.
TEST_F(LedgerWindows, RenderEachReport)
{
    // Calls the report functions directly, without windows, prompter or presenter. A failed ASSERT
    // ends the whole test, so the pictures after that point are not renewed.
    const QString school = QStringLiteral(u"ひまわり市立ひまわり小学校");
    for (Ledger l : allLedgers()) {
        LedgerInputs in;
        // Ledgers that know only a period get one; the others run by book numbers with the
        // defaults of LedgerInputs. The dates are set in both cases, and the codes take the
        // ledger's own initial range.
        in.range = info(l).periodOnly ? RangeKind::Period : RangeKind::BookNumbers;
        in.firstDate = QDate(2017, 4, 1);
        in.lastDate = QDate(2027, 3, 31);
        in.firstCode = info(l).codeFrom;
        in.lastCode = info(l).codeTo;
        const auto doc = runLedger(dm.data(), l, in, school).layout();
        ASSERT_GE(doc.pageCount(), 1);
        savePage(doc, QStringLiteral("report_") + info(l).window);
    }
    for (Statistic s : {Statistic::YearCount, Statistic::YearAmount, Statistic::ZaigenCount, Statistic::ZaigenAmount}) {
        const auto doc = runStatistic(dm.data(), dm.settings(), s, 2026, {QDate(2017, 4, 1), QDate(2027, 3, 31)}, school).layout();
        // Each statistic has to fit on a single page, whereas a ledger may run to several.
        ASSERT_EQ(doc.pageCount(), 1);
        savePage(doc, QStringLiteral("report_") + info(s).window);
    }
    // The loans are added only now, so the ledgers and statistics above are drawn from the bare
    // catalogue.
    test::fillLoans(dm.data());
    LendingInputs in;
    in.first = QDate(2026, 4, 1);
    in.last = QDate(2027, 3, 31);
    // Lists the borrowers in the book ranking, the fuller form of that page. The same inputs then
    // serve the patron ranking, which is worked out by rankPatrons first and laid out from its
    // result.
    in.names = true;
    savePage(runBookRanking(dm.data(), in, school).layout(), QStringLiteral("report_Tsyukei01"));
    savePage(patronRankingReport(in, rankPatrons(dm.data(), dm.settings(), in), school).layout(), QStringLiteral("report_Tsyukei02"));
}

}  // namespace
