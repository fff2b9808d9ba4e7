#pragma once
// What the book search window does, without widgets: the five search
// methods, the list by class and location, the count, the three buttons that
// a result enables, and the messages. A result is the list of its rows' book
// numbers (a book with two open loans twice), ascending; the rows themselves
// are read a page at a time by SearchResultModel.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace soramiru {

class Database;
class Prompter;

namespace search {

class WordIndex;

enum class Method { Word = 0, Reading = 1, BookNumber = 2, Isbn = 3, Conditions = 4 };

// The statement every result row is read with: the book, its open loan, its
// location and class names; missing text fields join as empty.
QString statementHead();
// The condition of the word search for one word, as the plain statement
// tests it (the reference the index is held to).
QString wordConditionSql(const QString &param);
// The condition of the reading search on key1 or key2: a case-sensitive
// containment of the bound text.
QString readingConditionSql(const Database &db, const QString &field, const QString &param);
// "%" + text + "%" with the LIKE wildcards and the escape character typed
// by the operator made to match themselves (ESCAPE '\').
QString containsPattern(const QString &text);

// The words of a word-search input: full-width spaces count as spaces,
// slots 1 to 3 are kept (an empty slot is no condition). Null when the input
// is empty (nothing runs); an empty list for spaces only (every book).
std::optional<QStringList> wordSlots(const QString &input);
// The digits of an input, full-width ones as their ASCII forms, in order.
QString asciiDigits(const QString &input);
// A typed reading as the book window stores readings: hiragana become
// katakana, then everything with a half-width form takes it (ねこ, ネコ: ﾈｺ).
QString readingKey(const QString &typed);
// The digits of a book-number input, at most the last nine; empty: none.
QString bookNumberDigits(const QString &input);
// The stored twelve-digit form of an ISBN input; empty when it is invalid.
QString storedIsbn(const QString &input);

struct Conditions {
    QString title, author, publisher;
};

class BookSearch {
public:
    static inline const QString kNoResult =
        QStringLiteral("検索の結果、該当する図書はありません。\n\n検索方法などを変えてみてください。");
    static inline const QString kBadIsbn = QStringLiteral("ISBNコードが不正です。");

    // index: the fast path of the word and reading searches; null runs the
    // plain statements.
    BookSearch(Database &db, Prompter &prompter, WordIndex *index);

    // Method 0: Enter in the word input.
    void wordSearch(const QString &input);
    // Method 1: Enter in the title input (fromTitle) or the author input;
    // the typed texts are taken as readingKey() gives them.
    void readingSearch(const QString &title, const QString &author, bool fromTitle);
    // Method 2.
    void bookNumberSearch(const QString &input);
    // Method 3.
    void isbnSearch(const QString &input);
    // Method 4, after "実　　行" in the condition dialog.
    void conditionSearch(const Conditions &conditions);
    // Page "図書登録一覧": a null key is "(すべて)".
    void classLocationList(const QVariant &ndcId, const QVariant &hknId);
    // Runs the current search again without messages (after a reservation).
    void rerun();

    // The rows of the current result; isOpen() false when the result is closed.
    const QList<qint64> &rows() const { return rows_; }
    bool isOpen() const { return open_; }
    // The count field and the three buttons (export, print, reserve).
    int count() const { return count_; }
    bool buttonsEnabled() const { return buttonsEnabled_; }

    // The messages that refuse a reservation of a discarded or loan-prohibited
    // book (both when both flags are set); empty when it may be reserved.
    static QStringList reservationRefusals(bool haiki, bool kintai);

    // The rows of the plain statements (the reference of the fast path).
    QList<qint64> wordRowsByStatement(const QStringList &words);
    QList<qint64> readingRowsByStatement(const std::optional<QString> &title, const std::optional<QString> &author);
    // The rows of the fast path, with books that have several open loans repeated.
    QList<qint64> wordRowsByIndex(const QStringList &words);
    QList<qint64> readingRowsByIndex(const std::optional<QString> &title, const std::optional<QString> &author);

private:
    using Finder = std::function<QList<qint64>()>;
    // Runs a search of methods 0 to 3 and answers as they do.
    void runWithMessage(Finder finder);
    void closeResult();
    bool useIndex();
    QList<qint64> rowsWhere(const QString &where, const QVariantMap &params);
    QList<qint64> withOpenLoans(QList<qint64> ids);
    QList<qint64> readingRows(const std::optional<QString> &title, const std::optional<QString> &author);

    Database &db_;
    Prompter &prompter_;
    WordIndex *index_;
    QList<qint64> rows_;
    bool open_ = false;
    int count_ = 0;
    bool buttonsEnabled_ = false;
    Finder current_;
};

}  // namespace search
}  // namespace soramiru
