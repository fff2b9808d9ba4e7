// The list grid over real queries on both engines, and its export window
// driven through the real widgets.

#include "ExportSupport.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"
#include "support/TestDatabases.h"

#include "controls/grid/ExportProgressWindow.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/text/Cp932.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::RecordingPrompter;
using soramiru::test::ScratchDatabase;

namespace {

// Integer, money, date and boolean stand beside two text fields, so a single query runs through
// the grid's different rules for making text.
TableDef booksTable()
{
    return TableDef{QStringLiteral("T_LIST"),
                    {field(QStringLiteral("Book_ID"), FieldType::Integer), textField(QStringLiteral("syomei2"), 80),
                     field(QStringLiteral("kakaku"), FieldType::Money), field(QStringLiteral("tourokubi"), FieldType::Date),
                     field(QStringLiteral("kashidashiF"), FieldType::Boolean), textField(QStringLiteral("seitoNo"), 5)},
                    {QStringLiteral("Book_ID")},
                    {}};
}

// Fills the list by a fixed rule, so tests can work out any row from its number. All rows share
// one transaction, which spares the 1000 row test a commit for each insert.
void fillBooks(Database &db, int count)
{
    tables::create(db, booksTable());
    Transaction t(db);
    tables::RowInserter insert(db, QStringLiteral("T_LIST"),
                               {QStringLiteral("Book_ID"), QStringLiteral("syomei2"), QStringLiteral("kakaku"),
                                QStringLiteral("tourokubi"), QStringLiteral("kashidashiF"), QStringLiteral("seitoNo")});
    // Row 3 gets price 1323, date 2024-04-04, True and number 10003. The day i % 28 + 1 stays
    // between 1 and 28, so the date is valid for any count. Row 2 has neither price nor date, to
    // show how nulls appear.
    for (int i = 1; i <= count; ++i)
        insert.insert({i, QStringLiteral(u"ぐりとぐら %1").arg(i), i == 2 ? QVariant() : QVariant(1320.0 + i),
                       i == 2 ? QVariant() : QVariant(QDate(2024, 4, i % 28 + 1)), i % 2 == 1,
                       QStringLiteral("1%1").arg(i % 100, 4, 10, QChar(u'0'))});
    t.commit();
}

// Holds no state: the parameter is the engine, and the test opens its own scratch database from
// it.
class GridOnEngine : public ::testing::TestWithParam<Engine> {};

}  // namespace

TEST_P(GridOnEngine, ShowsTheSameTextsOnEitherEngine)
{
    ScratchDatabase scratch(GetParam());
    SORAMIRU_REQUIRE_DB(scratch);
    Database &db = *scratch.get();
    fillBooks(db, 3);
    RecordingPrompter prompter;
    TLibXGrid grid(nullptr, &prompter);
    // The value is bound under its name without the colon that marks it in the SQL.
    ASSERT_TRUE(grid.setQuery(db, QStringLiteral("SELECT * FROM T_LIST WHERE Book_ID >= :PM1 ORDER BY Book_ID"),
                              {{QStringLiteral("PM1"), 1}}))
        << grid.queryError().toStdString();
    // Field names match in any case (PostgreSQL folds them to lower case).
    grid.addColumn(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70, QStringLiteral("0000000"));
    grid.addColumn(QStringLiteral("Syomei2"), QStringLiteral(u"書名"), 150);
    grid.addColumn(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 60);
    grid.addColumn(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"), 80);
    grid.addColumn(QStringLiteral("kashidashiF"), QStringLiteral(u"貸出"), 40);
    // A column without a field: its text is computed from the row. The row's value lookup ignores
    // case as well, and the first three characters of 10001 give class 100.
    GridColumn klass;
    klass.title = QStringLiteral(u"クラス");
    klass.calculate = [](const GridRow &r) { return r.value(QStringLiteral("SEITONO")).toString().left(3); };
    grid.gridModel().addColumn(klass);
    // The result says whether the field was found, not whether the format had an effect. The text
    // field therefore answers true and keeps its text, and only the unknown field gives false.
    EXPECT_TRUE(grid.UsingSet(QStringLiteral("KAKAKU"), QStringLiteral("#,#")));
    EXPECT_TRUE(grid.UsingSet(QStringLiteral("syomei2"), QStringLiteral("0000")));  // a text field stays as it is
    EXPECT_FALSE(grid.UsingSet(QStringLiteral("nothere"), QStringLiteral("0")));

    const GridModel &m = grid.gridModel();
    ASSERT_EQ(m.rowCount(), 3);
    // Row 1 costs 1320 + 1, shown as 1,321 once the format set above applies, and its day is 1 %
    // 28 + 1 = 2.
    const QStringList row1{QStringLiteral("0000001"), QStringLiteral(u"ぐりとぐら 1"), QStringLiteral("1,321"),
                           QStringLiteral("2024/04/02"), QStringLiteral("True"), QStringLiteral("100")};
    // The missing price and date become empty texts, not 0 or some default date.
    const QStringList row2{QStringLiteral("0000002"), QStringLiteral(u"ぐりとぐら 2"), QString(), QString(),
                           QStringLiteral("False"), QStringLiteral("100")};
    for (int c = 0; c < m.columnCount(); ++c) {
        EXPECT_EQ(m.displayText(0, c), row1[c]) << c;
        EXPECT_EQ(m.displayText(1, c), row2[c]) << c;
    }
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral(u"図書番号"));
    // Column 2 is the price, so numbers stand to the right even though the cell hands out
    // formatted text.
    EXPECT_TRUE(m.data(m.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>().testFlag(Qt::AlignRight));
}

SORAMIRU_ON_BOTH_ENGINES(GridOnEngine);

// The export has to fetch the remaining rows itself: 1000 books and the title line make 1001,
// although nobody scrolled the grid.
TEST(TLibXGrid, ExportsEveryRowOfALongQueryNotOnlyThoseOnScreen)
{
    ScratchDatabase scratch(Engine::SQLite);
    fillBooks(*scratch.get(), 1000);
    RecordingPrompter prompter;
    TLibXGrid grid(nullptr, &prompter);
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT Book_ID, syomei2 FROM T_LIST ORDER BY Book_ID")));
    // Without this the test would prove nothing: if all rows were already loaded, an export that
    // never fetches more would pass too.
    ASSERT_LT(grid.gridModel().rowCount(), 1000);  // the query model reads its rows in portions
    grid.exportSettings().csvFileName = QDir(scratch.folder()).filePath(QStringLiteral("TMP$$$.CSV"));
    EXPECT_EQ(grid.CopyCsvFile(), 1001);
    QFile f(grid.exporter().csvPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 1002);  // the last line ends too
    // Element 0 is the title line, so element 1000 is book 1000. The split takes away only the \n,
    // which leaves the \r at the end. The 1001 line ends give 1002 parts, the last one empty.
    EXPECT_EQ(lines[1000], QByteArray("\"1000\",\"") + cp932::encode(u"ぐりとぐら 1000") + "\"\r");
    EXPECT_TRUE(prompter.entries.empty());
}

// After a failed query the grid is treated like one that never had a source. The export gives 0
// and the usual message, while the database's own error stays readable in queryError.
TEST(TLibXGrid, AFailedQueryLeavesNothingToExport)
{
    ScratchDatabase scratch(Engine::SQLite);
    RecordingPrompter prompter;
    TLibXGrid grid(nullptr, &prompter);
    EXPECT_FALSE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT * FROM NO_SUCH_TABLE")));
    EXPECT_FALSE(grid.queryError().isEmpty());
    grid.exporter().setWorkingFolder(scratch.folder());
    EXPECT_EQ(grid.CopyCsvFile(), 0);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral(u"出力するデータがありません。")});
}

TEST(TLibXGrid, ColumnsTakeTheirTitlesAndWidthsAndWidthZeroHides)
{
    ScratchDatabase scratch(Engine::SQLite);
    fillBooks(*scratch.get(), 12);
    TLibXGrid grid;
    grid.resize(520, 260);
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT * FROM T_LIST ORDER BY Book_ID")));
    // Before any column is set the grid shows every field, and a new query
    // keeps what the window set on them.
    EXPECT_EQ(grid.gridModel().columnCount(), 6);
    EXPECT_TRUE(grid.UsingSet(QStringLiteral("book_id"), QStringLiteral("0000")));
    // Column 5 is seitoNo. The next query returns it first, and it is still hidden there, so
    // widths and formats follow the field name and not the position.
    grid.gridModel().setColumnWidth(5, 0);
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT seitoNo, Book_ID FROM T_LIST ORDER BY Book_ID")));
    EXPECT_EQ(grid.gridModel().displayText(0, 1), QStringLiteral("0001"));
    EXPECT_TRUE(grid.isColumnHidden(0));
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT * FROM T_LIST ORDER BY Book_ID")));
    // The first addColumn replaces the columns made from the query. Otherwise the count below
    // would be 6 + 5 and not 5.
    grid.addColumn(QStringLiteral("Book_ID"), QStringLiteral(u"図書番号"), 70, QStringLiteral("0000000"));
    grid.addColumn(QStringLiteral("seitoNo"), QStringLiteral(u"番号"), 0);
    grid.addColumn(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 180);
    grid.addColumn(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 70, QStringLiteral("#,##0"));
    grid.addColumn(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"), 90);
    EXPECT_EQ(grid.gridModel().columnCount(), 5);
    // Position 0 was hidden under the earlier query. The new column there must be visible, so no
    // hidden state may stay behind in the view.
    EXPECT_FALSE(grid.isColumnHidden(0));
    EXPECT_TRUE(grid.isColumnHidden(1));
    EXPECT_EQ(grid.columnWidth(2), 180);
    // The width is set on the model and must reach the view: above 0 shows the column again, 0
    // hides it.
    grid.gridModel().setColumnWidth(1, 50);
    EXPECT_FALSE(grid.isColumnHidden(1));
    EXPECT_EQ(grid.columnWidth(1), 50);
    grid.gridModel().setColumnWidth(1, 0);
    EXPECT_TRUE(grid.isColumnHidden(1));
    // A new query keeps the window's columns.
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT * FROM T_LIST ORDER BY Book_ID DESC")));
    EXPECT_TRUE(grid.isColumnHidden(1));
    // With 12 books in descending order the first row is book 12, and it still carries the seven
    // digit format of the window's own column.
    EXPECT_EQ(grid.gridModel().displayText(0, 0), QStringLiteral("0000012"));
    grid.show();
    grid.resize(520, 260);
    EXPECT_FALSE(test::saveScreenshot(&grid, QStringLiteral("TLibXGrid")).isEmpty());
}

// CopyExcel does not return until the export is over, so the click has to come from inside it. A
// timer set beforehand fires when the export lets events through.
TEST(TLibXGrid, ProgressWindowCancelStopsTheExport)
{
    QTemporaryDir dir;
    ScratchDatabase scratch(Engine::SQLite);
    fillBooks(*scratch.get(), 50);
    RecordingPrompter prompter;
    QWidget window;
    // The grid needs a parent here, because the progress window is looked up among the children of
    // that window.
    TLibXGrid grid(&window, &prompter);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(grid.setQuery(*scratch.get(), QStringLiteral("SELECT * FROM T_LIST")));
    grid.exporter().setWorkingFolder(dir.path());
    // With only 50 rows, a longer interval could let the export finish before the click is
    // handled.
    grid.exporter().setRefreshInterval(0);
    QStringList opened;
    grid.exporter().setOpener([&](const QString &f) {
        opened << f;
        return true;
    });

    // A failed assertion in the lambda leaves only the lambda, and a timer that never fires fails
    // nothing. This flag shows that the checks were reached.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *progress = window.findChild<ExportProgressWindow *>();
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(progress->isVisible());
        seen = true;
        EXPECT_EQ(progress->windowTitle(), QStringLiteral(u"データ出力中"));
        EXPECT_TRUE(progress->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
        EXPECT_EQ(progress->cancelButton()->text(), QStringLiteral(u"キャンセル"));
        // The timer runs at the first chance for events, before any row count has replaced the
        // opening status.
        EXPECT_EQ(progress->statusLabel()->text(), QStringLiteral(u"準備中"));
        test::saveScreenshot(progress, QStringLiteral("ExportProgressWindow"));
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(grid.CopyExcel());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.xlsx")}).isEmpty());
    EXPECT_TRUE(prompter.entries.empty());
    auto *progress = window.findChild<ExportProgressWindow *>();
    // The window may be gone or merely hidden after the export; both are accepted.
    EXPECT_TRUE(progress == nullptr || !progress->isVisible());

    // Without a cancel the same export runs through and opens the sheet.
    EXPECT_TRUE(grid.CopyExcel());
    // One in total: the cancelled run opened nothing, and its cancel does not carry over to the
    // next export on the same grid.
    EXPECT_EQ(opened.size(), 1);
}
