#include "opac/CatalogueQuery.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/loans/LoanStore.h"
#include "core/text/Cp932.h"
#include "core/text/KanaWidth.h"
#include "core/ui/Prompter.h"
#include "search/BookSearch.h"
#include "search/WordIndex.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace soramiru::opac {

namespace {

// The search statements ask nothing; a search without results is an answer here.
class SilentPrompter final : public Prompter {
public:
    void inform(const QString &) override {}
    void warn(const QString &) override {}
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::No; }
};

// The catalogue shows what is on the shelves or lent out: not what was discarded.
const QString kShown = QStringLiteral("COALESCE(BOOK.haikiF,FALSE)=FALSE");

// The field size of the title reading (BOOK.key1), in CP932 bytes.
constexpr int kReadingBytes = 30;

int clampPage(int page) { return std::clamp(page, 1, Limits::kMaxPage); }

QJsonArray authorsOf(const Query &q)
{
    QJsonArray out;
    for (const char *f : {"cyosya1", "cyosya2", "cyosya3", "cyosya4"}) {
        const QString a = q.text(QLatin1String(f)).trimmed();
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

QString dueText(const QDate &due)
{
    if (!due.isValid())
        return QStringLiteral("かしだし中");
    return QStringLiteral("かしだし中（%1月%2日までに かえってきます）").arg(due.month()).arg(due.day());
}

// What a result list shows of a book, from a row with its BOOK fields.
QJsonObject summaryOf(const Query &q, bool lent)
{
    return {{QStringLiteral("id"), q.integer(QStringLiteral("BOOK_ID"))},
            {QStringLiteral("series"), q.text(QStringLiteral("syomei1"))},
            {QStringLiteral("title"), q.text(QStringLiteral("syomei2"))},
            {QStringLiteral("subtitle"), q.text(QStringLiteral("syomei3"))},
            {QStringLiteral("authors"), authorsOf(q)},
            {QStringLiteral("colour"), CatalogueQuery::spineColour(q.isNull(QStringLiteral("yobi1_ID"))
                                                                       ? 0
                                                                       : int(q.integer(QStringLiteral("yobi1_ID"))))},
            {QStringLiteral("here"), !lent}};
}

// The rest of a book's page, from a row of BOOK.* with its place: the
// earliest due day of its open loans and the length of its queue.
void addDetails(QJsonObject &b, const Query &q, const QDate &due, int waiting)
{
    const QString reading = q.text(QStringLiteral("key1"));
    if (CatalogueQuery::wholeReading(reading))
        b.insert(QStringLiteral("reading"), CatalogueQuery::rubyReading(reading.trimmed()));
    b.insert(QStringLiteral("publisher"), q.text(QStringLiteral("syuppansya")));
    b.insert(QStringLiteral("year"), q.text(QStringLiteral("syuppannen")));
    b.insert(QStringLiteral("description"), q.text(QStringLiteral("kenmei1")));
    b.insert(QStringLiteral("callNumber"), q.text(QStringLiteral("seikyu")));
    b.insert(QStringLiteral("place"), q.text(QStringLiteral("place")));
    QString availability;
    if (!b.value(QStringLiteral("here")).toBool())
        availability = dueText(due);
    else if (q.flag(QStringLiteral("kintaiF")))
        availability = QStringLiteral("としょしつで よめます（かりられません）");
    else
        availability = QStringLiteral("あります");
    b.insert(QStringLiteral("availability"), availability);
    b.insert(QStringLiteral("reservations"), waiting);
    if (waiting > 0)
        b.insert(QStringLiteral("reservationText"), QStringLiteral("よやく %1にん").arg(waiting));
}

const QString kPageSql = QStringLiteral("SELECT BOOK.*, HKN.HKN AS place FROM BOOK LEFT JOIN HKN ON BOOK.HKN_ID=HKN.HKN_ID WHERE ");

}  // namespace

CatalogueQuery::CatalogueQuery(Database &db, search::WordIndex *index, std::function<QDate()> today)
    : db_(db), index_(index), today_(std::move(today))
{
}

QDate CatalogueQuery::schoolYearStart(const QDate &day)
{
    return QDate(day.month() >= 4 ? day.year() : day.year() - 1, 4, 1);
}

QString CatalogueQuery::rubyReading(const QString &storedReading)
{
    QString kata = hanToZen(storedReading, WidthMode::Katakana);
    // CP932 has ヴ but the width conversion leaves ｳﾞ as ウ and the mark.
    kata.replace(QStringLiteral("ウ\u309B"), QStringLiteral("ヴ"));
    for (QChar &c : kata)
        if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6)
            c = QChar(char16_t(c.unicode() - 0x60));
    return kata;
}

bool CatalogueQuery::wholeReading(const QString &storedReading)
{
    const QString r = storedReading.trimmed();
    return !r.isEmpty() && cp932::byteLength(r) < kReadingBytes;
}

QString CatalogueQuery::spineColour(int code)
{
    static const char *const colours[] = {"#000000", "#000080", "#FF8000", "#00FFFF", "#B48C43",
                                          "#FFFF00", "#808080", "#00FF00", "#800000", "#FF0000",
                                          "#008000", "#008080", "#8000FF"};
    return QString::fromLatin1(code >= 0 && code <= 12 ? colours[code] : "#C5C1A3");
}

bool CatalogueQuery::isKana(const QString &input)
{
    bool any = false;
    for (const QChar c : input) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == 0x3000)
            continue;
        const bool kana = (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC
                          || (u >= 0xFF66 && u <= 0xFF9F);
        if (!kana)
            return false;
        any = true;
    }
    return any;
}

QVariant CatalogueQuery::databaseVersion()
{
    // Moves with every commit: SQLite counts those of other connections
    // (data_version) and of this one (total_changes); every commit on
    // PostgreSQL moves its write-ahead log on. Null: not allowed to ask.
    try {
        return Query(db_, db_.dialect().isSQLite()
                              ? QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version()) || '/' || "
                                               "total_changes()")
                              : QStringLiteral("SELECT CAST(pg_current_wal_lsn() AS TEXT)"))
            .scalar();
    } catch (const DbError &) {
        return {};
    }
}

bool CatalogueQuery::indexUsable(const QVariant &version)
{
    if (!index_)
        return false;
    // Nothing was committed since the index last followed the desk.
    if (version.isValid() && !version.isNull() && version == indexVersion_)
        return indexWasUsable_;
    indexVersion_ = version;
    try {
        indexWasUsable_ = index_->available(db_);
        if (indexWasUsable_)
            index_->refresh(db_);
    } catch (const DbError &) {
        // The desk's change log is not whole (or went meanwhile): the plain
        // statements give the same answers.
        indexWasUsable_ = false;
    }
    return indexWasUsable_;
}

// The index answers each book once; the desk's rows by index add a row for
// each further open loan, read from the loans at each search, which the
// catalogue would only take out again.
QList<qint64> CatalogueQuery::wordRows(const QStringList &words, bool fast)
{
    if (fast)
        return index_->wordSearch(db_, words);
    SilentPrompter quiet;
    return search::BookSearch(db_, quiet, index_).wordRowsByStatement(words);
}

QList<qint64> CatalogueQuery::readingRows(const QString &key, bool fast)
{
    SilentPrompter quiet;
    search::BookSearch s(db_, quiet, index_);
    QList<qint64> rows;
    // The title's reading or the author's: either finds the book.
    for (const bool title : {true, false}) {
        const std::optional<QString> t = title ? std::optional(key) : std::nullopt;
        const std::optional<QString> a = title ? std::nullopt : std::optional(key);
        rows += fast ? index_->readingSearch(db_, t, a) : s.readingRowsByStatement(t, a);
    }
    return rows;
}

QJsonObject CatalogueQuery::search(const QString &input, int page)
{
    page = clampPage(page);
    const std::optional<QStringList> words = search::wordSlots(input.trimmed());
    if (!words || words->isEmpty())
        return pageOf({}, page, 0);
    // Read before the index and the discarded books, so a commit meanwhile
    // has them read again at the next search.
    const QVariant version = databaseVersion();
    // The index follows the desk once a search, not once a look-up.
    const bool fast = indexUsable(version);
    QList<qint64> ids = wordRows(*words, fast);
    if (isKana(input)) {
        QString typed = input;
        typed.remove(u' ').remove(QChar(0x3000));
        ids += readingRows(search::readingKey(typed), fast);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Discarded books are few: taken out of the answer.
    const QSet<qint64> &hidden = hiddenBooks(version);
    if (!hidden.isEmpty())
        ids.removeIf([&](qint64 id) { return hidden.contains(id); });
    const int total = int(ids.size());
    return pageOf(ids.mid(qsizetype(page - 1) * Limits::kPageSize, Limits::kPageSize), page, total);
}

const QSet<qint64> &CatalogueQuery::hiddenBooks(const QVariant &version)
{
    // Reading them is a scan of the whole book table (no index on the flag):
    // 11 ms a search at 100,000 books, most of its time. They are read again
    // only once the database has changed since (read every time when the
    // version cannot be asked).
    if (!version.isValid() || version.isNull() || version != hiddenVersion_) {
        hidden_.clear();
        Query q(db_, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE NOT (") + kShown + u')');
        q.exec();
        while (q.next())
            hidden_.insert(q.value(0).toLongLong());
        hiddenVersion_ = version;
    }
    return hidden_;
}

QJsonObject CatalogueQuery::pageOf(const QList<qint64> &ids, int page, int total)
{
    QJsonArray books;
    for (const QJsonObject &b : summaries(ids))
        books << b;
    return {{QStringLiteral("total"), total},
            {QStringLiteral("page"), page},
            {QStringLiteral("pages"), std::max(1, (total + Limits::kPageSize - 1) / Limits::kPageSize)},
            {QStringLiteral("books"), books}};
}

QList<QJsonObject> CatalogueQuery::summaries(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    QStringList names;
    for (int i = 0; i < ids.size(); ++i)
        names << QStringLiteral(":ID%1").arg(i);
    Query q(db_, QStringLiteral("SELECT BOOK.BOOK_ID, BOOK.syomei1, BOOK.syomei2, BOOK.syomei3, BOOK.cyosya1, "
                                "BOOK.cyosya2, BOOK.cyosya3, BOOK.cyosya4, BOOK.yobi1_ID, "
                                "(SELECT COUNT(*) FROM kashibo WHERE kashibo.BOOK_ID=BOOK.BOOK_ID AND %1) AS lent "
                                "FROM BOOK WHERE BOOK.BOOK_ID IN (%2)")
                     .arg(openLoanSql(), names.join(u',')));
    for (int i = 0; i < ids.size(); ++i)
        q.bind(names[i], ids[i]);
    q.exec();
    QHash<qint64, QJsonObject> byId;
    while (q.next())
        byId.insert(q.integer(QStringLiteral("BOOK_ID")), summaryOf(q, q.integer(QStringLiteral("lent")) > 0));
    QList<QJsonObject> out;
    for (const qint64 id : ids)
        if (byId.contains(id))
            out << byId.value(id);
    return out;
}

QJsonObject CatalogueQuery::listPage(const QString &from, const QString &order, const QVariantMap &params, int page,
                                     int cap)
{
    page = clampPage(page);
    Query count(db_, QStringLiteral("SELECT COUNT(*) FROM (SELECT BOOK.BOOK_ID ") + from + QStringLiteral(") n"));
    for (auto it = params.begin(); it != params.end(); ++it)
        count.bind(it.key(), it.value());
    const int total = std::min(cap, int(count.scalar().toLongLong()));
    const int offset = (page - 1) * Limits::kPageSize;
    const int limit = std::max(0, std::min(Limits::kPageSize, total - offset));
    QList<qint64> ids;
    if (limit > 0) {
        Query q(db_, QStringLiteral("SELECT BOOK.BOOK_ID ") + from + QStringLiteral(" ORDER BY ") + order
                         + QStringLiteral(" LIMIT :LIM OFFSET :OFF"));
        for (auto it = params.begin(); it != params.end(); ++it)
            q.bind(it.key(), it.value());
        q.bind(QStringLiteral("LIM"), limit).bind(QStringLiteral("OFF"), offset).exec();
        while (q.next())
            ids << q.value(0).toLongLong();
    }
    return pageOf(ids, page, total);
}

std::optional<QJsonObject> CatalogueQuery::classList(const QString &cls, int page)
{
    constexpr int kAll = 100000;
    if (cls == kPictureBooks) {
        // Picture books carry the green label (11) or a call number of the class 絵本.
        return listPage(QStringLiteral("FROM BOOK WHERE ") + kShown
                            + QStringLiteral(" AND (BOOK.yobi1_ID=11 OR COALESCE(BOOK.seikyu,'') LIKE :PM1)"),
                        QStringLiteral("BOOK.BOOK_ID"), {{QStringLiteral("PM1"), QStringLiteral("絵本%")}}, page, kAll);
    }
    if (cls.size() != 1 || !cls[0].isDigit() || cls[0].unicode() > u'9')
        return std::nullopt;
    const int main = cls[0].unicode() - u'0';
    return listPage(QStringLiteral("FROM BOOK WHERE ") + kShown
                        + QStringLiteral(" AND BOOK.NDC_ID >= :PM1 AND BOOK.NDC_ID < :PM2"),
                    QStringLiteral("BOOK.NDC_ID, BOOK.BOOK_ID"),
                    {{QStringLiteral("PM1"), double(main * 100)}, {QStringLiteral("PM2"), double(main * 100 + 100)}}, page,
                    kAll);
}

QJsonObject CatalogueQuery::newBooks(int page)
{
    return listPage(QStringLiteral("FROM BOOK WHERE ") + kShown + QStringLiteral(" AND BOOK.tourokubi IS NOT NULL"),
                    QStringLiteral("BOOK.tourokubi DESC, BOOK.BOOK_ID DESC"), {}, page, Limits::kListBooks);
}

QJsonObject CatalogueQuery::popular(int page)
{
    page = clampPage(page);
    // Counts only: which book, how often; never who.
    Query q(db_, QStringLiteral("SELECT BOOK.BOOK_ID, COUNT(*) AS n FROM kashibo JOIN BOOK ON BOOK.BOOK_ID=kashibo.BOOK_ID "
                                "WHERE kashibo.kashidashibi >= :PM1 AND kashibo.kashidashibi <= :PM2 AND ")
                     + kShown
                     + QStringLiteral(" GROUP BY BOOK.BOOK_ID ORDER BY COUNT(*) DESC, BOOK.BOOK_ID LIMIT :LIM"));
    const QDate today = today_();
    q.bind(QStringLiteral("PM1"), schoolYearStart(today)).bind(QStringLiteral("PM2"), today);
    q.bind(QStringLiteral("LIM"), Limits::kListBooks).exec();
    QList<qint64> ids;
    QHash<qint64, qint64> times;
    while (q.next()) {
        ids << q.value(0).toLongLong();
        times.insert(ids.last(), q.value(1).toLongLong());
    }
    const int total = int(ids.size());
    QJsonObject out = pageOf(ids.mid(qsizetype(page - 1) * Limits::kPageSize, Limits::kPageSize), page, total);
    QJsonArray books = out.value(QStringLiteral("books")).toArray();
    for (auto &&b : books) {
        QJsonObject o = b.toObject();
        o.insert(QStringLiteral("times"), times.value(qint64(o.value(QStringLiteral("id")).toDouble())));
        b = o;
    }
    out.insert(QStringLiteral("books"), books);
    return out;
}

std::optional<QJsonObject> CatalogueQuery::book(qint64 id)
{
    Query q(db_, kPageSql + QStringLiteral("BOOK.BOOK_ID=:PM1 AND ") + kShown);
    q.bind(QStringLiteral("PM1"), id).exec();
    if (!q.next())
        return std::nullopt;
    const QString isbn = q.text(QStringLiteral("ISBN"));

    Query due(db_, QStringLiteral("SELECT COUNT(*) AS n, MIN(henkyakuyotei) AS due FROM kashibo WHERE BOOK_ID=:PM1 AND ")
                       + openLoanSql());
    due.bind(QStringLiteral("PM1"), id).exec();
    due.next();
    const bool lent = due.integer(QStringLiteral("n")) > 0;
    const QDate dueDay = value::toDate(due.value(1));
    // The queue the desk keeps for a title: this copy, or any copy of its ISBN.
    Query queue(db_, QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=:PM1 OR "
                                    "(ISBN_ID IS NOT NULL AND ISBN_ID<>'' AND ISBN_ID=:PM2)"));
    queue.bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), isbn.isEmpty() ? QStringLiteral("-") : isbn);
    const int waiting = int(queue.scalar().toLongLong());

    QJsonObject b = summaryOf(q, lent);
    addDetails(b, q, dueDay, waiting);
    return b;
}

void CatalogueQuery::everyBook(const std::function<void(const ShownBook &)> &take)
{
    // Three statements for the whole catalogue, not three for each book.
    QHash<qint64, std::pair<int, QDate>> loans;
    Query open(db_, QStringLiteral("SELECT BOOK_ID, COUNT(*), MIN(henkyakuyotei) FROM kashibo WHERE ") + openLoanSql()
                        + QStringLiteral(" GROUP BY BOOK_ID"));
    open.exec();
    while (open.next())
        loans.insert(open.value(0).toLongLong(), {int(open.value(1).toLongLong()), value::toDate(open.value(2))});
    // A queue row counts for its copy or for every copy of its ISBN, once.
    QHash<qint64, int> byCopy;
    QHash<QString, int> byIsbn;
    QHash<QPair<qint64, QString>, int> byBoth;
    Query queue(db_, QStringLiteral("SELECT Book_ID, ISBN_ID FROM yoyaku"));
    queue.exec();
    while (queue.next()) {
        const qint64 copy = queue.value(0).isNull() ? -1 : queue.value(0).toLongLong();
        const QString isbn = queue.value(1).toString();
        byCopy[copy] += 1;
        if (!isbn.isEmpty()) {
            byIsbn[isbn] += 1;
            byBoth[qMakePair(copy, isbn)] += 1;
        }
    }
    Query q(db_, kPageSql + kShown + QStringLiteral(" ORDER BY BOOK.BOOK_ID"));
    q.exec();
    while (q.next()) {
        const qint64 id = q.integer(QStringLiteral("BOOK_ID"));
        const QString stored = q.text(QStringLiteral("ISBN"));
        const QString isbn = stored.isEmpty() ? QStringLiteral("-") : stored;
        const auto loan = loans.value(id, {0, QDate()});
        ShownBook book;
        book.page = summaryOf(q, loan.first > 0);
        addDetails(book.page, q, loan.second, byCopy.value(id) + byIsbn.value(isbn) - byBoth.value(qMakePair(id, isbn)));
        // What the word search looks in, in its order (see wordConditionSql).
        for (const char *f : {"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4", "kenmei1",
                              "key1", "key2"})
            book.words += q.text(QLatin1String(f));
        book.titleReading = q.text(QStringLiteral("key1"));
        book.authorReading = q.text(QStringLiteral("key2"));
        if (!q.isNull(QStringLiteral("NDC_ID")))
            book.ndc = q.value(QStringLiteral("NDC_ID")).toDouble();
        // As classList picks the picture books.
        book.picture = (!q.isNull(QStringLiteral("yobi1_ID")) && q.integer(QStringLiteral("yobi1_ID")) == 11)
                       || q.text(QStringLiteral("seikyu")).startsWith(QStringLiteral("絵本"));
        take(book);
    }
}

}  // namespace soramiru::opac
