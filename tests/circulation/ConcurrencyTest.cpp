// Two desks lending the same copies, a desk killed in the middle of a loan,
// and the plans of the statements a scan runs.

#include "DeskFixture.h"

#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/Readjustment.h"
#include "core/books/BookStore.h"
#include "core/loans/LoanStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

using namespace soramiru;
using namespace soramiru::circulation;
using soramiru::test::DeskFixture;

namespace {

// Checks that loans stay whole and single when several desks work on one database. Rivals are
// either a second connection in this process or a desk_helper process, which gets the database as
// a string and a working folder of its own, and reports its counts on its last output line. After
// each contest the kashibo rows are counted and expectConsistent() is run. PlanTest looks at the
// same desk from the other side: it traces the SQL of the scan steps in SQLite and reads the query
// plan of each statement.
class ConcurrencyTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // The base SetUp may end without a database, and then there is nothing to fill.
        if (!db)
            return;
        Transaction t(*db);
        // Every tenth book also gets an ISBN, for instance 978400000010 for book 10; the others
        // have none.
        for (int i = 1; i <= kBooks; ++i)
            addBook(i, QStringLiteral("本%1").arg(i), i % 10 == 0 ? QStringLiteral("9784000%1").arg(i, 5, 10, QLatin1Char('0')) : QString());
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("一郎"));
        addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("二郎"));
        t.commit();
    }
    // A working folder of another workstation: its own settings database.
    std::unique_ptr<Database> makeWorkFolder(const QString &folder)
    {
        // Callers that start a helper drop the returned connection at once, which closes the file
        // before the other process opens it.
        auto s = Database::openSqlite(QDir(folder).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        MakeTable(prompter).settingsStep(*s);
        return s;
    }
    // Tells the helper where the test data is: the file path for SQLite, the current schema's name
    // for PostgreSQL.
    QString dbTarget()
    {
        if (db->kind() == EngineKind::SQLite)
            return QStringLiteral("sqlite:") + db->filePath();
        return QStringLiteral("pg:") + Query(*db, QStringLiteral("SELECT current_schema()")).scalar().toString();
    }
    // The helper program has to lie in the same folder as the test binary.
    static QString helper() { return QCoreApplication::applicationDirPath() + QStringLiteral("/desk_helper"); }

    // Also the number of rounds in the race between two processes, one book for each round.
    static constexpr int kBooks = 100;
};

TEST_P(ConcurrencyTest, TwoConnectionsLendOneCopyOnce)
{
    // Declared before the settings database opened in it, so that file is closed before the folder
    // is removed.
    QTemporaryDir otherFolder;
    auto otherSettings = makeWorkFolder(otherFolder.path());
    auto otherData = scratch->openAnother();
    test::RecordingPrompter otherPrompter;
    Desk a(*db, *settings, prompter, work.path());
    Desk b(*otherData, *otherSettings, otherPrompter, otherFolder.path());
    for (Desk *d : {&a, &b}) {
        d->open();
        d->groupLending = true;
        // Without this every loan would ask the prompter first.
        d->options.confirmLoan = false;
    }
    int wins = 0;
    // Both desks select the copy while it is still free and only then lend it, so the second
    // always acts on a selection that has gone stale.
    for (int i = 1; i <= 40; ++i) {
        a.enterPatron(QStringLiteral("000001"));
        b.enterPatron(QStringLiteral("000002"));
        a.enterBook(QString::number(i));
        b.enterBook(QString::number(i));
        ASSERT_EQ(1u, a.selection().size());
        ASSERT_EQ(1u, b.selection().size());
        // Desk a goes first in odd rounds and desk b in even ones, so each connection is tested as
        // winner and as loser.
        Desk &first = i % 2 ? a : b;
        Desk &second = i % 2 ? b : a;
        wins += first.executeLoan();
        EXPECT_FALSE(second.executeLoan()) << i;
        ASSERT_TRUE(second.lentMeanwhile());
        // The refused desk must name the copy it lost, not merely fail.
        EXPECT_EQ(i, *second.lentMeanwhile());
    }
    EXPECT_EQ(40, wins);
    EXPECT_EQ(40, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    // Counts the books with more than one row in the register, whether the loan is open or not.
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT BOOK_ID FROM kashibo GROUP BY BOOK_ID "
                                       "HAVING COUNT(*) > 1) dup")));
    expectConsistent();
}

TEST_P(ConcurrencyTest, TwoProcessesLendOneCopyOnce)
{
    QTemporaryDir syncDir, folderA, folderB;
    makeWorkFolder(folderA.path());
    makeWorkFolder(folderB.path());
    const int rounds = kBooks;
    QProcess pa, pb;
    // Both processes get the same synchronisation folder but separate working folders, patrons and
    // letters.
    pa.start(helper(), {dbTarget(), folderA.path(), QStringLiteral("race"), QStringLiteral("000001"),
                        QString::number(rounds), syncDir.path(), QStringLiteral("A")});
    pb.start(helper(), {dbTarget(), folderB.path(), QStringLiteral("race"), QStringLiteral("000002"),
                        QString::number(rounds), syncDir.path(), QStringLiteral("B")});
    ASSERT_TRUE(pa.waitForFinished(120000));
    ASSERT_TRUE(pb.waitForFinished(120000));
    ASSERT_EQ(0, pa.exitCode()) << pa.readAllStandardError().toStdString();
    ASSERT_EQ(0, pb.exitCode()) << pb.readAllStandardError().toStdString();
    // The last line: loans made, losses told as "lent meanwhile"; the prompter's texts come before it.
    const auto tally = [](QProcess &p) {
        // Trimming removes the final newline, without which the last line would be empty. value()
        // gives an empty entry when a number is missing, so broken output counts as 0 and fails
        // the checks below.
        const QList<QByteArray> last = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        return std::pair<int, int>{last.value(0).toInt(), last.value(1).toInt()};
    };
    const auto [wonA, meanwhileA] = tally(pa);
    const auto [wonB, meanwhileB] = tally(pb);
    EXPECT_EQ(rounds, wonA + wonB);
    // Both desks won some rounds (a race one of them never wins proves nothing),
    // and every round lost was lost to the other desk, and said so.
    EXPECT_GE(wonA, 1);
    EXPECT_GE(wonB, 1);
    // If A won 57 of the 100 rounds, B must have won 43, and A must have reported exactly 43
    // copies as lent meanwhile.
    EXPECT_EQ(rounds - wonA, meanwhileA);
    EXPECT_EQ(rounds - wonB, meanwhileB);
    EXPECT_EQ(rounds, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    EXPECT_EQ(rounds, scalar(QStringLiteral("SELECT COUNT(DISTINCT BOOK_ID) FROM kashibo")));
    expectConsistent();
}

TEST_P(ConcurrencyTest, KilledInTheMiddleOfALoanLeavesNothing)
{
    // The reservation belongs to the patron who borrows. It must survive the kill together with
    // the missing loan, and is used up when the loan succeeds later.
    Reservations(*db).reserve(2, {QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("一郎"), 0},
                              std::nullopt, false);
    QTemporaryDir folder;
    makeWorkFolder(folder.path());
    // The helper gets this path and creates the file to show that it has come to the middle of the
    // loan.
    const QString marker = QDir(folder.path()).filePath(QStringLiteral("inside"));
    QProcess p;
    p.start(helper(), {dbTarget(), folder.path(), QStringLiteral("slow"), QStringLiteral("000001"), marker,
                       QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    ASSERT_TRUE(p.waitForStarted());
    // Waits at most 1000 times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(marker)) << p.readAllStandardError().toStdString();
    p.kill();  // SIGKILL
    ASSERT_TRUE(p.waitForFinished());
    // The server drops the killed session's transaction; wait until its locks are gone.
    bool free = false;
    QString lastError;
    for (int i = 0; i < 100 && !free; ++i) {
        try {
            Transaction t(*db);
            // On an engine with row locks this select only succeeds once the dead session has let
            // go of book 1. Each attempt has its own transaction, because a failed one cannot be
            // carried on.
            Query(*db, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID = 1") + db->dialect().rowLockClause()).exec();
            t.commit();
            free = true;
        } catch (const DbError &e) {
            // Kept so that the assertion below can say why the lock was never free.
            lastError = e.message();
            QThread::msleep(50);
        }
    }
    ASSERT_TRUE(free) << lastError.toStdString();
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku")));
    expectConsistent();
    // The killed desk's lock is taken over, and the loan can be made now.
    auto settingsThere = Database::openSqlite(QDir(folder.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("W2"));
    Desk desk(*db, *settingsThere, prompter, folder.path());
    desk.open();
    EXPECT_TRUE(desk.holdsLock());
    desk.enterPatron(QStringLiteral("000001"));
    for (const char *b : {"1", "2", "3"})
        desk.enterBook(QString::fromLatin1(b));
    desk.options.confirmLoan = false;
    EXPECT_TRUE(desk.executeLoan());
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku")));
    expectConsistent();
}

// One desk lends and returns continuously in a process of its own while
// this one runs the readjustment, the year-end deletion, register edits and
// book deletions: afterwards every derived value agrees with the register,
// and the desk's loans are all there, each once.
TEST_P(ConcurrencyTest, ADeskKeepsLendingWhileTheRegisterToolsRun)
{
    {
        Transaction t(*db);
        addPatron(QStringLiteral("000003"), QStringLiteral("30101"), QStringLiteral("卒業生"));
        for (int i = 0; i < 40; ++i) {
            // Spreads forty returned loans over books 61 to 100: odd i goes to 000002 (i = 1 is
            // book 62), even i to 000003 (i = 0 is book 61). The empty kashidashiF marks them as
            // returned.
            Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                      "kashidashiF, henkyakubi) VALUES (:PM1, :PM2, :PM3, '2025-05-01', '2025-05-15', '', "
                                      "'2025-05-10')"))
                .bind(QStringLiteral("PM1"), 61 + i % 40)
                .bind(QStringLiteral("PM2"), i % 2 ? QStringLiteral("000002") : QStringLiteral("000003"))
                .bind(QStringLiteral("PM3"), i % 2 ? QStringLiteral("10102") : QStringLiteral("30101"))
                .exec();
        }
        t.commit();
    }
    QTemporaryDir folder;
    makeWorkFolder(folder.path());
    QProcess desk;
    // The helper lends to 000001 from book 1 on, sixty loans, and so keeps clear of the books from
    // 61 up that this process works on.
    desk.start(helper(), {dbTarget(), folder.path(), QStringLiteral("churn"), QStringLiteral("000001"), QStringLiteral("1"),
                          QStringLiteral("60")});
    ASSERT_TRUE(desk.waitForStarted());
    int rounds = 0;
    qint64 deleted = 0;
    // Goes on while the desk is running, and makes one pass even if it has already finished.
    while (desk.state() != QProcess::NotRunning || rounds == 0) {
        readjust(*db);
        // An edit of another child's returned loan, as the register editor makes it.
        qint64 key = -1;
        QVariantMap shown;
        {
            // Takes the first loan of 000002, that of book 62, which lies outside the range 81 to
            // 100 deleted below.
            Query now(*db, QStringLiteral("SELECT LOAN_ID, ") + LoanStore::rowFields().join(u',')
                               + QStringLiteral(" FROM kashibo WHERE NAME_ID = '000002' ORDER BY LOAN_ID"));
            now.exec();
            if (now.next()) {
                key = now.integer(QStringLiteral("LOAN_ID"));
                for (const QString &f : LoanStore::rowFields())
                    shown.insert(f, now.value(f));
            }
            now.finish();  // no read left open across the edit's transaction
        }
        if (key >= 0) {
            // The values as read are handed over together with the change, and Done is expected as
            // nobody else edits this patron's loans. The day runs from 1 to 28, so it is valid in
            // every round and differs from the one before.
            EXPECT_EQ(LoanStore::RowEdit::Done,
                      LoanStore(*db).changeRow(key, shown, {{QStringLiteral("henkyakuyotei"), QDate(2025, 6, rounds % 28 + 1)}}));
        }
        // The range covers 30101, the number of patron 000003, whose loans must be gone at the
        // end.
        deleteLeavers(*db, QStringLiteral("30000"), QStringLiteral("39999"));
        // Books the desk does not lend are deleted one by one.
        if (rounds < 20)
            deleted += BookStore(*db).removeMany({81 + rounds});
        ++rounds;
        // Also lets QProcess notice the end of the helper; no event loop runs here, so state()
        // would otherwise not change.
        desk.waitForFinished(50);
    }
    ASSERT_EQ(0, desk.exitCode()) << desk.readAllStandardError().toStdString();
    const QList<QByteArray> tally = desk.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    const int lent = tally.value(0).toInt(), returned = tally.value(1).toInt();
    EXPECT_EQ(60, lent);
    EXPECT_EQ(40, returned);
    EXPECT_GE(rounds, 2);
    // A returned loan keeps its row, so all sixty are counted here, while only the twenty not
    // returned are open below.
    EXPECT_EQ(lent, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000001'")));
    EXPECT_EQ(lent, scalar(QStringLiteral("SELECT COUNT(DISTINCT BOOK_ID) FROM kashibo WHERE NAME_ID = '000001'")));
    EXPECT_EQ(lent - returned, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000001' AND kashidashiF = '1'")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000003'")));
    EXPECT_EQ(std::min(rounds, 20), deleted);
    expectConsistent();
}

SORAMIRU_ON_BOTH_ENGINES(ConcurrencyTest);

// Every statement the desk's scan steps run, with its plan: none reads a
// whole kashibo, BOOK or yoyaku.
class PlanTest : public DeskFixture {};

// Called by SQLite as each statement starts. The expanded text has the bound values filled in, so
// it can be explained later without binding anything. It can be null, for example when memory runs
// out, and otherwise has to be freed with sqlite3_free.
int collect(unsigned type, void *ctx, void *p, void *)
{
    if (type == SQLITE_TRACE_STMT) {
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
        if (sql) {
            static_cast<QStringList *>(ctx)->append(QString::fromUtf8(sql));
            sqlite3_free(sql);
        }
    }
    return 0;
}

TEST_P(PlanTest, NoScanStepReadsAWholeTable)
{
    if (GetParam() != test::Engine::SQLite)
        GTEST_SKIP() << "plan text of SQLite";
    // Thirty books share three ISBNs, ten copies each: books 1, 4, 7 and so on have 978400000001,
    // the first twelve digits of the code scanned below.
    for (int i = 1; i <= 30; ++i)
        addBook(i, QStringLiteral("本"), QStringLiteral("97840000000%1").arg(i % 3));
    addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("一郎"));
    addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("二郎"));
    Reservations(*db).reserve(5, {QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("二郎"), 0},
                              std::nullopt, false);
    // Qt hands out the driver's handle as a QVariant that holds a sqlite3 pointer; the pointer is
    // copied out before that temporary ends.
    auto *handle = *static_cast<sqlite3 **>(db->handle().driver()->handle().data());
    QStringList statements;
    // Switched on before the desk is made, so that its opening statements on this connection are
    // collected as well.
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, collect, &statements);
    auto desk = makeDesk();
    desk->groupLending = true;
    desk->options.confirmLoan = false;
    // The hooks answer in place of the librarian: go ahead despite a reservation, and take the
    // first borrower offered.
    desk->hooks.reservations = [](qint64, const QString &, bool) { return true; };
    desk->hooks.chooseBorrower = [](const std::vector<Borrower> &b) { return std::optional<qint64>(b.front().bookId); };
    desk->enterPatron(QStringLiteral("10101"));
    desk->enterPatron(QStringLiteral("000001"));
    for (const char *b : {"1", "2", "5", "9784000000018"})
        desk->enterBook(QString::fromLatin1(b));
    ASSERT_TRUE(desk->executeLoan());
    desk->enterReturn(QStringLiteral("1"), false);
    desk->enterReturn(QStringLiteral("9784000000025"), false);
    desk->checkLoan(QStringLiteral("5"));
    // Must be off before the loop, or every EXPLAIN would be added to the list while it is being
    // walked through.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    int explained = 0;
    for (const QString &sql : std::as_const(statements)) {
        // Leaves out statements such as BEGIN and COMMIT, which have no plan to look at.
        const QString head = sql.trimmed().section(u' ', 0, 0).toUpper();
        if (head != u"SELECT" && head != u"UPDATE" && head != u"DELETE" && head != u"INSERT")
            continue;
        Query plan(*db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        plan.exec();
        while (plan.next()) {
            // Column 3 of the plan holds its text. A line beginning with SCAN walks through the
            // whole table or a whole index of it, while SEARCH goes straight to the matching rows.
            const QString detail = plan.value(3).toString();
            for (const char *table : {"kashibo", "BOOK", "yoyaku"})
                EXPECT_FALSE(detail.startsWith(QStringLiteral("SCAN ") + QLatin1String(table)))
                    << detail.toStdString() << "\n  in: " << sql.toStdString();
        }
        ++explained;
    }
    // Keeps the test from passing on an empty trace, where no plan would have been looked at.
    EXPECT_GT(explained, 20);
}

SORAMIRU_ON_BOTH_ENGINES(PlanTest);

}  // namespace
