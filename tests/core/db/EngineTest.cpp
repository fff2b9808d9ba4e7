// The engine layer on both engines: every case runs on SQLite and PostgreSQL.

#include "support/TestDatabases.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::ScratchDatabase;

namespace {

// One field of each type the tests store, with ID as primary key and one index on Title. Title is
// declared with 10, a small size that the truncation test can overrun with a few characters.
TableDef sampleTable(const QString &name = QStringLiteral("Sample"))
{
    return {name,
            {field(QStringLiteral("ID"), FieldType::Integer), textField(QStringLiteral("Title"), 10),
             field(QStringLiteral("Price"), FieldType::Money), field(QStringLiteral("Ratio"), FieldType::Float),
             field(QStringLiteral("Flag"), FieldType::Boolean), field(QStringLiteral("Day"), FieldType::Date),
             field(QStringLiteral("Moment"), FieldType::Timestamp), field(QStringLiteral("Note"), FieldType::Memo),
             field(QStringLiteral("Small"), FieldType::SmallInt)},
            {QStringLiteral("ID")},
            {{QStringLiteral("Title"), {QStringLiteral("Title")}}}};
}

// Gives each case a scratch database of its own on the engine named by the test parameter. Since
// nothing carries over between cases, each one creates the tables it needs. The raw pointer db
// comes from scratch and is to be used only while scratch exists.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        // Stands before get(), so that db is taken only after the check on the scratch database.
        SORAMIRU_REQUIRE_DB(*scratch);
        db = scratch->get();
    }
    std::unique_ptr<ScratchDatabase> scratch;
    Database *db = nullptr;
};

// Walks one table through its whole life, from creation to drop, with names spelled in changing
// case. The order matters: the index on Day must be absent before addIndex for the later check to
// prove anything.
TEST_P(EngineTest, TableOperationsMatchNamesWithoutCase)
{
    tables::create(*db, sampleTable());
    EXPECT_TRUE(tables::exists(*db, QStringLiteral("SAMPLE")));
    EXPECT_TRUE(tables::hasField(*db, QStringLiteral("sample"), QStringLiteral("TITLE")));
    EXPECT_FALSE(tables::hasField(*db, QStringLiteral("sample"), QStringLiteral("Missing")));
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("Sample"), QStringLiteral("title")), 10);
    // Three answers have to stay apart: 10 is a declared length, 0 a field that exists without
    // one, and -1 a field that is not there.
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("Sample"), QStringLiteral("Note")), 0);
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("Sample"), QStringLiteral("Missing")), -1);
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("sample"), QStringLiteral("title")));
    EXPECT_FALSE(tables::hasIndex(*db, QStringLiteral("sample"), QStringLiteral("Day")));

    tables::addField(*db, QStringLiteral("Sample"), textField(QStringLiteral("Extra"), 7));
    tables::addIndex(*db, QStringLiteral("Sample"), {QStringLiteral("Day"), {QStringLiteral("Day")}});
    EXPECT_EQ(tables::fieldSize(*db, QStringLiteral("Sample"), QStringLiteral("Extra")), 7);
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("Sample"), QStringLiteral("Day")));

    tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
    tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 2}});
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Sample")), 2);
    // Emptying removes the rows but keeps the table, or the rowCount after it would throw.
    tables::empty(*db, QStringLiteral("Sample"));
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Sample")), 0);

    // These three have no result to compare. They only have to run without throwing, here on a
    // table with no rows.
    tables::repair(*db, QStringLiteral("Sample"));
    tables::optimise(*db, QStringLiteral("Sample"));
    tables::compact(*db);
    tables::drop(*db, QStringLiteral("Sample"));
    tables::drop(*db, QStringLiteral("Sample"));  // a missing table is no error
    EXPECT_FALSE(tables::exists(*db, QStringLiteral("Sample")));
}

// Index names are unique across a whole SQLite database and across a PostgreSQL schema, not per
// table. A rename that left the old index names in use could therefore block the next table
// created under the old name.
TEST_P(EngineTest, RenameMovesIndexesSoTheOldNameCanBeCreatedAgain)
{
    tables::create(*db, sampleTable());
    tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 7}});
    tables::rename(*db, QStringLiteral("Sample"), QStringLiteral("WTBL"));
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("WTBL"), QStringLiteral("Title")));
    EXPECT_FALSE(tables::exists(*db, QStringLiteral("Sample")));

    tables::create(*db, sampleTable());  // same index and key names again
    EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("Sample"), QStringLiteral("Title")));
    // The row with ID 7 went along with the rename, and the table made afresh starts with none.
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("WTBL")), 1);
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Sample")), 0);
}

// Writes one row through bound parameters and reads it back by field name. The values are picked
// to break a careless conversion: a leap day, milliseconds, quotes with a semicolon and dashes, a
// long memo and a negative number.
TEST_P(EngineTest, ParametersRoundTripEveryType)
{
    tables::create(*db, sampleTable());
    const QDate day(2024, 2, 29);
    const QDateTime moment(QDate(2024, 3, 1), QTime(13, 45, 6, 789));
    Query insert(*db, QStringLiteral("INSERT INTO Sample (ID, Title, Price, Ratio, Flag, Day, Moment, Note, Small) "
                                     "VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, :PM6, :PM7, :PM8, :PM9)"));
    // Parameter names are accepted with or without the leading colon; PM2 is bound with it and the
    // others without.
    insert.bind(QStringLiteral("PM1"), 42)
        .bind(QStringLiteral(":PM2"), QStringLiteral(u"日本語'\"; --"))
        .bind(QStringLiteral("PM3"), 1980.0)
        .bind(QStringLiteral("PM4"), 913.6)
        .bind(QStringLiteral("PM5"), true)
        .bind(QStringLiteral("PM6"), day)
        .bind(QStringLiteral("PM7"), moment)
        .bind(QStringLiteral("PM8"), QString(5000, u'あ'))
        .bind(QStringLiteral("PM9"), -3)
        .exec();

    // The stored moment equals the one bound to PM3, so the row is found only if both are compared
    // as equal. A stored value even slightly later than 13:45:06.789 would drop out of the result.
    Query q(*db, QStringLiteral("SELECT * FROM Sample WHERE ID = :PM1 AND Day = :PM2 AND Moment <= :PM3"));
    q.bind(QStringLiteral("PM1"), 42).bind(QStringLiteral("PM2"), day).bind(QStringLiteral("PM3"), moment).exec();
    ASSERT_TRUE(q.next());
    // The field is asked for as "title" though it was declared "Title", so result columns are
    // matched without case too.
    EXPECT_EQ(q.text(QStringLiteral("title")), QStringLiteral(u"日本語'\"; --"));
    EXPECT_DOUBLE_EQ(q.number(QStringLiteral("Price")), 1980.0);
    EXPECT_DOUBLE_EQ(q.number(QStringLiteral("Ratio")), 913.6);
    EXPECT_TRUE(q.flag(QStringLiteral("Flag")));
    EXPECT_EQ(q.date(QStringLiteral("Day")), day);
    EXPECT_EQ(q.dateTime(QStringLiteral("Moment")), moment);
    EXPECT_EQ(q.text(QStringLiteral("Note")).size(), 5000);
    EXPECT_EQ(q.integer(QStringLiteral("Small")), -3);
    EXPECT_FALSE(q.next());
}

// A field never filled in and one holding an empty text or FALSE must count as the same thing in a
// query. The queries reach that with COALESCE, which turns NULL into the empty value before
// comparing.
TEST_P(EngineTest, EmptyAndMissingAreFoundAlike)
{
    tables::create(*db, sampleTable());
    tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
    tables::insertRecord(*db, QStringLiteral("Sample"),
                         {{QStringLiteral("ID"), 2}, {QStringLiteral("Title"), QStringLiteral("")}, {QStringLiteral("Flag"), false}});
    tables::insertRecord(*db, QStringLiteral("Sample"),
                         {{QStringLiteral("ID"), 3}, {QStringLiteral("Title"), QStringLiteral("x")}, {QStringLiteral("Flag"), true}});
    // Row 1 leaves Title out and row 2 stores an empty text, which makes 2; row 3 holds "x" and is
    // not counted.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM Sample WHERE COALESCE(Title,'')=''")).scalar().toInt(), 2);
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM Sample WHERE COALESCE(Flag,FALSE)=FALSE")).scalar().toInt(), 2);
    // No COALESCE is needed to look for TRUE, because a NULL flag never equals it.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM Sample WHERE Flag=TRUE")).scalar().toInt(), 1);
}

// The size of a text field is counted in bytes, with two for a full-width kana and one for a
// half-width kana or an ASCII letter. The cut never splits a character, so a result can be shorter
// than the declared size.
TEST_P(EngineTest, TextIsCutToTheDeclaredBytesAtACharacterBoundary)
{
    tables::create(*db, sampleTable());
    // The values of each insert follow the order of this field list.
    tables::RowInserter inserter(*db, QStringLiteral("Sample"), {QStringLiteral("ID"), QStringLiteral("Title")});
    inserter.insert({1, QStringLiteral(u"あいうえお")});      // 10 bytes: fits
    inserter.insert({2, QStringLiteral(u"aあいうえお")});     // 11 bytes: the last kana cannot fit whole
    inserter.insert({3, QStringLiteral(u"ｱｲｳｴｵｶｷｸｹｺｻｼ")});  // half-width kana take one byte each
    Query q(*db, QStringLiteral("SELECT Title FROM Sample ORDER BY ID"));
    q.exec();
    QStringList got;
    while (q.next())
        got << q.text(QStringLiteral("Title"));
    // Row 2 needs 1 + 5 × 2 = 11 bytes and is cut to 1 + 4 × 2 = 9, not 10, because half a kana
    // may not stay. Row 3 has twelve one-byte kana and keeps the first ten.
    EXPECT_EQ(got, QStringList({QStringLiteral(u"あいうえお"), QStringLiteral(u"aあいうえ"), QStringLiteral(u"ｱｲｳｴｵｶｷｸｹｺ")}));
}

// A Transaction that goes out of scope without commit() undoes its own work. An inner one can be
// undone alone, while an inner commit is final only once the outer one commits as well.
TEST_P(EngineTest, TransactionsNestAndRollBackWhatTheyDid)
{
    tables::create(*db, sampleTable());
    // Reads the surviving IDs in order, on the same connection that ran the transactions.
    auto ids = [&] {
        QList<int> out;
        Query q(*db, QStringLiteral("SELECT ID FROM Sample ORDER BY ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toInt();
        return out;
    };
    {
        Transaction outer(*db);
        tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
        {
            Transaction inner(*db);
            tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 2}});
        }  // no commit: only the inner row goes
        {
            Transaction inner(*db);
            tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 3}});
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(ids(), QList<int>({1, 3}));
    {
        Transaction outer(*db);
        tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 4}});
        // Declared after outer in the same block, so it is destroyed first. Its commit does not
        // save row 4, since the row still belongs to the outer transaction, which rolls back at
        // the brace.
        Transaction inner(*db);
        inner.commit();
    }  // the outer one was never committed
    EXPECT_EQ(ids(), QList<int>({1, 3}));
    // The depth must be back at 0 after commits and rollbacks alike, or a later outermost
    // Transaction would be taken for a nested one.
    EXPECT_EQ(db->transactionDepth(), 0);
}

// A foreign key checked at COMMIT makes the commit itself fail, after every statement before it
// has succeeded. SQLite leaves the transaction open in that case, so without a rollback the next
// BEGIN on the connection would be refused.
TEST_P(EngineTest, ARefusedCommitRollsBackAndTheConnectionStaysUsable)
{
    if (db->kind() == EngineKind::SQLite)
        db->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db->exec(QStringLiteral("CREATE TABLE Parent (ID INTEGER PRIMARY KEY)"));
    db->exec(QStringLiteral("CREATE TABLE Child (ID INTEGER PRIMARY KEY, "
                            "PID INTEGER REFERENCES Parent (ID) DEFERRABLE INITIALLY DEFERRED)"));
    {
        Transaction t(*db);
        db->exec(QStringLiteral("INSERT INTO Child VALUES (1, 99)"));  // checked only at COMMIT
        EXPECT_THROW(t.commit(), DbError);
        // Checked while t is still in scope: the failed commit has to finish the rollback itself
        // and not leave it to the destructor.
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    {
        Transaction t(*db);  // a later BEGIN works
        db->exec(QStringLiteral("INSERT INTO Parent VALUES (1)"));
        db->exec(QStringLiteral("INSERT INTO Child VALUES (2, 1)"));
        t.commit();
    }
    // One row with ID 2 means that child 1, which pointed to the missing parent 99, is gone and
    // the later transaction was kept.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM Child")).scalar().toInt(), 1);
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT MIN(ID) FROM Child")).scalar().toInt(), 2);
}

// PostgreSQL refuses further statements after an error until there is a rollback, here to the
// point where the inner part began. SQLite carries on after a duplicate key. The test accepts
// either behaviour in the inner commit but asks for the same final state.
TEST_P(EngineTest, AFailedInnerPartIsUndoneAloneEvenWhenItsReleaseFails)
{
    tables::create(*db, sampleTable());
    {
        Transaction outer(*db);
        tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
        {
            Transaction inner(*db);
            EXPECT_THROW(tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}}), DbError);
            // A server refuses the RELEASE of an aborted transaction; either
            // way the outer work must go on.
            try {
                inner.commit();
            } catch (const DbError &) {
            }
            // Whether or not the inner commit threw, it no longer counts, and only the outer
            // transaction is open.
            EXPECT_EQ(db->transactionDepth(), 1);
        }
        // On the server this insert works only if the inner part was really rolled back, because
        // the duplicate key had aborted the transaction.
        tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 2}});
        outer.commit();
    }
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Sample")), 2);
    EXPECT_EQ(db->transactionDepth(), 0);
}

// A script must be split into statements without being misled by a semicolon inside a quoted text
// or by comments before and after a statement. Cutting at each semicolon would break 'semi;colon'
// in two.
TEST_P(EngineTest, ScriptsRunSeveralStatementsEachWithItsParameters)
{
    // Both parameters are handed over together, though the first INSERT uses only PM1 and the
    // second only PM2, and the CREATE statements use none.
    db->execScript(QStringLiteral("/* two tables */ CREATE TABLE a (x INTEGER, s VARCHAR(20));\n"
                                  "CREATE TABLE b (y INTEGER); -- trailing comment\n"
                                  "INSERT INTO a VALUES (:PM1, 'semi;colon');\n"
                                  "INSERT INTO b VALUES (:PM2);"),
                   {{QStringLiteral("PM1"), 5}, {QStringLiteral("PM2"), 6}});
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT s FROM a WHERE x = 5")).scalar().toString(), QStringLiteral("semi;colon"));
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT y FROM b")).scalar().toInt(), 6);
}

// A failed statement must surface as a DbError with some text in it. Only the presence of the text
// is checked, as the wording differs between the engines.
TEST_P(EngineTest, FailuresCarryTheEngineMessage)
{
    tables::create(*db, sampleTable());
    tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
    try {
        tables::insertRecord(*db, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
        FAIL() << "a duplicate key was accepted";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_THROW(Query(*db, QStringLiteral("SELECT * FROM NoSuchTable")).exec(), DbError);
    // A table name cannot be bound as a parameter, so one that carries a second statement has to
    // fail as a whole. The next line makes sure that the DROP in it did not run.
    EXPECT_THROW(tables::rowCount(*db, QStringLiteral("Sample; DROP TABLE Sample")), DbError);
    EXPECT_TRUE(tables::exists(*db, QStringLiteral("Sample")));
}

// Work committed on one connection must be visible on another that was opened before the write.
TEST_P(EngineTest, TwoConnectionsSeeEachOthersCommittedWork)
{
    tables::create(*db, sampleTable());
    auto other = scratch->openAnother();
    {
        Transaction t(*other);
        tables::insertRecord(*other, QStringLiteral("Sample"), {{QStringLiteral("ID"), 9}});
        t.commit();
    }
    EXPECT_EQ(tables::rowCount(*db, QStringLiteral("Sample")), 1);
}

SORAMIRU_ON_BOTH_ENGINES(EngineTest);

// The number of the server process behind a connection. It changes with a new session, which is
// how the tests below can tell a reconnect from a session that lived on.
qint64 backendOf(Database &db)
{
    return Query(db, QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
}

// Ends the session with this process number from another connection. An ASSERT leaves only the
// function it stands in, so a failure here marks the test as failed but does not stop the caller.
void endSession(Database &by, qint64 pid)
{
    Query kill(by, QStringLiteral("SELECT pg_terminate_backend(:PM1)"));
    ASSERT_TRUE(kill.bind(QStringLiteral("PM1"), pid).scalar().toBool());
}

// The server ends the session (a restart does the same to every session):
// the next statement says so in words, never with an empty text, and the
// one after runs on a new connection with the session's set-up again.
TEST(EngineOnServer, ALostConnectionIsToldAndTheNextStatementConnectsAgain)
{
    ScratchDatabase scratch(Engine::PostgreSQL);
    SORAMIRU_REQUIRE_DB(scratch);
    tables::create(*scratch.get(), sampleTable());
    // A second connection is needed, since one has to stay alive to end the other's session.
    auto desk = scratch.openAnother();
    const qint64 before = backendOf(*desk);
    endSession(*scratch.get(), before);
    try {
        Query(*desk, QStringLiteral("SELECT COUNT(*) FROM Sample")).scalar();
        FAIL() << "a statement ran on an ended session";
    } catch (const ConnectionLost &e) {
        EXPECT_TRUE(e.message().startsWith(ConnectionLost::lead())) << e.message().toStdString();
    }
    // The loss stays on record after the exception, until a later statement has connected again.
    EXPECT_TRUE(desk->connectionLost());
    // The table is found again: the search path came back with the session.
    EXPECT_EQ(Query(*desk, QStringLiteral("SELECT COUNT(*) FROM Sample")).scalar().toInt(), 0);
    // A different process number proves that the count above ran on a new session.
    EXPECT_NE(backendOf(*desk), before);
    EXPECT_FALSE(desk->connectionLost());
}

// Lost inside a transaction: the rest of it fails (its work is gone with the
// session, running on would write half of it), the rollback does not throw,
// and after it the connection comes back with nothing of the transaction.
TEST(EngineOnServer, ATransactionCutByTheLossFailsWholeAndTheNextOneWorks)
{
    ScratchDatabase scratch(Engine::PostgreSQL);
    SORAMIRU_REQUIRE_DB(scratch);
    tables::create(*scratch.get(), sampleTable());
    auto desk = scratch.openAnother();
    {
        Transaction t(*desk);
        tables::insertRecord(*desk, QStringLiteral("Sample"), {{QStringLiteral("ID"), 1}});
        // backendOf runs inside the open transaction and so names the very session that holds row
        // 1.
        endSession(*scratch.get(), backendOf(*desk));
        EXPECT_THROW(tables::insertRecord(*desk, QStringLiteral("Sample"), {{QStringLiteral("ID"), 2}}), ConnectionLost);
        // A quiet reconnect here would store row 3 outside any transaction, so this insert has to
        // fail just like the one that met the loss.
        EXPECT_THROW(tables::insertRecord(*desk, QStringLiteral("Sample"), {{QStringLiteral("ID"), 3}}), ConnectionLost);
        EXPECT_THROW(t.commit(), ConnectionLost);
    }
    // The depth goes back to 0 although the session that held the transaction no longer exists;
    // the next Transaction relies on it.
    EXPECT_EQ(desk->transactionDepth(), 0);
    {
        Transaction t(*desk);
        tables::insertRecord(*desk, QStringLiteral("Sample"), {{QStringLiteral("ID"), 4}});
        t.commit();
    }
    // Read over the connection that was never cut. A sum of 4 means that rows 1, 2 and 3 all went;
    // had row 3 slipped through, it would be 7.
    EXPECT_EQ(Query(*scratch.get(), QStringLiteral("SELECT SUM(ID) FROM Sample")).scalar().toInt(), 4);
}

TEST(EngineNames, ParametersPrintAsTheEngineName)
{
    // ctest shows this after each test name.
    EXPECT_EQ(::testing::PrintToString(Engine::SQLite), "SQLite");
    EXPECT_EQ(::testing::PrintToString(Engine::PostgreSQL), "PostgreSQL");
    // The name is built from the engine alone and leaves out the index 1 passed here. GoogleTest
    // allows only letters, digits and underscores in such names, and no duplicates.
    EXPECT_EQ(soramiru::test::EngineParamName()(::testing::TestParamInfo<Engine>(Engine::PostgreSQL, 1)), "PostgreSQL");
}

// SQLite does not read a file when it opens it, so a wrong one is normally noticed at the first
// statement. The error is expected from openSqlite itself, which therefore has to touch the
// contents before it returns.
TEST(EngineOpen, AFileThatIsNotADatabaseIsAClearError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.sqlite"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closed before opening it as a database, so that the bytes are in the file and no longer in
    // QFile's buffer.
    f.close();
    try {
        Database::openSqlite(path);
        FAIL() << "a text file opened as a database";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a database"))) << e.message().toStdString();
    }
}

TEST(EngineOpen, AServerThatRefusesIsAClearError)
{
    ServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1;  // nothing listens there
    s.user = QStringLiteral("nobody");
    s.database = QStringLiteral("Book");
    // Keeps the test short should the attempt hang instead of being refused at once.
    s.connectTimeoutSeconds = 2;
    try {
        Database::openPostgres(s);
        FAIL() << "connected to a closed port";
    } catch (const DbError &e) {
        // Only asks for some text, because the wording comes from outside the program.
        EXPECT_FALSE(e.message().isEmpty());
    }
}

}  // namespace
