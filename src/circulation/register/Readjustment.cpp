#include "circulation/register/Readjustment.h"

#include "core/db/Transaction.h"

#include <QList>

namespace soramiru::circulation {
namespace {

struct Pass {
    const char16_t *status;
    const char *sql;
    // The same change in the form the server plans well (a hash join), where
    // SQLite's planner would walk the register through an index instead.
    const char *serverSql = nullptr;
};

// Each statement touches only rows whose value is wrong, so a register in
// order costs reads only. The register is scanned whole twice: once for the
// operational numbers and once to copy its few open loans into a scratch
// table from which the flags and counts are derived.
const Pass kPasses[] = {
    // Loans of patrons who are gone, open ones included; the distinct patrons
    // come from the index alone.
    {u"削除された生徒の貸出", "DELETE FROM kashibo WHERE NAME_ID IS NULL"},
    {u"削除された生徒の貸出",
     "DELETE FROM kashibo WHERE NAME_ID IN (SELECT DISTINCT k.NAME_ID FROM kashibo k "
     "WHERE NOT EXISTS (SELECT 1 FROM name WHERE name.NAME_ID = k.NAME_ID))"},
    {u"貸出簿の生徒番号",
     "UPDATE kashibo SET seitoNo = (SELECT n.seito_No FROM name n WHERE n.NAME_ID = kashibo.NAME_ID) "
     "WHERE COALESCE(seitoNo, '') <> COALESCE((SELECT n.seito_No FROM name n WHERE n.NAME_ID = kashibo.NAME_ID), '')",
     "UPDATE kashibo SET seitoNo = n.seito_No FROM name n "
     "WHERE n.NAME_ID = kashibo.NAME_ID AND COALESCE(kashibo.seitoNo, '') <> COALESCE(n.seito_No, '')"},
    {u"貸出中の図書",
     "CREATE TEMPORARY TABLE register_open_loans AS SELECT BOOK_ID, NAME_ID FROM kashibo WHERE kashidashiF = '1'"},
    {u"図書の貸出フラグ",
     "UPDATE BOOK SET kashidashiF = FALSE WHERE COALESCE(kashidashiF, TRUE) = TRUE "
     "AND BOOK_ID NOT IN (SELECT BOOK_ID FROM register_open_loans WHERE BOOK_ID IS NOT NULL)"},
    {u"図書の貸出フラグ",
     "UPDATE BOOK SET kashidashiF = TRUE WHERE COALESCE(kashidashiF, FALSE) = FALSE "
     "AND BOOK_ID IN (SELECT BOOK_ID FROM register_open_loans)"},
    {u"図書の予約フラグ",
     "UPDATE BOOK SET yoyakuF = FALSE WHERE COALESCE(yoyakuF, TRUE) = TRUE "
     "AND BOOK_ID NOT IN (SELECT Book_ID FROM yoyaku WHERE Book_ID IS NOT NULL)"},
    {u"図書の予約フラグ",
     "UPDATE BOOK SET yoyakuF = TRUE WHERE COALESCE(yoyakuF, FALSE) = FALSE "
     "AND BOOK_ID IN (SELECT Book_ID FROM yoyaku)"},
    {u"生徒の未返却数",
     "UPDATE name SET mihenkyakuSU = 0 WHERE COALESCE(mihenkyakuSU, -1) <> 0 AND (NAME_ID IS NULL "
     "OR NAME_ID NOT IN (SELECT NAME_ID FROM register_open_loans WHERE NAME_ID IS NOT NULL))"},
    {u"生徒の未返却数",
     "UPDATE name SET mihenkyakuSU = c.n "
     "FROM (SELECT NAME_ID AS id, COUNT(*) AS n FROM register_open_loans GROUP BY NAME_ID) c "
     "WHERE c.id = name.NAME_ID AND COALESCE(name.mihenkyakuSU, -1) <> c.n"},
    {u"終了", "DROP TABLE register_open_loans"},
};

}  // namespace

int readjustPassCount() { return int(std::size(kPasses)); }

void readjust(Database &db, Progress *progress)
{
    const int total = readjustPassCount();
    if (progress) {
        progress->begin();
        progress->step(0, total, QString::fromUtf16(kPasses[0].status));
    }
    try {
        Transaction tx(db);
        for (int i = 0; i < total; ++i) {
            const Pass &pass = kPasses[i];
            db.exec(QString::fromLatin1(pass.serverSql && !db.dialect().isSQLite() ? pass.serverSql : pass.sql));
            if (progress)
                progress->step(i + 1, total, i + 1 < total ? QString::fromUtf16(kPasses[i + 1].status) : QString());
        }
        tx.commit();
    } catch (...) {
        if (progress)
            progress->end();
        throw;
    }
    if (progress)
        progress->end();
}

}  // namespace soramiru::circulation
