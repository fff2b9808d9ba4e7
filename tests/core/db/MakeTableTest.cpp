// Creation, conversion and upgrade of the tables, on both engines.

#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/platform/NarrowPath.h"
#include "core/schema/MakeTable.h"
#include "core/schema/Schema.h"
#include "core/startup/PasswordHash.h"
#include "core/startup/PgPassFile.h"
#include "core/startup/SignIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::RecordingPrompter;
using soramiru::test::ScratchDatabase;

namespace {

const QDate kToday(2025, 2, 10);  // in January to March the school year is the previous one

// BOOK as a version of long ago wrote it: short ISBN and titles, none of the later fields.
TableDef oldBook(int isbnSize, int titleSize)
{
    // Built from today's schema by taking fields away, so a field added to the schema later also
    // turns up in this old table unless the filter names it.
    TableDef def = schema::book();
    std::erase_if(def.fields, [](const FieldDef &f) {
        return f.name.startsWith(u"yobi") || f.name == u"haiki_date" || f.name == u"sakujoF" || f.name == u"URL"
               || f.name == u"key1" || f.name == u"key2";
    });
    def.field(QStringLiteral("ISBN"));
    for (auto &f : def.fields) {
        if (f.name == u"ISBN")
            f.size = isbnSize;
        if (f.name == u"syomei1" || f.name == u"syomei2")
            f.size = titleSize;
    }
    // With no index in the old table, an index such as key1 found after a start must have been
    // made by that start.
    def.indexes.clear();
    return def;
}

// The loan table of the same age as oldBook: only ISBN_ID is narrowed, and the indexes are left
// out. The remaining fields are those of today's schema.
TableDef oldKashibo(int isbnSize)
{
    TableDef def = schema::kashibo();
    for (auto &f : def.fields)
        if (f.name == u"ISBN_ID")
            f.size = isbnSize;
    def.indexes.clear();
    return def;
}

// Puts PGPASSFILE back as it was, whatever the test set it to.
struct PassFileVariable {
    // Read when the object is made, so it has to be declared before the first qputenv of a test.
    QByteArray saved = qgetenv("PGPASSFILE");
    ~PassFileVariable()
    {
        // qgetenv returns an empty array for an unset variable, so one that was set but empty ends
        // up unset as well.
        if (saved.isEmpty())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", saved);
    }
};

// Runs each case on a scratch database with a prompter that records what was asked and gives the
// answers put into it. The prompter lives as long as the test, so its entries from several starts
// add up unless they are cleared.
class MakeTableTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        SORAMIRU_REQUIRE_DB(*scratch);
        db = scratch->get();
    }
    // Plays one start of the program on the data tables: first creation and conversion, then the
    // upgrade. A new MakeTable is built each time, so nothing is remembered between two starts
    // except what the database and the prompter hold.
    void start()
    {
        MakeTable make(prompter, kToday);
        make.createAndConvertDataTables(*db);
        make.upgradeDataTables(*db);
    }
    // Table and field names cannot be bound, so they are put into the text, while the book number
    // goes in as a parameter. The defaults read BOOK.ISBN.
    QString isbnOf(int bookId, const QString &table = QStringLiteral("BOOK"), const QString &field = QStringLiteral("ISBN"))
    {
        Query q(*db, QStringLiteral("SELECT %1 FROM %2 WHERE BOOK_ID = :PM1").arg(field, table));
        return q.bind(QStringLiteral("PM1"), bookId).scalar().toString();
    }
    QList<int> regIds()
    {
        QList<int> ids;
        Query q(*db, QStringLiteral("SELECT ID FROM Reg ORDER BY ID"));
        q.exec();
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }
    // Fills the fields that the conversion test reads back. kintaiF is true on purpose: the
    // upgrade sets missing flags to FALSE, so a value lost in the rebuild would show.
    void addOldBook(int id, const QString &isbn, const QString &title)
    {
        tables::insertRecord(*db, QStringLiteral("BOOK"),
                             {{QStringLiteral("BOOK_ID"), id}, {QStringLiteral("ISBN"), isbn},
                              {QStringLiteral("syomei2"), title}, {QStringLiteral("kakaku"), 1200},
                              {QStringLiteral("tourokubi"), QDate(2001, 4, 1)}, {QStringLiteral("kintaiF"), true}});
    }

    std::unique_ptr<ScratchDatabase> scratch;
    Database *db = nullptr;
    RecordingPrompter prompter;
};

TEST_P(MakeTableTest, ANewDataFolderGetsEveryTableAndTheTenRegRows)
{
    start();
    // Compares with the schema itself, so a table, field or index added there is covered here
    // without a change to the test.
    for (const auto &def : schema::dataTables()) {
        EXPECT_TRUE(tables::exists(*db, def.name)) << def.name.toStdString();
        for (const auto &f : def.fields)
            EXPECT_TRUE(tables::hasField(*db, def.name, f.name)) << def.name.toStdString() << "." << f.name.toStdString();
        for (const auto &i : def.indexes)
            EXPECT_TRUE(tables::hasIndex(*db, def.name, i.name)) << def.name.toStdString() << " " << i.name.toStdString();
    }
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(regIds(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // A second start finds everything in place and asks nothing; appended Reg rows number on.
    start();
    EXPECT_TRUE(prompter.entries.empty());
    // No ID is given. The next number must be 11, so automatic numbering has to continue after the
    // ten rows made at the start.
    tables::insertRecord(*db, QStringLiteral("Reg"), {{QStringLiteral("N1"), 1}});
    EXPECT_EQ(regIds().last(), 11);
}

// A row written without its flags is set to FALSE by the next start. The query compares without
// COALESCE, so a flag that was still NULL would not be counted.
TEST_P(MakeTableTest, TheUpgradeGivesEveryBookItsTwoFlags)
{
    start();
    db->exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2) VALUES (1, 'a')"));
    start();
    Query q(*db, QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE haikiF = FALSE AND kintaiF = FALSE"));
    EXPECT_EQ(q.exec().scalar().toInt(), 1);
}

// The width of the old ISBN column decides how a value is completed to twelve digits, and only
// values that fill the column are changed. BOOK and kashibo are converted together after a single
// question.
TEST_P(MakeTableTest, OldIsbnSizesAreConvertedAfterTheQuestion)
{
    struct Case { int isbnSize; int titleSize; QString stored; QString expected; };
    // Width 8 puts 9784 in front and width 9 puts 978. Width 10 first drops the last digit, so
    // 4876543210 becomes 487654321 and then 978487654321. A value one digit short, such as
    // 8765432, stays as it is.
    const Case cases[] = {
        {8, 60, QStringLiteral("87654321"), QStringLiteral("978487654321")},
        {8, 60, QStringLiteral("8765432"), QStringLiteral("8765432")},      // another length stays
        {9, 60, QStringLiteral("487654321"), QStringLiteral("978487654321")},
        {9, 60, QStringLiteral("48765432"), QStringLiteral("48765432")},
        {10, 30, QStringLiteral("4876543210"), QStringLiteral("978487654321")},  // old check digit dropped
        {10, 30, QStringLiteral("487654321"), QStringLiteral("487654321")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isbnSize);
        SCOPED_TRACE(c.stored.toStdString());
        // All the cases share one database, so the tables of the case before have to go. On the
        // first pass there are none yet, which drop accepts.
        tables::drop(*db, QStringLiteral("BOOK"));
        tables::drop(*db, QStringLiteral("kashibo"));
        tables::create(*db, oldBook(c.isbnSize, c.titleSize));
        tables::create(*db, oldKashibo(c.isbnSize));
        addOldBook(1, c.stored, QStringLiteral(u"ぐりとぐら"));
        tables::insertRecord(*db, QStringLiteral("kashibo"),
                             {{QStringLiteral("BOOK_ID"), 1}, {QStringLiteral("ISBN_ID"), c.stored},
                              {QStringLiteral("kashidashiF"), QStringLiteral("1")}});
        prompter.entries.clear();
        // A single answer is enough, as the two expected texts are one question and the notice
        // that the work is done.
        prompter.answers = {Answer::Yes};

        start();

        EXPECT_EQ(prompter.texts(), QStringList({MakeTable::conversionQuestion(), MakeTable::conversionDone()}));
        EXPECT_EQ(isbnOf(1), c.expected);
        EXPECT_EQ(isbnOf(1, QStringLiteral("kashibo"), QStringLiteral("ISBN_ID")), c.expected);
        EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("BOOK"), QStringLiteral("ISBN")), 15);
        // Matters for the cases of width 10, whose titles start at 30 and must be widened in the
        // same rebuild.
        EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("BOOK"), QStringLiteral("syomei2")), 60);
        // Every other value survives the rebuild.
        Query q(*db, QStringLiteral("SELECT * FROM BOOK"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.text(QStringLiteral("syomei2")), QStringLiteral(u"ぐりとぐら"));
        EXPECT_DOUBLE_EQ(q.number(QStringLiteral("kakaku")), 1200);
        EXPECT_EQ(q.date(QStringLiteral("tourokubi")), QDate(2001, 4, 1));
        EXPECT_TRUE(q.flag(QStringLiteral("kintaiF")));
        EXPECT_TRUE(tables::hasField(*db, QStringLiteral("BOOK"), QStringLiteral("sakujoF")));
        EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("BOOK"), QStringLiteral("key1")));
        // The table name used while rebuilding must be free again afterwards.
        EXPECT_FALSE(tables::exists(*db, QStringLiteral("WTBL")));
    }
}

// One start asks twice when the first answer is no, so two answers are laid out. No and Cancel
// both count as a refusal: the ISBN and its column width stay untouched.
TEST_P(MakeTableTest, DecliningLeavesTheDataAndAsksAgainNextStart)
{
    tables::create(*db, oldBook(8, 60));
    tables::create(*db, oldKashibo(8));
    addOldBook(5, QStringLiteral("87654321"), QStringLiteral("x"));
    prompter.answers = {Answer::No, Answer::Cancel};

    start();

    EXPECT_EQ(prompter.texts(), QStringList({MakeTable::conversionQuestion(), MakeTable::conversionQuestion()}));
    EXPECT_EQ(isbnOf(5), QStringLiteral("87654321"));
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("BOOK"), QStringLiteral("ISBN")), 8);
    EXPECT_TRUE(regIds().isEmpty());  // the rest of the upgrade waits
    // The fields of the guarded part were still added.
    EXPECT_TRUE(tables::hasField(*db, QStringLiteral("BOOK"), QStringLiteral("URL")));

    prompter.entries.clear();
    // This time the second question is accepted, so the conversion happens after a first refusal
    // within the same start.
    prompter.answers = {Answer::No, Answer::Yes};
    start();
    EXPECT_EQ(prompter.texts(), QStringList({MakeTable::conversionQuestion(), MakeTable::conversionQuestion(),
                                            MakeTable::conversionDone()}));
    EXPECT_EQ(isbnOf(5), QStringLiteral("978487654321"));
    // The ten Reg rows, held back by the refusal, appear once the conversion has been accepted.
    EXPECT_EQ(regIds().size(), 10);
    // sakujoF leaves with the in-place conversion and returns at the next start.
    start();
    EXPECT_TRUE(tables::hasField(*db, QStringLiteral("BOOK"), QStringLiteral("sakujoF")));
}

TEST_P(MakeTableTest, RowsThatDoNotFitAreKeptNotLost)
{
    // An old table whose BOOK_ID column holds text a number field cannot take.
    TableDef odd = oldBook(8, 60);
    // Swaps the number field for a text field in the same place, so the old table can hold "A-3".
    for (auto &f : odd.fields)
        if (f.name == u"BOOK_ID")
            f = textField(QStringLiteral("BOOK_ID"), 10);
    tables::create(*db, odd);
    tables::create(*db, oldKashibo(8));
    tables::insertRecord(*db, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), QStringLiteral("12")}});
    tables::insertRecord(*db, QStringLiteral("BOOK"), {{QStringLiteral("BOOK_ID"), QStringLiteral("A-3")}});
    prompter.answers = {Answer::Yes};

    start();

    // Only "12" can be read as a number, so one of the two rows reaches the new BOOK.
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("BOOK")), 1);
    ASSERT_TRUE(tables::exists(*db, QStringLiteral("WTBL_OLD1")));
    // The old table is kept whole with both rows, not just the one that failed, and the user is
    // warned once.
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("WTBL_OLD1")), 2);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
}

// Tables that lack later fields and indexes are completed by a start without a question and
// without being made from new.
TEST_P(MakeTableTest, OlderFieldsAndIndexesAreAdded)
{
    TableDef name = schema::name();
    std::erase_if(name.fields, [](const FieldDef &f) { return f.name != u"NAME_ID" && f.name != u"NAME"; });
    name.indexes.clear();
    TableDef yoyaku = schema::yoyaku();
    std::erase_if(yoyaku.fields, [](const FieldDef &f) {
        return f.name == u"ISBN_ID" || f.name == u"yoyakuDTime" || f.name == u"Memo";
    });
    yoyaku.indexes.clear();
    TableDef kashibo = schema::kashibo();
    std::erase_if(kashibo.fields, [](const FieldDef &f) { return f.name == u"ISBN_ID"; });
    kashibo.indexes.clear();
    // The ISBN is already 15 wide here, so there is nothing to convert and the prompter must stay
    // silent.
    tables::create(*db, oldBook(15, 60));
    tables::create(*db, name);
    tables::create(*db, yoyaku);
    tables::create(*db, kashibo);

    start();

    EXPECT_TRUE(prompter.entries.empty());
    for (const auto &[table, fieldName] : {std::pair{u"name", u"Seito_NO2"}, {u"name", u"Tel"}, {u"name", u"syozoku_ID"},
                                           {u"yoyaku", u"yoyakuDTime"}, {u"kashibo", u"ISBN_ID"}, {u"BOOK", u"yobi5_ID"}})
        EXPECT_TRUE(tables::hasField(*db, QString::fromUtf16(table), QString::fromUtf16(fieldName)));
    // The field was missing altogether, so its size shows that it was added as declared and not
    // merely by name.
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("yoyaku"), QStringLiteral("Memo")), 40);
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("ISBN_ID")));
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("Name_ID")));
    // The desk's indexes reach existing data folders.
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("open_book")));
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("open_name")));
    // And the readjustment's.
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("name_seito")));
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), QStringLiteral("open_loans")));
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("yoyaku"), QStringLiteral("ISBN_ID")));
}

// A register made before its rows had a key gets one: every row keeps its
// values and is numbered, and a number once given is not given again.
TEST_P(MakeTableTest, TheRegisterGetsAKeyThatIsNeverReused)
{
    TableDef kashibo = schema::kashibo();
    std::erase_if(kashibo.fields, [](const FieldDef &f) { return f.name == u"LOAN_ID"; });
    // The key is cleared along with the field, so that the old table has neither.
    kashibo.primaryKey.clear();
    tables::create(*db, oldBook(15, 60));
    tables::create(*db, kashibo);
    for (int i = 1; i <= 3; ++i)
        Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (:PM1, '000001', '1')"))
            .bind(QStringLiteral("PM1"), i)
            .exec();

    start();

    ASSERT_TRUE(tables::hasField(*db, QStringLiteral("kashibo"), QStringLiteral("LOAN_ID")));
    const auto count = [&](const char *sql) { return Query(*db, QString::fromLatin1(sql)).scalar().toLongLong(); };
    // COUNT(DISTINCT) skips NULL, so 3 means that each row got a number of its own. The WHERE part
    // checks at the same time that the old values are still there.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT LOAN_ID) FROM kashibo WHERE BOOK_ID IN (1, 2, 3) AND NAME_ID = '000001'"), 3);
    db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (4, '000002')"));
    const qint64 newest = count("SELECT LOAN_ID FROM kashibo WHERE BOOK_ID = 4");
    EXPECT_GT(newest, count("SELECT MAX(LOAN_ID) FROM kashibo WHERE BOOK_ID < 4"));
    // Deleting the newest row tells two ways of numbering apart. If the rows are 1 to 4 and 4 is
    // deleted, taking the highest number plus one would give 4 again; the next row must get a
    // higher number than that.
    db->exec(QStringLiteral("DELETE FROM kashibo WHERE BOOK_ID = 4"));
    db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (5, '000003')"));
    EXPECT_GT(count("SELECT LOAN_ID FROM kashibo WHERE BOOK_ID = 5"), newest);
    EXPECT_TRUE(prompter.entries.empty());
}

// The first settings step fills one row with defaults. After the row has been given a name and
// another PM1, a second step must leave both the row and its values alone.
TEST_P(MakeTableTest, SettingsRowGetsItsDefaultsOnceAndKeepsANamedRow)
{
    MakeTable make(prompter, kToday);
    make.settingsStep(*db);
    Query q(*db, QStringLiteral("SELECT * FROM head"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer(QStringLiteral("PM1")), 5);
    // The default code 0581 is stored as its hash only.
    EXPECT_TRUE(q.value(QStringLiteral("PM5")).isNull());
    EXPECT_TRUE(passwordhash::matches(q.text(QStringLiteral("PassHash")), SignIn::defaultCode()));
    // kToday is in February 2025, before April, so it still belongs to the school year 2024.
    EXPECT_EQ(q.integer(QStringLiteral("nendo")), 2024);
    EXPECT_EQ(q.date(QStringLiteral("date1")), kToday);
    EXPECT_EQ(q.integer(QStringLiteral("kashisuu")), 5);
    EXPECT_EQ(q.text(QStringLiteral("UserName")), QStringLiteral("Admin"));
    EXPECT_EQ(q.integer(QStringLiteral("portNo")), 12005);
    EXPECT_EQ(q.text(QStringLiteral("DataBaseName")), QStringLiteral("Book"));
    EXPECT_FALSE(q.next());
    for (const auto &def : schema::settingsTables())
        EXPECT_TRUE(tables::exists(*db, def.name));

    db->exec(QStringLiteral("UPDATE head SET meisyou = 'さくら幼稚園', PM1 = 14"));
    make.settingsStep(*db);
    // 14 and not the default 5, so the defaults were not written a second time.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT PM1 FROM head")).scalar().toInt(), 14);
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("head")), 1);
}

TEST_P(MakeTableTest, AnOldSettingsRowIsWidenedWithItsValues)
{
    TableDef head = schema::head();
    std::erase_if(head.fields, [](const FieldDef &f) {
        return f.name.startsWith(u"PathName3") || f.name.startsWith(u"PathName4") || f.name == u"PM6" || f.name == u"PM7"
               || f.name == u"PM8" || f.name == u"PM9" || f.name == u"PM10";
    });
    // Relies on meisyou being the first field of head, since the check below expects that field to
    // grow from 30 to 100.
    head.fields.front().size = 30;
    tables::create(*db, head);
    tables::insertRecord(*db, QStringLiteral("head"),
                         {{QStringLiteral("meisyou"), QStringLiteral(u"みどり小学校")}, {QStringLiteral("PM1"), 7},
                          {QStringLiteral("PathName1"), QStringLiteral("/srv/book/")}, {QStringLiteral("date1"), QDate(2020, 5, 6)}});

    MakeTable(prompter, kToday).settingsStep(*db);

    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("head"), QStringLiteral("meisyou")), 100);
    EXPECT_TRUE(tables::hasField(*db, QStringLiteral("head"), QStringLiteral("PM10")));
    EXPECT_TRUE(tables::hasField(*db, QStringLiteral("head"), QStringLiteral("PathName4")));
    Query q(*db, QStringLiteral("SELECT * FROM head"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("meisyou")), QStringLiteral(u"みどり小学校"));
    EXPECT_EQ(q.integer(QStringLiteral("PM1")), 7);
    EXPECT_EQ(q.text(QStringLiteral("PathName1")), QStringLiteral("/srv/book/"));
    EXPECT_EQ(q.date(QStringLiteral("date1")), QDate(2020, 5, 6));
    // The name used while the table is rebuilt must not be left behind.
    EXPECT_FALSE(tables::exists(*db, QStringLiteral("Head$$")));
    EXPECT_TRUE(prompter.entries.empty());
}

// A password found in the settings row is written to the file named by PGPASSFILE and removed from
// the row. If the file cannot be written, the password stays in the row and the user is told which
// file failed, so it is never lost from both places.
TEST_P(MakeTableTest, AServerPasswordKeptInTheSettingsRowMovesToThePasswordFile)
{
    QTemporaryDir temp;
    // libpq reads the variable and opens the file with the 8-bit calls: the
    // folder in a form the code page spells (on Windows).
    const QDir dir(QString::fromLocal8Bit(platform::narrowFolderPath(temp.path())));
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Made before the loop first sets the variable, and its destructor restores the old value even
    // when an ASSERT ends the test early.
    PassFileVariable passFileVariable;
    struct Case {
        QString passFile;
        bool moved;
    };
    // The second file cannot be made: a plain file stands where its folder should be.
    const Case cases[] = {{dir.filePath(QStringLiteral("conf/pgpass")), true},
                          {dir.filePath(QStringLiteral("blocker/pgpass")), false}};
    MakeTable make(prompter, kToday);
    // Run once in advance so that head has a row for the UPDATE to change.
    make.settingsStep(*db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passFile.toStdString());
        prompter.entries.clear();
        qputenv("PGPASSFILE", c.passFile.toLocal8Bit());
        // Written anew for each case, because the first one removes the password from the row. The
        // password contains a colon, the character that separates the fields of the file.
        db->exec(QStringLiteral("UPDATE head SET meisyou = 'x', HostName = 'db.school', portNo = 5433, "
                                "DataBaseName = 'Book', UserName = 'library', UserPW = 'pa:ss'"));
        make.settingsStep(*db);

        const QString left = Query(*db, QStringLiteral("SELECT UserPW FROM head")).scalar().toString();
        QFile passFile(c.passFile);
        if (c.moved) {
            // An empty and a NULL text compare equal here, so either counts as removed.
            EXPECT_EQ(left, QString());
            ASSERT_TRUE(passFile.open(QIODevice::ReadOnly));
            // The line reads host, port, database, user and password. The colon in pa:ss is
            // escaped with a backslash so that it is not taken for a separator.
            EXPECT_EQ(passFile.readAll(), QByteArray("db.school:5433:Book:library:pa\\:ss\n"));
            EXPECT_TRUE(prompter.entries.empty());
        } else {
            EXPECT_EQ(left, QStringLiteral("pa:ss"));
            EXPECT_FALSE(passFile.exists());
            ASSERT_EQ(prompter.entries.size(), 1u);
            // The message shows the path with the separators of the platform, so the expected path
            // is converted in the same way.
            EXPECT_TRUE(prompter.entries[0].text.contains(QDir::toNativeSeparators(c.passFile)));
        }
    }
}

SORAMIRU_ON_BOTH_ENGINES(MakeTableTest);

// The first two dates stand on either side of the change: 31 March 2025 still gives 2024 and 1
// April gives 2025. New Year's Day shows that the calendar year alone does not decide.
TEST(MakeTableRules, SchoolYearStartsInApril)
{
    EXPECT_EQ(MakeTable::schoolYear(QDate(2025, 3, 31)), 2024);
    EXPECT_EQ(MakeTable::schoolYear(QDate(2025, 4, 1)), 2025);
    EXPECT_EQ(MakeTable::schoolYear(QDate(2025, 1, 1)), 2024);
}

}  // namespace
