// Whole-table CSV and tab-separated exchange, merging and repair, on both engines.

#include "support/RecordingProgress.h"
#include "support/RecordingPrompter.h"
#include "support/DataFixtures.h"
#include "support/TestDatabases.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"
#include "core/tables/TableMerge.h"
#include "core/tables/TableRepair.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::RecordingPrompter;
using soramiru::test::ScratchDatabase;

namespace {

// Drives the table reader, writer, merge and key upgrade with files in a scratch directory. The
// base class supplies db, path and prompter; the helpers here turn bytes into a file and the HKN
// table into a list of strings. A case usually fills a table, passes a file through tableio, then
// compares the rows, the returned counts and the messages the prompter recorded. The prompter
// keeps its entries for the length of a case, so a check for silence covers every call since the
// last clear.
class TableIoTest : public test::DataTablesTest {
protected:
    // Replaces a file of the same name, since WriteOnly alone truncates. The bytes go out
    // untouched, so a case decides its own encoding and line ends. A failed open ends this helper
    // only, not the test that called it.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so compare the result with expected content
    // rather than testing it for emptiness.
    QByteArray readFile(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void addCode(int id, const QString &name)
    {
        tables::insertRecord(*db, QStringLiteral("HKN"), {{QStringLiteral("HKN_ID"), id}, {QStringLiteral("HKN"), name}});
    }
    // Gives each row as "id=name", ordered by number so that the order of insertion does not
    // matter. A NULL name and an empty one both come out as "3=".
    QStringList codes()
    {
        QStringList out;
        Query q(*db, QStringLiteral("SELECT HKN_ID, HKN FROM HKN ORDER BY HKN_ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + u'=' + q.value(1).toString();
        return out;
    }
    // Reads the bytes into HKN by way of in.csv, replacing the file of the call before. With keys
    // 0 the file replaces the table; with 1 the first key field finds the row to overwrite, and
    // other lines are appended.
    tableio::ImportResult loadCsv(const QByteArray &bytes, int keys)
    {
        writeFile(QStringLiteral("in.csv"), bytes);
        return tableio::csvToTable(*db, path(QStringLiteral("in.csv")), QStringLiteral("HKN"), keys, prompter);
    }

};

TEST_P(TableIoTest, TableToCsvWritesCp932WithQuotedTextAndBareNumbers)
{
    // The higher number goes in first, so 10 standing before 20 in the file shows that the export
    // sorts its rows.
    addCode(20, QStringLiteral(u"閉架\"書庫\""));
    addCode(10, QStringLiteral(u"図　書　館"));
    ASSERT_EQ(tableio::tableToCsv(*db, QStringLiteral("HKN"), path(QStringLiteral("hkn.csv")), prompter),
              tableio::WriteResult::Written);
    // The quotes inside 20's name are doubled and the whole is then quoted, so its last quote
    // becomes three in a row: one doubled pair and the closing one. The header names are quoted as
    // text too.
    EXPECT_EQ(readFile(QStringLiteral("hkn.csv")),
              cp932::encode(QStringLiteral(u"\"HKN_ID\",\"HKN\"\r\n10,\"図　書　館\"\r\n20,\"閉架\"\"書庫\"\"\"\r\n")));

    // Replacing it takes a Yes.
    prompter.answers = {Answer::No};
    EXPECT_EQ(tableio::tableToCsv(*db, QStringLiteral("HKN"), path(QStringLiteral("hkn.csv")), prompter),
              tableio::WriteResult::Declined);
    // A single question recorded over both exports also shows that the first one, with no file in
    // its way, asked nothing.
    EXPECT_EQ(prompter.texts(), QStringList({tableio::overwriteQuestion()}));

    // The export does not create the directories it lacks: it warns once and reports Failed, which
    // differs from Declined, the librarian's own No.
    EXPECT_EQ(tableio::tableToCsv(*db, QStringLiteral("HKN"), path(QStringLiteral("no/such/dir/x.csv")), prompter),
              tableio::WriteResult::Failed);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
}

TEST_P(TableIoTest, BooksRoundTripThroughCsv)
{
    // The values are picked for what CSV can spoil: a comma inside text, a date, a fraction, a
    // flag and a line break within a field.
    tables::insertRecord(*db, QStringLiteral("BOOK"),
                         {{QStringLiteral("BOOK_ID"), 7}, {QStringLiteral("syomei2"), QStringLiteral(u"ぐりとぐら, 新版")},
                          {QStringLiteral("tourokubi"), QDate(2024, 5, 1)}, {QStringLiteral("kakaku"), 990},
                          {QStringLiteral("NDC_ID"), 913.6}, {QStringLiteral("kintaiF"), true},
                          {QStringLiteral("kenmei1"), QStringLiteral("line1\r\nline2")}});
    ASSERT_EQ(tableio::tableToCsv(*db, QStringLiteral("BOOK"), path(QStringLiteral("book.csv")), prompter),
              tableio::WriteResult::Written);
    // The row is altered between export and import. Without this the checks below would pass even
    // if the import wrote nothing.
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'changed', kintaiF = FALSE"));
    const auto r = tableio::csvToTable(*db, path(QStringLiteral("book.csv")), QStringLiteral("BOOK"), 1, prompter);
    EXPECT_EQ(r.rows, 1);
    EXPECT_FALSE(r.stopped);
    Query q(*db, QStringLiteral("SELECT * FROM BOOK"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("syomei2")), QStringLiteral(u"ぐりとぐら, 新版"));
    EXPECT_EQ(q.date(QStringLiteral("tourokubi")), QDate(2024, 5, 1));
    EXPECT_DOUBLE_EQ(q.number(QStringLiteral("NDC_ID")), 913.6);
    EXPECT_TRUE(q.flag(QStringLiteral("kintaiF")));
    EXPECT_EQ(q.text(QStringLiteral("kenmei1")), QStringLiteral("line1\r\nline2"));  // quoted line breaks belong to the value
    // Key count 1 must find book 7 again and overwrite it; a second row here would mean the line
    // had been appended.
    EXPECT_FALSE(q.next());
}

TEST_P(TableIoTest, CsvReadingRules)
{
    addCode(1, QStringLiteral("old one"));
    addCode(2, QStringLiteral("old two"));
    // Key mode: 2 is overwritten, 3 appended; a doubled quote inside quotes is one quote.
    auto r = loadCsv(cp932::encode(QStringLiteral(u"\"id\",\"name\"\r\n2,\"a,b\"\r\n3,\"x\"\"y\"\r\n")), 1);
    // The count takes in overwritten and appended lines alike: 2 is the first kind, 3 the second.
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=old one"), QStringLiteral("2=a,b"), QStringLiteral("3=x\"y")}));

    // A line with only the key keeps the row's other fields.
    loadCsv("h\r\n1\r\n", 1);
    EXPECT_EQ(codes().first(), QStringLiteral("1=old one"));

    // UTF-8 with a byte-order mark, LF line ends, and a last line without a break.
    r = loadCsv(QByteArray("\xEF\xBB\xBF") + QStringLiteral(u"h\n4,\"本棚\"\n5,\"絵本\"").toUtf8(), 1);
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(codes().contains(QStringLiteral(u"5=絵本")));

    // Mode 0 on a file holding only a header empties the table.
    r = loadCsv("\"id\",\"name\"\r\n", 0);
    EXPECT_EQ(r.rows, 0);
    EXPECT_TRUE(codes().isEmpty());
    // None of the loads so far may ask or warn, not even the one that has just emptied the table.
    EXPECT_TRUE(prompter.entries.empty());

    // A missing file changes nothing and says nothing.
    addCode(9, QStringLiteral("kept"));
    tableio::csvToTable(*db, path(QStringLiteral("none.csv")), QStringLiteral("HKN"), 0, prompter);
    // Mode 0 would have emptied the table had the missing file counted as one without rows, so 9
    // surviving tells the two apart.
    EXPECT_EQ(codes(), QStringList({QStringLiteral("9=kept")}));
}

TEST_P(TableIoTest, CsvValuesGoToTheirOwnFieldsAndAShortKeyOverwritesOneRow)
{
    // An engine-numbered first field is left to the engine: the line's second value goes to the second field.
    writeFile(QStringLiteral("reg.csv"), "ID,A1,A2\r\n5,x,y\r\n");
    auto r = tableio::csvToTable(*db, path(QStringLiteral("reg.csv")), QStringLiteral("Reg"), 0, prompter);
    // The 5 in the file is not stored. Had the values moved up one place to fill the gap, A1 would
    // hold 5 and A2 would hold x.
    EXPECT_EQ(r.rows, 1);
    Query reg(*db, QStringLiteral("SELECT A1, A2, A3 FROM Reg"));
    reg.exec();
    ASSERT_TRUE(reg.next());
    EXPECT_EQ(reg.text(QStringLiteral("A1")), QStringLiteral("x"));
    EXPECT_EQ(reg.text(QStringLiteral("A2")), QStringLiteral("y"));
    // The file has no value for A3. Qt compares a null string equal to an empty one, so this holds
    // whether the field is NULL or blank.
    EXPECT_EQ(reg.text(QStringLiteral("A3")), QString());
    EXPECT_FALSE(reg.next());
    // With a key, the number finds the row to overwrite.
    const qint64 id = Query(*db, QStringLiteral("SELECT ID FROM Reg")).scalar().toLongLong();
    // The engine chose the number, so it is read back from the table rather than assumed to be the
    // 5 of the first file.
    writeFile(QStringLiteral("reg.csv"), QStringLiteral("ID,A1\r\n%1,z\r\n").arg(id).toLatin1());
    tableio::csvToTable(*db, path(QStringLiteral("reg.csv")), QStringLiteral("Reg"), 1, prompter);
    // A1 takes the new z and A2, which this file does not carry, keeps its y. Joining the two
    // checks both, because a NULL A2 would make the whole expression NULL.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT A1 || A2 FROM Reg")).scalar().toString(), QStringLiteral("zy"));
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Reg")), 1);

    // Key count 1 of the two-field key of yoyaku: only the first row of that book is overwritten.
    for (int no : {2, 1})
        tables::insertRecord(*db, QStringLiteral("yoyaku"), {{QStringLiteral("Book_ID"), 7}, {QStringLiteral("yoyaku_No"), no},
                                                             {QStringLiteral("Name"), QStringLiteral("old")}});
    // The rows went in as 2, then 1, so the first row has to mean the lowest yoyaku_No and not the
    // oldest. Overwriting both would give them the same yoyaku_No and break the key.
    writeFile(QStringLiteral("yoyaku.csv"), "h\r\n7,1,\"000001\",\"10101\",\"new\"\r\n");
    r = tableio::csvToTable(*db, path(QStringLiteral("yoyaku.csv")), QStringLiteral("yoyaku"), 1, prompter);
    EXPECT_EQ(r.rows, 1);
    EXPECT_TRUE(prompter.entries.empty());
    Query q(*db, QStringLiteral("SELECT yoyaku_No, Name FROM yoyaku ORDER BY yoyaku_No"));
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + u'=' + q.value(1).toString();
    EXPECT_EQ(rows, QStringList({QStringLiteral("1=new"), QStringLiteral("2=old")}));
}

TEST_P(TableIoTest, ImportsStepTheProgressAndStopOnACancel)
{
    // One header and 1000 rows make 1001 lines, which is the total the progress has to report
    // below.
    QByteArray file = "h\r\n";
    for (int i = 1; i <= 1000; ++i)
        file += QByteArray::number(i) + ",\"n\"\r\n";
    // Both modes run because a cancel ends differently: a replacing read takes everything back, a
    // read by key keeps what it has written.
    for (int keys : {0, 1}) {
        SCOPED_TRACE(keys);
        // The pass before leaves rows behind, so the table is brought back to the single row 5000,
        // a number the file does not use.
        tables::empty(*db, QStringLiteral("HKN"));
        addCode(5000, QStringLiteral("before"));
        test::RecordingProgress progress;
        progress.cancelAt = 300;
        writeFile(QStringLiteral("in.csv"), file);
        const auto r = tableio::csvToTable(*db, path(QStringLiteral("in.csv")), QStringLiteral("HKN"), keys, prompter, {}, &progress);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(progress.begins, 1);
        // A cancelled read must still end its progress once, or the display would stay open.
        EXPECT_EQ(progress.ends, 1);
        EXPECT_EQ(progress.steps.front(), std::make_pair(qint64(0), qint64(1001)));
        // The last step is the full total even after a cancel, so the progress does not halt
        // partway.
        EXPECT_EQ(progress.steps.back(), std::make_pair(qint64(1001), qint64(1001)));
        if (keys == 0) {  // a replacing read keeps the old rows
            EXPECT_EQ(r.rows, 0);
            EXPECT_EQ(codes(), QStringList({QStringLiteral("5000=before")}));
        } else {  // the lines before the cancel stay
            EXPECT_EQ(r.rows, 298);
            EXPECT_EQ(tables::rowCount(*db, QStringLiteral("HKN")), 299);
        }
    }
    EXPECT_TRUE(prompter.entries.empty());

    // Without a cancel every line is read.
    test::RecordingProgress progress;
    // in.csv still holds the 1000 rows from the loop. Mode 0 replaces the rows the cancelled read
    // left, so their numbers do not collide with the file's.
    const auto r = tableio::csvToTable(*db, path(QStringLiteral("in.csv")), QStringLiteral("HKN"), 0, prompter, {}, &progress);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.rows, 1000);
    // Only a lower bound is set, so how often the reader reports may change as long as it keeps
    // reporting during the read.
    EXPECT_GE(progress.steps.size(), 10u);
}

// Each fault stands behind one good line, which shows what becomes of rows already read. By key
// the good row stays; a replacing read is undone as a whole. Both say exactly one thing to the
// librarian.
TEST_P(TableIoTest, BadCsvStopsWithAMessageAndKeepsWhatCame)
{
    // message is only a fragment that the text shown must contain, so the rest of the wording can
    // change without touching the cases.
    struct Case { const char *what; QByteArray tail; QString message; };
    const QByteArray good = "h\r\n1,\"one\"\r\n";
    QByteArray wide = "2";
    // Adds 1001 values to the leading 2, which makes 1002 on the line for a table of two fields.
    for (int i = 0; i < 1001; ++i)
        wide += ",x";
    // The unclosed quote runs on to the end of the file and takes the line of 3 with it, so
    // neither 2 nor 3 may be written.
    const Case cases[] = {
        {"unclosed quote", "2,\"two\r\n3,three\r\n", QStringLiteral(u"閉じられていません")},
        {"too many values", wide + "\r\n", QStringLiteral("1001")},
        {"letters in a number", "abc,\"two\"\r\n", QStringLiteral("abc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int keys : {1, 0}) {
            tables::empty(*db, QStringLiteral("HKN"));
            addCode(8, QStringLiteral("before"));
            // The checks below index the first entry and demand exactly one, so the messages of
            // the pass before have to go.
            prompter.entries.clear();
            const auto r = loadCsv(good + c.tail, keys);
            EXPECT_TRUE(r.stopped);
            ASSERT_EQ(prompter.entries.size(), 1u);
            EXPECT_TRUE(prompter.entries[0].text.contains(c.message)) << prompter.entries[0].text.toStdString();
            if (keys == 1)  // the rows before the fault stay
                EXPECT_EQ(codes(), QStringList({QStringLiteral("1=one"), QStringLiteral("8=before")}));
            else  // a replacing read that failed leaves the table as it was
                EXPECT_EQ(codes(), QStringList({QStringLiteral("8=before")}));
        }
    }
    // A file in an encoding we cannot read.
    prompter.entries.clear();
    // utf16() gives the text in the machine's own byte order, two bytes to a unit, hence size() *
    // 2. The mark put before it says little-endian, which matches on a little-endian machine.
    const QString utf16 = QStringLiteral(u"h\r\n1,\"x\"\r\n");
    const auto r = loadCsv(QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2), 0);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
    // Row 8 is left from the last pass of the loop, a replacing read that was undone. This read is
    // a replacing one too and must not empty the table before it gives up.
    EXPECT_EQ(codes(), QStringList({QStringLiteral("8=before")}));
}

// Export and import back give every value exactly: a line break, a tab and
// quotes inside values, flags and dates after them.
TEST_P(TableIoTest, BooksRoundTripExactlyThroughTsvAndCsv)
{
    // Lists the exported columns and doubles as the query behind snapshot(). COALESCE makes a NULL
    // flag compare as false, the aliases keep the field names for the header, and the fixed order
    // makes two snapshots comparable. URL and sakujoF are left out on purpose for the check on
    // unexported columns.
    const QString sql = QStringLiteral(
        "SELECT BOOK_ID, tourokubi, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, cyosya4, syuppansya, "
        "syuppannen, ookisa, pageSuu, kakaku, seikyu, biko, kenmei1, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, "
        "COALESCE(kashidashiF, FALSE) AS kashidashiF, COALESCE(yoyakuF, FALSE) AS yoyakuF, kintaiF, heikaF, tenkenF, haikiF, "
        "key1, key2, ISBN, yobi1_ID, yobi2_ID, yobi3_ID, yobi4_ID, yobi5_ID, haiki_date FROM BOOK ORDER BY BOOK_ID");
    // A tab would split a TSV line, a comma a CSV one, and a lone CR LF or LF would end either. A
    // text that begins with a quote has to be told from a quoted field.
    tables::insertRecord(*db, QStringLiteral("BOOK"),
                         {{QStringLiteral("BOOK_ID"), 7}, {QStringLiteral("syomei2"), QStringLiteral(u"\"ぐり\"と\"ぐら\"")},
                          {QStringLiteral("syomei3"), QStringLiteral("\"lead")}, {QStringLiteral("tourokubi"), QDate(2024, 5, 1)},
                          {QStringLiteral("kakaku"), 990.5}, {QStringLiteral("NDC_ID"), 913.6},
                          {QStringLiteral("kenmei1"), QStringLiteral(u"一行目\r\n二行目\tタブ, カンマ \"引用\"\n三行目")},
                          {QStringLiteral("haikiF"), true}, {QStringLiteral("kintaiF"), false}, {QStringLiteral("key1"), QStringLiteral(u"ｸﾞﾘ")},
                          {QStringLiteral("ISBN"), QStringLiteral("978483400082")}, {QStringLiteral("haiki_date"), QDate(2025, 3, 31)}});
    // Book 8 is nearly all NULL, so the round trip also covers empty fields, and two rows show
    // that each line finds its own book.
    tables::insertRecord(*db, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), 8}, {QStringLiteral("syomei2"), QStringLiteral("plain")}});
    // Turns the table into one string a row. toString() gives an empty cell for NULL and for blank
    // text alike, so the comparison does not tell those two apart.
    auto snapshot = [&] {
        QStringList rows;
        Query q(*db, sql);
        q.exec();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    // Columns the export leaves out are left as they are, never emptied.
    db->exec(QStringLiteral("UPDATE BOOK SET URL = 'https://example.org/7', sakujoF = TRUE WHERE BOOK_ID = 7"));
    // The condition on sakujoF lets one string answer for both columns: if the import had reset
    // the flag, no row would match and the URL would come back empty.
    auto unexported = [&] {
        return Query(*db, QStringLiteral("SELECT URL FROM BOOK WHERE BOOK_ID = 7 AND sakujoF = TRUE")).scalar().toString();
    };
    // Taken once, before either format runs, so the CSV pass is measured against the original rows
    // and not against what the TSV pass made of them.
    const QStringList before = snapshot();
    for (const bool tabs : {true, false}) {
        SCOPED_TRACE(tabs ? "tsv" : "csv");
        const QString file = path(tabs ? QStringLiteral("book.tsv") : QStringLiteral("book.csv"));
        ASSERT_EQ(tabs ? tableio::queryToTsv(*db, sql, {}, file, prompter) : tableio::queryToCsv(*db, sql, {}, file, prompter),
                  tableio::WriteResult::Written);
        // Spoils fields in both rows, some to NULL, so only values that really come from the file
        // can bring the snapshot back.
        db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'changed', syomei3 = NULL, kenmei1 = NULL, haikiF = FALSE, haiki_date = NULL"));
        const auto r = tabs ? tableio::tsvToTable(*db, file, QStringLiteral("BOOK"), 1, prompter)
                            : tableio::csvToTable(*db, file, QStringLiteral("BOOK"), 1, prompter);
        EXPECT_EQ(r.rows, 2);
        EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'\n').toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(unexported(), QStringLiteral("https://example.org/7"));
    }
}

// Blank lines carry no row anywhere in a file; a line without its key is
// refused in Japanese on both engines, never stored with a missing key.
TEST_P(TableIoTest, BlankLinesAreSkippedAndAKeyIsNeverMissing)
{
    // A line with only spaces around its comma counts as blank too. The key 0 is a value like any
    // other and must not be taken for a missing one, so two rows remain: 0 and 10.
    writeFile(QStringLiteral("ndc.csv"), cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n\r\n0,\"総記\"\r\n\r\n , \r\n10,\"図書館\"\r\n\r\n")));
    auto r = tableio::csvToTable(*db, path(QStringLiteral("ndc.csv")), QStringLiteral("NDC"), 0, prompter);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM NDC WHERE NDC_ID IS NULL")).scalar().toInt(), 0);
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("NDC")), 2);

    writeFile(QStringLiteral("ndc.csv"), cp932::encode(QStringLiteral(u"\"NDC_ID\",\"NDC\"\r\n0,\"総記\"\r\n,\"名前だけ\"\r\n")));
    r = tableio::csvToTable(*db, path(QStringLiteral("ndc.csv")), QStringLiteral("NDC"), 0, prompter);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(prompter.texts().size(), 1);
    // The keyless line is the third, counting the header as the first. Upper case evens out the
    // engines' spelling of the field name and leaves the Japanese as it is.
    EXPECT_EQ(prompter.texts()[0].toUpper(), QStringLiteral(u"3 行目: キー NDC_ID が空です。"));
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("NDC")), 2);  // a replacing read that failed keeps the old rows

    // The engine itself refuses a missing key now.
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO NDC (NDC_ID, NDC) VALUES (NULL, 'x')")), DbError);
}

// Tables made before their keys said NOT NULL get the constraint through the
// upgrade. A row without its key that carries anything is moved to a table the
// librarian sees, and said at the start; only a row empty in every field goes.
// A PostgreSQL key never took NULL.
TEST_P(TableIoTest, UpgradeKeepsEveryKeylessRowThatCarriesData)
{
    const bool sqlite = db->dialect().isSQLite();
    // One table in its old layout, with the rows to put in and what the upgrade should make of
    // them. The rows are SQL value lists, pasted into an INSERT as they stand.
    const struct {
        const char *table;
        const char *create;
        std::vector<const char *> keyed;    // rows with their key
        std::vector<const char *> keyless;  // rows an old SQLite layout took without one
        // An empty string counts as nothing here, just as NULL does: the row for name is (NULL,
        // '', NULL) and still has to go without being kept or counted.
        const char *blank;                  // a row with nothing in it
        const char *keptAs;
        // The key as the warning spells it, with the fields of a two-field key joined by a
        // Japanese comma.
        QString keyText;
        const char *keylessNames;           // the name field of the moved rows
    } cases[] = {  // in the order the upgrade meets them
        {"name", "CREATE TABLE name (NAME_ID VARCHAR(6), seito_No VARCHAR(5), NAME VARCHAR(20), PRIMARY KEY (NAME_ID))",
         {"('000001', '10101', '青木')"}, {"(NULL, '10102', '石田')", "(NULL, NULL, '上野')"}, "(NULL, '', NULL)",
         "name_OLD1", QStringLiteral("NAME_ID"), "石田,上野"},
        {"NDC", "CREATE TABLE NDC (NDC_ID DOUBLE PRECISION, NDC VARCHAR(24), PRIMARY KEY (NDC_ID))",
         {"(10, 'kept')"}, {"(NULL, '空の行から')"}, "(NULL, '')", "NDC_OLD1", QStringLiteral("NDC_ID"), "空の行から"},
        {"yoyaku", "CREATE TABLE yoyaku (Book_ID INTEGER, yoyaku_No INTEGER, Name_ID VARCHAR(6), Name VARCHAR(20), "
                   "PRIMARY KEY (Book_ID, yoyaku_No))",
         {"(5, 1, '000001', '青木')"}, {"(5, NULL, '000002', '江口')"}, "(NULL, NULL, NULL, '')", "yoyaku_OLD1",
         QStringLiteral(u"Book_ID、yoyaku_No"), "江口"},
    };
    // The warnings are collected in the order of cases and compared as a list, so an entry moved
    // there has to follow the order of the upgrade.
    QStringList expectedWarnings;
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        // Replaces the fixture's table with one whose key lacks NOT NULL. SQLite lets NULL into
        // such a key unless it is a single INTEGER column, which is how the keyless rows below can
        // exist.
        tables::drop(*db, table);
        db->exec(QString::fromUtf8(c.create));
        const auto insert = [&](const char *values) {
            db->exec(QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, QString::fromUtf8(values)));
        };
        for (const char *row : c.keyed)
            insert(row);
        if (sqlite) {  // the old SQLite layout took them
            for (const char *row : c.keyless)
                insert(row);
            insert(c.blank);
            // The count is that of the rows with data alone. For name it is 2, although three rows
            // lack their key, because the blank one is dropped unsaid.
            expectedWarnings << MakeTable::keylessRowsKeptMessage()
                                    .arg(table, c.keyText)
                                    .arg(c.keyless.size())
                                    .arg(QString::fromLatin1(c.keptAs));
        } else {
            EXPECT_THROW(insert(c.keyless.front()), DbError) << c.table;
        }
    }
    // The tables have just been dropped and made again in plain SQL, so any layout remembered from
    // before would describe the wrong columns to the upgrade.
    db->forgetAllLayouts();

    MakeTable(prompter, QDate(2026, 12, 15)).upgradeDataTables(*db);

    // On PostgreSQL the expected list is empty, so there this line demands that the upgrade says
    // nothing at all.
    EXPECT_EQ(prompter.texts(), expectedWarnings);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const QString kept = QString::fromLatin1(c.keptAs);
        EXPECT_EQ(tables::rowCount(*db, table), qint64(c.keyed.size()));
        // On PostgreSQL there was nothing to move, and no empty table may appear beside the real
        // one.
        EXPECT_EQ(tables::exists(*db, kept), sqlite);
        if (sqlite) {
            QStringList moved;
            Query q(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(table == u"NDC" ? QStringLiteral("NDC") : QStringLiteral("Name"), kept));
            q.exec();
            while (q.next())
                moved << q.value(0).toString();
            // Both lists are sorted here in the same way, because the engine's own order for
            // Japanese text need not be Qt's.
            moved.sort();
            QStringList expected = QString::fromUtf8(c.keylessNames).split(u',');
            expected.sort();
            EXPECT_EQ(moved, expected);
        }
        // The key refuses NULL now, whichever key field it lacks.
        const TableDef *def = schema::find(table);
        ASSERT_TRUE(def);
        // Leaves out one key field at a time. For yoyaku that is Book_ID NULL with yoyaku_No 7,
        // then the reverse. No row uses 7, so a refusal can only come from the NULL and not from a
        // repeated key.
        for (const QString &key : def->primaryKey) {
            QStringList cols{key};
            QStringList values{QStringLiteral("NULL")};
            for (const QString &other : def->primaryKey)
                if (other != key) {
                    cols << other;
                    values << QStringLiteral("7");
                }
            EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u", "), values.join(u", "))),
                         DbError)
                << key.toStdString();
        }
    }
    // The rows with their keys came through whole.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT NDC FROM NDC WHERE NDC_ID = 10")).scalar().toString(), QStringLiteral("kept"));
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT NAME FROM name WHERE NAME_ID = '000001'")).scalar().toString(), QStringLiteral(u"青木"));
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT Name FROM yoyaku WHERE Book_ID = 5 AND yoyaku_No = 1")).scalar().toString(),
              QStringLiteral(u"青木"));
}

// The key is the table's own primary key: lines that share their first value
// (a series title) are separate rows; a repeated key overwrites its row.
TEST_P(TableIoTest, TheKeyIsThePrimaryKeyNotTheFirstColumn)
{
    // The key is the last of the three columns, so a reader that took the first column for the key
    // would fold the three くまの子 lines into one row.
    tables::create(*db, TableDef{QStringLiteral("SERIESLIST"),
                                 {textField(QStringLiteral("Series"), 20), textField(QStringLiteral("Title"), 20), textField(QStringLiteral("ID"), 20)},
                                 {QStringLiteral("ID")},
                                 {}});
    writeFile(QStringLiteral("s.csv"), cp932::encode(QStringLiteral(u"S,T,ID\r\nくまの子,一,A1\r\nくまの子,二,A2\r\nくまの子,三,A3\r\n別,二の改,A2\r\n")));
    const auto r = tableio::csvToTable(*db, path(QStringLiteral("s.csv")), QStringLiteral("SERIESLIST"), 1, prompter);
    // Counts lines written, not rows left: four lines, of which three add A1, A2 and A3 and the
    // fourth overwrites the A2 that this same file had just added.
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.review.added, 3);
    EXPECT_EQ(r.review.updated, 1);
    QStringList rows;
    Query q(*db, QStringLiteral("SELECT ID, Series, Title FROM SERIESLIST ORDER BY ID"));
    q.exec();
    while (q.next())
        rows << q.value(0).toString() + u'=' + q.value(1).toString() + u'/' + q.value(2).toString();
    EXPECT_EQ(rows, QStringList({QStringLiteral(u"A1=くまの子/一"), QStringLiteral(u"A2=別/二の改"), QStringLiteral(u"A3=くまの子/三")}));
}

// The review of a read: every problem with its line, nothing written; an
// over-long value is cut and listed, a bad line left out and listed.
TEST_P(TableIoTest, DryRunReviewsWithoutWriting)
{
    addCode(1, QStringLiteral("old"));
    // The quoted name spans two lines of the file, so from there on rows and file lines differ by
    // one. The last name has 13 characters, one more than the field takes.
    writeFile(QStringLiteral("in.tsv"), cp932::encode(QStringLiteral(u"id\tname\r\n1\tnew\r\n2\t\"二行\r\nの名前\"\r\nx\ty\r\n3\t%1\r\n").arg(QString(13, QChar(u'長')))));
    tableio::ReadOptions options;
    options.format = tableio::FileFormat::Tsv;
    options.dryRun = true;
    // readTable takes no prompter: what it finds comes back in the result, and showing it is left
    // to the caller.
    const auto r = tableio::readTable(*db, path(QStringLiteral("in.tsv")), QStringLiteral("HKN"), 1, options);
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=old")}));
    // Rows 2 and 3 would be added, 1 updated, and x left out for its key. The row of 3 counts both
    // as added and as changed, since it is written with its name cut.
    EXPECT_EQ(r.review.added, 2);
    EXPECT_EQ(r.review.updated, 1);
    EXPECT_EQ(r.review.skipped, 1);
    EXPECT_EQ(r.review.changed, 1);
    ASSERT_EQ(r.review.problems.size(), 2u);
    // Rows as a spreadsheet shows them, with the file's own line where a quoted break came before.
    EXPECT_EQ(r.review.problems[0].line, 4);
    EXPECT_EQ(tableio::ImportReview::lineText(r.review.problems[0]), QStringLiteral(u"4（ファイルの 5 行目）"));
    EXPECT_TRUE(r.review.problems[0].skipped);
    // The row of 3 is the fifth counting the header, but the sixth line of the file because of the
    // break inside the name before it.
    EXPECT_EQ(r.review.problems[1].line, 5);
    EXPECT_EQ(r.review.problems[1].fileLine, 6);
    EXPECT_EQ(r.review.problems[1].field.toUpper(), QStringLiteral("HKN"));
    EXPECT_FALSE(r.review.problems[1].skipped);

    // The same file and options now write for real, and the rows must match what the review
    // announced: 1 updated, the break in 2 kept, and 3 cut to 12 characters.
    options.dryRun = false;
    tableio::readTable(*db, path(QStringLiteral("in.tsv")), QStringLiteral("HKN"), 1, options);
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=new"), QStringLiteral(u"2=二行\r\nの名前"),
                                    QStringLiteral("3=") + QString(12, QChar(u'長'))}));
}

// A value of megabytes shows in the review by its start and its length:
// the list, the command's output and the messages stay small.
TEST_P(TableIoTest, TheReviewShowsAHugeValueByItsStartAndLength)
{
    const QString huge(1000000, QChar(u'長'));
    // One row has a good key and a name far too long, the other a key that is no number and just
    // as long. So both a cut value and a refused one pass through the shortening.
    writeFile(QStringLiteral("in.tsv"), cp932::encode(QString(QStringLiteral("id\tname\r\n1\t") + huge + QStringLiteral("\r\nx") + huge + QStringLiteral("\tb\r\n"))));
    tableio::ReadOptions options;
    options.format = tableio::FileFormat::Tsv;
    options.dryRun = true;
    const auto r = tableio::readTable(*db, path(QStringLiteral("in.tsv")), QStringLiteral("HKN"), 0, options);
    ASSERT_EQ(r.review.problems.size(), 2u);
    const QString listed = r.review.toCsv();
    EXPECT_LT(listed.size(), 2000);
    // Shows the first 20 characters, then the full length. The key below counts one more, 1000001,
    // for the x in front.
    EXPECT_TRUE(listed.contains(QString(20, QChar(u'長')) + QStringLiteral(u"…（全 1000000 文字）"))) << listed.left(300).toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral(u"…（全 1000001 文字）")));

    const auto told = tableio::tsvToTable(*db, path(QStringLiteral("in.tsv")), QStringLiteral("HKN"), 0, prompter);
    // Cutting the name still leaves a row to write, while the row with the bad key is left out.
    EXPECT_EQ(told.rows, 1);
    ASSERT_FALSE(prompter.texts().isEmpty());
    for (const QString &text : prompter.texts())
        EXPECT_LT(text.size(), 2000);
}

// A file far too large for an import is refused before it is read.
TEST_P(TableIoTest, HugeFileIsRefusedWithoutReadingIt)
{
    QFile f(path(QStringLiteral("huge.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte past the limit is the smallest size that has to be refused.
    ASSERT_TRUE(f.resize(textfile::kMaxImportBytes + 1));  // sparse: no disk used
    f.close();
    addCode(1, QStringLiteral("kept"));
    // Key count 0 asks for a replacing read, so row 1 surviving shows that the refusal comes
    // before the table is emptied.
    const auto r = tableio::csvToTable(*db, f.fileName(), QStringLiteral("HKN"), 0, prompter);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral(u"大きすぎる"))) << prompter.texts()[0].toStdString();
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=kept")}));
}

// Unlike the CSV read, which stops at a letter in a number, the TSV read leaves the line out,
// names it to the librarian and goes on with the next.
TEST_P(TableIoTest, TsvSkipsTheRowsItCannotWrite)
{
    writeFile(QStringLiteral("in.tsv"), cp932::encode(QStringLiteral(u"id\tname\r\n1\t棚A\r\nx1\t棚B\textra\r\n3\r\n")));
    const auto r = tableio::tsvToTable(*db, path(QStringLiteral("in.tsv")), QStringLiteral("HKN"), 0, prompter);
    EXPECT_EQ(r.rows, 2);
    // The message repeats the whole line with its values set apart by spaces, including the third
    // one, which has no field in HKN.
    EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral(u"x1 棚B extra は正しくないデータ項目がありますので、このレコードはスキップします。")}));
    EXPECT_EQ(codes(), QStringList({QStringLiteral(u"1=棚A"), QStringLiteral("3=")}));

    ASSERT_EQ(tableio::queryToTsv(*db, QStringLiteral("SELECT HKN_ID, HKN FROM HKN WHERE HKN_ID = :PM1"),
                                  {{QStringLiteral("PM1"), 1}}, path(QStringLiteral("out.tsv")), prompter),
              tableio::WriteResult::Written);
    // Everything after the first line break is compared, so the header is passed over. Plain text
    // goes out without quotes here, unlike in CSV.
    EXPECT_EQ(cp932::decode(readFile(QStringLiteral("out.tsv"))).section(u'\n', 1), QStringLiteral(u"1\t棚A\r\n"));
}

// What the register and the reservations decide (a book on loan or
// reserved, a patron's count on loan) never comes from a file: an old
// export read back leaves a lent book lent and a free one free.
TEST_P(TableIoTest, ValuesTheRegisterDecidesNeverComeFromAFile)
{
    for (int id : {7, 8, 9})
        tables::insertRecord(*db, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), id}, {QStringLiteral("syomei2"), QStringLiteral("old")}});
    // The register and the reservations are filled first and the flags in BOOK set to agree with
    // them: 7 is lent, 9 reserved, 8 neither.
    tables::insertRecord(*db, QStringLiteral("kashibo"), {{QStringLiteral("BOOK_ID"), 7}, {QStringLiteral("NAME_ID"), QStringLiteral("000001")},
                                                          {QStringLiteral("kashidashiF"), QStringLiteral("1")}});
    tables::insertRecord(*db, QStringLiteral("yoyaku"), {{QStringLiteral("Book_ID"), 9}, {QStringLiteral("yoyaku_No"), 1},
                                                         {QStringLiteral("Name_ID"), QStringLiteral("000001")}});
    db->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID = 7"));
    db->exec(QStringLiteral("UPDATE BOOK SET yoyakuF = TRUE WHERE BOOK_ID = 9"));
    // The book window's export: the fields in order, up to the two flags.
    QStringList names;
    // Takes the names from the database, in its own column order, so the file's columns line up
    // with the fields. Case is ignored because the engines need not spell a name alike.
    for (const FieldInfo &f : db->fields(QStringLiteral("BOOK"))) {
        names << f.name;
        if (f.name.compare(u"yoyakuF", Qt::CaseInsensitive) == 0)
            break;
    }
    // An unknown field marks the test as failed but returns 0, so the lambdas that use it as an
    // index still get a valid one.
    auto at = [&](const char *field) {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return i;
        ADD_FAILURE() << field;
        return 0;
    };
    // Every field not named here stays empty, and both flags get the same value, so each line
    // contradicts the register in at least one flag or agrees by chance only where noted below.
    auto line = [&](int id, const char *flags) -> QString {
        QStringList v(names.size());
        v[at("BOOK_ID")] = QString::number(id);
        v[at("syomei2")] = QStringLiteral("new");
        v[at("kashidashiF")] = v[at("yoyakuF")] = QString::fromLatin1(flags);
        return v.join(u'\t') + QStringLiteral("\r\n");
    };
    // The file says 7 is back, 8 is lent and reserved, 9 is free; and appends 10, lent.
    writeFile(QStringLiteral("book.tsv"), QString(names.join(u'\t') + QStringLiteral("\r\n") + line(7, "False") + line(8, "True")
                                                  + line(9, "False") + line(10, "True")).toLatin1());
    tableio::ReadOptions options;
    options.format = tableio::FileFormat::Tsv;
    // By key the rows are overwritten in place; with 0 they are all replaced. The second pass is
    // the harder one, as the flags of 7 and 9 have to outlast the rows that held them.
    for (const int keys : {1, 0}) {
        SCOPED_TRACE(keys);
        const auto r = tableio::readTable(*db, path(QStringLiteral("book.tsv")), QStringLiteral("BOOK"), keys, options);
        ASSERT_FALSE(r.stopped) << r.error.toStdString();
        // A problem with column set speaks of a whole column and not of a line. Each of the two
        // flags must be listed once, however many lines carry a value for it.
        QStringList unread;
        for (const tableio::ImportProblem &p : r.review.problems)
            if (p.column)
                unread << p.field.toLower();
        EXPECT_EQ(unread, QStringList({QStringLiteral("kashidashif"), QStringLiteral("yoyakuf")}));
        QStringList flags;
        Query q(*db, QStringLiteral("SELECT BOOK_ID, syomei2, COALESCE(kashidashiF, FALSE), COALESCE(yoyakuF, FALSE) FROM BOOK ORDER BY BOOK_ID"));
        q.exec();
        while (q.next())
            flags << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString()).arg(int(q.value(2).toBool())).arg(int(q.value(3).toBool()));
        // All four titles come from the file, but 7 stays lent, 9 stays reserved, and 10 arrives
        // free although its line says True for both.
        EXPECT_EQ(flags, QStringList({QStringLiteral("7 new 1 0"), QStringLiteral("8 new 0 0"), QStringLiteral("9 new 0 1"),
                                      QStringLiteral("10 new 0 0")}));
    }

    // A patron's count on loan stays the register's.
    tables::insertRecord(*db, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QStringLiteral("000001")}, {QStringLiteral("mihenkyakuSU"), 1}});
    writeFile(QStringLiteral("name.csv"), "NAME_ID,seito_No,sex,NAME,mihenkyakuSU\r\n\"000001\",\"10101\",1,\"a\",0\r\n");
    tableio::csvToTable(*db, path(QStringLiteral("name.csv")), QStringLiteral("name"), 1, prompter);
    // The file claims 0 books on loan. The stored 1 stays, and the librarian is not bothered with
    // a message about it.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name")).scalar().toInt(), 1);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'\n').toStdString();
}

// A line the engine refuses (a repeated code) is left out and listed; every
// other line, those before it in its batch too, is written.
TEST_P(TableIoTest, ALineTheEngineRefusesCostsNoOtherLine)
{
    writeFile(QStringLiteral("ndc.tsv"), cp932::encode(QStringLiteral(u"NDC_ID\tNDC\r\n0\t総記\r\n10\t図書館\r\n0\t重なり\r\n20\t百科\r\n")));
    auto ndc = [&] {
        QStringList out;
        Query q(*db, QStringLiteral("SELECT NDC_ID, NDC FROM NDC ORDER BY NDC_ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + u'=' + q.value(1).toString();
        return out;
    };
    tableio::ReadOptions options;
    options.format = tableio::FileFormat::Tsv;
    // The review runs first and writes nothing, yet it has to foresee the refusal of the repeated
    // code: its counts must equal those of the real read after it.
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "review" : "write");
        options.dryRun = dry;
        const auto r = tableio::readTable(*db, path(QStringLiteral("ndc.tsv")), QStringLiteral("NDC"), 0, options);
        EXPECT_FALSE(r.stopped) << r.error.toStdString();
        EXPECT_EQ(r.review.added, 3);
        EXPECT_EQ(r.review.skipped, 1);
        ASSERT_EQ(r.review.problems.size(), 1u);
        EXPECT_EQ(r.review.problems[0].line, 4);
        EXPECT_TRUE(r.review.problems[0].skipped);
    }
    // With key count 0 the first line of a repeated code wins, so 0 stays 総記. In a read by key the
    // later line would overwrite it.
    EXPECT_EQ(ndc(), QStringList({QStringLiteral(u"0=総記"), QStringLiteral(u"10=図書館"), QStringLiteral(u"20=百科")}));
}

// Add takes only the rows whose key is not here yet; Update overwrites those as well. A table this
// catalogue lacks is made by the merge.
TEST_P(TableIoTest, MergeFromAnotherCatalogue)
{
    QTemporaryDir other;
    {
        // The source lives in an inner block so that its connection is closed before the merge
        // opens the file. mergeTable is given the directory alone, so the file name matters.
        auto source = Database::openSqlite(QDir(other.path()).filePath(QStringLiteral("data.sqlite")));
        MakeTable(prompter).createAndConvertDataTables(*source);
        tables::insertRecord(*source, QStringLiteral("HKN"), {{QStringLiteral("HKN_ID"), 1}, {QStringLiteral("HKN"), QStringLiteral("new one")}});
        tables::insertRecord(*source, QStringLiteral("HKN"), {{QStringLiteral("HKN_ID"), 2}, {QStringLiteral("HKN"), QStringLiteral("new two")}});
        // Extra is made by hand in the source only, without a key, to stand for a table that db
        // does not have.
        source->exec(QStringLiteral("CREATE TABLE Extra (code INTEGER, label VARCHAR(10))"));
        source->exec(QStringLiteral("INSERT INTO Extra VALUES (5, 'five')"));
    }
    addCode(1, QStringLiteral("mine"));
    auto r = tableio::mergeTable(*db, other.path(), QStringLiteral("HKN"), tableio::MergeMode::Add);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=mine"), QStringLiteral("2=new two")}));
    r = tableio::mergeTable(*db, other.path(), QStringLiteral("HKN"), tableio::MergeMode::Add);
    EXPECT_EQ(r.rows, 0);  // every key is there already
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=mine"), QStringLiteral("2=new two")}));
    r = tableio::mergeTable(*db, other.path(), QStringLiteral("HKN"), tableio::MergeMode::Update);
    // Update counts both rows, the overwritten 1 and the 2 whose values were the same already.
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(codes(), QStringList({QStringLiteral("1=new one"), QStringLiteral("2=new two")}));

    r = tableio::mergeTable(*db, other.path(), QStringLiteral("Extra"), tableio::MergeMode::Add);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT label FROM Extra WHERE code = 5")).scalar().toString(), QStringLiteral("five"));

    // A directory without a catalogue comes back as an error text in the result rather than as an
    // exception.
    r = tableio::mergeTable(*db, path(QStringLiteral("nowhere")), QStringLiteral("HKN"), tableio::MergeMode::Add);
    EXPECT_FALSE(r.error.isEmpty());
}

// Another catalogue's books and patrons bring their own fields, never its
// lent and reserved flags or counts: those follow this catalogue's register.
TEST_P(TableIoTest, AMergeTakesNoValueTheRegisterDecides)
{
    QTemporaryDir other;
    {
        auto source = Database::openSqlite(QDir(other.path()).filePath(QStringLiteral("data.sqlite")));
        MakeTable(prompter).createAndConvertDataTables(*source);
        for (int id : {7, 8, 9})
            tables::insertRecord(*source, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), id}, {QStringLiteral("syomei2"), QStringLiteral("theirs")}});
        // The other catalogue's flags are the opposite of what must come out here: set for 7 and
        // 9, which are free here, and cleared for 8, which is lent and reserved here.
        source->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE, yoyakuF = TRUE WHERE BOOK_ID IN (7, 9)"));
        source->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = FALSE, yoyakuF = FALSE WHERE BOOK_ID = 8"));
        tables::insertRecord(*source, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QStringLiteral("000001")},
                                                               {QStringLiteral("NAME"), QStringLiteral("theirs")},
                                                               {QStringLiteral("mihenkyakuSU"), 0}});
        // Patron 2 is new here and has nothing on loan in this register, so the 5 must not come
        // along.
        tables::insertRecord(*source, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QStringLiteral("000002")},
                                                               {QStringLiteral("mihenkyakuSU"), 5}});
    }
    // Here book 8 is lent to patron 1 and reserved; 7 and 9 are new.
    tables::insertRecord(*db, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), 8}, {QStringLiteral("syomei2"), QStringLiteral("mine")}});
    tables::insertRecord(*db, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QStringLiteral("000001")}, {QStringLiteral("mihenkyakuSU"), 1}});
    tables::insertRecord(*db, QStringLiteral("kashibo"), {{QStringLiteral("BOOK_ID"), 8}, {QStringLiteral("NAME_ID"), QStringLiteral("000001")},
                                                          {QStringLiteral("kashidashiF"), QStringLiteral("1")}});
    tables::insertRecord(*db, QStringLiteral("yoyaku"), {{QStringLiteral("Book_ID"), 8}, {QStringLiteral("yoyaku_No"), 1},
                                                         {QStringLiteral("Name_ID"), QStringLiteral("000002")}});
    db->exec(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE, yoyakuF = TRUE WHERE BOOK_ID = 8"));

    auto r = tableio::mergeTable(*db, other.path(), QStringLiteral("BOOK"), tableio::MergeMode::Update);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // Book 8 is overwritten and 7 and 9 are added, which makes three.
    EXPECT_EQ(r.rows, 3);
    r = tableio::mergeTable(*db, other.path(), QStringLiteral("name"), tableio::MergeMode::Update);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.rows, 2);

    QStringList books;
    Query q(*db, QStringLiteral("SELECT BOOK_ID, syomei2, kashidashiF, yoyakuF FROM BOOK ORDER BY BOOK_ID"));
    q.exec();
    while (q.next())
        books << QStringLiteral("%1 %2 %3%4").arg(q.value(0).toString(), q.value(1).toString()).arg(q.value(2).toBool()).arg(q.value(3).toBool());
    // Book 8 takes the other title but keeps both its flags; 7 and 9 arrive with theirs cleared.
    EXPECT_EQ(books, QStringList({QStringLiteral("7 theirs 00"), QStringLiteral("8 theirs 11"), QStringLiteral("9 theirs 00")}));
    QStringList counts;
    Query n(*db, QStringLiteral("SELECT NAME_ID, mihenkyakuSU FROM name ORDER BY NAME_ID"));
    n.exec();
    while (n.next())
        counts << QStringLiteral("%1=%2").arg(n.value(0).toString(), n.value(1).toString());
    // Patron 1 keeps the 1 of this register against the other's 0, and patron 2 starts at 0
    // instead of 5.
    EXPECT_EQ(counts, QStringList({QStringLiteral("000001=1"), QStringLiteral("000002=0")}));
}

// Cases written with TEST_P run only once they are instantiated with their parameters, here the
// two engines.
SORAMIRU_ON_BOTH_ENGINES(TableIoTest);

TEST(TableRepair, AsksThenRepairsWhatIsThereAndSaysItEnded)
{
    // Declared before dm so that it is destroyed after it: the databases are closed by the time
    // the directory and its files are removed.
    QTemporaryDir dir;
    TDM dm;
    dm.setData(Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("data.sqlite"))));
    dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite"))));
    RecordingPrompter prompter;
    MakeTable(prompter).createAndConvertDataTables(dm.data());
    tables::drop(dm.data(), QStringLiteral("yoyaku"));  // a missing table is passed over
    prompter.answers = {Answer::No};
    // A No ends the repair at once: it returns false, and the question is the only thing recorded.
    EXPECT_FALSE(tableio::repairTables(dm, prompter));
    EXPECT_EQ(prompter.texts(), QStringList({tableio::repairQuestion()}));
    prompter.entries.clear();
    prompter.answers = {Answer::Yes};
    EXPECT_TRUE(tableio::repairTables(dm, prompter));
    // The dropped yoyaku table brings no warning between the question and the closing message, and
    // the repair still returns true.
    EXPECT_EQ(prompter.texts(), QStringList({tableio::repairQuestion(), QStringLiteral("終了押しました。")}));
}

}  // namespace
