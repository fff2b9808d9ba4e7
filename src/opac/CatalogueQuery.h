#pragma once
// What the pupils' catalogue answers, as JSON objects, from the data
// database: the search (words and readings, the same answers as the desk's
// book search), the class and picture-book lists, the new books, the books
// read most this school year, and one book's page.
//
// Only book fields and counts ever leave: no patron, class or loan row. A
// discarded book is not in the catalogue. Every value from a request is
// bound; lists are read a page at a time.

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QVariant>
#include <QString>

#include <functional>
#include <optional>

namespace soramiru {

class Database;

namespace search {
class WordIndex;
}

namespace opac {

struct Limits {
    static constexpr int kPageSize = 20;
    static constexpr int kMaxPage = 50;
    // Characters of a search input; a longer one is refused, not cut.
    static constexpr int kMaxQuery = 50;
    // The new-books and most-read lists show their first books only.
    static constexpr int kListBooks = 60;
};

// The list of the picture books, beside the ten NDC main classes "0".."9".
inline const QString kPictureBooks = QStringLiteral("e");

// A shown book as the exported catalogue holds it: its page, and what the
// searches and the class lists look at.
struct ShownBook {
    QJsonObject page;       // as CatalogueQuery::book() answers
    QString words;          // the fields the word search looks in, joined
    QString titleReading;   // key1 and key2 as stored (half-width katakana)
    QString authorReading;
    std::optional<double> ndc;
    bool picture = false;   // in the list of the picture books
};

class CatalogueQuery {
public:
    // index: the fast path of the word and reading searches (read-only, see
    // WordIndex::setReadOnly); null, or unusable, runs the plain statements.
    // today: the date the school year and the due dates are reckoned from.
    CatalogueQuery(Database &db, search::WordIndex *index, std::function<QDate()> today = &QDate::currentDate);

    // The books whose searched text holds every word, together with those
    // whose title or author reading holds the input typed in kana.
    // Null input (empty or spaces only): nothing is searched.
    QJsonObject search(const QString &input, int page);
    // cls: "0".."9" (an NDC main class) or kPictureBooks; null when unknown.
    std::optional<QJsonObject> classList(const QString &cls, int page);
    // By 受入日, newest first.
    QJsonObject newBooks(int page);
    // Counted over this school year's loans (April to March).
    QJsonObject popular(int page);
    // Null when there is no such book (or it is discarded).
    std::optional<QJsonObject> book(qint64 id);
    // Every shown book, by BOOK_ID, read in a few statements for the whole
    // catalogue (the export).
    void everyBook(const std::function<void(const ShownBook &)> &take);

    // The first day of the school year that holds the date.
    static QDate schoolYearStart(const QDate &day);
    // A title reading as the page shows it over the title: hiragana.
    static QString rubyReading(const QString &storedReading);
    // The stored reading holds the whole title's reading: not empty, and
    // shorter than the field, which a cut reading fills.
    static bool wholeReading(const QString &storedReading);
    // "#RRGGBB" of a spine-label colour code (0 to 12).
    static QString spineColour(int code);
    // Whether an input is typed in kana only (it is then a reading too).
    static bool isKana(const QString &input);

private:
    QList<qint64> wordRows(const QStringList &words, bool fast);
    QList<qint64> readingRows(const QString &key, bool fast);
    QJsonObject pageOf(const QList<qint64> &ids, int page, int total);
    QJsonObject listPage(const QString &from, const QString &order, const QVariantMap &params, int page, int cap);
    QList<QJsonObject> summaries(const QList<qint64> &ids);
    // What the database's commits have come to (see the .cpp); null when unknown.
    QVariant databaseVersion();
    bool indexUsable(const QVariant &version);
    // The discarded books, read again only after the database changed.
    const QSet<qint64> &hiddenBooks(const QVariant &version);

    Database &db_;
    search::WordIndex *index_;
    std::function<QDate()> today_;
    QSet<qint64> hidden_;
    QVariant hiddenVersion_;  // of the database when hidden_ was read
    QVariant indexVersion_;   // when the index last followed the desk
    bool indexWasUsable_ = false;
};

}  // namespace opac
}  // namespace soramiru
