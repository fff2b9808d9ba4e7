// The search window when the server goes away under it: the lists, the
// detail navigator and the export say so and the window goes on; nothing
// reaches the event loop (the test main fails a test that lets it).

#include "search/Catalogue.h"

#include "support/KeyInput.h"
#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "controls/grid/TLibXGrid.h"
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

TEST(SearchOnAServer, AKilledConnectionWhileTheListsScrollIsReportedAndTheWindowGoesOn)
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

    // The lists share their rows: one message for the failed read, blank
    // cells meanwhile, not a message on every paint.
    for (TLibXGrid *list : {w.list1, w.list2}) {
        w.tabs->setCurrentWidget(list);
        list->scrollToBottom();
        list->viewport()->repaint();
        QApplication::processEvents();
    }
    int warnings = 1;
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), warnings) << "the lists";
    w.tabs->setCurrentIndex(2);
    QTest::mouseClick(w.lastButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), ++warnings) << "the navigator";

    // An export over rows that cannot be read fails whole, with the message.
    w.tabs->setCurrentIndex(0);
    QTest::mouseClick(w.exportButton, Qt::LeftButton);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), ++warnings) << "the export";
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
