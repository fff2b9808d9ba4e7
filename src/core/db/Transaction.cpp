#include "core/db/Transaction.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"

#include <QSqlQuery>

namespace soramiru {

Transaction::Transaction(Database &db) : db_(db), level_(db.transactionDepth_)
{
    if (level_ == 0)
        db_.exec(db_.dialect().beginSql());
    else
        db_.exec(QStringLiteral("SAVEPOINT sp%1").arg(level_));
    ++db_.transactionDepth_;
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        rollback();
    } catch (const DbError &) {
        // The connection is gone; the engine has dropped the transaction itself.
    }
}

void Transaction::commit()
{
    if (!open_)
        throw DbError(QStringLiteral("Transaction already ended"));
    // Closed only once the engine has accepted it: a COMMIT refused by a
    // deferred check, or a RELEASE in an aborted transaction, leaves the work
    // still open on the engine, and marking it ended first would keep every
    // later BEGIN failing on this connection.
    try {
        if (level_ == 0)
            db_.exec(QStringLiteral("COMMIT"));
        else
            db_.exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(level_));
    } catch (const DbError &) {
        try {
            rollback();
        } catch (const DbError &) {
            // The connection is gone; the engine has dropped the work itself.
        }
        throw;
    }
    open_ = false;
    --db_.transactionDepth_;
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    --db_.transactionDepth_;
    // Layout caches may describe tables this transaction created or changed.
    // Forgotten after the rollback: on a server, dropping a cached prepared
    // statement inside an aborted transaction would leave it behind.
    struct Forget {
        Database &db;
        ~Forget() { db.forgetAllLayouts(); }
    } forget{db_};
    // The server dropped the transaction with the connection; the next
    // statement outside it connects again.
    if (db_.connectionLost())
        return;
    if (level_ == 0) {
        db_.exec(QStringLiteral("ROLLBACK"));
    } else {
        db_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(level_));
        db_.exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(level_));
    }
}

}  // namespace soramiru
