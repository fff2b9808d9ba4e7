#include "search/WordIndex.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <algorithm>

namespace soramiru::search {

namespace {

// Books read per statement when only some changed.
constexpr int kChunk = 400;
// Log entries kept behind the newest when an index reads everything.
constexpr qint64 kKeptLog = 200000;

// The joined searched text exactly as the search statement joins it.
QString joinedWordsSql()
{
    static const QString sql = []() -> QString {
        QStringList parts;
        for (const char *f : {"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
                              "kenmei1", "key1", "key2"})
            parts << QStringLiteral("COALESCE(BOOK.%1,'')").arg(QLatin1String(f));
        return QStringLiteral("UPPER(") + parts.join(QStringLiteral("||")) + u')';
    }();
    return sql;
}

const char *const kWatchedFields =
    "BOOK_ID, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, cyosya4, kenmei1, key1, key2";

int expectedTriggers(const Database &db) { return db.dialect().isSQLite() ? 3 : 2; }

int triggerCount(Database &db)
{
    const QString sql = db.dialect().isSQLite()
        ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' "
                         "AND name IN ('srchlog_ins','srchlog_upd','srchlog_del')")
        : QStringLiteral("SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                         "WHERE c.relname='book' AND pg_table_is_visible(c.oid) "
                         "AND t.tgname IN ('srchlog_row','srchlog_trunc')");
    return Query(db, sql).scalar().toInt();
}

void intersectInto(std::vector<std::uint32_t> &acc, const std::vector<std::uint32_t> &other)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::min(acc.size(), other.size()));
    std::set_intersection(acc.begin(), acc.end(), other.begin(), other.end(), std::back_inserter(out));
    acc.swap(out);
}

}  // namespace

// ---------------------------------------------------------------------------

GramIndex::GramIndex() : units_(std::make_unique<std::array<std::vector<std::uint32_t>, 65536>>()) {}

void GramIndex::clear()
{
    texts_.clear();
    for (auto &v : *units_)
        std::vector<std::uint32_t>().swap(v);
    pairs_.clear();
}

void GramIndex::reserve(std::size_t texts)
{
    texts_.reserve(texts);
    pairs_.reserve(texts);
}

void GramIndex::add(const QString &text)
{
    const auto slot = std::uint32_t(texts_.size());
    texts_.push_back(text);
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        auto &units = (*units_)[u[i]];
        if (units.empty() || units.back() != slot)
            units.push_back(slot);
        if (i + 1 < n) {
            auto &pairs = pairs_[(std::uint32_t(u[i]) << 16) | u[i + 1]];
            if (pairs.empty() || pairs.back() != slot)
                pairs.push_back(slot);
        }
    }
}

std::vector<std::uint32_t> GramIndex::candidates(QStringView needle) const
{
    const char16_t *u = reinterpret_cast<const char16_t *>(needle.utf16());
    const qsizetype n = needle.size();
    if (n == 1)
        return (*units_)[u[0]];
    std::vector<const std::vector<std::uint32_t> *> lists;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const auto it = pairs_.find((std::uint32_t(u[i]) << 16) | u[i + 1]);
        if (it == pairs_.end())
            return {};
        lists.push_back(&it->second);
    }
    std::sort(lists.begin(), lists.end(), [](auto *a, auto *b) { return a->size() < b->size(); });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    std::vector<std::uint32_t> acc = *lists.front();
    for (std::size_t i = 1; i < lists.size() && !acc.empty(); ++i)
        intersectInto(acc, *lists[i]);
    return acc;
}

// ---------------------------------------------------------------------------

WordIndex::WordIndex() = default;

void WordIndex::installChangeLog(Database &db)
{
    const bool lite = db.dialect().isSQLite();
    if (db.fields(QStringLiteral("BOOK")).empty())
        throw DbError(QStringLiteral("BOOK does not exist"));
    // Nothing to create (an account without the right to create may still search).
    db.forgetLayout(QStringLiteral("SRCHLOG"));
    const bool complete = !db.fields(QStringLiteral("SRCHLOG")).empty()
                          && (lite || db.fieldInfo(QStringLiteral("SRCHLOG"), QStringLiteral("xid")));
    if (complete && triggerCount(db) == expectedTriggers(db))
        return;
    Transaction tx(db);
    // SQLite numbers a rowid one past the highest, so the numbers only grow
    // as long as the newest entry stays (pruning takes the oldest only);
    // AUTOINCREMENT would cost every logged write an extra row update.
    //
    // On a server numbers are taken in the order of writing but become
    // visible in the order of commit: a long import holds low numbers while
    // a short change commits a higher one. Each entry therefore carries its
    // transaction's id, and a reader looks again at every entry of a
    // transaction that had not ended when it last read (see refresh()).
    if (lite) {
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SRCHLOG (SEQ INTEGER PRIMARY KEY, BOOK_ID INTEGER)"));
    } else {
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS srchlog "
                               "(seq BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, book_id INTEGER)"));
        db.exec(QStringLiteral("ALTER TABLE srchlog ADD COLUMN IF NOT EXISTS xid BIGINT NOT NULL "
                               "DEFAULT (pg_current_xact_id()::text::bigint)"));
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS srchlog_xid ON srchlog (xid)"));
        db.forgetLayout(QStringLiteral("SRCHLOG"));
    }
    if (complete && triggerCount(db) == expectedTriggers(db)) {
        tx.commit();
        return;
    }
    if (lite) {
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS srchlog_ins AFTER INSERT ON BOOK BEGIN "
                               "INSERT INTO SRCHLOG (BOOK_ID) VALUES (NEW.BOOK_ID); END"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS srchlog_upd AFTER UPDATE OF %1 ON BOOK BEGIN "
                               "INSERT INTO SRCHLOG (BOOK_ID) VALUES (OLD.BOOK_ID); "
                               "INSERT INTO SRCHLOG (BOOK_ID) VALUES (NEW.BOOK_ID); END")
                    .arg(QLatin1String(kWatchedFields)));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS srchlog_del AFTER DELETE ON BOOK BEGIN "
                               "INSERT INTO SRCHLOG (BOOK_ID) VALUES (OLD.BOOK_ID); END"));
    } else {
        db.exec(QStringLiteral(
            "CREATE OR REPLACE FUNCTION srchlog_note() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
            "IF TG_OP = 'TRUNCATE' THEN INSERT INTO srchlog (book_id) VALUES (NULL); RETURN NULL; END IF; "
            "IF TG_OP <> 'INSERT' THEN INSERT INTO srchlog (book_id) VALUES (OLD.book_id); END IF; "
            "IF TG_OP <> 'DELETE' THEN INSERT INTO srchlog (book_id) VALUES (NEW.book_id); END IF; "
            "RETURN NULL; END $f$"));
        db.exec(QStringLiteral("CREATE OR REPLACE TRIGGER srchlog_row AFTER INSERT OR DELETE OR UPDATE OF %1 "
                               "ON book FOR EACH ROW EXECUTE FUNCTION srchlog_note()")
                    .arg(QLatin1String(kWatchedFields)));
        db.exec(QStringLiteral("CREATE OR REPLACE TRIGGER srchlog_trunc AFTER TRUNCATE ON book "
                               "FOR EACH STATEMENT EXECUTE FUNCTION srchlog_note()"));
    }
    // Books may have changed while the triggers were missing: every index,
    // on every workstation, reads the catalogue again when it meets this row.
    db.exec(QStringLiteral("INSERT INTO SRCHLOG (BOOK_ID) VALUES (NULL)"));
    tx.commit();
}

bool WordIndex::available(Database &db)
{
    if (unavailable_)
        return false;
    if (built_)
        return true;
    try {
        installChangeLog(db);
    } catch (const DbError &) {
        unavailable_ = true;
    }
    return !unavailable_;
}

void WordIndex::rebuild(Database &db)
{
    installChangeLog(db);
    // The log position is read before the books, so a change that lands in
    // between is read again on the next refresh rather than lost.
    const LogPosition at = logPosition(db);
    lastSeq_ = at.maxSeq;
    horizon_ = at.horizon;
    seen_.clear();
    if (!db.dialect().isSQLite()) {
        // Entries of transactions still open then are looked at again until
        // those end; the ones already visible are in the books read below.
        Query open(db, QStringLiteral("SELECT seq, xid FROM srchlog WHERE xid >= :PM1"));
        open.bind(QStringLiteral("PM1"), horizon_).exec();
        while (open.next())
            seen_.emplace(open.value(0).toLongLong(), open.value(1).toLongLong());
    }

    folds_.clear();
    words_.clear();
    key1_.clear();
    key2_.clear();
    ids_.clear();
    slotOf_.clear();
    deadSlots_ = 0;
    const qint64 count = Query(db, QStringLiteral("SELECT COUNT(*) FROM BOOK")).scalar().toLongLong();
    words_.reserve(std::size_t(count));
    key1_.reserve(std::size_t(count));
    key2_.reserve(std::size_t(count));
    ids_.reserve(std::size_t(count));
    slotOf_.reserve(count);
    load(db, QString(), {});
    pending_.clear();
    built_ = true;
    // The log keeps the last stretch only; an index that fell further behind
    // finds its place gone (the lowest number above its own) and reads all.
    Query prune(db, QStringLiteral("DELETE FROM SRCHLOG WHERE SEQ < :PM1"));
    prune.bind(QStringLiteral("PM1"), lastSeq_ - kKeptLog).exec();
    ++rebuilds_;
}

void WordIndex::load(Database &db, const QString &where, const QList<qint64> &ids)
{
    Query q(db, QStringLiteral("SELECT BOOK.BOOK_ID, %1, COALESCE(BOOK.key1,''), COALESCE(BOOK.key2,'') FROM BOOK%2 "
                               "ORDER BY BOOK.BOOK_ID")
                    .arg(joinedWordsSql(), where));
    for (int i = 0; i < ids.size(); ++i)
        q.bind(QStringLiteral(":ID%1").arg(i), ids[i]);
    q.exec();
    while (q.next())
        addBook(q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
}

void WordIndex::addBook(qint64 id, const QString &words, const QString &key1, const QString &key2)
{
    dropBook(id);
    const auto slot = std::uint32_t(ids_.size());
    words_.add(words);
    key1_.add(key1);
    key2_.add(key2);
    ids_.push_back(id);
    slotOf_.insert(id, slot);
}

void WordIndex::dropBook(qint64 id)
{
    const auto it = slotOf_.constFind(id);
    if (it == slotOf_.constEnd())
        return;
    ids_[*it] = -1;
    slotOf_.erase(it);
    ++deadSlots_;
}

void WordIndex::booksChanged(const QList<qint64> &ids)
{
    // Only noted here: the writer's transaction may still roll back, so the
    // books are read at the next refresh, when the outcome is known.
    for (const qint64 id : ids)
        pending_.insert(id);
}

void WordIndex::applyIds(Database &db, const QList<qint64> &ids)
{
    for (int from = 0; from < ids.size(); from += kChunk) {
        const QList<qint64> part = ids.mid(from, kChunk);
        QStringList names;
        for (int i = 0; i < part.size(); ++i)
            names << QStringLiteral(":ID%1").arg(i);
        // A book that is no longer there is simply not read back.
        for (qint64 id : part)
            dropBook(id);
        load(db, QStringLiteral(" WHERE BOOK.BOOK_ID IN (") + names.join(u',') + u')', part);
    }
    compactIfWorthIt();
}

WordIndex::LogPosition WordIndex::logPosition(Database &db)
{
    // SQLite writes one transaction at a time, so its numbers are in commit
    // order and nothing below the highest can appear later: no horizon.
    // On a server the horizon is the oldest transaction still running (its
    // id and every later one may yet commit entries below the highest).
    Query q(db, db.dialect().isSQLite()
                    ? QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' "
                                     "AND name IN ('srchlog_ins','srchlog_upd','srchlog_del')), "
                                     "(SELECT COALESCE(MIN(SEQ),0) FROM SRCHLOG), (SELECT COALESCE(MAX(SEQ),0) FROM SRCHLOG), "
                                     "9223372036854775807")
                    : QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                                     "WHERE c.relname='book' AND pg_table_is_visible(c.oid) "
                                     "AND t.tgname IN ('srchlog_row','srchlog_trunc')), "
                                     "(SELECT COALESCE(MIN(seq),0) FROM srchlog), (SELECT COALESCE(MAX(seq),0) FROM srchlog), "
                                     "pg_snapshot_xmin(pg_current_snapshot())::text::bigint"));
    q.exec();
    if (!q.next())
        throw DbError(QStringLiteral("no row"));
    return {q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()};
}

void WordIndex::refresh(Database &db)
{
    LogPosition at;
    try {
        at = logPosition(db);
    } catch (const DbError &) {
        // The log table itself is gone (the data tables were made anew).
        rebuild(db);
        return;
    }
    // Entries gone that this index had not read, or the log emptied and
    // numbering again from lower numbers (a restore): it cannot tell what
    // changed.
    if (!built_ || at.triggers != expectedTriggers(db) || at.minSeq > lastSeq_ + 1 || at.maxSeq < lastSeq_) {
        rebuild(db);
        return;
    }

    const bool lite = db.dialect().isSQLite();
    std::optional<Query> q;
    try {
        q.emplace(db, lite ? QStringLiteral("SELECT SEQ, BOOK_ID, 0 FROM SRCHLOG WHERE SEQ > :PM1 ORDER BY SEQ")
                           : QStringLiteral("SELECT seq, book_id, xid FROM srchlog WHERE seq > :PM1 OR xid >= :PM2 "
                                            "ORDER BY seq"));
        q->bind(QStringLiteral("PM1"), lastSeq_);
        if (!lite)
            q->bind(QStringLiteral("PM2"), horizon_);
        q->exec();
    } catch (const DbError &) {
        // A log of an older layout (brought back by a restore): made
        // current, and the catalogue read again.
        rebuild(db);
        return;
    }
    QList<qint64> changed;
    qint64 top = lastSeq_;
    bool everything = false;
    while (q->next()) {
        const qint64 seq = q->value(0).toLongLong();
        if (!seen_.emplace(seq, q->value(2).toLongLong()).second)
            continue;
        top = std::max(top, seq);
        if (q->value(1).isNull())
            everything = true;
        else
            changed << q->value(1).toLongLong();
    }
    if (everything) {
        rebuild(db);
        return;
    }
    for (const qint64 id : pending_)
        changed << id;
    pending_.clear();
    lastSeq_ = top;
    // Transactions older than the horizon had ended before this read began:
    // their entries were all visible to it and will not be asked for again.
    horizon_ = at.horizon;
    std::erase_if(seen_, [this](const auto &entry) { return entry.second < horizon_; });
    if (!changed.isEmpty()) {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        applyIds(db, changed);
    }
}

void WordIndex::compactIfWorthIt()
{
    if (deadSlots_ < 1024 || deadSlots_ * 2 < ids_.size())
        return;
    GramIndex words, key1, key2;
    std::vector<qint64> ids;
    QHash<qint64, std::uint32_t> slotOf;
    std::vector<std::uint32_t> order;
    for (std::uint32_t s = 0; s < ids_.size(); ++s)
        if (ids_[s] >= 0)
            order.push_back(s);
    std::sort(order.begin(), order.end(), [this](auto a, auto b) { return ids_[a] < ids_[b]; });
    for (const auto s : order) {
        slotOf.insert(ids_[s], std::uint32_t(ids.size()));
        ids.push_back(ids_[s]);
        words.add(words_.text(s));
        key1.add(key1_.text(s));
        key2.add(key2_.text(s));
    }
    words_ = std::move(words);
    key1_ = std::move(key1);
    key2_ = std::move(key2);
    ids_ = std::move(ids);
    slotOf_ = std::move(slotOf);
    deadSlots_ = 0;
}

std::vector<std::uint32_t> WordIndex::slotsContaining(const GramIndex &index, const QStringList &needles) const
{
    std::vector<std::uint32_t> acc;
    QStringList long_;
    std::vector<std::vector<std::uint32_t>> lists;
    for (const QString &n : needles) {
        if (n.isEmpty())
            continue;
        lists.push_back(index.candidates(n));
        if (n.size() > 2)
            long_ << n;
    }
    if (lists.empty()) {
        acc.reserve(ids_.size());
        for (std::uint32_t s = 0; s < ids_.size(); ++s)
            if (ids_[s] >= 0)
                acc.push_back(s);
        return acc;
    }
    std::sort(lists.begin(), lists.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
    acc = std::move(lists.front());
    for (std::size_t i = 1; i < lists.size() && !acc.empty(); ++i)
        intersectInto(acc, lists[i]);
    std::erase_if(acc, [&](std::uint32_t s) {
        if (ids_[s] < 0)
            return true;
        for (const QString &n : long_)
            if (!index.text(s).contains(n, Qt::CaseSensitive))
                return true;
        return false;
    });
    return acc;
}

QList<qint64> WordIndex::idsOf(const std::vector<std::uint32_t> &slots) const
{
    QList<qint64> out;
    out.reserve(qsizetype(slots.size()));
    for (const auto s : slots)
        out.push_back(ids_[s]);
    if (!std::is_sorted(out.begin(), out.end()))
        std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> WordIndex::wordSearch(Database &db, const QStringList &words)
{
    refresh(db);
    // The engine upper-cases the words as it upper-cased the texts, every
    // word: what it folds depends on its locale (a server in a Japanese
    // locale folds the small Roman numerals ⅰ…ⅹ, which no letter test here
    // would predict). Answers are kept, so a repeated word costs nothing.
    QStringList folded;
    QStringList ask;
    for (const QString &w : words) {
        if (w.isEmpty())
            continue;
        folded << w;
        if (!folds_.contains(w) && !ask.contains(w))
            ask << w;
    }
    if (!ask.isEmpty()) {
        QStringList select;
        for (int i = 0; i < ask.size(); ++i)
            select << QStringLiteral("UPPER(:PM%1)").arg(i);
        Query q(db, QStringLiteral("SELECT ") + select.join(u','));
        for (int i = 0; i < ask.size(); ++i)
            q.bind(QStringLiteral("PM%1").arg(i), ask[i]);
        q.exec();
        if (!q.next())
            throw DbError(QStringLiteral("UPPER gave no row"));
        if (folds_.size() > 4096)
            folds_.clear();
        for (int i = 0; i < ask.size(); ++i)
            folds_.insert(ask[i], q.value(i).toString());
    }
    for (QString &w : folded)
        w = folds_.value(w);
    return idsOf(slotsContaining(words_, folded));
}

QList<qint64> WordIndex::readingSearch(Database &db, const std::optional<QString> &title,
                                       const std::optional<QString> &author)
{
    refresh(db);
    std::vector<std::uint32_t> slots = slotsContaining(key1_, title ? QStringList{*title} : QStringList{});
    if (author && !author->isEmpty()) {
        const std::vector<std::uint32_t> second = slotsContaining(key2_, {*author});
        intersectInto(slots, second);
    }
    return idsOf(slots);
}

}  // namespace soramiru::search
