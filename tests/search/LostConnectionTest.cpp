// The search window when the server goes away under it: the lists say so
// and the window goes on, its next actions on a new connection; nothing
// reaches the event loop (the test main fails a test that lets it).

#include "search/Catalogue.h"

#include "support/KeyInput.h"
#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "controls/grid/TLibXGrid.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "core/widgets/RunContext.h"
#include "search/TFkensaku.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace soramiru;
using namespace soramiru::search;
using namespace soramiru::test;

namespace {

TEST(SearchOnAServer, AKilledConnectionWhileTheListsScrollIsReportedAndTheNextActionsConnectAgain)
{
    ScratchDatabase scratch(Engine::PostgreSQL);
    SORAMIRU_REQUIRE_DB(scratch);
    RecordingPrompter prompter;
    MakeTable(prompter).createAndConvertDataTables(*scratch.get());
    fillCatalogue(*scratch.get(), 1000, 11);

    TDM dm;
    dm.setData(scratch.openAnother());
    dm.values.workingFolder = scratch.folder();
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, scratch.folder(), {}, {}};
    TFkensaku w(run, nullptr);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.wordInput->setFocus();
    typeText(w.wordInput, QStringLiteral(" "));  // every book
    QTest::keyClick(w.wordInput, Qt::Key_Return);
    ASSERT_EQ(w.countField->text(), QStringLiteral("1000"));
    ASSERT_TRUE(prompter.entries.empty());

    const qint64 pid = Query(dm.data(), QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
    Query kill(*scratch.get(), QStringLiteral("SELECT pg_terminate_backend(:PM1)"));
    kill.bind(QStringLiteral("PM1"), pid).exec();

    // The lists share their rows: one message for the failed read, saying
    // the connection was lost, blank cells meanwhile, not a message on every paint.
    for (TLibXGrid *list : {w.list1, w.list2}) {
        w.tabs->setCurrentWidget(list);
        list->scrollToBottom();
        list->viewport()->repaint();
        QApplication::processEvents();
    }
    ASSERT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1) << "the lists";
    EXPECT_TRUE(prompter.entries[0].text.startsWith(ConnectionLost::lead())) << prompter.entries[0].text.toStdString();
    // The next actions run on a new connection: the navigator moves without
    // a message, and the export reads every row (here only opening the sheet
    // finds no spreadsheet program).
    w.tabs->setCurrentIndex(2);
    QTest::mouseClick(w.lastButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1) << "the navigator";
    w.tabs->setCurrentIndex(0);
    const std::size_t before = prompter.entries.size();
    QTest::mouseClick(w.exportButton, Qt::LeftButton);
    for (std::size_t i = before; i < prompter.entries.size(); ++i)
        EXPECT_FALSE(prompter.entries[i].text.startsWith(ConnectionLost::lead())) << "the export";
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
