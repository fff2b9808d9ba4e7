/*
 * Operates the two search windows as a user would, with key presses, clicks and double-clicks, and
 * checks focus order, grid contents, the dialog result and the book record that comes out. Each
 * window is a view on a separate logic object, which keeps inputs and hits between openings. Since
 * a modal window blocks its caller, the checks are handed over as a function that runs inside the
 * window's own event loop. The last test checks who owns the windows when the main window goes
 * first.
 */
#include "LookupTestSupport.h"

#include "lookup/LookupServices.h"
#include "lookup/MarcDb.h"
#include "lookup/TBook_Marc_Search.h"
#include "lookup/TBook_Marc_Search_NDL.h"
#include "support/Screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace soramiru;
using namespace soramiru::test;

namespace {

// Runs the checks while the window is shown modally; a window left open is closed.
int runModal(QDialog &window, const std::function<int()> &exec, const std::function<void()> &whileOpen)
{
    // Both timers must be set before exec(), which does not return until the window closes. The
    // zero timer fires once the event loop runs.
    QTimer::singleShot(0, &window, whileOpen);
    QTimer::singleShot(10000, &window, &QDialog::reject);
    return exec();
}

void doubleClickRow(QTableWidget *grid, int row)
{
    // Column 1 is used because column 0 is just 2 pixels wide. The rectangle is in viewport
    // coordinates, so the clicks go to the viewport and not to the grid.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // An item view accepts a double-click on the cell that was pressed last, so an ordinary click
    // goes first.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class LookupWindows : public LookupFixture {};

TEST_F(LookupWindows, MarcWindowEnterOrderSearchDoubleClickAndKeptState)
{
    const QString path = dir.filePath(QStringLiteral("marc.sqlite"));
    ASSERT_TRUE(marcdb::importTsv(path, QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv")).ok());
    MarcLookup marc(lookup, prompter, marcdb::sqliteServerFactory(), [&] { return path; });
    MarcTitleSearch logic(marc);
    TBook_Marc_Search window(logic, prompter);
    EXPECT_EQ(window.grid()->horizontalHeaderItem(1)->text(), u"書名");
    EXPECT_EQ(window.grid()->columnWidth(0), 2);

    const int result = runModal(window, [&] { return window.execFor(record); }, [&] {
        EXPECT_EQ(window.focusWidget(), window.titleEdit());
        QTest::keyClicks(window.titleEdit(), QStringLiteral("ABC"));
        QTest::keyClick(window.titleEdit(), Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.authorEdit());
        QTest::keyClick(window.authorEdit(), Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.publisherEdit());
        QTest::keyClick(window.publisherEdit(), Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.titleEdit());
        EXPECT_TRUE(window.isVisible());  // Enter never pressed a button

        window.searchButton()->click();
        // A failed ASSERT leaves this lambda and not the test. The window then stays open until
        // the ten-second timer rejects it.
        ASSERT_EQ(window.grid()->rowCount(), 2);
        test::saveScreenshot(&window, QStringLiteral("TBook_Marc_Search"));
        EXPECT_EQ(window.grid()->item(1, 4)->text(), u"2020");
        EXPECT_TRUE(window.fetchButton()->isEnabled());
        // The double-click does the work of the fetch button and closes the window as accepted,
        // which ends the modal loop.
        doubleClickRow(window.grid(), 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(record.text(QStringLiteral("seikyu")), u"913-ﾔﾏ-3");

    // Opened again: the inputs and hits are still there.
    runModal(window, [&] { return window.execFor(record); }, [&] {
        EXPECT_EQ(window.titleEdit()->text(), u"ABC");
        EXPECT_EQ(window.grid()->rowCount(), 2);
        window.reject();
    });
}

TEST_F(LookupWindows, NdlWindowDetailsAndFetch)
{
    server.on(QStringLiteral("/api/opensearch?"), ok(fixture(QStringLiteral("ndl_title_search.xml"), server.base())));
    server.on(QStringLiteral("/api/oaipmh"), ok(fixture(QStringLiteral("ndl_dcndl_old.xml"), server.base())));
    NdlTitleSearch logic(*settings, lookup, prompter);
    TBook_Marc_Search_NDL window(logic, prompter);
    QList<QUrl> opened;
    // Takes the place of the system browser, so the test can see which address would have been
    // opened.
    window.setUrlOpener([&](const QUrl &url) { opened << url; });
    // The fetch asks before it replaces the book. The answer has to be waiting, since the question
    // comes up inside the modal loop.
    prompter.answers = {Answer::Yes};

    const int result = runModal(window, [&] { return window.execFor(record); }, [&] {
        EXPECT_EQ(window.focusWidget(), window.titleEdit());
        window.titleEdit()->setText(QStringLiteral(u"ぐりとぐら"));  // typed through the input method
        QTest::keyClick(window.titleEdit(), Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), window.creatorEdit());
        window.searchButton()->click();
        ASSERT_EQ(window.grid()->rowCount(), 3);
        test::saveScreenshot(&window, QStringLiteral("TBook_Marc_Search_NDL"));
        EXPECT_EQ(window.grid()->item(0, 4)->text(), u"R100000002-I000001234567");
        // No row has been clicked yet, and the page opened is that of row 0, so a search leaves
        // the first hit as the current one.
        window.Button3Click();
        doubleClickRow(window.grid(), 0);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.base() + QStringLiteral("/books/R100000002-I000001234567"))});
    EXPECT_EQ(record.text(QStringLiteral("syomei2")), u"ぐりとぐら");
}

TEST_F(LookupWindows, ServicesMadeAtStartFollowTheSettingsAndOutliveNoWindow)
{
    appconfig::set(*settings, lookup::kMarcDatabase, QStringLiteral("marc/data.sqlite"));
    auto *mainWindow = new QWidget;
    LookupServices services(*settings, prompter, mainWindow, dir.filePath(QStringLiteral("access-key")));
    // The relative setting resolves to the test directory, where the access key file is also
    // placed.
    EXPECT_EQ(services.marc().databasePath(), dir.filePath(QStringLiteral("marc/data.sqlite")));
    EXPECT_EQ(services.marcWindow().parentWidget(), mainWindow);
    delete mainWindow;  // takes the windows with it; the services must not delete them again
}
