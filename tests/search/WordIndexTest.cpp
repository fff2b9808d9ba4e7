// The fast word and reading searches against the plain LIKE statements, on
// generated catalogues, and after the catalogue changed by other routes.

#include "search/Catalogue.h"
#include "search/HeldBuild.h"

#include "support/DataFixtures.h"

#include "core/db/DataHolders.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/books/BookBatch.h"
#include "core/books/BookStore.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"
#include "core/tables/TableMerge.h"
#include "core/tables/TableRepair.h"
#include "search/BookSearch.h"
#include "search/WordIndex.h"

#include <QCoreApplication>
#include <QDir>

#include <random>

using namespace soramiru;
using namespace soramiru::search;
using namespace soramiru::test;

namespace {

// A query of 1 to 4 characters: a piece of a stored text in either case,
// or characters drawn from the pieces.
QString randomWord(std::mt19937 &rng, const QStringList &pieces)
{
    QString source;
    for (int i = 0; i < 3; ++i)
        source += pieces[int(rng() % pieces.size())];
    source.remove(u' ');
    source.remove(QChar(0x3000));
    const int len = 1 + int(rng() % 4);
    const int from = int(rng() % std::max<qsizetype>(1, source.size() - len + 1));
    QString w = source.mid(from, len);
    switch (rng() % 3) {
    case 0: return w.toLower();
    case 1: return w.toUpper();
    default: return w;
    }
}

void expectSameWordAnswers(BookSearch &search, std::mt19937 &rng, int queries)
{
    QStringList inputs{QStringLiteral(" "), QStringLiteral("　 "), QStringLiteral("%"), QStringLiteral("_"),
                       QStringLiteral("\\"), QStringLiteral("'"), QStringLiteral("%%"), QStringLiteral("ｂ"),
                       QStringLiteral("b"), QStringLiteral("É"), QStringLiteral("ß"), QStringLiteral("存在しない")};
    for (int i = 0; i < queries; ++i) {
        const int words = 1 + int(rng() % 4);
        QStringList parts;
        for (int w = 0; w < words; ++w)
            parts << randomWord(rng, wordPieces());
        inputs << parts.join(rng() % 2 ? QStringLiteral(" ") : QStringLiteral("　"));
    }
    int nonEmpty = 0;
    for (const QString &input : inputs) {
        const QStringList words = *wordSlots(input);
        const QList<qint64> fast = search.wordRowsByIndex(words);
        ASSERT_EQ(fast, search.wordRowsByStatement(words)) << input.toStdString();
        nonEmpty += !fast.isEmpty();
    }
    EXPECT_GT(nonEmpty, inputs.size() / 3);  // the queries do find books
}

void expectSameReadingAnswers(BookSearch &search, std::mt19937 &rng, int queries)
{
    for (int i = 0; i < queries; ++i) {
        std::optional<QString> title, author;
        if (rng() % 4)
            title = randomWord(rng, readingPieces()).left(int(rng() % 4));
        if (rng() % 3 == 0 || !title)
            author = randomWord(rng, readingPieces()).left(int(rng() % 4));
        ASSERT_EQ(search.readingRowsByIndex(title, author), search.readingRowsByStatement(title, author))
            << title.value_or(QStringLiteral("-")).toStdString() << " / "
            << author.value_or(QStringLiteral("-")).toStdString();
    }
}

class WordIndexTest : public DataTablesTest {
protected:
    WordIndex index;
};

TEST_P(WordIndexTest, AnswersAsTheLikeStatementOnAGeneratedCatalogue)
{
    fillCatalogue(*db, 3000, 7);
    // Two open loans of one book: both statement and index list it twice.
    db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (5, '000001', '1')"));
    db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (5, '000002', '1')"));
    BookSearch search(*db, prompter, &index);
    std::mt19937 rng(11);
    expectSameWordAnswers(search, rng, 300);
    expectSameReadingAnswers(search, rng, 200);
    EXPECT_EQ(index.rebuildCount(), 1);
    EXPECT_EQ(search.wordRowsByIndex({}).count(5), 2);
}

TEST_P(WordIndexTest, MissingFieldsJoinAsEmptyAndTypedWildcardsMatchThemselves)
{
    insertBook(*db, 1, {QVariant(), QStringLiteral("ぐりとぐら"), QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), QVariant(), QVariant()});
    insertBook(*db, 2, {QStringLiteral("100%の本"), QStringLiteral("a_b"), QString(), QStringLiteral("o'clock"),
                        QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("ﾈｺ"), QVariant()});
    insertBook(*db, 3, {QStringLiteral("100の本"), QStringLiteral("axb"), QString(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), QStringLiteral("ﾈｺabc"), QVariant()});
    BookSearch search(*db, prompter, &index);
    const QList<std::pair<QStringList, QList<qint64>>> cases{
        {{QStringLiteral("ぐら")}, {1}},
        {{QStringLiteral("%の")}, {2}},
        {{QStringLiteral("A_B")}, {2}},
        {{QStringLiteral("O'CLOCK")}, {2}},
        {{QStringLiteral("の本"), QStringLiteral("ﾈｺ")}, {2, 3}},
        {{QStringLiteral("ﾈｺABC")}, {3}},
        {{}, {1, 2, 3}},
    };
    for (const auto &[words, expected] : cases) {
        EXPECT_EQ(search.wordRowsByIndex(words), expected) << words.join(u'|').toStdString();
        EXPECT_EQ(search.wordRowsByStatement(words), expected) << words.join(u'|').toStdString();
    }
    // The reading search keeps the case: "ABC" is not "abc".
    EXPECT_EQ(search.readingRowsByIndex(QStringLiteral("ﾈｺa"), std::nullopt), QList<qint64>{3});
    EXPECT_TRUE(search.readingRowsByIndex(QStringLiteral("ﾈｺA"), std::nullopt).isEmpty());
    EXPECT_TRUE(search.readingRowsByStatement(QStringLiteral("ﾈｺA"), std::nullopt).isEmpty());
    // "%%" of both empty inputs: every book, missing readings too.
    EXPECT_EQ(search.readingRowsByIndex(QString(), QString()), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(search.readingRowsByStatement(QString(), QString()), (QList<qint64>{1, 2, 3}));
}

TEST_P(WordIndexTest, FollowsChangesMadeByAnyRoute)
{
    fillCatalogue(*db, 400, 3);
    BookSearch search(*db, prompter, &index);
    std::mt19937 rng(5);
    const QStringList probe{QStringLiteral("ねこ")};
    ASSERT_EQ(search.wordRowsByIndex(probe), search.wordRowsByStatement(probe));

    // Plain SQL: insert, change, delete.
    insertBook(*db, 9001, {QStringLiteral("ゆきだるま")});
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'ゆきがっせん' WHERE BOOK_ID = 10"));
    db->exec(QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID = 11"));
    db->exec(QStringLiteral("UPDATE BOOK SET BOOK_ID = 9002 WHERE BOOK_ID = 12"));
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("ゆき")}), (QList<qint64>{10, 9001}));
    expectSameWordAnswers(search, rng, 40);
    EXPECT_EQ(index.rebuildCount(), 1);  // read only what changed

    // A writer that says what it changed inside a transaction that then
    // rolls back: the index keeps what the catalogue still holds.
    {
        Transaction tx(*db);
        db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'まぼろし' WHERE BOOK_ID = 10"));
        index.booksChanged({10});
        tx.rollback();
    }
    EXPECT_TRUE(search.wordRowsByIndex({QStringLiteral("まぼろし")}).isEmpty());
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("ゆきがっせん")}), QList<qint64>{10});

    // The log emptied by hand and numbering from the start again.
    db->exec(QStringLiteral("DELETE FROM SRCHLOG"));
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'ふゆやすみ' WHERE BOOK_ID = 20"));
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("ふゆやすみ")}), QList<qint64>{20});

    // The CSV import replacing the table, then the repair and a merge.
    const QString csv = path(QStringLiteral("BOOK.CSV"));
    ASSERT_EQ(tableio::tableToCsv(*db, QStringLiteral("BOOK"), csv, prompter), tableio::WriteResult::Written);
    tables::empty(*db, QStringLiteral("BOOK"));
    EXPECT_TRUE(search.wordRowsByIndex(probe).isEmpty());
    const auto imported = tableio::csvToTable(*db, csv, QStringLiteral("BOOK"), 0, prompter);
    ASSERT_FALSE(imported.stopped) << prompter.texts().join(u'\n').toStdString();
    expectSameWordAnswers(search, rng, 40);
    expectSameReadingAnswers(search, rng, 40);
    tables::repair(*db, QStringLiteral("BOOK"));
    tables::optimise(*db, QStringLiteral("BOOK"));
    tables::compact(*db);
    expectSameWordAnswers(search, rng, 20);

    // A merge from another catalogue's data folder.
    QTemporaryDir other;
    {
        auto source = Database::openSqlite(QDir(other.path()).filePath(TDM::dataFileName()), QStringLiteral("merge"));
        MakeTable(prompter).createAndConvertDataTables(*source);
        insertBook(*source, 1, {QStringLiteral("かわったほん")});
        insertBook(*source, 8000, {QStringLiteral("まぜたほん")});
    }
    const auto merged = tableio::mergeTable(*db, other.path(), QStringLiteral("BOOK"), tableio::MergeMode::Update);
    ASSERT_TRUE(merged.error.isEmpty()) << merged.error.toStdString();
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("ほん")}), (QList<qint64>{1, 8000}));
    expectSameWordAnswers(search, rng, 20);

    // The table made anew (its triggers go with it) and filled again.
    db->exec(QStringLiteral("DROP TABLE BOOK"));
    db->forgetLayout(QStringLiteral("BOOK"));
    db->exec(db->dialect().createTableSql(schema::book()));
    db->forgetLayout(QStringLiteral("BOOK"));
    insertBook(*db, 1, {QStringLiteral("あたらしい本")});
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("あたらしい")}), QList<qint64>{1});
    EXPECT_TRUE(search.wordRowsByIndex(probe).isEmpty());
}

// Each searched field edited alone, as the book window writes a correction:
// the change log gets the book, and another workstation's index, already
// built, finds the new value without reading the catalogue again.
TEST_P(WordIndexTest, AnEditOfAnySearchedFieldAloneReachesAnotherWorkstation)
{
    insertBook(*db, 1, {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"), QStringLiteral("c1"),
                        QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("k"),
                        QStringLiteral("ﾀ"), QStringLiteral("ﾁ")});
    auto second = scratch->openAnother();
    WordIndex there;
    BookSearch elsewhere(*second, prompter, &there);
    ASSERT_EQ(elsewhere.wordRowsByIndex({}), QList<qint64>{1});
    enum Found { Word, TitleReading, AuthorReading, NotLogged };
    const struct {
        const char *field;
        QVariant value;
        Found found;
    } cases[] = {
        {"syomei1", QStringLiteral("ほしのシリーズ"), Word},
        {"syomei2", QStringLiteral("ほしのほん"), Word},
        {"syomei3", QStringLiteral("ほしのふくだい"), Word},
        {"cyosya1", QStringLiteral("ほしのいちろう"), Word},
        {"cyosya2", QStringLiteral("ほしのじろう"), Word},
        {"cyosya3", QStringLiteral("ほしのさぶろう"), Word},
        {"cyosya4", QStringLiteral("ほしのしろう"), Word},
        {"kenmei1", QStringLiteral("ほしのはなし"), Word},
        {"key1", QStringLiteral("ﾎｼﾉﾎﾝ"), TitleReading},
        {"key2", QStringLiteral("ﾎｼﾉｼﾛｳ"), AuthorReading},
        {"kakaku", 1200, NotLogged},  // not searched: no entry, no work elsewhere
    };
    BookStore store(*db);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        Query top(*db, QStringLiteral("SELECT COALESCE(MAX(SEQ),0) FROM SRCHLOG"));
        const qint64 before = top.scalar().toLongLong();
        ASSERT_TRUE(store.update(1, BookRow{{QString::fromLatin1(c.field), c.value}}));
        Query logged(*db, QStringLiteral("SELECT COUNT(*) FROM SRCHLOG WHERE BOOK_ID = 1 AND SEQ > :PM1"));
        logged.bind(QStringLiteral("PM1"), before);
        EXPECT_EQ(logged.scalar().toLongLong() > 0, c.found != NotLogged);
        const QString v = c.value.toString();
        switch (c.found) {
        case Word: EXPECT_EQ(elsewhere.wordRowsByIndex({v}), QList<qint64>{1}); break;
        case TitleReading: EXPECT_EQ(elsewhere.readingRowsByIndex(v, std::nullopt), QList<qint64>{1}); break;
        case AuthorReading: EXPECT_EQ(elsewhere.readingRowsByIndex(std::nullopt, v), QList<qint64>{1}); break;
        case NotLogged: break;
        }
    }
    // The number itself: the book is found under its new one.
    ASSERT_TRUE(store.update(1, BookRow{{QStringLiteral("BOOK_ID"), 7}}));
    EXPECT_EQ(elsewhere.wordRowsByIndex({QStringLiteral("ほしのほん")}), QList<qint64>{7});
    EXPECT_EQ(elsewhere.readingRowsByIndex(std::nullopt, QStringLiteral("ﾎｼﾉ")), QList<qint64>{7});
    EXPECT_EQ(there.rebuildCount(), 1);
}

// The imports write new books in multi-row statements: the log sees each
// one, and a batch rolled back leaves nothing behind.
TEST_P(WordIndexTest, FindsBooksWrittenInBatches)
{
    fillCatalogue(*db, 50, 3);
    BookSearch search(*db, prompter, &index);
    const QStringList word{QStringLiteral(u"とりこみ")};
    ASSERT_TRUE(search.wordRowsByIndex(word).isEmpty());
    auto write = [&](int from, bool commit) {
        Transaction tx(*db);
        BookBatchInsert batch(*db);
        for (int i = from; i < from + 1500; ++i)
            batch.add(BookBatchInsert::convert({{QStringLiteral("BOOK_ID"), i},
                                                {QStringLiteral("syomei2"), QStringLiteral(u"とりこみ%1").arg(i)},
                                                {QStringLiteral("key1"), i == 10234 ? QStringLiteral("ﾄﾘｺﾐ") : QString()}}));
        batch.flush();
        if (commit)
            tx.commit();
    };
    write(10000, true);
    write(20000, false);
    const QList<qint64> found = search.wordRowsByIndex(word);
    EXPECT_EQ(found.size(), 1500);
    EXPECT_EQ(found.front(), 10000);
    EXPECT_EQ(found.back(), 11499);
    EXPECT_EQ(found, search.wordRowsByStatement(word));
    EXPECT_EQ(search.readingRowsByIndex(QStringLiteral("ﾄﾘｺﾐ"), std::nullopt), QList<qint64>{10234});
    EXPECT_EQ(index.rebuildCount(), 1);  // read only what changed
}

TEST_P(WordIndexTest, ExactWhateverOrderTheWritersCommitIn)
{
    fillCatalogue(*db, 50, 9);
    auto importer = scratch->openAnother();
    auto desk = scratch->openAnother();
    BookSearch search(*db, prompter, &index);
    const QStringList imported{QStringLiteral("インポート")};
    EXPECT_TRUE(search.wordRowsByIndex(imported).isEmpty());

    const auto deskChange = [&] {
        desk->exec(QStringLiteral("UPDATE BOOK SET syomei2 = 'べつのほん' WHERE BOOK_ID = 1"));
    };
    // SQLite lets one writer in at a time: there the desk's change commits
    // before the import begins. A server lets it commit in the middle, with
    // log numbers above all of the import's.
    const bool oneWriter = GetParam() == Engine::SQLite;
    if (oneWriter)
        deskChange();
    {
        Transaction import(*importer);
        for (int i = 0; i < 200; ++i)
            insertBook(*importer, 5000 + i, {QStringLiteral("インポート本%1").arg(i)});
        EXPECT_TRUE(search.wordRowsByIndex(imported).isEmpty());
        if (!oneWriter)
            deskChange();
        EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("べつのほん")}), QList<qint64>{1});
        import.commit();
    }
    EXPECT_EQ(search.wordRowsByIndex(imported).size(), 200);
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("本199")}), QList<qint64>{5199});
    EXPECT_EQ(index.rebuildCount(), 1);

    // What a restore leaves: an entry without a book above every number.
    db->exec(QStringLiteral("INSERT INTO SRCHLOG (SEQ, BOOK_ID) SELECT MAX(SEQ) + 1000, NULL FROM SRCHLOG"));
    EXPECT_EQ(search.wordRowsByIndex(imported).size(), 200);
    EXPECT_EQ(index.rebuildCount(), 2);
    // The log set back to an older state: its newest numbers gone.
    db->exec(QStringLiteral("DELETE FROM SRCHLOG WHERE SEQ > (SELECT MIN(SEQ) FROM SRCHLOG)"));
    EXPECT_EQ(search.wordRowsByIndex(imported).size(), 200);
    EXPECT_EQ(index.rebuildCount(), 3);
    if (!oneWriter) {
        // A log of the layout before transaction ids, brought back by a restore.
        db->exec(QStringLiteral("ALTER TABLE srchlog DROP COLUMN xid"));
        db->forgetLayout(QStringLiteral("SRCHLOG"));
        insertBook(*desk, 7001, {QStringLiteral("ふるいログ")});
        EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("ふるいログ")}), QList<qint64>{7001});
        EXPECT_EQ(index.rebuildCount(), 4);
    }
}

TEST_P(WordIndexTest, ABuildInTheBackgroundIsTakenOverAndCaughtUp)
{
    fillCatalogue(*db, 800, 21);
    index.buildInBackground([this] { return scratch->openAnother(); });
    // Changes while it reads, or after: the log brings them in either way.
    insertBook(*db, 9001, {QStringLiteral("うしろでよんだ本")});
    db->exec(QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID = 3"));
    BookSearch search(*db, prompter, &index);
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("うしろで")}), QList<qint64>{9001});
    EXPECT_EQ(index.rebuildCount(), 1);  // the one made in the background
    EXPECT_FALSE(search.wordRowsByIndex({}).contains(3));
    std::mt19937 rng(23);
    expectSameWordAnswers(search, rng, 60);
    expectSameReadingAnswers(search, rng, 40);
}

// Before the data is replaced a build still reading stops at its next
// batch; afterwards the index keeps nothing of it and builds again, in the
// background, from the data as it is then.
TEST_P(WordIndexTest, ABuildAskedToLetGoStopsAndBuildsAgainFromTheReplacedData)
{
    fillCatalogue(*db, 800, 29);
    HeldBuild held;
    index.buildInBackground([this] { return scratch->openAnother(); });
    held.waitUntilReading();
    {
        const dataholders::Replacement replacing;
        EXPECT_TRUE(held.askedToStop());
        db->exec(QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID > 400"));
        insertBook(*db, 9001, {QStringLiteral("いれかえた本")});
    }
    held.letGo();  // were it not stopped, the search would wait for it
    BookSearch search(*db, prompter, &index);
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral("いれかえた")}), QList<qint64>{9001});
    EXPECT_EQ(index.bookCount(), 401);
    EXPECT_EQ(index.rebuildCount(), 1);  // the new build's, taken over
    std::mt19937 rng(31);
    expectSameWordAnswers(search, rng, 40);
}

// A server whose database has a Japanese locale upper-cases more than ASCII
// (the small Roman numerals ⅰ…ⅹ among others): the index folds as it does.
// The database is made on the test server with the locale ja_JP.UTF-8,
// which the machine running the server must have generated.
TEST(WordIndexJapaneseLocale, AnswersAsTheLikeStatementInAJapaneseDatabase)
{
    const auto server = testServer();
    if (!server) {
        if (serverRequired())
            FAIL() << "SORAMIRU_TEST_PG is not set but CI requires PostgreSQL";
        GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";
    }
    const QString name = QStringLiteral("soramiru_ja_%1").arg(QCoreApplication::applicationPid());
    auto admin = Database::openPostgres(*server, QStringLiteral("ja-admin"));
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    try {
        admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                   "LC_COLLATE 'ja_JP.UTF-8' LC_CTYPE 'ja_JP.UTF-8'")
                        .arg(name));
    } catch (const DbError &e) {
        if (serverRequired())
            FAIL() << "the test server has no ja_JP.UTF-8 locale: " << e.message().toStdString();
        GTEST_SKIP() << "the test server has no ja_JP.UTF-8 locale (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)";
    }
    struct Drop {
        Database &admin;
        QString name;
        ~Drop()
        {
            try {
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
            } catch (const DbError &) {
            }
        }
    } drop{*admin, name};

    ServerSettings japanese = *server;
    japanese.database = name;
    auto db = Database::openPostgres(japanese, QStringLiteral("ja"));
    RecordingPrompter prompter;
    MakeTable(prompter).createAndConvertDataTables(*db);
    ASSERT_EQ(Query(*db, QStringLiteral("SELECT UPPER(:PM1)")).bind(QStringLiteral("PM1"), QStringLiteral(u"ⅱ")).scalar().toString(),
              QStringLiteral(u"Ⅱ"))
        << "not a Japanese-locale database";
    fillCatalogue(*db, 1500, 13);
    insertBook(*db, 90001, {QStringLiteral(u"さんすうⅱ")});
    insertBook(*db, 90002, {QStringLiteral(u"こくごⅡ"), QStringLiteral(u"ⅰねんせい")});
    insertBook(*db, 90003, {QStringLiteral(u"ｓａｎｓｕｕ"), QStringLiteral(u"ＡＢＣのほん")});

    WordIndex index;
    BookSearch search(*db, prompter, &index);
    for (const QString &word : {QStringLiteral(u"ⅱ"), QStringLiteral(u"Ⅱ"), QStringLiteral(u"さんすうⅱ"),
                                QStringLiteral(u"ⅰね"), QStringLiteral(u"ＳＡＮ"), QStringLiteral(u"ａｂｃ")})
        EXPECT_EQ(search.wordRowsByIndex({word}), search.wordRowsByStatement({word})) << word.toStdString();
    EXPECT_EQ(search.wordRowsByIndex({QStringLiteral(u"ⅱ")}), (QList<qint64>{90001, 90002}));
    std::mt19937 rng(17);
    expectSameWordAnswers(search, rng, 200);
    expectSameReadingAnswers(search, rng, 100);
}

// Where the change log cannot be set up (here: BOOK is a view, which takes no
// such triggers) the searches run their plain statements.
TEST(WordIndexFallback, SearchesWithTheStatementsWhenTheLogCannotBeMade)
{
    ScratchDatabase scratch(Engine::SQLite);
    Database &db = *scratch.get();
    RecordingPrompter prompter;
    MakeTable(prompter).createAndConvertDataTables(db);
    insertBook(db, 1, {QStringLiteral("ぐりとぐら")});
    db.exec(QStringLiteral("ALTER TABLE BOOK RENAME TO BOOK_T"));
    db.exec(QStringLiteral("CREATE VIEW BOOK AS SELECT * FROM BOOK_T"));
    db.forgetAllLayouts();
    WordIndex index;
    BookSearch search(db, prompter, &index);
    search.wordSearch(QStringLiteral("ぐら"));
    EXPECT_EQ(search.rows(), QList<qint64>{1});
    EXPECT_FALSE(index.available(db));
    EXPECT_EQ(index.rebuildCount(), 0);
}

SORAMIRU_ON_BOTH_ENGINES(WordIndexTest);

}  // namespace
