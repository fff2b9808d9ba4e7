/*
 * Turns the loan register into four statistics: rankings of books, rankings of borrowers, loans
 * per class and month, and each borrower's own record. The stored inputs of a statistic are
 * loaded, a table is computed from the library database, and a report builder lays that table out,
 * binding its cells by column name; column names must therefore agree between the two halves. The
 * borrower ranking and the class table pass through one work table, WTBL, in the settings
 * database, which each of them drops and recreates, so two such runs must not overlap on it.
 */
#include "ledgers/LendingStats.h"

#include "core/AppError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "ledgers/LoanCounts.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/HeadRow.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace soramiru::ledgers {

namespace {

using namespace report;

const QString kMeiryo = QStringLiteral(u"メイリオ");
const QString kGothic = QStringLiteral(u"ＭＳ ゴシック");

// The loans of the period and operational-number range, as every statement
// reads them. A period is usually a whole school year, most of the register:
// on SQLite the unary plus keeps the date index out, as one pass over the
// table beats a million lookups through the index.
QString loansWhere(Database &db)
{
    // Both ends of the dates and of the numbers are inclusive. The placeholders PM1 to PM4 are a
    // contract with bindLoans and loanFilter, which supply the values under the same names; a
    // change of name or meaning here has to be made in both.
    const QString day = db.dialect().isSQLite() ? QStringLiteral("+kashibo.kashidashibi") : QStringLiteral("kashibo.kashidashibi");
    return QStringLiteral(" WHERE %1 >= :PM1 AND %1 <= :PM2 AND kashibo.seitoNo >= :PM3 AND kashibo.seitoNo <= :PM4").arg(day);
}

// The month of a loan date, counted by the engine: SQLite keeps a date as
// its ISO text "yyyy-MM-dd".
QString loanMonthSql(Database &db)
{
    // Characters 6 and 7 of the ISO text are the month: "2024-04-15" gives "04", cast to 4. Text
    // without digits there casts to 0 on SQLite, which classMonthTable rejects as unreadable.
    return db.dialect().isSQLite() ? QStringLiteral("CAST(substr(kashibo.kashidashibi, 6, 2) AS INTEGER)")
                                   : QStringLiteral("CAST(EXTRACT(MONTH FROM kashibo.kashidashibi) AS INTEGER)");
}

// Serves the statements that are built directly on loansWhere, such as the one in bookBorrowers;
// counts made through countLoansBy get the same four values from loanFilter.
void bindLoans(Query &q, const LendingInputs &in)
{
    q.bind(QStringLiteral("PM1"), in.first)
        .bind(QStringLiteral("PM2"), in.last)
        .bind(QStringLiteral("PM3"), in.fromNo())
        .bind(QStringLiteral("PM4"), in.toNo());
}
// The loans of the period and range as the counts take them.
LoanFilter loanFilter(Database &db, const LendingInputs &in)
{
    // The condition travels together with its values, so countLoansBy can put the text into a
    // statement of its own and bind it there.
    return {loansWhere(db),
            {{QStringLiteral("PM1"), in.first}, {QStringLiteral("PM2"), in.last}, {QStringLiteral("PM3"), in.fromNo()},
             {QStringLiteral("PM4"), in.toNo()}}};
}

// Names the month columns of WTBL with two digits: 1 gives "t01" and 12 gives "t12". The table
// definition, the totals and the report all go through this function to agree on the names.
QString t(int i) { return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')); }

// Null and empty text become the same key. The ranking and the borrower lookup both rely on this
// to meet under one group.
QString keyText(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Lays out the title, with the organisation on the left half below it and the range lines on the
// right half. Range lines start at 10 and are 5 high, so one line ends at 15 and two at 20; the
// callers' band heights of 17 and 22 leave room for exactly that many. The band is returned so
// that a caller can add more to it.
Band &titleBand(Band &band, double width, const QString &title, const QString &organisation, const QStringList &ranges)
{
    band.addText({0, 0, width, 9}, title)
        .setName(QStringLiteral("memo_title"))
        .setFont({kMeiryo, 14})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false);
    band.addText({0, 10, width / 2, 5}, organisation).setName(QStringLiteral("meisyou")).setFont({kMeiryo, 10}).setWordWrap(false);
    for (int i = 0; i < ranges.size(); ++i)
        band.addText({width / 2, 10.0 + i * 5, width / 2, 5}, ranges[i])
            .setName(QStringLiteral("range%1").arg(i + 1))
            .setFont({kMeiryo, 9})
            .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
            .setWordWrap(false);
    return band;
}

QString figure(qint64 v) { return QString::number(v); }

// The ISBN a deleted book's loans were stored with (its last loan's): the
// register keeps the loans of deleted books, and the rankings by ISBN count
// them under it. One seek in the BOOK_ID index per book, remembered.
class GoneBookIsbns {
public:
    explicit GoneBookIsbns(Database &db)
        : q_(db, QStringLiteral("SELECT ISBN_ID FROM kashibo WHERE BOOK_ID = :PM1 AND COALESCE(ISBN_ID, '') <> '' "
                                "ORDER BY LOAN_ID DESC LIMIT 1"))
    {
    }
    QString of(qint64 id)
    {
        // An empty answer is remembered too, so a book whose loans hold no ISBN is looked up once
        // and not again for each of its loans.
        if (const auto it = known_.constFind(id); it != known_.constEnd())
            return it.value();
        // The one prepared statement is bound anew for each book, which is why it is finished as
        // soon as its single row has been read.
        q_.bind(QStringLiteral("PM1"), id).exec();
        const QString isbn = q_.next() ? keyText(q_.value(0)) : QString();
        q_.finish();
        known_.insert(id, isbn);
        return isbn;
    }

private:
    Query q_;
    QHash<qint64, QString> known_;
};

// The books whose loans make up the wanted groups, or nothing when a group
// also holds loans no book number names (loans of a missing or deleted book
// under the empty title): those are found only by reading every loan.
std::optional<std::vector<qint64>> wantedBooks(RankKey key, const QSet<QString> &wanted, const QHash<qint64, QString> &keyOfBook)
{
    // An empty vector and nullopt mean different things to loansOfBooks: the first says that no
    // loan can match, the second that the loans cannot be narrowed by book and must all be read.
    std::vector<qint64> ids;
    if (key == RankKey::BookNumber) {
        // Keys are book numbers in text form. The group of loans without a book number has an
        // empty key, which does not parse, so its presence sends the caller to the full read.
        for (const QString &k : wanted) {
            bool ok = false;
            const qint64 id = k.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            ids.push_back(id);
        }
        return ids;
    }
    if (key == RankKey::Title && wanted.contains(QString()))
        return std::nullopt;
    // For ISBN and title the books are found backwards from their keys. Deleted books take part
    // only if the caller has already put them into keyOfBook, as bookBorrowers does for ISBNs.
    for (auto it = keyOfBook.cbegin(); it != keyOfBook.cend(); ++it)
        if (wanted.contains(it.value()))
            ids.push_back(it.key());
    return ids;
}

// The condition that keeps the loans of those books, when they are few
// enough that naming them beats reading the whole period. The numbers are
// the database's own integers, so they are written into the statement.
QString loansOfBooks(const std::optional<std::vector<qint64>> &ids)
{
    constexpr size_t kMostNamed = 20000;
    // An empty string adds no condition, so all loans of the period are read. The result stays
    // right because bookBorrowers checks each loan's key again; this text only saves reading.
    if (!ids || ids->size() > kMostNamed)
        return {};
    // An empty IN list is not valid SQL on every engine, so a condition that is false for every
    // row stands in for it.
    if (ids->empty())
        return QStringLiteral(" AND 1 = 0");
    QString list;
    // Eight characters a number is an estimate to spare reallocations; longer numbers simply make
    // the string grow.
    list.reserve(static_cast<qsizetype>(ids->size() * 8));
    for (qint64 id : *ids) {
        if (!list.isEmpty())
            list += u',';
        list += QString::number(id);
    }
    return QStringLiteral(" AND kashibo.BOOK_ID IN (") + list + u')';
}

}  // namespace

const LendingInfo &info(Lending kind)
{
    // The enum value is used as the index into this list, so its entries must stay in the order of
    // the enum, and a new kind needs its entry at the matching place.
    static const std::vector<LendingInfo> infos{
        {Lending::Books, QStringLiteral("Tsyukei01"), QStringLiteral(u"貸出ランキング集計"), 21},
        {Lending::Patrons, QStringLiteral("Tsyukei02"), QStringLiteral(u"生徒貸出ランキング集計"), 22},
        {Lending::ClassMonth, QStringLiteral("Tsyukei03"), QStringLiteral(u"クラス別貸出冊数集計"), 27},
        {Lending::Record, QStringLiteral("TSyukei06"), QStringLiteral(u"個人貸出記録"), 26},
    };
    return infos[static_cast<size_t>(kind)];
}

// Reads the stored inputs of one statistic and brings them into usable form: the minimum is raised
// to at least 1, an unknown key falls back to the book number, and the range flag is settled by
// the kind.
LendingInputs loadLendingInputs(Database &settings, Lending kind)
{
    const int id = info(kind).registId;
    QVariantMap row = settingsrows::regist(settings, id);
    const auto empty = [&row](const char *f) { return row.value(QString::fromLatin1(f)).isNull(); };
    // The defaults are taken only when both dates and both numbers are null. A row with even one
    // of them filled is left as it is, so a partly entered row is not overwritten.
    if (empty("D1") && empty("D2") && empty("S1") && empty("S2")) {
        const QVariantMap head = headrow::read(settings);
        settingsrows::writeRegist(settings, id,
                                  {{QStringLiteral("D1"), value::toDate(head.value(QStringLiteral("date1")))},
                                   {QStringLiteral("D2"), value::toDate(head.value(QStringLiteral("date2")))},
                                   {QStringLiteral("S1"), head.value(QStringLiteral("seito_no1")).toString()},
                                   {QStringLiteral("S2"), head.value(QStringLiteral("seito_no2")).toString()}});
        // The row is read again so that seeded and previously stored inputs go through the same
        // conversions below.
        row = settingsrows::regist(settings, id);
    }
    LendingInputs in;
    in.first = value::toDate(row.value(QStringLiteral("D1")));
    in.last = value::toDate(row.value(QStringLiteral("D2")));
    in.firstNo = row.value(QStringLiteral("S1")).toString();
    in.lastNo = row.value(QStringLiteral("S2")).toString();
    // A null or zero minimum becomes 1, so each group that has a loan is ranked.
    in.minimum = std::max(1, row.value(QStringLiteral("P1")).toInt());
    const int key = row.value(QStringLiteral("P2")).toInt();
    // The check comes before the cast, so a stored number outside 0 to 2 cannot become a RankKey
    // without a meaning. A null reads as 0.
    in.key = key >= 0 && key <= 2 ? static_cast<RankKey>(key) : RankKey::BookNumber;
    in.names = row.value(QStringLiteral("P3")).toInt() == 1;
    // The record works on a number range in any case and the class table never does; for the two
    // rankings the stored flag decides. This is why saveLendingInputs writes P4 for the rankings
    // alone.
    in.range = kind == Lending::Record || (kind != Lending::ClassMonth && row.value(QStringLiteral("P4")).toInt() == 1);
    return in;
}

// Writes the fields that the given kind uses: dates and numbers for all four, the minimum and
// range flag for both rankings, the key and the names flag for the book ranking. The numbers are
// saved even when the range is switched off, so they are still there when it is switched on again.
void saveLendingInputs(Database &settings, Lending kind, const LendingInputs &in)
{
    QVariantMap values{{QStringLiteral("D1"), in.first},
                       {QStringLiteral("D2"), in.last},
                       {QStringLiteral("S1"), in.firstNo},
                       {QStringLiteral("S2"), in.lastNo}};
    if (kind == Lending::Books || kind == Lending::Patrons) {
        values[QStringLiteral("P1")] = in.minimum;
        values[QStringLiteral("P4")] = in.range ? 1 : 0;
    }
    if (kind == Lending::Books) {
        values[QStringLiteral("P2")] = static_cast<int>(in.key);
        values[QStringLiteral("P3")] = in.names ? 1 : 0;
    }
    settingsrows::writeRegist(settings, info(kind).registId, values);
}

QString periodText(const QString &caption, const QDate &first, const QDate &last)
{
    return caption + QStringLiteral(u" %1 ～　%2 ")
                         .arg(first.toString(QStringLiteral("yyyy/MM/dd")), last.toString(QStringLiteral("yyyy/MM/dd")));
}

// ---- ranking of books

std::shared_ptr<RowTable> rankBooks(Database &data, const LendingInputs &in)
{
    // Loans are counted per copy and rolled up to the key here. The minimum
    // count never reaches the SQL text.
    constexpr qint64 kNoBook = std::numeric_limits<qint64>::min();
    // Loans without a book number are gathered under kNoBook, because a null would otherwise
    // convert to 0 and mix with a book of that number.
    QHash<qint64, qint64> perBook;
    countLoansBy(data, loanFilter(data, in), {QStringLiteral("kashibo.BOOK_ID")}, {},
                 [&perBook](const QVariantList &key, qint64 n) { perBook[key[0].isNull() ? kNoBook : key[0].toLongLong()] += n; });
    struct Book {
        QVariant isbn, title;
    };
    QHash<qint64, Book> books;
    {
        // The catalogue is read in one pass and a book is kept only if it was lent in the period.
        // A lent book that is missing here is thereby known to be absent from the catalogue.
        Query q(data, QStringLiteral("SELECT BOOK_ID, ISBN, syomei2 FROM BOOK"));
        q.exec();
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            if (perBook.contains(id))
                books.insert(id, {q.value(1), q.value(2)});
        }
    }
    if (in.key == RankKey::Isbn) {
        GoneBookIsbns gone(data);
        // kNoBook is left out because it is a marker and no number that could be looked up. The
        // added entries carry an ISBN but a null title, so a title from a catalogued copy of the
        // same ISBN can still name the group.
        for (auto it = perBook.cbegin(); it != perBook.cend(); ++it)
            if (it.key() != kNoBook && !books.contains(it.key()))
                books.insert(it.key(), {gone.of(it.key()), QVariant()});
    }
    // Groups are sorted on plain values; the printed values are made only
    // for the groups that reach the minimum.
    struct Group {
        qint64 count = 0;
        bool hasKey = true;
        qint64 number = 0;  // the book number, by book number
        QString text;       // the ISBN or title, by those
        QVariant title;
    };
    const qint64 minimum = std::max(1, in.minimum);
    std::vector<Group> groups;
    // By book number the counts are the groups already and need no rolling up. A book that is not
    // in the catalogue yields a default entry, hence a null title.
    if (in.key == RankKey::BookNumber) {
        for (auto it = perBook.cbegin(); it != perBook.cend(); ++it)
            if (it.value() >= minimum)
                groups.push_back({it.value(), it.key() != kNoBook, it.key(), {}, books.value(it.key()).title});
    } else {
        // A missing title and an empty one are one value, and books that are
        // not in the catalogue have none: one group under the empty title, as
        // their borrower lines are.
        QHash<QString, Group> byKey;
        for (auto it = perBook.cbegin(); it != perBook.cend(); ++it) {
            const Book book = books.value(it.key());
            const QString key = keyText(in.key == RankKey::Isbn ? book.isbn : book.title);
            // An ISBN key that is not exactly 12 characters long forms no group. Loans without a
            // stored ISBN drop out here as well, since their key is empty.
            if (in.key == RankKey::Isbn && key.size() != 12)
                continue;
            // The minimum is tested after this loop, on the sum: two copies with 2 loans each make
            // a group of 4, which passes a minimum of 3 although neither copy would on its own.
            Group &g = byKey[key];
            g.text = key;
            g.count += it.value();
            // The group takes the greatest of its titles, and a null gives way to any title. With
            // copies titled "A" and "B" the result is "B" whichever comes first, so the printed
            // title does not depend on the order of the hash.
            if (g.title.isNull() || (!book.title.isNull() && g.title.toString() < book.title.toString()))
                g.title = book.title;
        }
        groups.reserve(static_cast<size_t>(byKey.size()));
        // The groups are moved out of the hash, which must not be read after this loop.
        for (Group &g : byKey)
            if (g.count >= minimum)
                groups.push_back(std::move(g));
    }
    const bool byNumber = in.key == RankKey::BookNumber;
    // The hash delivers its entries in no fixed order, so ties need a rule to make the list
    // repeatable: more loans first, then the group without a book number, then the smaller number
    // or text. Counts of 7 for book 30, 5 for book 12 and 5 for no book come out as 30, none, 12.
    std::sort(groups.begin(), groups.end(), [byNumber](const Group &a, const Group &b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.hasKey != b.hasKey)
            return !a.hasKey;
        return byNumber ? a.number < b.number : a.text < b.text;
    });
    auto out = std::make_shared<RowTable>(QStringList{QStringLiteral("KEYV"), QStringLiteral("cnt"), QStringLiteral("syomei2")});
    // KEYV links a ranked line to its borrowers. It is null for the group without a book number,
    // which keyText turns into the empty key that bookBorrowers uses for the same loans.
    for (const Group &g : groups)
        out->addRow({byNumber ? (g.hasKey ? QVariant(g.number) : QVariant()) : QVariant(g.text), g.count, g.title});
    return out;
}

std::shared_ptr<QHash<QString, std::shared_ptr<RowTable>>> bookBorrowers(Database &data, const LendingInputs &in,
                                                                         const report::DataSource *groups)
{
    // One pass over the loans instead of one statement per group; the ISBN
    // groups take the book's ISBN, the same one they were counted by. Books
    // and names are looked up here rather than joined, which would sort the
    // register. When the groups are a few books, only their loans are read.
    QHash<qint64, QString> keyOfBook;  // ISBN or title of each book, for those keys
    // By book number the loan itself holds the key, so this map stays empty and the catalogue is
    // not read.
    if (in.key != RankKey::BookNumber) {
        Query q(data, QStringLiteral("SELECT BOOK_ID, ") +
                          (in.key == RankKey::Isbn ? QStringLiteral("ISBN") : QStringLiteral("syomei2")) + QStringLiteral(" FROM BOOK"));
        q.exec();
        while (q.next())
            keyOfBook.insert(q.value(0).toLongLong(), keyText(q.value(1)));
    }
    // The keys of the ranked groups. Without a groups table nothing is filtered and the borrowers
    // of every key are returned.
    QSet<QString> wanted;
    if (groups) {
        const int c = groups->column(QStringLiteral("KEYV"));
        for (int r = 0; r < groups->rowCount(); ++r)
            wanted.insert(keyText(groups->value(r, c)));
    }
    // Deleted books count under their stored ISBN (see GoneBookIsbns); those
    // of the wanted groups are found through the register's ISBN index.
    GoneBookIsbns gone(data);
    if (in.key == RankKey::Isbn && groups) {
        const QStringList isbns(wanted.cbegin(), wanted.cend());
        constexpr qsizetype kBound = 500;
        // Each statement carries at most 500 placeholders, numbered from PM1 again in each batch:
        // 1200 ISBNs are asked for in batches of 500, 500 and 200.
        for (qsizetype at = 0; at < isbns.size(); at += kBound) {
            const QStringList part = isbns.mid(at, kBound);
            QStringList holders;
            for (qsizetype i = 0; i < part.size(); ++i)
                holders << QStringLiteral(":PM%1").arg(i + 1);
            Query q(data, QStringLiteral("SELECT DISTINCT BOOK_ID FROM kashibo WHERE ISBN_ID IN (") + holders.join(u',') + u')');
            for (qsizetype i = 0; i < part.size(); ++i)
                q.bind(QStringLiteral("PM%1").arg(i + 1), part[i]);
            q.exec();
            // The numbers are read out completely before gone is asked, so its statement does not
            // run in the middle of this result.
            QList<qint64> found;
            while (q.next())
                found << q.value(0).toLongLong();
            // A catalogued book keeps the ISBN of the catalogue. A deleted one gets the ISBN of
            // its last loan, which may differ from the one that matched here: if an older loan has
            // a wanted ISBN X and the last one has Y, the book is filed under Y, just as rankBooks
            // counted it.
            for (const qint64 id : found)
                if (!keyOfBook.contains(id))
                    keyOfBook.insert(id, gone.of(id));
        }
    }
    // This has to follow the search for deleted books, as wantedBooks sees only what keyOfBook
    // holds by now.
    const QString onlyTheirs = groups ? loansOfBooks(wantedBooks(in.key, wanted, keyOfBook)) : QString();
    QHash<QString, QString> names;
    {
        Query q(data, QStringLiteral("SELECT NAME_ID, NAME FROM name"));
        q.exec();
        while (q.next())
            names.insert(q.value(0).toString(), q.value(1).toString());
    }
    struct Borrowing {
        QString no, name, day;
    };
    QHash<QString, std::vector<Borrowing>> byKey;
    {
        Query q(data, QStringLiteral("SELECT kashibo.BOOK_ID, kashibo.seitoNo, kashibo.NAME_ID, kashibo.kashidashibi FROM kashibo") +
                          loansWhere(data) + onlyTheirs);
        bindLoans(q, in);
        q.exec();
        while (q.next()) {
            const qint64 book = q.value(0).toLongLong();
            const auto known = keyOfBook.constFind(book);
            // The same choice of key as in rankBooks, made per loan: the number itself, else the
            // catalogue's ISBN or title, else the stored ISBN of a deleted book, else the empty
            // title. If the two ever differ, a group would be printed with borrowers that do not
            // add up to its count.
            const QString key = in.key == RankKey::BookNumber ? keyText(q.value(0))
                                : known != keyOfBook.constEnd()  ? known.value()
                                : in.key == RankKey::Isbn        ? gone.of(book)
                                                                 : QString();
            // Still needed after the SQL condition, which is empty when the books are too many or
            // cannot be named.
            if (groups && !wanted.contains(key))
                continue;
            // The number is the one written in the loan, while the name is the current one of that
            // NAME_ID, blank if there is no such row. The day is kept as ISO text because that
            // sorts as text in date order.
            byKey[key].push_back({q.value(1).toString(), names.value(q.value(2).toString()),
                                  value::toDate(q.value(3)).toString(Qt::ISODate)});
        }
    }
    auto out = std::make_shared<QHash<QString, std::shared_ptr<RowTable>>>();
    const QStringList columns{QStringLiteral("seitoNo"), QStringLiteral("name")};
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        // Numbers are compared as text, then the loans of one number by day. Each loan gives its
        // own row, so a borrower who took the book twice is listed twice.
        std::sort(it->begin(), it->end(), [](const Borrowing &a, const Borrowing &b) {
            return a.no != b.no ? a.no < b.no : a.day < b.day;
        });
        auto rows = std::make_shared<RowTable>(columns);
        for (const Borrowing &b : *it)
            rows->addRow({b.no, b.name});
        out->insert(it.key(), rows);
    }
    return out;
}

QString bookRankingTitle(RankKey key)
{
    switch (key) {
    case RankKey::BookNumber: return QStringLiteral(u"貸出図書ランキング（図書登録番号別）");
    case RankKey::Isbn: return QStringLiteral(u"貸出図書ランキング（ISBNコード別）");
    case RankKey::Title: return QStringLiteral(u"貸出図書ランキング（書名別）");
    }
    return {};
}

Report bookRankingReport(const LendingInputs &in, std::shared_ptr<const DataSource> groups,
                         std::shared_ptr<QHash<QString, std::shared_ptr<RowTable>>> borrowers, const QString &organisation)
{
    const QString title = bookRankingTitle(in.key);
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 10);
    // The side margins leave 170 of the 210 mm of A4, which is two columns of 85. The cells below
    // use 80 of each, so 5 mm remain as a gap.
    r.page().setColumns(2, 85);
    const double pageWidth = r.page().printableWidth();
    const QString period = periodText(in.key == RankKey::Isbn ? QStringLiteral(u"集計期間") : QStringLiteral(u"期間"), in.first, in.last);
    const QString numbers = QStringLiteral(u"生徒番号 %1 ～　%2 ").arg(in.fromNo(), in.toNo());
    titleBand(r.setReportTitle(22), pageWidth, title, organisation, {period, numbers});

    Band &head = r.setColumnHeader(7);
    head.addText({0, 0, 15, 7}, QStringLiteral(u"貸出数")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);
    head.addText({15, 0, 65, 7}, QStringLiteral(u"書　　名")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);

    Band &line = r.setMasterData(6, std::move(groups));
    line.addText({0, 0, 15, 6})
        .setValue([](const RowContext &row) { return figure(row.integer(QStringLiteral("cnt"))); })
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);
    line.addText({15, 0, 65, 6})
        .setValue(report::field(QStringLiteral("syomei2")))
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);

    if (in.names && borrowers) {
        // The key is formed with keyText as it was for the hash, so a null KEYV finds the empty
        // key. A group without an entry gets an empty table and prints no detail lines. The lambda
        // holds a share of the hash, which keeps it alive for as long as the report is.
        Band &who = r.setDetailData(5, [borrowers](const RowContext &master) -> std::shared_ptr<const DataSource> {
            const auto it = borrowers->constFind(keyText(master.value(QStringLiteral("KEYV"))));
            return it == borrowers->constEnd() ? std::make_shared<RowTable>() : std::shared_ptr<const DataSource>(*it);
        });
        who.addText({20, 0, 60, 5})
            .setValue([](const RowContext &row) { return QStringLiteral("%1 %2").arg(row.text(QStringLiteral("seitoNo")), row.text(QStringLiteral("name"))); })
            .setFont({kGothic, 8.5})
            .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
            .setWordWrap(false);
    }
    r.setColumnFooter(1).addHLine(0, 0, 80).setLineWidth(0.5);
    return r;
}

Report runBookRanking(Database &data, const LendingInputs &in, const QString &organisation)
{
    auto groups = rankBooks(data, in);
    // The borrowers are restricted to the groups that reached the minimum, so the ranking has to
    // be computed first; groups is lent here and handed over to the report only afterwards.
    auto borrowers = in.names ? bookBorrowers(data, in, groups.get()) : nullptr;
    return bookRankingReport(in, std::move(groups), std::move(borrowers), organisation);
}

// ---- ranking of borrowers

std::shared_ptr<RowTable> rankPatrons(Database &data, Database &settings, const LendingInputs &in, const Progress &progress)
{
    // Counted by the fixed patron number; the name and number printed are
    // the current ones.
    QHash<QString, qint64> perPatron;
    countLoansBy(data, loanFilter(data, in), {QStringLiteral("kashibo.NAME_ID")}, progress,
                 [&perPatron](const QVariantList &key, qint64 n) { perPatron[key[0].toString()] += n; });
    struct Line {
        QVariant id, no, name;
        qint64 suu;
    };
    std::vector<Line> lines;
    {
        Query q(data, QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM name"));
        q.exec();
        while (q.next()) {
            // A patron found in the name table is taken out of the map. What remains after the
            // loop are loans whose NAME_ID has no row there; they are still ranked, with a blank
            // number and name. It also ensures that a NAME_ID gives one line only.
            const auto it = perPatron.constFind(q.value(0).toString());
            if (it != perPatron.constEnd()) {
                lines.push_back({q.value(0), q.value(1), q.value(2), it.value()});
                perPatron.erase(it);
            }
        }
        for (auto it = perPatron.cbegin(); it != perPatron.cend(); ++it)
            lines.push_back({it.key(), QVariant(), QVariant(), it.value()});
    }

    // Dropping, creating, filling and reading back WTBL form one transaction, committed after the
    // rows have been copied out. The table is dropped first because classMonthTable leaves it with
    // other columns.
    Transaction tx(settings);
    tables::drop(settings, QStringLiteral("WTBL"));
    tables::create(settings, TableDef{QStringLiteral("WTBL"),
                                      {textField(QStringLiteral("Name_ID"), 6), textField(QStringLiteral("Seito_No"), 5),
                                       textField(QStringLiteral("Name"), 20), field(QStringLiteral("suu"), FieldType::Integer)},
                                      {QStringLiteral("Name_ID")},
                                      {}});
    {
        // The values below must follow the order of these column names. The block ends the
        // inserter before the table is read back.
        tables::RowInserter insert(settings, QStringLiteral("WTBL"),
                                   {QStringLiteral("Name_ID"), QStringLiteral("Seito_No"), QStringLiteral("Name"), QStringLiteral("suu")});
        for (const Line &l : lines)
            insert.insert({l.id, l.no, l.name, l.suu});
    }
    // WTBL receives every patron who has loans; the minimum is applied on reading. Equal counts
    // are ordered by Name_ID, which gives ties a fixed place.
    Query rows(settings, QStringLiteral("SELECT * FROM WTBL WHERE suu >= :PM1 ORDER BY suu DESC, Name_ID"));
    rows.bind(QStringLiteral("PM1"), std::max(1, in.minimum));
    rows.exec();
    auto out = RowTable::fromQuery(rows);
    tx.commit();
    return out;
}

Report patronRankingReport(const LendingInputs &in, std::shared_ptr<const DataSource> rows, const QString &organisation)
{
    const QString title = QStringLiteral(u"生徒貸出ランキング表");
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 10);
    // Three columns share the printable 170 mm, about 56.7 each; the two cells take 55 of that.
    r.page().setColumns(3, 170.0 / 3);
    titleBand(r.setReportTitle(17), r.page().printableWidth(), title, organisation,
              {periodText(QStringLiteral(u"期間"), in.first, in.last)});

    Band &head = r.setColumnHeader(7);
    head.addText({0, 0, 15, 7}, QStringLiteral(u"貸出数")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);
    head.addText({15, 0, 40, 7}, QStringLiteral(u"氏　　　名")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);

    Band &line = r.setMasterData(5.5, std::move(rows));
    line.addText({0, 0, 15, 5.5})
        .setValue([](const RowContext &row) { return figure(row.integer(QStringLiteral("suu"))); })
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);
    line.addText({15, 0, 40, 5.5})
        .setValue([](const RowContext &row) {
            // A patron without a row in the name table has neither number nor name, so the cell
            // shows nothing but the count beside it tells of the loans.
            return QStringLiteral("%1  %2").arg(row.text(QStringLiteral("Seito_No")), row.text(QStringLiteral("Name")));
        })
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);
    return r;
}

// ---- loans per class and month

int monthColumn(const QDate &loanDate)
{
    // The school year starts in April: April gives 1, December 9, January 10 and March 12. The
    // date must be valid, because Qt reports month 0 for an invalid one and that would come out as
    // 9.
    const int m = loanDate.month();
    return m >= 4 ? m - 3 : m + 9;
}

QStringList classMonthHeadings()
{
    // Fourteen headings in the order of the table's columns: the class at index 0, the months from
    // April at 1 to 12, the total at 13. classMonthReport relies on these positions.
    QStringList out{QStringLiteral(u"クラス")};
    for (const char16_t *m : {u"４月", u"５月", u"６月", u"７月", u"８月", u"９月", u"１０月", u"１１月", u"１２月", u"１月", u"２月", u"３月"})
        out << QString::fromUtf16(m);
    out << QStringLiteral(u"計");
    return out;
}

std::shared_ptr<RowTable> classMonthTable(Database &data, Database &settings, const LendingInputs &in, const Progress &progress)
{
    // Counted per operational number and month; the classes are summed here.
    struct Line {
        qint64 t[12] = {};
        qint64 total = 0;
    };
    // A std::map is needed here, since byNumber keeps pointers to its entries and these stay valid
    // while further classes are added.
    std::map<QString, Line> table;
    QHash<QString, Line *> byNumber;  // the class of each operational number met so far
    countLoansBy(data, loanFilter(data, in), {QStringLiteral("kashibo.seitoNo"), loanMonthSql(data)}, progress,
                 [&](const QVariantList &key, qint64 n) {
        const QString no = key[0].toString();
        // The reference lets the line found for a new number be stored straight into the hash. The
        // class is the first three characters, so "10123" and "10145" both add to class "101".
        Line *&line = byNumber[no];
        if (!line)
            line = &table[no.left(3)];
        const int m = key[1].toInt();
        // The index computed below would leave the array for other months. The exception comes
        // before the settings database is touched, so WTBL keeps its former contents.
        if (m < 1 || m > 12)
            throw AppError(QStringLiteral(u"貸出日の読めない貸出記録があります（生徒番号 %1）。").arg(no));
        // The same order as monthColumn, less one for the array: April goes to index 0, January to
        // 9 and March to 11.
        line->t[(m >= 4 ? m - 3 : m + 9) - 1] += n;
        line->total += n;
    });

    TableDef def{QStringLiteral("WTBL"), {textField(QStringLiteral("Class"), 3)}, {QStringLiteral("Class")}, {}};
    QStringList fields{QStringLiteral("Class")};
    // The definition and the list of names grow together, and the values inserted further down
    // follow the same order: class, t01 to t12, goukei.
    for (int i = 1; i <= 12; ++i) {
        def.fields.push_back(field(t(i), FieldType::Integer));
        fields << t(i);
    }
    def.fields.push_back(field(QStringLiteral("goukei"), FieldType::Integer));
    fields << QStringLiteral("goukei");

    Transaction tx(settings);
    tables::drop(settings, QStringLiteral("WTBL"));
    tables::create(settings, def);
    {
        tables::RowInserter insert(settings, QStringLiteral("WTBL"), fields);
        for (const auto &[cls, line] : table) {
            QVariantList values{cls};
            for (qint64 v : line.t)
                values << v;
            values << line.total;
            insert.insert(values);
        }
    }
    // The order by class matters to classMonthReport, which starts a new grade whenever the first
    // character changes.
    Query rows(settings, QStringLiteral("SELECT * FROM WTBL ORDER BY Class"));
    rows.exec();
    auto out = RowTable::fromQuery(rows);
    tx.commit();
    return out;
}

std::vector<qint64> classMonthTotals(const DataSource &rows)
{
    std::vector<qint64> sums(13, 0);
    for (int i = 0; i < 13; ++i) {
        // Sums 0 to 11 are the months from April, sum 12 is the total. A column the table does not
        // have leaves its sum at 0.
        const int c = rows.column(i < 12 ? t(i + 1) : QStringLiteral("goukei"));
        for (int r = 0; c >= 0 && r < rows.rowCount(); ++r)
            sums[i] += rows.value(r, c).toLongLong();
    }
    return sums;
}

Report classMonthReport(const LendingInputs &in, std::shared_ptr<const DataSource> rows, const QString &organisation)
{
    const QString title = QStringLiteral(u"クラス別貸出図書集計（冊数）");
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(15, 10, 10, 10);
    titleBand(r.setReportTitle(17), r.page().printableWidth(), title, organisation,
              {periodText(QStringLiteral(u"期間"), in.first, in.last)});

    QStringList headings = classMonthHeadings();
    // The report words the total differently from the shared headings; the position stays the last
    // one.
    headings.last() = QStringLiteral(u"合　計");
    QStringList fields;
    for (int i = 1; i <= 12; ++i)
        fields << t(i);
    fields << QStringLiteral("goukei");

    // Makes a cell as high as its band, with the font and frame common to the table; callers
    // override what differs. The band must have its height by then.
    const auto cell = [](Band &band, double x, double w, double lineWidth) -> TextObject & {
        return band.addText({x, 0, w, band.height()}).setFont({kGothic, 8.5}).setWordWrap(false).setFrame(AllSides, lineWidth);
    };
    Band &head = r.setPageHeader(7);
    cell(head, 0, 12, 0.5).setText(headings[0]).setFont({kMeiryo, 8}).setAlignment(Qt::AlignCenter).setPadding(0.3, 0.3);
    Band &line = r.setMasterData(5.5, std::move(rows));
    cell(line, 0, 12, 0.25).setValue(report::field(QStringLiteral("Class"))).setAlignment(Qt::AlignCenter);
    // The first character of the class is the grade, so "101" and "102" share one subtotal line.
    // Grades are recognised by a change from row to row, which needs rows sorted by class.
    Band &grade = r.addGroup([](const RowContext &row) { return row.text(QStringLiteral("Class")).left(1); }).setFooter(5.5);
    cell(grade, 0, 12, 0.5).setText(QStringLiteral(u"学年計")).setFont({kGothic, 7.5}).setAlignment(Qt::AlignCenter).setPadding(0.3, 0);
    Band &sum = r.setReportSummary(5.5);
    cell(sum, 0, 12, 0.5).setText(QStringLiteral(u"合　計")).setFont({kGothic, 7.5}).setAlignment(Qt::AlignCenter).setPadding(0.3, 0);
    for (int i = 0; i < fields.size(); ++i) {
        const QString f = fields[i];
        // The class cell takes 12 mm and each figure 13: the first month starts at 12, the total
        // at 168, and the table ends at 181.
        const double x = 12 + i * 13;
        // The sum is registered under the field's own name, and the grade and summary cells ask
        // for it by that name. The lambdas take f by value because they run after this loop has
        // ended.
        r.addSum(f, [f](const RowContext &row) { return row.number(f); });
        cell(head, x, 13, 0.5).setText(headings[i + 1]).setFont({kMeiryo, 8}).setAlignment(Qt::AlignCenter).setPadding(0.3, 0.3);
        cell(line, x, 13, 0.25)
            .setValue([f](const RowContext &row) { return figure(row.integer(f)); })
            .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (Band *b : {&grade, &sum})
            cell(*b, x, 13, 0.5)
                .setValue([f](const RowContext &row) { return figure(static_cast<qint64>(row.total(f))); })
                .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return r;
}

// ---- each borrower's record

std::shared_ptr<RowTable> borrowerRecords(Database &data, const LendingInputs &in)
{
    // The range is tested against the current number in the name table, not the number in the
    // loan. That condition also drops loans whose patron has no row there, in spite of the left
    // join, while a loan of a missing book stays with a null title. PM1 and PM2 are the numbers
    // here and PM3 and PM4 the dates, the reverse of loansWhere, so bindLoans does not fit.
    Query q(data, QStringLiteral("SELECT kashibo.NAME_ID, name.seito_No AS Seito_No, name.NAME, kashibo.kashidashibi, BOOK.syomei2"
                                 " FROM kashibo LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID"
                                 " LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID"
                                 " WHERE name.seito_No >= :PM1 AND name.seito_No <= :PM2"
                                 " AND kashibo.kashidashibi >= :PM3 AND kashibo.kashidashibi <= :PM4"
                                 " ORDER BY name.seito_No, kashibo.kashidashibi, kashibo.BOOK_ID"));
    q.bind(QStringLiteral("PM1"), in.firstNo)
        .bind(QStringLiteral("PM2"), in.lastNo)
        .bind(QStringLiteral("PM3"), in.first)
        .bind(QStringLiteral("PM4"), in.last);
    q.exec();
    return RowTable::fromQuery(q);
}

Report borrowerRecordReport(const LendingInputs &in, std::shared_ptr<const DataSource> rows, const QString &organisation)
{
    const QString title = QStringLiteral(u"図 書 貸 出 記 録");
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 10);
    const double width = r.page().printableWidth();
    // Counts the printed loans under the name "lines", which the footer of the section asks for.
    r.addCount(QStringLiteral("lines"));

    Band &line = r.setMasterData(6, std::move(rows));
    // A section ends when the number changes, so the rows must arrive ordered by Seito_No, as
    // borrowerRecords delivers them.
    Group &section = r.addGroup([](const RowContext &row) { return row.value(QStringLiteral("Seito_No")); });
    section.setStartNewPage();
    // The title sits in the header of the section and not in a report title, so each borrower's
    // record starts with it and can be handed out alone. The period line ends at 15, number and
    // name follow at 18, and the column headings run from 26 to 33, flush with the first loan
    // below.
    Band &head = titleBand(section.setHeader(33), width, title, organisation, {periodText(QStringLiteral(u"期間"), in.first, in.last)});
    head.addText({0, 18, 25, 7})
        .setValue(report::field(QStringLiteral("Seito_No")))
        .setFont({kMeiryo, 11})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false);
    head.addText({25, 18, 100, 7})
        .setValue(report::field(QStringLiteral("NAME")))
        .setFont({kMeiryo, 11})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false);
    head.addText({0, 26, 30, 7}, QStringLiteral(u"貸　出　日")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);
    head.addText({30, 26, 140, 7}, QStringLiteral(u"書　　　　　名")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);

    // The two cells, 30 and 140 wide, line up with the headings above them and fill the printable
    // width of 170.
    line.addText({0, 0, 30, 6})
        .setValue([](const RowContext &row) {
            return value::toDate(row.value(QStringLiteral("kashidashibi"))).toString(QStringLiteral("yyyy/MM/dd"));
        })
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);
    line.addText({30, 0, 140, 6})
        .setValue(report::field(QStringLiteral("syomei2")))
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false)
        .setFrame(AllSides, 0.25);

    Band &foot = section.setFooter(8);
    foot.addText({0, 1, 30, 6}, QStringLiteral(u"貸出図書数")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setWordWrap(false);
    foot.addText({30, 1, 20, 6})
        .setValue([](const RowContext &row) { return figure(static_cast<qint64>(row.total(QStringLiteral("lines")))); })
        .setFont({kGothic, 9})
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setWordWrap(false);
    foot.addHLine(0, 7.5, 170).setLineWidth(0.5);
    return r;
}

}  // namespace soramiru::ledgers
