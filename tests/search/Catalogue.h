/*
 * Fills the BOOK table with random but repeatable rows. One seeded generator is passed by
 * reference through every step: fillCatalogue asks randomBook for the values of each book,
 * randomBook builds each field from the word or reading pieces, and insertBook writes the row, all
 * within one transaction. The same seed and piece lists therefore give the same catalogue, while
 * any change in the number or order of draws changes everything drawn after it.
 */
#pragma once
// Generated catalogues for the search tests: Japanese, ASCII, mixed case,
// full-width letters, LIKE wildcards and quotes, empty and missing fields.

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <QStringList>
#include <QVariant>

#include <random>

namespace soramiru::test {

// Pieces are picked by position modulo the list size, so adding, removing or reordering one alters
// the catalogue of every seed.
inline const QStringList &wordPieces()
{
    static const QStringList pieces{
        QStringLiteral("ねこ"), QStringLiteral("いぬ"), QStringLiteral("の"), QStringLiteral("ぼうけん"),
        QStringLiteral("森"), QStringLiteral("山"), QStringLiteral("海"), QStringLiteral("ものがたり"),
        QStringLiteral("はらぺこ"), QStringLiteral("あおむし"), QStringLiteral("星"), QStringLiteral("王子"),
        QStringLiteral("日本"), QStringLiteral("歴史"), QStringLiteral("図鑑"), QStringLiteral("かがく"),
        QStringLiteral("ABC"), QStringLiteral("Book"), QStringLiteral("book"), QStringLiteral("ＡＢＣ"),
        QStringLiteral("ａｂｃ"), QStringLiteral("x%y"), QStringLiteral("a_b"), QStringLiteral("100%"),
        QStringLiteral("o'clock"), QStringLiteral("c:\\d"), QStringLiteral(" "), QStringLiteral("　"),
        QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("さとう"), QStringLiteral("Smith"),
        QStringLiteral("SMITH"), QStringLiteral("ｻﾄｳ"), QStringLiteral("ﾈｺ"), QStringLiteral("é"),
        QStringLiteral("É"), QStringLiteral("ß")};
    return pieces;
}

inline const QStringList &readingPieces()
{
    static const QStringList pieces{QStringLiteral("ﾈｺ"), QStringLiteral("ｲﾇ"), QStringLiteral("ﾎﾞｳｹﾝ"),
                                    QStringLiteral("ﾓﾘ"), QStringLiteral("ﾔﾏ"), QStringLiteral("ｻﾄｳ"),
                                    QStringLiteral("Abc"), QStringLiteral("abc"), QStringLiteral("%"),
                                    QStringLiteral("_"), QStringLiteral(" ")};
    return pieces;
}

// Null, empty, or one to `most` pieces.
inline QVariant pieceText(std::mt19937 &rng, const QStringList &pieces, int most)
{
    // Of the ten values, 0 and 1 give null, 2 gives empty and the other seven give text.
    const int kind = int(rng() % 10);
    if (kind < 2)
        return QVariant(QMetaType(QMetaType::QString));
    if (kind == 2)
        return QString();
    QString s;
    // The length is drawn once, in the loop's initializer; `most` must be at least 1, since it is
    // a divisor. With `most` 3, a draw of 5 gives 1 + 5 % 3 = 3 pieces. They are joined without a
    // separator and may repeat.
    for (int i = 0, n = 1 + int(rng() % most); i < n; ++i)
        s += pieces[int(rng() % pieces.size())];
    return s;
}

inline void insertBook(Database &db, qint64 id, const QVariantList &values)
{
    Query q(db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, "
                               "cyosya4, kenmei1, key1, key2) VALUES (:PM0,:PM1,:PM2,:PM3,:PM4,:PM5,:PM6,:PM7,:PM8,:PM9,:PM10)"));
    q.bind(QStringLiteral("PM0"), id);
    // PM0 is the id, so value i goes to PM(i+1); the ten values must come in the column order of
    // the statement, syomei1 first and key2 last.
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral("PM%1").arg(i + 1), values[i]);
    q.exec();
}

inline QVariantList randomBook(std::mt19937 &rng)
{
    QVariantList v;
    // The last of the eight word fields, kenmei1, may have up to six pieces, the others three.
    for (int i = 0; i < 8; ++i)
        v << pieceText(rng, wordPieces(), i == 7 ? 6 : 3);
    // The two readings follow last, matching key1 and key2 in insertBook.
    v << pieceText(rng, readingPieces(), 3) << pieceText(rng, readingPieces(), 2);
    return v;
}

inline void fillCatalogue(Database &db, int books, unsigned seed)
{
    std::mt19937 rng(seed);
    Transaction tx(db);
    for (int i = 1; i <= books; ++i)
        insertBook(db, i, randomBook(rng));
    tx.commit();
}

}  // namespace soramiru::test
