/*
 * Checks the lookup of books in a local MARC database, from the plain text rules up to the title
 * search. The rule tests need no database; the others import a TSV fixture into a temporary SQLite
 * file, search it through a server object and let the results fill a book record. The file does
 * not exist until import() or importTsv() has run, and several tests use that state to check the
 * connection error.
 */
#include "LookupTestSupport.h"

#include "lookup/MarcDb.h"
#include "lookup/MarcLookup.h"
#include "lookup/MarcTitleSearch.h"

#include <QFile>
#include <QFileInfo>

using namespace soramiru;
using namespace soramiru::test;

// Authors are separated by "//" and go into four places of at most 30 bytes each, where a kana or
// kanji counts as two. An empty part before the first separator takes no place, and a fifth author
// is dropped.
TEST(MarcRules, AuthorSplitting)
{
    const struct {
        const char16_t *authors;
        std::array<const char16_t *, 4> parts;
    } cases[] = {
        {u"A//B//C", {u"A", u"B", u"C", u""}},
        {u"//A//B", {u"A", u"B", u"", u""}},
        {u"A//B//C//D//E", {u"A", u"B", u"C", u"D"}},
        // 44 bytes without a separator within the first 30: the name fills two places.
        {u"寿限無寿限無五劫の擦り切れ海砂利水魚の水行末//次の人", {u"寿限無寿限無五劫の擦り切れ海砂", u"利水魚の水行末", u"次の人", u""}},
        // Byte 30 would be half a character: the part ends at byte 29.
        {u"aあいうえおかきくけこさしすせそたち", {u"aあいうえおかきくけこさしすせ", u"そたち", u"", u""}},
        {u"", {u"", u"", u"", u""}},
    };
    for (const auto &c : cases) {
        // The argument is a whole string, and the result has four places even for an empty one, so
        // the loop can read each index.
        const auto parts = marc::splitAuthors(QString::fromUtf16(c.authors));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(parts[i], QStringView(c.parts[i])) << QString::fromUtf16(c.authors).toStdString() << " #" << i;
    }
}

// A class is reduced to its tens for the division and to its first figure for the label colour:
// K489.5 loses its letter and gives 480, colour 4 and text 489. E and Y have fixed values and put
// a word in place of the figures in the call number. An empty class counts as 0, and text that is
// no number falls to 990.
TEST(MarcRules, ClassReductionAndCallNumber)
{
    const struct {
        const char16_t *cls;
        int division, colour;
        const char16_t *text, *call;
    } cases[] = {
        {u"E", 910, 11, u"913", u"絵本-ｱｲ-1"},
        {u"Y", 930, 12, u"933", u"洋書-ｱｲ-1"},
        {u"913.6", 910, 9, u"913", u"913-ｱｲ-1"},
        {u"", 0, 0, u"0", u"000-ｱｲ-1"},
        {u"46", 40, 0, u"46", u"046-ｱｲ-1"},
        {u"K489.5", 480, 4, u"489", u"489-ｱｲ-1"},
        {u"1.2.3", 990, 9, u"990", u"990-ｱｲ-1"},  // not a number
        {u".", 990, 9, u"990", u"990-ｱｲ-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.cls).toStdString());
        const marc::ClassInfo info = marc::reduceClass(QString::fromUtf16(c.cls));
        EXPECT_EQ(info.division, c.division);
        EXPECT_EQ(info.labelColour, c.colour);
        EXPECT_EQ(info.classText, QStringView(c.text));
        // The call number joins class, start of the reading and volume with hyphens. The class is
        // padded to three figures, so 46 becomes 046, and two bytes of the reading are kept, here
        // two half-width characters.
        EXPECT_EQ(marc::callNumber(info, QStringLiteral(u"ｱｲｳ"), QStringLiteral("1")), QStringView(c.call));
    }
    // The reading is cut by bytes: one full-width character is two.
    EXPECT_EQ(marc::callNumber(marc::reduceClass(QStringLiteral("913")), QStringLiteral(u"アイ"), {}), u"913-ア-");
}

// The nine figures are weighted 10 down to 2, and the check character brings the sum to a multiple
// of 11. For 483400001 the sum is 40+72+24+28+2 = 166, which leaves 1, so 10 is missing and is
// written X. 403328001 gives 139, remainder 7, hence 4; 400000002 gives 44, remainder 0, hence 0
// and not 11.
TEST(MarcRules, Isbn10CheckCharacter)
{
    EXPECT_EQ(marc::isbn10CheckChar(u"483400001"), u'X');
    EXPECT_EQ(marc::isbn10CheckChar(u"403328001"), u'4');
    EXPECT_EQ(marc::isbn10CheckChar(u"400000002"), u'0');
}

// Puts a MARC lookup and a title search on top of the common fixture. Both work on the database at
// path, which is only a name until a test imports something.
class MarcDatabase : public LookupFixture {
protected:
    MarcDatabase()
        : path(dir.filePath(QStringLiteral("marc.sqlite"))),
          marc(lookup, prompter, marcdb::sqliteServerFactory(), [this] { return path; }),
          titleSearch(marc)
    {
    }
    void import()
    {
        const auto result = marcdb::importTsv(path, QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv"));
        // A failed assertion here leaves import() only; the calling test would go on with whatever
        // was imported.
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
    }
    QString t(const char *field) const { return record.text(QString::fromLatin1(field)); }

    QString path;
    MarcLookup marc;
    MarcTitleSearch titleSearch;
};

// The fixture has seven entries: five new books, one repeat and one that is skipped. On the second
// import the five and the repeat all meet a stored book, which makes 6 updates and no addition.
TEST_F(MarcDatabase, ImportAddsEachBookOnceAndReplacesItOnTheNextImport)
{
    qint64 lastDone = -1;
    const auto first = marcdb::importTsv(path, QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv"),
                                         [&](qint64 done, qint64 total) {
                                             EXPECT_LE(done, total);
                                             lastDone = done;
                                         });
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(first.added, 5);    // the second copy of a book is the same book
    EXPECT_EQ(first.updated, 1);
    EXPECT_EQ(first.skipped, 1);  // a line without a title
    // Progress is counted in bytes of the text, so the last call must report the whole file size,
    // skipped line included.
    EXPECT_EQ(lastDone, QFile(QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv")).size());
    const auto second = marcdb::importTsv(path, QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv"));
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.updated, 6);

    // A text that cannot be read is reported through the result, not by an exception.
    EXPECT_FALSE(marcdb::importTsv(path, dir.filePath(QStringLiteral("missing.txt"))).ok());
}

// The review of a MARC text: a dry run counts and lists what the import would
// do, writes nothing and makes no database file.
TEST_F(MarcDatabase, DryRunReviewsWithoutWriting)
{
    const QString text = QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/marc.tsv");
    // The empty argument is the progress callback, left out here; true asks for the dry run.
    const auto dry = marcdb::importTsv(path, text, {}, true);
    ASSERT_TRUE(dry.ok()) << dry.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The repeat inside the text is recognised although nothing has been stored that it could be
    // compared with.
    EXPECT_EQ(dry.review.added, 5);
    EXPECT_EQ(dry.review.updated, 1);
    ASSERT_EQ(dry.review.problems.size(), 1u);
    EXPECT_EQ(dry.review.problems[0].line, 5);
    EXPECT_TRUE(dry.review.problems[0].skipped);

    // A real import fills the same review, and its 5 additions show that the dry run before it had
    // stored nothing.
    const auto written = marcdb::importTsv(path, text);
    EXPECT_EQ(written.review.added, 5);
    // With the books stored, a dry run compares against them: the 5 additions turn into updates, 6
    // with the repeat.
    const auto again = marcdb::importTsv(path, text, {}, true);
    EXPECT_EQ(again.review.added, 0);
    EXPECT_EQ(again.review.updated, 6);
    EXPECT_EQ(marcdb::importTsv(path, text).review.updated, 6);
}

TEST_F(MarcDatabase, ServerMatchesPartsOfTextAndWholeKeys)
{
    import();
    // Title, authors and publisher match any part of the text and must all fit when several are
    // given, while an ISBN must match as a whole. The ISBN ignores the case of its check
    // character, so 483400001x finds the book.
    const struct {
        const char *name;
        QString title, authors, publisher, isbn;
        int hits;
    } cases[] = {
        {"part of a title", QStringLiteral(u"ぐり"), {}, {}, {}, 1},
        {"title in either case", QStringLiteral("the VERY"), {}, {}, {}, 1},
        {"author and publisher together", {}, QStringLiteral(u"佐藤"), QStringLiteral(u"講談"), {}, 1},
        {"publisher", {}, {}, QStringLiteral(u"講談社"), {}, 2},
        {"ISBN-10 exactly", {}, {}, {}, QStringLiteral("483400001x"), 1},
        {"part of an ISBN is no match", {}, {}, {}, QStringLiteral("48340000"), 0},
        {"ISBN of a set of two volumes", {}, {}, {}, QStringLiteral("4065123453"), 2},
        {"percent is a plain character", QStringLiteral("%"), {}, {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no search key is carried over from the case before.
        marcdb::SqliteMarcServer server;
        server.setDatabasePath(path);
        server.open();
        server.setTitle(c.title);
        server.setAuthors(c.authors);
        server.setPublisher(c.publisher);
        server.setIsbn(c.isbn);
        server.search();
        EXPECT_FALSE(server.hasError());
        EXPECT_EQ(server.hitCount(), c.hits);
    }

    // Hits are walked like a cursor: search() stands on the first one, and nextRecord() moves on.
    // Past the end the fields read as empty instead of repeating the last hit.
    marcdb::SqliteMarcServer server;
    server.setDatabasePath(path);
    server.open();
    server.setPublisher(QStringLiteral(u"講談社"));
    server.search();
    // Taken while the server stands on the first hit, so it is the key of volume 2.
    const QString key = server.recordKey();
    EXPECT_EQ(server.volumeMark(), u"2");
    server.nextRecord();
    EXPECT_EQ(server.volumeMark(), u"3");
    server.nextRecord();
    EXPECT_EQ(server.title(), u"");  // past the last hit

    // The two volumes share an ISBN, so only the record key can pick out one of them; that is why
    // the search by key finds 1 where the ISBN found 2.
    marcdb::SqliteMarcServer byKey;
    byKey.setDatabasePath(path);
    byKey.open();
    byKey.setRecordKey(key);
    byKey.search();
    EXPECT_EQ(byKey.hitCount(), 1);
    // The two forms end in different check digits. For 406512345 the weighted sum is 173,
    // remainder 8 by 11, so the last figure is 3, not the 4 of the long form.
    EXPECT_EQ(byKey.isbn(), u"4065123453");  // ISBN-10 of 978-4-06-512345-4

    // A search without any key is an error, not a search that lists the whole database.
    marcdb::SqliteMarcServer noKeys;
    noKeys.setDatabasePath(path);
    noKeys.open();
    noKeys.search();
    EXPECT_TRUE(noKeys.hasError());

    // SQLite by default creates a file that is missing. Here open() has to throw instead, or a
    // wrong path would look like an empty database.
    marcdb::SqliteMarcServer missing;
    missing.setDatabasePath(dir.filePath(QStringLiteral("none.sqlite")));
    EXPECT_THROW(missing.open(), MarcConnectionError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.sqlite"))));  // not created by trying
}

TEST_F(MarcDatabase, LookupByIsbnFillsEmptyFieldsAndReplacesTheClassFields)
{
    import();
    // Three kinds of field are prepared: syomei2 is typed text that must stay, while syomei3 and
    // seikyu hold old values that must be replaced, even by nothing.
    record.setValue(QStringLiteral("syomei2"), QStringLiteral(u"手入力"));
    record.setValue(QStringLiteral("syomei3"), QStringLiteral(u"古い副題"));
    record.setValue(QStringLiteral("seikyu"), QStringLiteral("000-X-"));
    EXPECT_EQ(marc.lookupMarcByIsbn(QStringLiteral("9784834000016"), record), LookupOutcome::Applied);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(t("syomei2"), u"手入力");
    EXPECT_TRUE(record.isEmpty(QStringLiteral("syomei3")));  // replaced by the record's empty subtitle
    EXPECT_EQ(t("syomei1"), u"こどものとも傑作集");
    EXPECT_EQ(t("cyosya1"), u"なかがわりえこ");
    EXPECT_EQ(t("cyosya2"), u"おおむらゆりこ");
    EXPECT_EQ(t("key1"), u"ｸﾞﾘﾄｸﾞﾗ");
    EXPECT_EQ(t("key2"), u"ﾅｶｶﾞﾜ ﾘｴｺ");
    EXPECT_EQ(t("syuppansya"), u"福音館書店");
    EXPECT_EQ(t("syuppannen"), u"1967");
    EXPECT_EQ(t("kakaku"), u"900");
    // Built from the new record: class E gives the word, the author reading the two characters,
    // and the missing volume leaves a bare hyphen at the end. The typed 000-X- is gone.
    EXPECT_EQ(t("seikyu"), u"絵本-ﾅｶ-");
    EXPECT_EQ(t("biko"), u"913");
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 910.0);
    EXPECT_EQ(record.value(QStringLiteral("yobi1_ID")).toInt(), 11);
    // Was empty before the lookup and so receives 1; the title search test below starts with 3 and
    // keeps it.
    EXPECT_EQ(record.value(QStringLiteral("HKN_ID")).toInt(), 1);
}

// The order of the cases matters: the first needs the database to be missing, the others need it
// filled.
TEST_F(MarcDatabase, LookupByIsbnMessages)
{
    const struct {
        const char *isbn;
        QString message;
    } cases[] = {
        {"9784834000016", marcmsg::kCannotConnect},  // before the import: no database yet
        {"9784065123454", marcmsg::kNotFound},        // two volumes share it
        {"9784001103014", marcmsg::kNotFound},
        {"97840", QString()},                          // not nine digits after 978: no message
    };
    bool imported = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isbn);
        // Emptied for each case, so texts() holds the messages of this one lookup only.
        prompter.entries.clear();
        MemoryBookRecord fresh;
        EXPECT_EQ(marc.lookupMarcByIsbn(QString::fromLatin1(c.isbn), fresh), LookupOutcome::Failed);
        EXPECT_EQ(prompter.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_TRUE(fresh.values().isEmpty());
        // Imports after the first case and only once. The same marc object then finds the
        // database, so an earlier failure to connect must not stick.
        if (!imported) {
            import();
            imported = true;
        }
    }
}

// Unlike the lookup by ISBN, a fetch from the list overwrites typed text in the fields it lists.
// HKN_ID is not overwritten, which the 3 set below checks.
TEST_F(MarcDatabase, TitleSearchListsHitsAndFetchReplacesTheListedFields)
{
    import();
    titleSearch.title = QStringLiteral("ABC");
    titleSearch.search();
    ASSERT_EQ(titleSearch.hits().size(), 2u);
    EXPECT_TRUE(titleSearch.fetchEnabled());
    EXPECT_EQ(titleSearch.hits()[0].publisher, u"講談社");

    record.setValue(QStringLiteral("syomei2"), QStringLiteral(u"手入力"));
    record.setValue(QStringLiteral("HKN_ID"), 3);
    EXPECT_EQ(titleSearch.fetch(0, record), MarcTitleSearch::After::Close);
    EXPECT_EQ(t("syomei2"), u"ABC");  // everything listed is replaced
    EXPECT_EQ(t("syomei3"), u"DEF");
    // Twelve figures: the ISBN is kept without its check digit.
    EXPECT_EQ(t("ISBN"), u"978406512345");
    EXPECT_EQ(t("cyosya1"), u"山田太郎");
    EXPECT_EQ(t("cyosya4"), u"田中次郎");
    EXPECT_EQ(t("key1"), u"ｴｰﾋﾞｰｼｰ");
    // 913 from the class, two characters of the first author's reading, and volume 2 of the hit at
    // index 0.
    EXPECT_EQ(t("seikyu"), u"913-ﾔﾏ-2");
    EXPECT_EQ(t("biko"), u"913");
    EXPECT_EQ(t("kakaku"), u"1500");
    EXPECT_EQ(record.value(QStringLiteral("yobi1_ID")).toInt(), 9);
    EXPECT_EQ(record.value(QStringLiteral("HKN_ID")).toInt(), 3);

    // A foreign book whose ISBN is a full-width blank gets no ISBN.
    titleSearch.title = QStringLiteral("caterpillar");
    titleSearch.search();
    ASSERT_EQ(titleSearch.hits().size(), 1u);
    // Goes into the record that still holds the first book. If empty values were skipped, that
    // book's ISBN and second author would stay and be mixed into this one.
    EXPECT_EQ(titleSearch.fetch(0, record), MarcTitleSearch::After::Close);
    EXPECT_TRUE(record.isEmpty(QStringLiteral("ISBN")));
    EXPECT_EQ(t("seikyu"), u"洋書-ｶｰ-");
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 930.0);
    EXPECT_TRUE(record.isEmpty(QStringLiteral("cyosya2")));  // emptied places are written too
}

// One search object goes through a missing database, hits, an error and an empty result. An error
// leaves the list as it was, but a search that ran and found nothing empties it.
TEST_F(MarcDatabase, TitleSearchErrorsAndEmptyResults)
{
    titleSearch.title = QStringLiteral("ABC");
    titleSearch.search();  // no database yet
    EXPECT_EQ(prompter.texts(), QStringList{marcmsg::kCannotConnect});
    EXPECT_FALSE(titleSearch.fetchEnabled());

    import();
    titleSearch.search();
    ASSERT_EQ(titleSearch.hits().size(), 2u);
    titleSearch.title.clear();
    titleSearch.search();  // no key: the server reports an error, the list stays
    EXPECT_EQ(prompter.texts().last(), marcmsg::kWindowNotFound);
    EXPECT_EQ(titleSearch.hits().size(), 2u);
    titleSearch.title = QStringLiteral(u"存在しない");
    titleSearch.search();  // nothing found: the list does not keep the last search's hits
    EXPECT_TRUE(titleSearch.hits().empty());
    // Index 0 no longer exists in the emptied list: fetch() must check it, write nothing and keep
    // the window open.
    EXPECT_EQ(titleSearch.fetch(0, record), MarcTitleSearch::After::StayOpen);
    EXPECT_TRUE(record.values().isEmpty());
}
