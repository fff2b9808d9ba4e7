#pragma once
// The fast path of the word search and the reading search: an exact
// in-memory index of the text those searches look in.
//
// For every book it holds the joined searched text (title, author,
// description and reading fields, missing ones as empty) upper-cased by the
// database engine itself, and the two reading fields as they are. Each text
// is indexed by its characters and pairs of adjacent characters (UTF-16
// units), so a one- or two-character word is answered from one posting list
// alone and a longer one from the intersection of its pairs, checked against
// the text. Upper-casing by the engine keeps the answer the same as the
// engine's own UPPER(...) LIKE on either engine.
//
// The index follows the catalogue through a change log that triggers on
// BOOK fill in the database (every route that writes BOOK, including plain
// SQL and other workstations); refresh() reads what changed since last time
// and rebuilds everything when the log cannot tell (triggers gone after the
// table was rebuilt, log pruned, numbers set back by a restore, a NULL entry,
// first use). It is exact whatever order the writers commit in.

#include "search/GramIndex.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace soramiru {

class Database;

namespace dataholders {
class Registration;
}

namespace search {

class WordIndex {
public:
    WordIndex();
    ~WordIndex();
    WordIndex(const WordIndex &) = delete;
    WordIndex &operator=(const WordIndex &) = delete;

    // Creates the change log and its triggers when missing (idempotent).
    static void installChangeLog(Database &db);

    // A reader on a connection that may not write (the pupils' catalogue):
    // it never creates the change log nor prunes it, and serves only while
    // the log the writers keep is whole.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The log table and its triggers are all there.
    static bool changeLogComplete(Database &db);

    // Whether the index can serve this database: false once its change log
    // could not be set up (a server account that may not create triggers);
    // the searches then run their plain statements.
    bool available(Database &db);

    // Brings the index in step with BOOK: cheap when nothing changed (one
    // small query), reads only the changed books otherwise.
    void refresh(Database &db);
    // Reads the whole catalogue again.
    void rebuild(Database &db);
    // Reads the whole catalogue on a connection of its own (made by open,
    // in another thread) while the program goes on, so the first search
    // finds the index ready; the next refresh() takes it over (waiting for
    // it if it is not done) and reads what changed since. A build that fails
    // leaves the index to build itself at that refresh as before.
    //
    // While it runs, a restore stops it (see core/db/DataHolders.h): its
    // connection is closed before the data's files are swapped, and after
    // the swap the index forgets what it held and builds again from the
    // restored data.
    void buildInBackground(std::function<std::unique_ptr<Database>()> open);
    // Stops a build running in the background and waits for its connection
    // to close; what it had read is dropped.
    void stopBackground();
    // The data was replaced: nothing held is kept; built again in the
    // background when usable (and it was built there before), else at the
    // next refresh.
    void dataReplaced(bool usable);
    // Called in a background build between its batches, with the build's
    // stop token, so that a test can hold the build while it is reading.
    static void setBackgroundBatchHook(std::function<void(std::stop_token)> hook);
    // Whether a build started in the background has finished (benchmarks).
    bool backgroundDone() const
    {
        return !background_.valid() || background_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Books a writer changed: read again at the next refresh (the log
    // already tells; this is for a writer that wants to say so itself, and is
    // safe inside its transaction).
    void booksChanged(const QList<qint64> &ids);

    // Books whose searched text contains every word, in ascending book
    // number. The words are as typed; the engine upper-cases them. No words:
    // every book.
    QList<qint64> wordSearch(Database &db, const QStringList &words);
    // Books whose key1 contains title and key2 contains author (a condition
    // that is not given is not checked), case-sensitive, ascending.
    QList<qint64> readingSearch(Database &db, const std::optional<QString> &title,
                                const std::optional<QString> &author);

    int bookCount() const { return int(slotOf_.size()); }
    // Bytes the index holds, roughly (benchmarks).
    std::size_t memoryBytes() const;
    // How many times the whole catalogue has been read (tests, benchmarks).
    int rebuildCount() const { return rebuilds_; }

private:
    struct Found;
    struct Stopped {};
    void rebuild(Database &db, const std::stop_token &stop);
    void load(Database &db, const QString &where, const QList<qint64> &ids, const std::stop_token &stop = {});
    void applyIds(Database &db, const QList<qint64> &ids);
    void addBook(qint64 id, const QString &words, const QString &key1, const QString &key2);
    void dropBook(qint64 id);
    std::vector<std::uint32_t> slotsContaining(const GramIndex &index, const QStringList &needles) const;
    QList<qint64> idsOf(const std::vector<std::uint32_t> &slots) const;
    void compactIfWorthIt();

    void adoptBackgroundBuild();
    static bool logTableComplete(Database &db);

    std::future<std::unique_ptr<WordIndex>> background_;
    std::stop_source stopBackground_;
    std::function<std::unique_ptr<Database>()> open_;
    GramIndex words_, key1_, key2_;
    std::vector<qint64> ids_;  // per slot; -1 once the slot's book changed or went
    // The first slots hold their books in ascending order (a whole build
    // reads by book number); only the books changed since come after them.
    std::size_t orderedSlots_ = 0;
    qint64 lastOrderedId_ = -1;
    QHash<qint64, std::uint32_t> slotOf_;
    std::size_t deadSlots_ = 0;

    struct LogPosition {
        int triggers = 0;
        qint64 minSeq = 0, maxSeq = 0;
        // Transactions with a lower id had ended when the position was read.
        qint64 horizon = 0;
    };
    static LogPosition logPosition(Database &db);

    bool built_ = false;
    qint64 lastSeq_ = 0;
    qint64 horizon_ = 0;
    // Entries already applied of transactions at or above the horizon
    // (number -> transaction id): they are read again until it passes them.
    std::unordered_map<qint64, qint64> seen_;
    QSet<qint64> pending_;
    // Words as the engine upper-cases them (its locale decides).
    QHash<QString, QString> folds_;
    int rebuilds_ = 0;
    bool unavailable_ = false;
    bool readOnly_ = false;
    // Last: it goes first, before anything its callbacks use.
    std::unique_ptr<dataholders::Registration> holding_;
};

}  // namespace search
}  // namespace soramiru
