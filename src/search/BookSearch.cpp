/*
 * Turns what the operator typed into ascending lists of book numbers. The free functions normalise
 * the text and build SQL conditions; the class binds the text as parameters, or asks the word
 * index when that is available. A search that runs is kept in current_ as a function, so that
 * rerun() can repeat it against the data as it is then. The word, reading, number and ISBN
 * searches go through runWithMessage(), which reports an empty result, while the condition search
 * and the class list store their rows without a message.
 */
#include "search/BookSearch.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/text/KanaWidth.h"
#include "core/ui/Prompter.h"
#include "search/WordIndex.h"

#include <QSet>

#include <algorithm>

namespace soramiru::search {

namespace {

// COALESCE is needed because || gives NULL as soon as one operand is NULL, so a book without a
// subtitle would lose its whole title. Nothing is put between the fields, so a match can run
// across the end of one and the start of the next.
QString joined(std::initializer_list<const char *> fields)
{
    QStringList parts;
    for (const char *f : fields)
        parts << QStringLiteral("COALESCE(BOOK.%1,'')").arg(QLatin1String(f));
    return parts.join(QStringLiteral("||"));
}

// Both sides are upper-cased because LIKE on PostgreSQL heeds case. The ESCAPE character must stay
// the one that containsPattern() writes.
QString upperLike(const QString &text, const QString &param)
{
    return QStringLiteral("UPPER(%1) LIKE UPPER(%2) ESCAPE '\\'").arg(text, param);
}

}  // namespace

QString statementHead()
{
    // The test for an open loan stands in the ON clause; in a WHERE it would drop the books that
    // are not on loan.
    static const QString sql =
        QStringLiteral("SELECT BOOK.*, %1 AS syomei, %2 AS cyosya, kashibo.NAME_ID, kashibo.henkyakuyotei, "
                       "kashibo.seitoNo, kashibo.kashidashibi, kashibo.henkyakubi, kashibo.ISBN_ID, HKN.HKN, NDC.NDC "
                       "FROM BOOK LEFT JOIN kashibo ON BOOK.BOOK_ID=kashibo.BOOK_ID AND kashibo.kashidashiF='1' "
                       "LEFT JOIN HKN ON BOOK.HKN_ID=HKN.HKN_ID LEFT JOIN NDC ON BOOK.NDC_ID=NDC.NDC_ID")
            .arg(joined({"syomei1", "syomei2", "syomei3"}), joined({"cyosya1", "cyosya2"}));
    return sql;
}

QString wordConditionSql(const QString &param)
{
    return upperLike(joined({"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4", "kenmei1",
                             "key1", "key2"}),
                     param);
}

QString readingConditionSql(const Database &db, const QString &field, const QString &param)
{
    // LIKE on SQLite ignores the case of ASCII letters; the reading search
    // does not, so both engines test plain containment.
    return QStringLiteral("%1(COALESCE(BOOK.%2,''), %3) > 0")
        .arg(db.dialect().isSQLite() ? QStringLiteral("instr") : QStringLiteral("strpos"), field, param);
}

// The backslash has to be escaped as well, or one typed by the operator would change the meaning
// of the character after it. For example, 50%_a becomes %50\%\_a%.
QString containsPattern(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'%';
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'%';
    return out;
}

std::optional<QStringList> wordSlots(const QString &input)
{
    if (input.isEmpty())
        return std::nullopt;
    QString text = input;
    text.replace(QChar(0x3000), u' ');
    QStringList words;
    const QStringList slots = text.split(u' ');
    // The limit counts slots before the empty ones are dropped. The letter a, two spaces, b, one
    // space and c split into four slots, the second empty, so only a and b are searched for.
    for (int i = 0; i < std::min<qsizetype>(3, slots.size()); ++i)
        if (!slots[i].isEmpty())
            words << slots[i];
    return words;
}

QString asciiDigits(const QString &input)
{
    // A reader typing into an input with the input method on sends full-width
    // digits; they are the same digits.
    QString digits;
    // U+FF13 lies 3 above U+FF10 and so becomes the digit 3. Hyphens and other characters are
    // dropped.
    for (const QChar c : input) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c >= u'\uFF10' && c <= u'\uFF19')
            digits += QChar(u'0' + (c.unicode() - 0xFF10));
    }
    return digits;
}

QString readingKey(const QString &typed)
{
    // ゔ ゕ ゖ lie past ん, where hiraToKata stops (CP932 has none of them),
    // yet an input method gives ゔ for "vu": they are ヴ ヵ ヶ here.
    QString kana = hiraToKata(typed);
    // Katakana lie 0x60 above their hiragana, so U+3094 becomes U+30F4. This has to come before
    // toHalfWidth(), which would otherwise get these three as hiragana.
    for (QChar &ch : kana)
        if (ch >= u'\u3094' && ch <= u'\u3096')
            ch = QChar(ch.unicode() + (u'ァ' - u'ぁ'));
    return toHalfWidth(kana);
}

QString bookNumberDigits(const QString &input)
{
    return asciiDigits(input).right(9);
}

QString storedIsbn(const QString &input)
{
    const QString digits = asciiDigits(input);
    // The thirteenth digit is the check digit and is cut off, so 9781234567897 and 978123456789
    // both give 978123456789. Other lengths and prefixes give an empty string, which isbnSearch()
    // reports as a bad code.
    if ((digits.size() == 12 || digits.size() == 13) && digits.startsWith(QStringLiteral("978")))
        return digits.left(12);
    return {};
}

// ---------------------------------------------------------------------------

BookSearch::BookSearch(Database &db, Prompter &prompter, WordIndex *index)
    : db_(db), prompter_(prompter), index_(index)
{
}

// The text in where follows directly on the ON clause, so it must be empty or begin with " WHERE
// ". Searched values belong in params, not in the SQL text.
QList<qint64> BookSearch::rowsWhere(const QString &where, const QVariantMap &params)
{
    // The same joins as the rows are read with, so a book with two open
    // loans comes twice here too.
    Query q(db_, QStringLiteral("SELECT BOOK.BOOK_ID FROM BOOK LEFT JOIN kashibo ON BOOK.BOOK_ID=kashibo.BOOK_ID "
                                "AND kashibo.kashidashiF='1'")
                     + where + QStringLiteral(" ORDER BY BOOK.BOOK_ID"));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// Repeats books as the join in rowsWhere() does; ids must ascend and name each book once. With ids
// 3, 5, 9 and extra entries (4, 2) and (5, 1), book 4 is skipped as not found and the result is 3,
// 5, 5, 9.
QList<qint64> BookSearch::withOpenLoans(QList<qint64> ids)
{
    Query q(db_, QStringLiteral("SELECT BOOK_ID, COUNT(*) FROM kashibo WHERE kashidashiF='1' "
                                "GROUP BY BOOK_ID HAVING COUNT(*) > 1"));
    q.exec();
    std::vector<std::pair<qint64, int>> extra;  // book, further open loans
    while (q.next())
        extra.emplace_back(q.value(0).toLongLong(), q.value(1).toInt() - 1);
    if (extra.empty())
        return ids;
    // Both ascending: walked side by side, without a lookup per book.
    std::sort(extra.begin(), extra.end());
    QList<qint64> out;
    out.reserve(ids.size() + qsizetype(extra.size()));
    auto e = extra.cbegin();
    for (const qint64 id : ids) {
        out << id;
        while (e != extra.cend() && e->first < id)
            ++e;
        if (e != extra.cend() && e->first == id)
            for (int i = e->second; i > 0; --i)
                out << id;
    }
    return out;
}

QList<qint64> BookSearch::wordRowsByStatement(const QStringList &words)
{
    QStringList conditions;
    QVariantMap params;
    // Each word gets its own parameter, :PM0, :PM1 and so on, and the conditions are joined with
    // AND, so a book must contain every word, in whatever order.
    for (int i = 0; i < words.size(); ++i) {
        const QString name = QStringLiteral(":PM%1").arg(i);
        conditions << wordConditionSql(name);
        params.insert(name, containsPattern(words[i]));
    }
    return rowsWhere(conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                     params);
}

// A side without a value adds no condition at all; a side with one does, even if its string is
// empty.
QList<qint64> BookSearch::readingRowsByStatement(const std::optional<QString> &title,
                                                 const std::optional<QString> &author)
{
    QStringList conditions;
    QVariantMap params;
    if (title) {
        conditions << readingConditionSql(db_, QStringLiteral("key1"), QStringLiteral(":PM0"));
        params.insert(QStringLiteral(":PM0"), title->isEmpty() ? QStringLiteral("") : *title);
    }
    if (author) {
        conditions << readingConditionSql(db_, QStringLiteral("key2"), QStringLiteral(":PM1"));
        params.insert(QStringLiteral(":PM1"), author->isEmpty() ? QStringLiteral("") : *author);
    }
    return rowsWhere(conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                     params);
}

// Uses index_ without a check, so a caller has to ask useIndex() first, as wordSearch() does.
QList<qint64> BookSearch::wordRowsByIndex(const QStringList &words)
{
    return withOpenLoans(index_->wordSearch(db_, words));
}

QList<qint64> BookSearch::readingRowsByIndex(const std::optional<QString> &title, const std::optional<QString> &author)
{
    return withOpenLoans(index_->readingSearch(db_, title, author));
}

// Asked at each run, also from rerun(), so a search kept from before the index was available can
// use it the next time.
bool BookSearch::useIndex()
{
    return index_ && index_->available(db_);
}

QList<qint64> BookSearch::readingRows(const std::optional<QString> &title, const std::optional<QString> &author)
{
    return useIndex() ? readingRowsByIndex(title, author) : readingRowsByStatement(title, author);
}

// Dropping current_ makes a later rerun() do nothing. The count and the button state keep their
// last values.
void BookSearch::closeResult()
{
    rows_.clear();
    open_ = false;
    current_ = {};
}

// An empty result counts as open but returns before the count and the buttons are set: after a
// search with 12 hits, one with none still leaves count_ at 12.
void BookSearch::runWithMessage(Finder finder)
{
    current_ = std::move(finder);
    rows_ = current_();
    open_ = true;
    if (rows_.isEmpty()) {
        prompter_.inform(kNoResult);
        return;
    }
    count_ = int(rows_.size());
    buttonsEnabled_ = true;
}

void BookSearch::wordSearch(const QString &input)
{
    const std::optional<QStringList> words = wordSlots(input);
    if (!words)
        return;
    // The finder stays in current_ after this call, so it holds its own copy of the words.
    runWithMessage([this, w = *words] { return useIndex() ? wordRowsByIndex(w) : wordRowsByStatement(w); });
}

// Enter in the only filled input searches by that input alone: a title without an author, entered
// from the title, leaves the author without a condition. Enter in the empty input keeps both
// sides.
void BookSearch::readingSearch(const QString &typedTitle, const QString &typedAuthor, bool fromTitle)
{
    const QString title = readingKey(typedTitle), author = readingKey(typedAuthor);
    std::optional<QString> t = title, a = author;
    if (fromTitle && !title.isEmpty() && author.isEmpty())
        a.reset();
    else if (!fromTitle && !author.isEmpty() && title.isEmpty())
        t.reset();
    runWithMessage([this, t, a] { return readingRows(t, a); });
}

void BookSearch::bookNumberSearch(const QString &input)
{
    const QString digits = bookNumberDigits(input);
    if (digits.isEmpty()) {
        closeResult();
        return;
    }
    // One to nine ASCII digits are left here, so the conversion cannot overflow, and leading zeros
    // make no difference.
    const qint64 id = digits.toLongLong();
    runWithMessage([this, id] { return rowsWhere(QStringLiteral(" WHERE BOOK.BOOK_ID = :PM1"), {{QStringLiteral(":PM1"), id}}); });
}

void BookSearch::isbnSearch(const QString &input)
{
    const QString isbn = storedIsbn(input);
    if (isbn.isEmpty()) {
        closeResult();
        prompter_.warn(kBadIsbn);
        return;
    }
    runWithMessage([this, isbn] { return rowsWhere(QStringLiteral(" WHERE BOOK.ISBN = :PM1"), {{QStringLiteral(":PM1"), isbn}}); });
}

// Each field is searched as one piece, inner spaces included, unlike the slots of the word search.
// Parameters are numbered by field: without an author only :PM1 and :PM3 appear. No hits set the
// count to 0 without a message; three empty fields close the result.
void BookSearch::conditionSearch(const Conditions &c)
{
    QStringList conditions;
    QVariantMap params;
    if (!c.title.isEmpty()) {
        conditions << upperLike(joined({"syomei1", "syomei2", "syomei3"}), QStringLiteral(":PM1"));
        params.insert(QStringLiteral(":PM1"), containsPattern(c.title));
    }
    if (!c.author.isEmpty()) {
        conditions << upperLike(joined({"cyosya1", "cyosya2", "cyosya3", "cyosya4"}), QStringLiteral(":PM2"));
        params.insert(QStringLiteral(":PM2"), containsPattern(c.author));
    }
    if (!c.publisher.isEmpty()) {
        conditions << upperLike(joined({"syuppansya"}), QStringLiteral(":PM3"));
        params.insert(QStringLiteral(":PM3"), containsPattern(c.publisher));
    }
    if (conditions.isEmpty()) {
        closeResult();
        return;
    }
    const QString where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    current_ = [this, where, params] { return rowsWhere(where, params); };
    rows_ = current_();
    open_ = true;
    count_ = int(rows_.size());
    buttonsEnabled_ = true;
}

void BookSearch::classLocationList(const QVariant &ndcId, const QVariant &hknId)
{
    // The condition that is true for every row lets each filter append its own AND, whether or not
    // the other is present.
    QString where = QStringLiteral(" WHERE 1=1");
    QVariantMap params;
    if (!ndcId.isNull()) {
        where += QStringLiteral(" AND BOOK.NDC_ID = :PM1");
        params.insert(QStringLiteral(":PM1"), ndcId.toDouble());
    }
    if (!hknId.isNull()) {
        where += QStringLiteral(" AND BOOK.HKN_ID = :PM2");
        params.insert(QStringLiteral(":PM2"), hknId.toLongLong());
    }
    current_ = [this, where, params] { return rowsWhere(where, params); };
    rows_ = current_();
    open_ = true;
    count_ = int(rows_.size());
}

QStringList BookSearch::reservationRefusals(bool haiki, bool kintai)
{
    QStringList out;
    if (haiki)
        out << QStringLiteral("この図書は廃棄されているため、予約できません。");
    if (kintai)
        out << QStringLiteral("この図書は貸出禁止図書のため、予約できません。");
    return out;
}

// Replaces the rows only; the count stays as the search left it.
void BookSearch::rerun()
{
    if (current_)
        rows_ = current_();
}

}  // namespace soramiru::search
