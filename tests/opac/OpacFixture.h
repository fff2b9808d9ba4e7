#pragma once
// A small school catalogue for the pupils' page: a picture book with its
// reading, a title with markup in it, a lent and reserved book, a discarded
// one, loans of this school year and of the last, and three pupils whose
// names and numbers must never appear in any answer. Used by the C++ tests
// and, through opac_fixture, by the browser test.

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

namespace soramiru::test::opacfixture {

// The fixture's "today": its school year began on 2026-04-01.
inline QDate today() { return QDate(2027, 1, 12); }

inline const QStringList &patronTexts()
{
    // Names, fixed numbers and operational numbers (the first three digits are the class).
    static const QStringList texts{QStringLiteral("山田花子"), QStringLiteral("佐藤一郎"), QStringLiteral("鈴木次郎"),
                                   QStringLiteral("731955"),   QStringLiteral("731966"),   QStringLiteral("731977"),
                                   QStringLiteral("30417"),    QStringLiteral("30428"),    QStringLiteral("40539")};
    return texts;
}

inline const QString kXssTitle = QStringLiteral("<img src=x onerror=alert(1)>");

enum Book : qint64 {
    Guri = 1,       // 絵本, whole reading, here, reserved once by ISBN
    Space = 2,      // 宇宙の図鑑, newest, read last school year only
    Markup = 3,     // the XSS title
    Insects = 4,    // lent, due 2027-01-15, two reservations
    Discarded = 5,  // ねこ in its title, never shown
    Cats = 6,       // read three times this year
    LongReading = 7 // its reading fills the field: no ruby
};

inline void addBook(Database &db, const QVariantMap &fields)
{
    QStringList names, params;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        names << it.key();
        params << u':' + it.key();
    }
    Query q(db, QStringLiteral("INSERT INTO BOOK (%1) VALUES (%2)").arg(names.join(u','), params.join(u',')));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
}

inline void fill(Database &db)
{
    db.exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (1, 'としょしつ')"));
    db.exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (2, 'がっきゅうぶんこ')"));
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    addBook(db, {{S("BOOK_ID"), qint64(Guri)}, {S("syomei2"), S("ぐりとぐら")}, {S("key1"), S("ｸﾞﾘﾄｸﾞﾗ")},
                 {S("cyosya1"), S("なかがわりえこ")}, {S("cyosya2"), S("おおむらゆりこ")}, {S("key2"), S("ﾅｶｶﾞﾜﾘｴｺ")},
                 {S("syuppansya"), S("ふくいんかん")}, {S("syuppannen"), S("1967")}, {S("NDC_ID"), 910.0},
                 {S("yobi1_ID"), 11}, {S("seikyu"), S("絵本-ナ-")}, {S("HKN_ID"), 1},
                 {S("kenmei1"), S("のねずみの ぐりと ぐらが、もりで おおきな たまごを みつけました。")},
                 {S("tourokubi"), QDate(2026, 4, 10)}, {S("ISBN"), S("978483400082")}});
    addBook(db, {{S("BOOK_ID"), qint64(Space)}, {S("syomei2"), S("宇宙の図鑑")}, {S("key1"), S("ｳﾁｭｳﾉｽﾞｶﾝ")},
                 {S("cyosya1"), S("ほしの まなぶ")}, {S("NDC_ID"), 440.0}, {S("yobi1_ID"), 4},
                 {S("seikyu"), S("440-ﾎｼ-")}, {S("HKN_ID"), 1}, {S("tourokubi"), QDate(2026, 12, 1)}});
    addBook(db, {{S("BOOK_ID"), qint64(Markup)}, {S("syomei2"), kXssTitle}, {S("cyosya1"), S("<b>だれか</b>")},
                 {S("kenmei1"), S("<script>alert(2)</script>")}, {S("NDC_ID"), 910.0}, {S("yobi1_ID"), 9},
                 {S("seikyu"), S("913-ﾀﾞﾚ-")}, {S("HKN_ID"), 2}, {S("tourokubi"), QDate(2026, 6, 1)}});
    addBook(db, {{S("BOOK_ID"), qint64(Insects)}, {S("syomei2"), S("こんちゅうの ひみつ")},
                 {S("key1"), S("ｺﾝﾁｭｳﾉﾋﾐﾂ")}, {S("cyosya1"), S("むしの すけ")}, {S("NDC_ID"), 480.0},
                 {S("yobi1_ID"), 4}, {S("seikyu"), S("486-ﾑｼ-")}, {S("HKN_ID"), 1},
                 {S("tourokubi"), QDate(2026, 5, 20)}, {S("ISBN"), S("978400000001")}});
    addBook(db, {{S("BOOK_ID"), qint64(Discarded)}, {S("syomei2"), S("ふるい ねこの 本")}, {S("NDC_ID"), 910.0},
                 {S("haikiF"), true}, {S("tourokubi"), QDate(2026, 12, 24)}});
    addBook(db, {{S("BOOK_ID"), qint64(Cats)}, {S("syomei2"), S("ねこの なつやすみ")}, {S("key1"), S("ﾈｺﾉﾅﾂﾔｽﾐ")},
                 {S("NDC_ID"), 910.0}, {S("yobi1_ID"), 9}, {S("seikyu"), S("913-ﾈｺ-")}, {S("HKN_ID"), 1},
                 {S("tourokubi"), QDate(2026, 7, 1)}});
    addBook(db, {{S("BOOK_ID"), qint64(LongReading)}, {S("syomei2"), S("長い名前の本")},
                 {S("key1"), QString(30, QChar(u'ｱ'))}, {S("NDC_ID"), 210.0}, {S("yobi1_ID"), 2},
                 {S("tourokubi"), QDate(2026, 8, 1)}});

    const QStringList &p = patronTexts();
    for (int i = 0; i < 3; ++i)
        Query(db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (:PM1, :PM2, :PM3, 0)"))
            .bind(QStringLiteral("PM1"), p[3 + i])
            .bind(QStringLiteral("PM2"), p[6 + i])
            .bind(QStringLiteral("PM3"), p[i])
            .exec();

    LoanStore loans(db);
    // Cats: three loans this school year, returned.
    for (int i = 0; i < 3; ++i) {
        const QDate lent(2026, 5 + i, 10);
        loans.lend(p[3 + i], {Cats}, lent, lent.addDays(14));
        loans.close(Cats, lent.addDays(7), CloseHow::Return);
    }
    // Space: read in the last school year only.
    loans.lend(p[3], {Space}, QDate(2026, 3, 2), QDate(2026, 3, 16));
    loans.close(Space, QDate(2026, 3, 9), CloseHow::Return);
    // Guri: once this year; Insects: lent now.
    loans.lend(p[4], {Guri}, QDate(2026, 9, 1), QDate(2026, 9, 15));
    loans.close(Guri, QDate(2026, 9, 8), CloseHow::Return);
    loans.lend(p[3], {Insects}, QDate(2027, 1, 8), QDate(2027, 1, 15));

    ReservationStore reservations(db);
    reservations.reserve(Insects, {p[4], p[7], p[1]}, std::nullopt, true);
    reservations.reserve(Insects, {p[5], p[8], p[2]}, std::nullopt, true);
    reservations.reserve(Guri, {p[5], p[8], p[2]}, std::nullopt, true);
}

}  // namespace soramiru::test::opacfixture
