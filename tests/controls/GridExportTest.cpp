// The export of a list without widgets: the CSV work file byte for byte, its
// failures and cancel, and the formatting the sheet file carries.

#include "ExportSupport.h"
#include "support/RecordingPrompter.h"

#include "controls/grid/GridExport.h"
#include "controls/grid/GridModel.h"
#include "core/text/Cp932.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::FakeObserver;
using soramiru::test::RecordingPrompter;
using soramiru::test::SheetFile;

namespace {

const QString kNoData = QStringLiteral(u"出力するデータがありません。");
const QString kCannotCreate = QStringLiteral(u"ＣＳＶファイルが作成できません。");
const QString kCsvError = QStringLiteral(u"ＣＳＶ出力中にエラーが発生しました。");

GridColumn column(const QString &field, const QString &title, int width, const QString &format = {})
{
    GridColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.format = format;
    return c;
}

// Member order matters: the exporter is built from the model and the prompter, so both are
// declared before it, and the folder, declared first, is removed last.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Book_ID" differs in case from the "book_id" column set below; the expected ids in the
        // work file depend on the two being matched all the same.
        source.setHorizontalHeaderLabels({QStringLiteral("Book_ID"), QStringLiteral("syomei"), QStringLiteral("kakaku"),
                                          QStringLiteral("tourokubi"), QStringLiteral("memo"), QStringLiteral("code")});
        // Covers quotes inside a text, which the CSV doubles, and a price that "#,#" shows as
        // 1,320. The memo "secret" is there to be searched for in the output.
        addRow({1, QStringLiteral(u"はらぺこ\"あおむし\"　１～３巻"), 1320.0, QDate(2024, 4, 1),
                QStringLiteral("secret"), QStringLiteral("0000001")});
        // Covers outer spaces, which are trimmed, a comma inside a text, and two ways to an empty
        // field: a price of 0 under "#,#" and a date that is null.
        addRow({12, QStringLiteral(u"  ぐりとぐら, 新版 "), 0.0, QVariant(), QStringLiteral("x"),
                QStringLiteral("0000012")});
        // Covers a line break inside a field and rounding: 980.5 must come out as 981, where
        // rounding half to even would give 980.
        addRow({123, QStringLiteral(u"一行目\n二行目"), 980.5, QDate(2023, 12, 24), QStringLiteral("y"),
                QStringLiteral("0000123")});
        model.setSourceModel(&source);
        // Width 0 is what hides the memo column. The spaces around the second title are there to
        // be trimmed.
        model.setColumns({column(QStringLiteral("book_id"), QStringLiteral(u"番号"), 60, QStringLiteral("0000000")),
                          column(QStringLiteral("syomei"), QStringLiteral(u" 書名 "), 200),
                          column(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 60, QStringLiteral("#,#")),
                          column(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"), 80),
                          column(QStringLiteral("memo"), QStringLiteral(u"メモ"), 0),
                          column(QStringLiteral("code"), QStringLiteral(u"図書番号."), 70)});
        exporter.setWorkingFolder(dir.path());
        // Records the path instead of starting a program. The answer is read at call time, so a
        // test can change openerAnswer after SetUp().
        exporter.setOpener([this](const QString &file) {
            opened << file;
            return openerAnswer;
        });
    }

    // The values go in as variants rather than text, so the column formats have real numbers and
    // dates to work on. The source model takes ownership of the items.
    void addRow(const QVariantList &values)
    {
        QList<QStandardItem *> items;
        for (const QVariant &v : values) {
            auto *item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        source.appendRow(items);
    }

    // A work file that is missing or can't be opened gives an empty array, the same as an empty
    // file.
    QByteArray workFile() const
    {
        QFile f(exporter.csvPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The sheet folder lies beside the work file, which moves once a CSV folder exists, so both
    // places are searched, along with the folders above them. A folder that does not exist adds
    // nothing.
    QStringList sheetFiles() const
    {
        QStringList found;
        for (const QString &sub : {QString(), QStringLiteral("CSV"), QStringLiteral("Sheets"), QStringLiteral("CSV/Sheets")})
            for (const QString &name : QDir(dir.filePath(sub)).entryList({QStringLiteral("*.xlsx")}, QDir::Files))
                found << name;
        return found;
    }

    QTemporaryDir dir;
    QStandardItemModel source;
    GridModel model;
    RecordingPrompter prompter;
    GridExport exporter{model, prompter};
    FakeObserver observer;
    QStringList opened;
    bool openerAnswer = true;
};

// Lines end in CR LF while the break inside the last row's title stays a bare LF. Each field is
// quoted, empty ones too, and the memo column has no place in any line.
const char16_t kExpectedCsv[] =
    u"\"番号\",\"書名\",\"価格\",\"登録日\",\"図書番号.\"\r\n"
    u"\"0000001\",\"はらぺこ\"\"あおむし\"\"　１～３巻\",\"1,320\",\"2024/04/01\",\"0000001\"\r\n"
    u"\"0000012\",\"ぐりとぐら, 新版\",\"\",\"\",\"0000012\"\r\n"
    u"\"0000123\",\"一行目\n二行目\",\"981\",\"2023/12/24\",\"0000123\"\r\n";

}  // namespace

TEST_F(ExportTest, WorkFileHoldsTheListAsShownInCp932)
{
    // The count includes the title line: 1 + 3 rows.
    EXPECT_EQ(exporter.copyCsvFile(observer), 4);
    const QByteArray bytes = workFile();
    EXPECT_EQ(bytes, cp932::encode(QStringView(kExpectedCsv)));
    EXPECT_TRUE(bytes.contains("\x81\x60"));  // ～ in the Windows mapping
    EXPECT_FALSE(bytes.contains("secret"));   // the hidden column is left out
    EXPECT_EQ(observer.begins, 1);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(observer.statuses.first(), QStringLiteral(u"準備中"));
    EXPECT_EQ(observer.statuses.last(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(prompter.entries.empty());
    // Writing the work file alone must not call the opener.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExportTest, WorkFileGoesToTheCsvFolderWhenThereIsOne)
{
    // The path is worked out at each call: making the CSV folder moves it without another
    // setWorkingFolder(), and a file name in the settings wins over both places.
    EXPECT_EQ(exporter.csvPath(), QDir(dir.path()).filePath(QStringLiteral("TMP$$$.CSV")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CSV")));
    EXPECT_EQ(exporter.csvPath(), QDir(dir.path()).filePath(QStringLiteral("CSV/TMP$$$.CSV")));
    ASSERT_EQ(exporter.copyCsvFile(observer), 4);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("CSV/TMP$$$.CSV"))));
    exporter.settings.csvFileName = dir.filePath(QStringLiteral("list.csv"));
    EXPECT_EQ(exporter.csvPath(), dir.filePath(QStringLiteral("list.csv")));
}

TEST_F(ExportTest, FailuresSayWhyAndLeaveNoSheet)
{
    // Each case breaks a different stage: no source to walk, a file that can't be created, and a
    // device that opens but refuses the data. The last two must give different messages.
    const struct {
        const char *name;
        std::function<void()> arrange;
        RecordingPrompter::Entry::Kind kind;
        QString message;
    } cases[] = {
        {"no rows to browse", [&] { model.setSourceModel(nullptr); }, RecordingPrompter::Entry::Inform, kNoData},
        {"folder missing",
         [&] { exporter.settings.csvFileName = dir.filePath(QStringLiteral("gone/TMP$$$.CSV")); },
         RecordingPrompter::Entry::Warn, kCannotCreate},
        {"disk full", [&] { exporter.settings.csvFileName = QStringLiteral("/dev/full"); },
         RecordingPrompter::Entry::Warn, kCsvError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Windows has no device that is always full: that case is checked in the Linux suite.
        if (c.message == kCsvError && !QFile::exists(QStringLiteral("/dev/full")))
            continue;
        // Undoes the case before, which may have detached the source or left its own file name.
        model.setSourceModel(&source);
        exporter.settings.csvFileName.clear();
        c.arrange();
        // The sheet export writes the work file too, so both calls must fail in the same way, with
        // one message each.
        for (const bool sheet : {false, true}) {
            prompter.entries.clear();
            // A new observer sets ends back to 0, so the check below counts this call alone.
            observer = FakeObserver{};
            if (sheet)
                EXPECT_FALSE(exporter.copyExcel(observer));
            else
                EXPECT_EQ(exporter.copyCsvFile(observer), 0);
            ASSERT_EQ(prompter.entries.size(), 1u);
            EXPECT_EQ(prompter.entries[0].kind, c.kind);
            EXPECT_EQ(prompter.entries[0].text, c.message);
            EXPECT_EQ(observer.ends, 1);  // the window is gone before the message
        }
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(sheetFiles().isEmpty());
    }
}

TEST_F(ExportTest, CancelKeepsWhatWasWalkedAndOpensNothing)
{
    // The hook waits for row 2 exactly, so progress has to be reported for that very row and not
    // skipped between refreshes.
    exporter.setRefreshInterval(0);
    observer.onProgress = [&](int row) {
        if (row == 2)
            observer.cancel = true;
    };
    // A negative result marks a cancel, and its size is the number of lines already written.
    EXPECT_EQ(exporter.copyCsvFile(observer), -3);  // the titles and two rows
    const QString partial = QString::fromUtf16(kExpectedCsv);
    // "0000123" stands twice in the last row, as id and as code; indexOf() finds the id, so the
    // cut falls right at the end of the second row.
    EXPECT_EQ(workFile(), cp932::encode(partial.left(partial.indexOf(u"\"0000123\""))));

    // The flag is cleared but the hook stays, so this export starts normally and is cancelled at
    // row 2 of its own walk.
    observer.cancel = false;
    EXPECT_FALSE(exporter.copyExcel(observer));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sheetFiles().isEmpty());

    // A cancel while the sheet file is being packed drops the file.
    observer.cancel = false;
    // Reads the status that step() has just stored, so the cancel comes after the rows have been
    // walked.
    observer.onProgress = [&](int) {
        if (observer.statuses.last() == QStringLiteral(u"Excel 読み込み中"))
            observer.cancel = true;
    };
    EXPECT_FALSE(exporter.copyExcel(observer));
    // Proves that the hook saw the packing status; without this, a false for some other reason
    // would pass as a cancel.
    EXPECT_TRUE(observer.cancel);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sheetFiles().isEmpty());
    // Holds for all three cancelled exports above: a cancel shows no message.
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_F(ExportTest, RowsChangingUnderTheWalkFailTheExport)
{
    // A window that re-runs its query while the export walks its rows.
    exporter.setRefreshInterval(0);
    // The row goes away in the middle of the walk, after row 1 is reported. The result must be 0
    // with a message, not a shorter list and not the negative count of a cancel.
    observer.onProgress = [&](int row) {
        if (row == 1)
            source.removeRow(0);
    };
    EXPECT_EQ(exporter.copyCsvFile(observer), 0);
    EXPECT_EQ(prompter.texts(), QStringList{kCsvError});
}

TEST_F(ExportTest, EmptyListGivesTheTitleLineOnly)
{
    // The source stays attached with its headers and no rows. That is a success with one line,
    // unlike the detached source in the failure cases, which gives a message.
    source.removeRows(0, source.rowCount());
    EXPECT_EQ(exporter.copyCsvFile(observer), 1);
    EXPECT_EQ(workFile(), cp932::encode(u"\"番号\",\"書名\",\"価格\",\"登録日\",\"図書番号.\"\r\n"));
    ASSERT_TRUE(exporter.copyExcel(observer));
    const SheetFile sheet = SheetFile::read(exporter.sheetPath());
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A1")).value, QStringLiteral(u"番号"));
    EXPECT_FALSE(sheet.cells.contains(QStringLiteral("A2")));
}

TEST_F(ExportTest, SheetCarriesTheDefaultFormatting)
{
    ASSERT_TRUE(exporter.copyExcel(observer));
    ASSERT_EQ(opened, QStringList{exporter.sheetPath()});
    EXPECT_TRUE(exporter.sheetPath().endsWith(u".xlsx"));
    EXPECT_EQ(workFile(), cp932::encode(QStringView(kExpectedCsv)));  // the work file is written as well
    const SheetFile s = SheetFile::read(exporter.sheetPath());

    // Titles, trimmed, in row 1; the hidden column left out (five columns, A to E).
    EXPECT_EQ(s.cells.value(QStringLiteral("B1")).value, QStringLiteral(u"書名"));
    EXPECT_EQ(s.cells.value(QStringLiteral("E1")).value, QStringLiteral(u"図書番号."));
    EXPECT_FALSE(s.cells.contains(QStringLiteral("F1")));
    EXPECT_EQ(s.widths.size(), 5);

    // A title ending in "." makes its column text; elsewhere numbers and
    // dates are values that show the grid's text again, codes stay text.
    EXPECT_EQ(s.numberFormat(QStringLiteral("E2")), QStringLiteral("@"));
    EXPECT_EQ(s.cells.value(QStringLiteral("E2")).value, QStringLiteral("0000001"));
    // The id is the number 1 in the source, but its format pads it to 0000001, so it is stored as
    // text.
    EXPECT_EQ(s.cells.value(QStringLiteral("A2")).type, QStringLiteral("inlineStr"));
    EXPECT_EQ(s.cells.value(QStringLiteral("C2")).type, QString());
    // The cell has the bare number; the comma comes from the number format, where the grid's "#,#"
    // has become "#,##0".
    EXPECT_EQ(s.cells.value(QStringLiteral("C2")).value, QStringLiteral("1320"));
    EXPECT_EQ(s.numberFormat(QStringLiteral("C2")), QStringLiteral("#,##0"));
    EXPECT_EQ(s.numberFormat(QStringLiteral("D2")), QStringLiteral("yyyy/mm/dd"));
    // 2024-01-01 is day 45292, and 31 + 29 + 31 = 91 days later is 45383.
    EXPECT_EQ(s.cells.value(QStringLiteral("D2")).value.toDouble(), 45383);  // 2024-04-01 as a sheet date
    // The title row takes row 1, so the third row of the list is in row 4.
    EXPECT_EQ(s.cells.value(QStringLiteral("B4")).value, QStringLiteral(u"一行目\n二行目"));

    // Borders of weight 2 (thin) on every cell of the table, the title row included.
    for (const char *ref : {"A1", "E1", "C3", "D3", "E4"})
        EXPECT_EQ(s.border(QString::fromLatin1(ref)), QStringLiteral("thin")) << ref;
    EXPECT_EQ(s.font(QStringLiteral("B2")), QStringLiteral(u"ＭＳ Ｐゴシック"));
    // Columns fitted to their widest text: the titles column is the widest.
    EXPECT_GT(s.widths[1], s.widths[0]);
    // Full-width characters count as two bytes: twelve of them, the wide space included, are 26
    // with...
    EXPECT_GE(s.widths[1], double(cp932::byteLength(u"はらぺこ\"あおむし\"　１～３巻")));
    EXPECT_EQ(s.orientation, QStringLiteral("portrait"));
    EXPECT_EQ(s.sheetName, QStringLiteral("Sheet1"));
    EXPECT_TRUE(s.header.isEmpty());
}

TEST_F(ExportTest, SheetTakesTheExportSettings)
{
    exporter.settings.landscape = true;
    exporter.settings.sheetName = QStringLiteral(u"貸出中[全員]");
    exporter.settings.titleColor = QColor(0xCC, 0xFF, 0xCC);
    exporter.settings.tableColor = QColor(0xFF, 0xFF, 0xE0);
    exporter.settings.borderWeight = 0;
    exporter.settings.exportFont.name = QStringLiteral(u"メイリオ");
    ASSERT_TRUE(exporter.copyExcel(observer));
    const SheetFile s = SheetFile::read(exporter.sheetPath());
    EXPECT_EQ(s.orientation, QStringLiteral("landscape"));
    EXPECT_EQ(s.sheetName, QStringLiteral(u"貸出中_全員_"));
    EXPECT_EQ(s.header, QStringLiteral("&C&A"));
    EXPECT_EQ(s.fill(QStringLiteral("A1")), QStringLiteral("FFCCFFCC"));
    EXPECT_EQ(s.fill(QStringLiteral("A2")), QStringLiteral("FFFFFFE0"));
    EXPECT_TRUE(s.border(QStringLiteral("A2")).isEmpty());
    EXPECT_EQ(s.font(QStringLiteral("A2")), QStringLiteral(u"メイリオ"));
    EXPECT_TRUE(QFileInfo(exporter.sheetPath()).fileName().startsWith(u"貸出中_全員__"));
}

TEST_F(ExportTest, EachExportIsANewSheetFileAndANoProgramMessageSaysWhereItIs)
{
    ASSERT_TRUE(exporter.copyExcel(observer));
    const QString first = exporter.sheetPath();
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(QFileInfo(exporter.csvPath()).absolutePath() + QStringLiteral("/Sheets")).absoluteFilePath());
    openerAnswer = false;
    EXPECT_FALSE(exporter.copyExcel(observer));
    const QString second = exporter.sheetPath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Warn);
    EXPECT_TRUE(prompter.entries[0].text.startsWith(QStringLiteral(u"Ｍｉｃｒｏｓｏｆｔ Ｅｘｃｅｌ が見つかりません。")));
    EXPECT_TRUE(prompter.entries[0].text.contains(QDir::toNativeSeparators(second)));
}

TEST_F(ExportTest, SheetsOlderThanAWeekGoWhenANewOneIsWritten)
{
    ASSERT_TRUE(exporter.copyExcel(observer));
    const QString old = exporter.sheetPath();
    ASSERT_TRUE(exporter.copyExcel(observer));
    const QString recent = exporter.sheetPath();
    auto age = [](const QString &path, int days) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    };
    age(old, 8);
    age(recent, 6);
    const QString foreign = QDir(exporter.sheetFolder()).filePath(QStringLiteral("notes.txt"));
    QFile notes(foreign);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    age(foreign, 30);

    ASSERT_TRUE(exporter.copyExcel(observer));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(exporter.sheetPath()));
    EXPECT_TRUE(QFile::exists(foreign));  // only sheet files are tidied
    EXPECT_EQ(sheetFiles().size(), 2);
}
