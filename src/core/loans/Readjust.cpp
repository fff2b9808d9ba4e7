#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"
#include "core/loans/TableLock.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"

#include <QList>

#include <functional>
#include <vector>

namespace soramiru {
namespace {

struct Pass {
    const char16_t *status;
    std::function<void(Database &)> run;
};

void execAll(Database &db, std::initializer_list<const char *> statements)
{
    for (const char *sql : statements)
        db.exec(QString::fromLatin1(sql));
}

// Loans of patrons who are gone, open ones included. The distinct patrons of
// the register are walked by seeks in the NAME_ID index (one per patron), not
// by reading a million entries.
void deleteLoansOfGonePatrons(Database &db)
{
    execAll(db, {"DELETE FROM kashibo WHERE NAME_ID IS NULL",
                 "WITH RECURSIVE ids(id) AS (SELECT MIN(NAME_ID) FROM kashibo UNION ALL "
                 "SELECT (SELECT MIN(k.NAME_ID) FROM kashibo k WHERE k.NAME_ID > ids.id) FROM ids WHERE ids.id IS NOT NULL) "
                 "DELETE FROM kashibo WHERE NAME_ID IN (SELECT id FROM ids WHERE id IS NOT NULL "
                 "AND NOT EXISTS (SELECT 1 FROM name WHERE name.NAME_ID = ids.id))"});
}

// The patrons with a loan whose stored number differs from theirs. Within a
// patron's part of the name_seito index the numbers are sorted, so the lowest
// and highest (and whether any is missing) settle it with three seeks: a
// number differs exactly when it lies below or above the patron's own. An
// empty number and a missing one count the same.
void findRenumberedPatrons(Database &db)
{
    db.exec(QStringLiteral(
        "CREATE TEMPORARY TABLE register_renumbered AS SELECT m.NAME_ID, m.seito_No FROM name m "
        "WHERE (COALESCE(m.seito_No, '') <> '' "
        "AND EXISTS (SELECT 1 FROM kashibo k WHERE k.NAME_ID = m.NAME_ID AND k.seitoNo IS NULL)) "
        "OR (SELECT MIN(k.seitoNo) FROM kashibo k WHERE k.NAME_ID = m.NAME_ID) < COALESCE(m.seito_No, '') "
        "OR (SELECT MAX(k.seitoNo) FROM kashibo k WHERE k.NAME_ID = m.NAME_ID) > COALESCE(m.seito_No, '')"));
}

// The kashibo indexes a rewrite of seitoNo has to keep up to date: SQLite
// changes the entries that hold the number; PostgreSQL writes every changed
// row anew, on another page of a full table, with a new entry in every index.
std::vector<IndexDef> indexesTouchedByNumbers(Database &db)
{
    std::vector<IndexDef> out;
    for (const auto &index : schema::kashibo().indexes) {
        const bool holdsNumber = index.fields.contains(QStringLiteral("seitoNo"), Qt::CaseInsensitive);
        if ((holdsNumber || !db.dialect().isSQLite()) && tables::hasIndex(db, QStringLiteral("kashibo"), index.name))
            out.push_back(index);
    }
    return out;
}

// Rewrites the wrong numbers of the patrons found above. A few patrons' loans
// are reached through the index. When their loans make a quarter of the
// register or more (after the new school year's renumbering) the indexes the rewrite
// would touch are dropped, the register rewritten in its stored order and the
// indexes built again: a sort each, where keeping them up to date costs a
// random write per loan and index (a million loans on the test server:
// 75-100 s kept up to date, about 30 s dropped and rebuilt).
void rewriteNumbers(Database &db)
{
    const qint64 wrong = Query(db, QStringLiteral("SELECT COUNT(*) FROM kashibo "
                                                  "WHERE NAME_ID IN (SELECT NAME_ID FROM register_renumbered)"))
                             .scalar()
                             .toLongLong();
    if (wrong > 0) {
        const bool bulk = wrong * 4 >= tables::rowCount(db, QStringLiteral("kashibo"));
        const std::vector<IndexDef> rebuilt = bulk ? indexesTouchedByNumbers(db) : std::vector<IndexDef>{};
        for (const auto &index : rebuilt)
            db.exec(QStringLiteral("DROP INDEX ") + db.dialect().physicalIndexName(QStringLiteral("kashibo"), index.name));
        // NOT INDEXED keeps SQLite from visiting the register patron by patron
        // through the NAME_ID index, a random page per loan.
        db.exec(QStringLiteral("UPDATE kashibo%1 SET seitoNo = r.seito_No FROM register_renumbered r "
                               "WHERE r.NAME_ID = kashibo.NAME_ID AND COALESCE(kashibo.seitoNo, '') <> COALESCE(r.seito_No, '')")
                    .arg(bulk && db.dialect().isSQLite() ? QStringLiteral(" NOT INDEXED") : QString()));
        for (const auto &index : rebuilt)
            tables::addIndex(db, QStringLiteral("kashibo"), index);
    }
    db.exec(QStringLiteral("DROP TABLE register_renumbered"));
}

// Each statement touches only rows whose value is wrong, so a register in
// order costs reads only, and those of indexes: the numbers through
// name_seito, the open loans through open_loans (copied once into a scratch
// table from which the flags and counts are derived).
const Pass kPasses[] = {
    {u"削除された生徒の貸出", deleteLoansOfGonePatrons},
    {u"貸出簿の生徒番号", findRenumberedPatrons},
    {u"貸出簿の生徒番号", rewriteNumbers},
    {u"貸出中の図書",
     [](Database &db) {
         db.exec(QStringLiteral("CREATE TEMPORARY TABLE register_open_loans AS SELECT BOOK_ID, NAME_ID FROM kashibo WHERE ")
                 + openLoanSql());
     }},
    {u"図書の貸出フラグ",
     [](Database &db) {
         execAll(db, {"UPDATE BOOK SET kashidashiF = FALSE WHERE COALESCE(kashidashiF, TRUE) = TRUE "
                      "AND BOOK_ID NOT IN (SELECT BOOK_ID FROM register_open_loans WHERE BOOK_ID IS NOT NULL)",
                      "UPDATE BOOK SET kashidashiF = TRUE WHERE COALESCE(kashidashiF, FALSE) = FALSE "
                      "AND BOOK_ID IN (SELECT BOOK_ID FROM register_open_loans)"});
     }},
    {u"図書の予約フラグ",
     [](Database &db) {
         execAll(db, {"UPDATE BOOK SET yoyakuF = FALSE WHERE COALESCE(yoyakuF, TRUE) = TRUE "
                      "AND BOOK_ID NOT IN (SELECT Book_ID FROM yoyaku WHERE Book_ID IS NOT NULL)",
                      "UPDATE BOOK SET yoyakuF = TRUE WHERE COALESCE(yoyakuF, FALSE) = FALSE "
                      "AND BOOK_ID IN (SELECT Book_ID FROM yoyaku)"});
     }},
    {u"生徒の未返却数",
     [](Database &db) {
         execAll(db, {"UPDATE name SET mihenkyakuSU = 0 WHERE COALESCE(mihenkyakuSU, -1) <> 0 AND (NAME_ID IS NULL "
                      "OR NAME_ID NOT IN (SELECT NAME_ID FROM register_open_loans WHERE NAME_ID IS NOT NULL))",
                      "UPDATE name SET mihenkyakuSU = c.n "
                      "FROM (SELECT NAME_ID AS id, COUNT(*) AS n FROM register_open_loans GROUP BY NAME_ID) c "
                      "WHERE c.id = name.NAME_ID AND COALESCE(name.mihenkyakuSU, -1) <> c.n"});
     }},
    {u"終了", [](Database &db) { execAll(db, {"DROP TABLE register_open_loans"}); }},
};

}  // namespace

int LoanStore::readjustPassCount() { return int(std::size(kPasses)); }

ReadjustReport LoanStore::readjust(Progress *progress)
{
    const int total = readjustPassCount();
    if (progress) {
        progress->begin();
        progress->step(0, total, QString::fromUtf16(kPasses[0].status));
    }
    ReadjustReport report;
    try {
        Transaction tx(db_);
        // A return or loan committed by another desk during the run would be
        // undone in the derived values: the register and the reservations
        // take no writes until the rebuilt values are committed.
        lockTable(db_, QStringLiteral("kashibo"), true);
        lockTable(db_, QStringLiteral("yoyaku"), true);
        for (int i = 0; i < total; ++i) {
            kPasses[i].run(db_);
            if (progress)
                progress->step(i + 1, total, i + 1 < total ? QString::fromUtf16(kPasses[i + 1].status) : QString());
        }
        Query dup(db_, QStringLiteral("SELECT BOOK_ID FROM kashibo WHERE ") + openLoanSql()
                           + QStringLiteral(" GROUP BY BOOK_ID HAVING COUNT(*) > 1 ORDER BY BOOK_ID"));
        dup.exec();
        while (dup.next())
            report.duplicateOpenBooks << dup.value(0).toLongLong();
        tx.commit();
    } catch (...) {
        if (progress)
            progress->end();
        throw;
    }
    if (progress)
        progress->end();
    return report;
}

}  // namespace soramiru
