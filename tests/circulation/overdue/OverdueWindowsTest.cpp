// The overdue window, the on-loan list and the lent-books list under the
// keyboard and mouse, with a picture of each saved to look at.

#include "support/DataFixtures.h"
#include "support/KeyInput.h"
#include "support/RecordingProgress.h"
#include "support/Screenshot.h"

#include "circulation/lentlist/TFkashidashiShiryo.h"
#include "circulation/overdue/OverdueWindows.h"
#include "circulation/overdue/TFmihen.h"
#include "circulation/overdue/Tmihen2.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/Schema.h"
#include "core/startup/HeadRow.h"
#include "core/text/Cp932.h"
#include "core/widgets/MainMenu.h"
#include "reports/Document.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

using namespace soramiru;

namespace {

// Takes the place of real printing: each report is laid out at once and its pages kept, so tests
// can count the print-outs and search their text. A refused print shows as an unchanged number of
// docs.
class RecordingPresenter : public report::ReportPresenter {
public:
    void present(const report::Report &report, QWidget *) override { docs.push_back(report.layout()); }
    std::vector<report::Document> docs;
};

// Opens the real windows on local databases in a temporary folder. The windows reach data, prompts
// and reports through run, so what they print ends up in reports and what they say in prompter.
class OverdueWindows : public test::LocalDataModuleTest {
protected:
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        // The settings database must be attached first; the tables and the header row below are
        // written into it.
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        tables::createIfMissing(dm.settings(), schema::regist());
        tables::createIfMissing(dm.settings(), schema::head());
        headrow::write(dm.settings(), {{QStringLiteral("meisyou"), QStringLiteral("ひまわり市立ひまわり小学校")}});
        auto &db = dm.data();
        db.exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES "
                               "('000001', '10101', '青木　一郎', 2), ('000002', '20101', '井上　花子', 1)"));
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, kashidashiF, ISBN) VALUES (1, 'ぐりとぐら', TRUE, '978403330000'), "
                               "(2, 'スイミー', TRUE, ''), (3, 'てぶくろ', TRUE, '')"));
        // The windows start from the real current date, so the due dates are relative to it: book
        // 1 three days late, book 2 due in five days, book 3 due today.
        const QDate today = QDate::currentDate();
        for (const auto &[book, id, no, due] : {std::tuple{1, "000001", "10101", today.addDays(-3)},
                                                 std::tuple{2, "000001", "10101", today.addDays(5)},
                                                 std::tuple{3, "000002", "20101", today}})
            Query(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, henkyakuyotei) "
                                     "VALUES (:PM1, :PM2, :PM3, '1', :PM4, :PM5)"))
                .bind(QStringLiteral("PM1"), book).bind(QStringLiteral("PM2"), QString::fromLatin1(id))
                .bind(QStringLiteral("PM3"), QString::fromLatin1(no)).bind(QStringLiteral("PM4"), due.addDays(-14))
                .bind(QStringLiteral("PM5"), due).exec();
        // Points the data folder at the temporary one, where memo1() looks for the preface file.
        dm.values.dataFolder = dir.path();
    }
    // Typed keys and focus checks need an active window, so this waits until the window really is
    // one.
    static void activate(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The grid's work file as the export writes it, one text per line.
    static QStringList exported(TLibXGrid *grid)
    {
        test::RecordingProgress progress;
        grid->exporter().settings.showMessages = false;
        EXPECT_GT(grid->exporter().copyCsvFile(progress), 0);
        QFile f(grid->exporter().csvPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return cp932::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QString memo1() const { return QDir(dir.path()).filePath(QStringLiteral("Memo1.txt")); }

    // Declared before run, which holds a pointer to it, so it is also destroyed after run.
    RecordingPresenter reports;
    RunContext run{dm, prompter, &reports, nullptr, nullptr, dir.path(), {}, {}};
};

TEST_F(OverdueWindows, MenuButtonsOpenTheirWindows)
{
    // The registry is filled explicitly here; the lookups below use the class names as keys.
    registerOverdueWindows();
    for (const char *w : {"TFmihen", "Tmihen2", "TFkashidashiShiryo"})
        EXPECT_NE(WindowRegistry::instance().find(QString::fromLatin1(w)), nullptr) << w;
}

TEST_F(OverdueWindows, OverdueWindowPrintsRemembersAndRefuses)
{
    {
        TFmihen w(run);
        activate(w);
        EXPECT_EQ(w.cutoffEdit()->date(), QDate::currentDate());
        EXPECT_EQ(w.fromEdit()->text(), QStringLiteral("10101"));
        EXPECT_EQ(w.toEdit()->text(), QStringLiteral("99999"));
        EXPECT_TRUE(w.titlesOnButton()->isChecked());
        test::saveScreenshot(&w, QStringLiteral("TFmihen"));

        QTest::mouseClick(w.outputButton(TFmihen::Output::Letters), Qt::LeftButton);
        ASSERT_EQ(reports.docs.size(), 1u);
        // One letter for each patron with an overdue book: 10101 for book 1 and 20101 for book 3.
        EXPECT_EQ(reports.docs[0].pageCount(), 2);  // due three days ago and due today; not in five days

        // A reversed range, typed: refused with a message, nothing printed.
        w.fromEdit()->setFocus();
        // Selecting first makes the typed digits replace the old number and not extend it.
        w.fromEdit()->selectAll();
        QTest::keyClicks(w.fromEdit(), "20000");
        QTest::keyClick(w.fromEdit(), Qt::Key_Return);
        // Return moves on from the start number to the end number.
        EXPECT_TRUE(w.toEdit()->hasFocus());
        w.toEdit()->selectAll();
        QTest::keyClicks(w.toEdit(), "10000");
        QTest::mouseClick(w.outputButton(TFmihen::Output::ClassPaged), Qt::LeftButton);
        // Still the one document from the letters, so the refused range printed nothing.
        EXPECT_EQ(reports.docs.size(), 1u);
        ASSERT_EQ(prompter.count(test::RecordingPrompter::Entry::Warn), 1);
        EXPECT_TRUE(prompter.entries.back().text.contains(QStringLiteral("開始番号が終了番号より大きく")));

        w.toEdit()->selectAll();
        QTest::keyClicks(w.toEdit(), "29999");
        QTest::mouseClick(w.outputButton(TFmihen::Output::DueDate), Qt::LeftButton);
        ASSERT_EQ(reports.docs.size(), 2u);
        // From 20000 to 29999 only patron 20101 remains, with book 3 due today.
        EXPECT_EQ(reports.docs[1].pages[0].withText(QStringLiteral("件数　　1")).size(), 1u);
        w.prefaceEdit()->setPlainText(QStringLiteral("早めに返してください。"));
        // Accepting the window is what stores the range and the preface for the next opening.
        w.accept();
    }
    // What was typed comes back on the next opening.
    TFmihen again(run);
    EXPECT_EQ(again.fromEdit()->text(), QStringLiteral("20000"));
    EXPECT_EQ(again.toEdit()->text(), QStringLiteral("29999"));
    EXPECT_EQ(again.prefaceEdit()->toPlainText(), QStringLiteral("早めに返してください。"));
    // Nothing due in the range: said, not printed.
    again.cutoffEdit()->setDate(QDate::currentDate().addDays(-1));
    QTest::mouseClick(again.outputButton(TFmihen::Output::ClassContinuous), Qt::LeftButton);
    EXPECT_EQ(reports.docs.size(), 2u);
    EXPECT_EQ(prompter.entries.back().text, QStringLiteral("該当する未返却図書はありません。"));
}

TEST_F(OverdueWindows, DamagedPrefaceIsToldAndKept)
{
    // The closing brace is missing, which the loader treats as damage.
    const QByteArray damaged("{\\rtf1\\ansi\\ansicpg932 \\'95\\'d4");
    {
        QFile f(memo1());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    {
        TFmihen w(run);
        // The warning comes while the window is being constructed; it has not been shown yet.
        ASSERT_EQ(prompter.count(test::RecordingPrompter::Entry::Warn), 1);
        EXPECT_TRUE(prompter.entries[0].text.contains(QStringLiteral("Memo1.txt")));
        EXPECT_TRUE(w.prefaceEdit()->toPlainText().isEmpty());
        // Accepting normally saves the preface. Here the box is empty only because loading failed,
        // and saving it would wipe the user's file.
        w.accept();
    }
    QFile f(memo1());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite with equivalent content would fail.
    EXPECT_EQ(f.readAll(), damaged);
}

TEST_F(OverdueWindows, OnLoanListByTabsPrintsAndReturnsToTheFirstRow)
{
    Tmihen2 w(run);
    activate(w);
    // Column 2 is the book number. Being a lambda, it reads the grid afresh after each change of
    // tab.
    const auto firstBook = [&] { return w.grid()->gridModel().displayText(0, 2); };
    // Loans not yet due are listed as well, so all three appear.
    EXPECT_EQ(w.grid()->gridModel().rowCount(), 3);
    EXPECT_EQ(w.grid()->gridModel().displayText(0, 0), QStringLiteral("10101"));
    // Tab positions select the order. By due date the books run 1, 3, 2.
    w.tabs()->setCurrentIndex(3);  // 返却予定順
    EXPECT_EQ(firstBook(), QStringLiteral("0000001"));
    w.tabs()->setCurrentIndex(1);  // 図書ｺｰﾄﾞ順
    EXPECT_EQ(firstBook(), QStringLiteral("0000001"));
    // The last row tells the two orders apart: it is book 3 by book number but would be book 2 by
    // due date.
    EXPECT_EQ(w.grid()->gridModel().displayText(2, 2), QStringLiteral("0000003"));
    test::saveScreenshot(&w, QStringLiteral("Tmihen2"));
    // Moves off the first row, so that the return to row 0 after printing can be seen.
    w.grid()->selectRow(2);
    QTest::mouseClick(w.printButton(), Qt::LeftButton);
    ASSERT_EQ(reports.docs.size(), 1u);
    EXPECT_EQ(reports.docs[0].pages[0].withText(QStringLiteral("件数　　3")).size(), 1u);
    EXPECT_EQ(w.grid()->currentIndex().row(), 0);

    // The spreadsheet export hands over the grid as shown, in the tab's order.
    const QStringList lines = exported(w.grid());
    // One heading line and three loans.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("\"番号\",\"氏名\",\"図書code\",\"書名\",\"貸出日\",\"返却予定日\",\"貸出Ｆ\""));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"10101\",\"青木　一郎\",\"0000001\",\"ぐりとぐら\"")));
}

TEST_F(OverdueWindows, LentListSearchesByKeys)
{
    TFkashidashiShiryo w(run);
    activate(w);
    // Held by reference through all the searches, so each check sees the grid's present content.
    auto &rows = w.grid()->gridModel();
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.displayText(0, 0), QStringLiteral("0000001"));
    test::saveScreenshot(&w, QStringLiteral("TFkashidashiShiryo"));

    QLineEdit *student = w.searchEdit(circulation::LentSearch::Student);
    student->setFocus();
    // This number belongs to patron 000002, whose one loan is book 3.
    QTest::keyClicks(student, "20101");
    QTest::keyClick(student, Qt::Key_Return);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.displayText(0, 0), QStringLiteral("0000003"));

    QLineEdit *book = w.searchEdit(circulation::LentSearch::BookNumber);
    book->setFocus();
    // The letter gets into the box; the input is judged only on Return, with a message.
    QTest::keyClicks(book, "2x");
    QTest::keyClick(book, Qt::Key_Return);
    EXPECT_EQ(prompter.entries.back().text, QStringLiteral("図書番号は数字で入力してください。"));
    EXPECT_EQ(rows.rowCount(), 1);  // the list stays as it was

    QTest::mouseClick(w.clearButton(), Qt::LeftButton);
    // Clearing brings back the full list after both the search and the refused input.
    EXPECT_EQ(rows.rowCount(), 3);

    const QStringList lines = exported(w.grid());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"登録番号\",\"ISBNコード\",\"シリーズ名\",\"書名\"")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\"所属_ID\",\"登録日\"")));
    // The export writes the book number padded to seven digits, as the grid shows it, and the ISBN
    // exactly as stored.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"0000001\",\"978403330000\"")));
}

}  // namespace
