/*
 * Bulk-fills the BOOK and kashibo tables of a database in which those tables already exist. Word
 * lists supply matching written and kana forms, one random generator picks from them, and two
 * prepared inserts are run again and again with fresh values. The books go in first under the
 * numbers 1 to n, because the loans then point at those numbers. All rows belong to one
 * transaction, committed as the last step.
 */
#pragma once
// A school-sized catalogue for the pupils' catalogue figures: n books with
// titles, readings, authors, classes and arrival days drawn from small word
// lists (so a word finds hundreds to thousands), a year of loans with a tenth
// still open, and a few reservations. Used by the benchmark and by
// "opac_fixture many", whose export the browser test times.

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <QDate>
#include <QVariant>

#include <random>
#include <vector>

namespace soramiru::test::opacfixture {

// Keeps a word and its half-width kana reading together, so that a title and its reading built
// from the same picks agree.
struct ManyWord {
    const char16_t *text, *reading;
};

inline void fillMany(Database &db, int books, const QDate &today)
{
    // Six leads, twelve topics and five tails give 360 combinations, so among 7200 books each
    // title comes about twenty times.
    static const std::vector<ManyWord> lead{{u"はじめての", u"ﾊｼﾞﾒﾃﾉ"}, {u"たのしい", u"ﾀﾉｼｲ"}, {u"ちいさな", u"ﾁｲｻﾅ"},
                                            {u"ふしぎな", u"ﾌｼｷﾞﾅ"},   {u"日本の", u"ﾆﾎﾝﾉ"},   {u"", u""}};
    static const std::vector<ManyWord> topic{{u"恐竜", u"ｷｮｳﾘｭｳ"}, {u"宇宙", u"ｳﾁｭｳ"},   {u"昆虫", u"ｺﾝﾁｭｳ"},
                                             {u"動物", u"ﾄﾞｳﾌﾞﾂ"}, {u"電車", u"ﾃﾞﾝｼｬ"},  {u"料理", u"ﾘｮｳﾘ"},
                                             {u"星座", u"ｾｲｻﾞ"},   {u"おばけ", u"ｵﾊﾞｹ"}, {u"ねこ", u"ﾈｺ"},
                                             {u"ロボット", u"ﾛﾎﾞｯﾄ"}, {u"忍者", u"ﾆﾝｼﾞｬ"}, {u"魔法", u"ﾏﾎｳ"}};
    static const std::vector<ManyWord> tail{{u"図鑑", u"ｽﾞｶﾝ"}, {u"のひみつ", u"ﾉﾋﾐﾂ"}, {u"ものがたり", u"ﾓﾉｶﾞﾀﾘ"},
                                            {u"のぼうけん", u"ﾉﾎﾞｳｹﾝ"}, {u"", u""}};
    static const std::vector<ManyWord> author{{u"さとう", u"ｻﾄｳ"}, {u"鈴木", u"ｽｽﾞｷ"}, {u"たなか", u"ﾀﾅｶ"},
                                              {u"山本", u"ﾔﾏﾓﾄ"},  {u"なかむら", u"ﾅｶﾑﾗ"}, {u"小林", u"ｺﾊﾞﾔｼ"}};
    const auto s = [](const char16_t *t) { return QString::fromUtf16(t); };
    // A fixed seed repeats the same draws on each run; adding or dropping a draw shifts the values
    // that follow.
    std::mt19937 rng(35);
    const auto pick = [&](const std::vector<ManyWord> &v) -> const ManyWord & { return v[rng() % v.size()]; };
    Transaction tx(db);
    Query q(db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, kenmei1, key1, key2, syuppansya, ISBN, "
                               "NDC_ID, yobi1_ID, seikyu, HKN_ID, tourokubi, haikiF) VALUES (:PM1,:PM2,:PM3,:PM4,:PM5,"
                               ":PM6,:PM7,:PM8,:PM9,:PM10,:PM11,:PM12,:PM13,:PM14)"));
    const QVariant none(QMetaType(QMetaType::QString));
    for (int i = 1; i <= books; ++i) {
        const ManyWord &l = pick(lead), &t = pick(topic), &e = pick(tail), &a = pick(author);
        const int ndc = int(rng() % 10) * 100 + int(rng() % 100);
        q.bind(QStringLiteral("PM1"), i);
        q.bind(QStringLiteral("PM2"), QString(s(l.text) + s(t.text) + s(e.text)));
        q.bind(QStringLiteral("PM3"), s(a.text));
        q.bind(QStringLiteral("PM4"), rng() % 3 == 0 ? QVariant(s(t.text) + QStringLiteral("について、しゃしんで しょうかいします。")) : none);
        q.bind(QStringLiteral("PM5"), QString(s(l.reading) + s(t.reading) + s(e.reading)).left(30));
        q.bind(QStringLiteral("PM6"), s(a.reading));
        q.bind(QStringLiteral("PM7"), QStringLiteral("こども出版"));
        // Padded to eight digits: book 42 gets 978400000042.
        q.bind(QStringLiteral("PM8"), QStringLiteral("9784%1").arg(i, 8, 10, QLatin1Char('0')));
        q.bind(QStringLiteral("PM9"), double(ndc));
        // The hundreds digit plus one, so 913 gives 10 and 45 gives 1; about a quarter of the 900s
        // get 11 instead.
        q.bind(QStringLiteral("PM10"), ndc >= 900 && rng() % 4 == 0 ? 11 : ndc / 100 + 1);
        // Class 913 by さとう gives 913-ｻﾄ-.
        q.bind(QStringLiteral("PM11"), QStringLiteral("%1-%2-").arg(ndc).arg(s(a.reading).left(2)));
        q.bind(QStringLiteral("PM12"), 1);
        q.bind(QStringLiteral("PM13"), today.addDays(-int(rng() % 3650)));
        // One in a hundred discarded: in the data, never in the catalogue.
        q.bind(QStringLiteral("PM14"), rng() % 100 == 0);
        q.exec();
    }
    Query loan(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, kashidashibi, henkyakuyotei) "
                                  "VALUES (:PM1, '000001', :PM2, :PM3, :PM4)"));
    // 3000 books make 100 loans, of which ten carry the flag 1. Below 30 books the loop does not
    // run, so the modulo by books never meets a zero.
    for (int i = 0; i < books / 30; ++i) {
        const QDate lent = today.addDays(-int(rng() % 200));
        loan.bind(QStringLiteral("PM1"), int(rng() % books) + 1)
            .bind(QStringLiteral("PM2"), i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("0"))
            .bind(QStringLiteral("PM3"), lent)
            .bind(QStringLiteral("PM4"), lent.addDays(14))
            .exec();
    }
    tx.commit();
}

}  // namespace soramiru::test::opacfixture
