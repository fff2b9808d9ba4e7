/*
 * Builds a large register with a few set-based SQL statements and keeps one filled copy per engine
 * for the benchmarks that share it. A benchmark asks for its database by engine number; the first
 * request opens and fills it, and later ones get the same connection with whatever earlier
 * benchmarks left in it. All holders stand in one shared list, through which a single Qt post
 * routine closes their databases before the application object is gone.
 */
#include "RegisterFixture.h"

#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"

#include <QCoreApplication>

#include <vector>

namespace soramiru::bench {

// With "i / 300" and i = 600 both forms give 2016-04-03. The brackets keep the expression whole:
// in SQLite || binds tighter than the division.
QString dateAfterStart(const Database &db, const QString &days)
{
    return db.dialect().isSQLite() ? QStringLiteral("date('2016-04-01', '+' || (%1) || ' days')").arg(days)
                                   : QStringLiteral("(DATE '2016-04-01' + (%1))").arg(days);
}

void fillRegister(Database &db, const RegisterShape &shape)
{
    for (const TableDef *t : {&schema::book(), &schema::name(), &schema::kashibo(), &schema::yoyaku()})
        tables::create(db, *t);
    Transaction tx(db);
    // Yields the numbers 1 to %1. The limit is filled in before the statement is appended, so that
    // this marker does not mix with the statement's own.
    const QString counter = QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) ");
    // With ISBNs, book 54321 gets 978000054321; with reservedEvery 50, books 50, 100 and so on are
    // flagged. kashidashiF starts FALSE for every book, whatever loans follow.
    db.exec(counter.arg(100000)
            + QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2%1, kashidashiF, yoyakuF) "
                             "SELECT i, 'book ' || CAST(i AS VARCHAR(10))%2, FALSE, %3 FROM c")
                  .arg(shape.isbn ? QStringLiteral(", ISBN") : QString(),
                       shape.isbn ? QStringLiteral(", CAST(978000000000 + i AS VARCHAR(12))") : QString(),
                       shape.reservedEvery > 0 ? QStringLiteral("i % %1 = 0").arg(shape.reservedEvery)
                                               : QStringLiteral("FALSE")));
    // Patron 1 gets 10101, patron 40 gets 10140, patron 41 opens the next class with 10201, and
    // patron 2000 gets 15040.
    db.exec(counter.arg(2000) + QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                               "SELECT CAST(100000 + i AS VARCHAR(6)), "
                                               "CAST(10101 + ((i - 1) / 40) * 100 + (i - 1) % 40 AS VARCHAR(5)), "
                                               "'pupil', 0 FROM c"));
    // Loan 1 goes to book 2 and patron 100002 with number 10102, the same number the name table
    // gives that patron. Loans above 995,000 are open; their 5,000 book numbers are all different.
    // Integer division puts 300 loans on a day. The space in "i % 100000" keeps QString::arg from
    // taking it for a marker.
    db.exec(counter.arg(kRegisterLoans)
            + QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi, henkyakuyotei, "
                             "henkyakubi) SELECT 1 + i % 100000, CAST(100001 + i % 2000 AS VARCHAR(6)), "
                             "CAST(10101 + ((i % 2000) / 40) * 100 + (i % 2000) % 40 AS VARCHAR(5)), "
                             "CASE WHEN i > %1 THEN '1' ELSE '' END, %2, %3, CASE WHEN i > %1 THEN NULL ELSE %4 END "
                             "FROM c")
                  .arg(kRegisterLoans - kOpenLoans)
                  .arg(dateAfterStart(db, QStringLiteral("i / 300")), dateAfterStart(db, QStringLiteral("i / 300 + 14")),
                       dateAfterStart(db, QStringLiteral("i / 300 + 7"))));
    tx.commit();
    for (const char *t : {"BOOK", "name", "kashibo"})
        db.exec(QStringLiteral("ANALYZE %1").arg(QString::fromLatin1(t)));
}

namespace {

std::vector<EngineRegisters *> &liveRegisters()
{
    // First used inside the constructor of a holder, so it is complete before that holder is and,
    // for static holders, is destroyed after it; their destructors can still use the list.
    static std::vector<EngineRegisters *> all;
    return all;
}

}  // namespace

EngineRegisters::EngineRegisters(QString connection, QString schema, std::function<void(Database &)> fill)
    : connection_(std::move(connection)), schema_(std::move(schema)), fill_(std::move(fill))
{
    // Only the first holder adds the routine, which then serves all of them.
    if (liveRegisters().empty())
        qAddPostRoutine(&EngineRegisters::closeAll);
    liveRegisters().push_back(this);
}

EngineRegisters::~EngineRegisters()
{
    std::erase(liveRegisters(), this);
    close();
}

void EngineRegisters::close()
{
    for (Register *r : {&sqlite_, &server_}) {
        // The database goes before its folder, so the file is closed when the folder is deleted. A
        // second call finds null pointers and does nothing.
        r->db.reset();
        r->dir.reset();
    }
}

void EngineRegisters::closeAll()
{
    for (EngineRegisters *r : liveRegisters())
        r->close();
}

Database *EngineRegisters::on(int engine)
{
    Register &r = engine == 0 ? sqlite_ : server_;
    if (!r.db) {
        if (engine == 0) {
            r.dir = std::make_unique<QTemporaryDir>();
            r.db = Database::openSqlite(r.dir->filePath(QStringLiteral("data.sqlite")));
        } else {
            const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
            // An unset variable splits into one empty part and ends here too. Nothing is stored,
            // so the next request tries again.
            if (parts.size() < 4)
                return nullptr;
            ServerSettings s;
            s.host = parts[0];
            s.port = parts[1].toInt();
            s.user = parts[2];
            s.database = parts[3];
            r.db = Database::openPostgres(s, connection_);
            r.db->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
            r.db->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
            // The search path belongs to the session, so unqualified table names keep resolving to
            // this schema as long as the connection stays open.
            r.db->exec(QStringLiteral("SET search_path TO %1").arg(schema_));
        }
        fill_(*r.db);
    }
    return r.db.get();
}

Database *EngineRegisters::forBenchmark(benchmark::State &state)
{
    // Benchmarks must be registered with the engine as their first argument.
    const int engine = int(state.range(0));
    Database *db = on(engine);
    if (!db) {
        state.SkipWithError("no PostgreSQL server (SORAMIRU_TEST_PG)");
        return nullptr;
    }
    state.SetLabel(engineLabel(engine));
    return db;
}

const char *engineLabel(int engine) { return engine == 0 ? "SQLite" : "PostgreSQL"; }

}  // namespace soramiru::bench
