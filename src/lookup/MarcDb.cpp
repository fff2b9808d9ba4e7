/*
 * Fills and searches a single SQLite table of book records. An import decodes a line, splits it at
 * tabs, builds a MarcRecord with normalised ISBNs, and inserts or updates the row that has the
 * same identity text. SqliteMarcServer goes the other way: keys are set, search() turns them into
 * a query and holds the hits in memory, and the getters read the current hit until nextRecord()
 * moves on. The column list, values() and fromQuery() agree by position alone, so a new column
 * must be added to all three at the same place.
 */
#include "lookup/MarcDb.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/text/Cp932.h"
#include "core/text/Isbn.h"
#include "core/text/Splitting.h"
#include "lookup/MarcLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace soramiru::marcdb {
namespace {

const QString kTable = QStringLiteral("marc");

// Column names in the order of MarcRecord after its key.
const QStringList kColumns{
    QStringLiteral("isbn"),        QStringLiteral("isbn10"),       QStringLiteral("isbn13"),
    QStringLiteral("title"),       QStringLiteral("title_reading"), QStringLiteral("subtitle"),
    QStringLiteral("series_title"), QStringLiteral("class"),        QStringLiteral("book_mark"),
    QStringLiteral("volume_mark"), QStringLiteral("authors"),      QStringLiteral("author_reading"),
    QStringLiteral("publisher"),   QStringLiteral("pub_year"),     QStringLiteral("price"),
    QStringLiteral("size"),        QStringLiteral("pages")};

// Gives the texts in kColumns order, the order in which importTsv() binds them.
QStringList values(const MarcRecord &r)
{
    return {r.isbn,           r.isbn10,    r.isbn13,     r.title,      r.titleReading, r.subtitle,
            r.seriesTitle,    r.classification, r.bookMark, r.volumeMark, r.authors,     r.authorReading,
            r.publisher,      r.year,      r.price,      r.size,       r.pages};
}

MarcRecord fromQuery(const Query &q)
{
    MarcRecord r;
    r.recordKey = QString::number(q.integer(QStringLiteral("record_key")));
    // Entry i receives column kColumns[i]; a shorter array here would be read past its end.
    QString *fields[] = {&r.isbn,          &r.isbn10,       &r.isbn13,    &r.title,      &r.titleReading,
                         &r.subtitle,      &r.seriesTitle,  &r.classification, &r.bookMark, &r.volumeMark,
                         &r.authors,       &r.authorReading, &r.publisher, &r.year,       &r.price,
                         &r.size,          &r.pages};
    for (qsizetype i = 0; i < kColumns.size(); ++i)
        *fields[i] = q.text(kColumns[i]);
    return r;
}

// The book a record describes. Volumes of a set may share one ISBN, so the
// ISBN alone does not tell them apart.
QString identity(const MarcRecord &r)
{
    // The prefix keeps the two kinds of identity apart. With an ISBN, authors and publisher do not
    // count, so a corrected publisher updates the old row instead of adding a second one.
    if (!r.isbn13.isEmpty())
        return QStringLiteral("isbn:") + QStringList{r.isbn13, r.title, r.subtitle, r.volumeMark}.join(u'\t');
    return QStringLiteral("book:") + QStringList{r.title, r.subtitle, r.volumeMark, r.authors, r.publisher}.join(u'\t');
}

// QString::trimmed() would also remove the full-width blank U+3000, which must survive in the ISBN
// field.
QString trimAscii(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return s.mid(b, e - b);
}

// Accepts ASCII digits only, unlike QChar::isDigit(), which also takes full-width ones. Empty text
// is not a number.
bool allDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

// Fills the two search columns from the ISBN as given, without hyphens and blanks: 4-00-310101-4
// gives isbn10 4003101014. Text of any other shape leaves both empty, and identity() then falls
// back to title, authors and publisher.
void deriveIsbns(MarcRecord &r)
{
    QString code = r.isbn;
    code.remove(u'-');
    code.remove(u' ');
    code = code.toUpper();
    if (code.size() == 10 && allDigits(QStringView(code).first(9))
        && (code[9] == u'X' || (code[9] >= u'0' && code[9] <= u'9'))) {
        r.isbn10 = code;
        r.isbn13 = isbnTo13(code);
    } else if (code.size() == 13 && allDigits(code)) {
        r.isbn13 = code;
        // From 9784003101018 this takes 400310101 and adds the ISBN-10 check character, 4. A 979
        // number has no ten-digit form, so isbn10 stays empty.
        if (code.startsWith(u"978"))
            r.isbn10 = code.mid(3, 9) + marc::isbn10CheckChar(QStringView(code).sliced(3, 9));
    }
}

}  // namespace

bool recordFromFields(const QStringList &fields, MarcRecord &r)
{
    // Lines may be short: a field past the end counts as empty.
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i].trimmed() : QString(); };
    r = MarcRecord();
    r.title = field(3);
    if (r.title.isEmpty())
        return false;
    r.titleReading = field(4);
    r.subtitle = field(5);
    r.seriesTitle = field(6);
    r.classification = field(9);
    r.bookMark = field(10);
    r.volumeMark = field(11);
    // A full-width symbol (a blank or dash) stands for "no ISBN"; it is kept
    // as given, so only ASCII blanks are trimmed here.
    r.isbn = fields.size() > 12 ? trimAscii(fields[12]) : QString();
    r.authors = field(13);
    r.authorReading = field(14);
    r.publisher = field(15);
    r.year = field(20);
    r.price = field(21);
    r.size = field(22);
    r.pages = field(23);
    deriveIsbns(r);
    return true;
}

void ensureSchema(Database &db)
{
    // An existing table is left as it is, so a column added to kColumns does not reach databases
    // made earlier.
    if (tables::exists(db, kTable))
        return;
    QString columns;
    for (const QString &c : kColumns)
        columns += QStringLiteral(", ") + c + QStringLiteral(" TEXT");
    // The UNIQUE ident holds the identity() text. It allows one row a book and gives the lookup
    // during import its index.
    db.exec(QStringLiteral("CREATE TABLE marc (record_key INTEGER PRIMARY KEY AUTOINCREMENT, ident TEXT NOT NULL UNIQUE")
            + columns + u')');
    db.exec(QStringLiteral("CREATE INDEX marc_isbn10 ON marc (isbn10)"));
    db.exec(QStringLiteral("CREATE INDEX marc_isbn13 ON marc (isbn13)"));
}

ImportResult importTsv(const QString &dbPath, const QString &filePath, const Progress &progress, bool dryRun)
{
    ImportResult result;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral(u"ファイルを開けません: ") + filePath;
        return result;
    }
    const qint64 total = file.size();
    // A dry run on a database not made yet reviews against an empty one of its own.
    QTemporaryDir scratch;
    // Opening a missing file would create it, so the dry run works in a temporary folder that is
    // removed on return.
    const QString target = dryRun && !QFileInfo::exists(dbPath) ? scratch.filePath(QStringLiteral("marc.sqlite")) : dbPath;
    try {
        auto db = Database::openSqlite(target, QStringLiteral("marc"));
        // Creating the table is part of the transaction as well, so leaving without a commit
        // undoes that too.
        Transaction t(*db);
        ensureSchema(*db);
        // PM1 is the identity, so the columns start at PM2: isbn is :PM2 and pages, the 17th, is
        // :PM18. Update and insert number them alike, which lets one loop bind either.
        const QString assignments = [] {
            QStringList parts;
            for (qsizetype i = 0; i < kColumns.size(); ++i)
                parts << kColumns[i] + QStringLiteral(" = :PM%1").arg(i + 2);
            return parts.join(QStringLiteral(", "));
        }();
        QStringList placeholders;
        for (qsizetype i = 0; i < kColumns.size(); ++i)
            placeholders << QStringLiteral(":PM%1").arg(i + 2);
        Query find(*db, QStringLiteral("SELECT record_key FROM marc WHERE ident = :PM1"));
        Query update(*db, QStringLiteral("UPDATE marc SET ") + assignments + QStringLiteral(" WHERE ident = :PM1"));
        Query insert(*db, QStringLiteral("INSERT INTO marc (ident, ") + kColumns.join(QStringLiteral(", "))
                              + QStringLiteral(") VALUES (:PM1, ") + placeholders.join(QStringLiteral(", "))
                              + u')');

        QStringList fields;
        MarcRecord record;
        qint64 lineNo = 0;
        while (!file.atEnd()) {
            // Cutting at newline bytes before decoding is possible because a CP932 trail byte is
            // never a newline.
            QByteArray line = file.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            ++lineNo;
            if (progress && lineNo % 500 == 0)
                progress(file.pos(), total);
            fields.clear();
            splitTab(cp932::decode(line), fields);
            // Only the first 70 fields of a line belong to the record.
            if (fields.size() > 70)
                fields.resize(70);
            if (!recordFromFields(fields, record)) {
                ++result.skipped;
                result.review.skip(int(lineNo), QStringLiteral(u"書名"), cp932::decode(line).left(40),
                                   QStringLiteral(u"書名が無いので読み込みません。"));
                continue;
            }
            const QString ident = identity(record);
            const QStringList vals = values(record);
            // This also finds rows written earlier in the same run. When a file holds a book
            // twice, the later line replaces the earlier, and the counts show one added and one
            // updated.
            find.bind(QStringLiteral("PM1"), ident).exec();
            const bool exists = find.next();
            // An update keeps the row's record_key, so a key noted from an earlier search still
            // leads to the same book.
            Query &q = exists ? update : insert;
            q.bind(QStringLiteral("PM1"), ident);
            for (qsizetype i = 0; i < vals.size(); ++i)
                q.bind(QStringLiteral("PM%1").arg(i + 2), vals[i]);
            q.exec();
            ++(exists ? result.updated : result.added);
        }
        if (!dryRun)
            t.commit();
    } catch (const DbError &e) {
        // Drops the counts gathered so far, since none of those rows are kept.
        result = ImportResult();
        result.error = e.message();
        return result;
    }
    result.review.added = result.added;
    result.review.updated = result.updated;
    if (progress)
        progress(total, total);
    return result;
}

SqliteMarcServer::SqliteMarcServer() = default;
SqliteMarcServer::~SqliteMarcServer() = default;

void SqliteMarcServer::open()
{
    // A missing file is no database: opening must not create an empty one.
    if (path_.isEmpty() || !QFileInfo(path_).isFile())
        throw MarcConnectionError();
    // Any failure leaves db_ empty and reaches the caller as MarcConnectionError, so there is one
    // exception type to handle. A file without the marc table counts as a failure.
    try {
        db_ = Database::openSqlite(path_, QStringLiteral("marc"));
        if (!tables::exists(*db_, kTable))
            throw MarcConnectionError();
    } catch (const DbError &) {
        db_.reset();
        throw MarcConnectionError();
    } catch (const MarcConnectionError &) {
        db_.reset();
        throw;
    }
}

void SqliteMarcServer::close()
{
    db_.reset();
}

// Before a search this returns the key. Afterwards it prefers the ten-digit form, then the
// thirteen-digit one, then the text as the file gave it, so a 979 book answers with its isbn13.
QString SqliteMarcServer::isbn() const
{
    if (!searched_)
        return keys_.isbn;
    if (index_ >= hits_.size())
        return {};
    const MarcRecord &r = hits_[index_];
    if (!r.isbn10.isEmpty())
        return r.isbn10;
    return r.isbn13.isEmpty() ? r.isbn : r.isbn13;
}

// Serves the getters: the key, or empty text, before the first search, then the current hit's
// field, and empty text once the hits are used up.
QString SqliteMarcServer::current(QString MarcRecord::*field, const QString &beforeSearch) const
{
    if (!searched_)
        return beforeSearch;
    return index_ < hits_.size() ? hits_[index_].*field : QString();
}

// Reports trouble through hasError() and errorText() instead of throwing. The keys given are
// joined with AND, and blank ones are left out.
void SqliteMarcServer::search()
{
    hits_.clear();
    index_ = 0;
    // Set even when the search fails, and not reset by close(): from here on the getters answer
    // from the hits, not the keys.
    searched_ = true;
    error_.clear();
    if (!db_) {
        error_ = QStringLiteral(u"データベースが開かれていません。");
        return;
    }
    QStringList where;
    QVariantMap params;
    // Numbers the parameter by those already present, so the first condition's ":P" becomes
    // ":PM1". Values are bound, not written into the SQL.
    const auto add = [&](const QString &condition, const QVariant &value) {
        const QString name = QStringLiteral("PM%1").arg(params.size() + 1);
        where << QString(condition).replace(QStringLiteral(":P"), u':' + name);
        params.insert(name, value);
    };
    // The stored columns hold no hyphens, so the key must come without them. Thirteen characters
    // search isbn13, any other length isbn10; upper case matches a final X.
    const QString isbnKey = keys_.isbn.trimmed().toUpper();
    if (!isbnKey.isEmpty())
        add(isbnKey.size() == 13 ? QStringLiteral("isbn13 = :P") : QStringLiteral("isbn10 = :P"), isbnKey);
    // Parts of the text match; lower() makes Latin letters match in either case.
    if (!keys_.title.trimmed().isEmpty())
        add(QStringLiteral("instr(lower(title), lower(:P)) > 0"), keys_.title.trimmed());
    if (!keys_.authors.trimmed().isEmpty())
        add(QStringLiteral("instr(lower(authors), lower(:P)) > 0"), keys_.authors.trimmed());
    if (!keys_.publisher.trimmed().isEmpty())
        add(QStringLiteral("instr(lower(publisher), lower(:P)) > 0"), keys_.publisher.trimmed());
    if (!keys_.recordKey.trimmed().isEmpty()) {
        bool ok = false;
        const qlonglong key = keys_.recordKey.trimmed().toLongLong(&ok);
        // Text that is not a number searches for -1, a key the table does not hand out, so it
        // finds nothing instead of dropping the condition.
        add(QStringLiteral("record_key = :P"), ok ? key : -1);
    }
    // Without a condition the WHERE clause below would be incomplete.
    if (where.isEmpty()) {
        error_ = QStringLiteral(u"検索条件が指定されていません。");
        return;
    }
    try {
        // The record key comes last in the order to settle ties, so equal titles keep the same
        // sequence from one search to the next.
        Query q(*db_, QStringLiteral("SELECT * FROM marc WHERE ") + where.join(QStringLiteral(" AND "))
                          + QStringLiteral(" ORDER BY title_reading, title, record_key LIMIT %1").arg(kMaxHits));
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        while (q.next())
            hits_.push_back(fromQuery(q));
    } catch (const DbError &e) {
        // Discards hits read before the error, so a failed search has a hit count of 0.
        hits_.clear();
        error_ = e.message();
    }
}

void SqliteMarcServer::nextRecord()
{
    // The index stops one past the last hit, where the getters return empty text.
    if (index_ < hits_.size())
        ++index_;
}

MarcServerFactory sqliteServerFactory()
{
    // Each call makes a new server without a path; setDatabasePath() must come before open(),
    // which refuses an empty one.
    return [] { return std::make_unique<SqliteMarcServer>(); };
}

}  // namespace soramiru::marcdb
