#pragma once

namespace soramiru {

class Database;

// A unit of work that happens whole or not at all. Nests: the outermost one
// begins and commits; inner ones are savepoints, so an inner failure undoes
// only its own part. Destroyed without commit() it rolls back. A commit the
// engine refuses rolls this level back and rethrows.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    Database &db_;
    int level_;
    bool open_ = true;
};

}  // namespace soramiru
