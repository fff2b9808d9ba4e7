// Figures, not tests: the book search at 100,000 books. For each method the
// p50 and p99 of the fast path beside the plain LIKE statement in the same
// run, the other way considered for the word search (a scan of an
// upper-cased copy in memory), the index build, the window opening and the
// first rows of a 50,000-book answer. SQLite always; PostgreSQL too when
// SORAMIRU_TEST_PG names a server (scripts/pg-throwaway.sh).

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "core/widgets/RunContext.h"
#include "search/BookSearch.h"
#include "search/TFkensaku.h"
#include "search/WordIndex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace soramiru;
using namespace soramiru::search;

namespace {

constexpr int kBooks = 100000;

// A piece of text with its reading in half-width katakana. fill joins both sides in step, so a
// book's reading follows its title. The pointers refer to string literals, which live as long as
// the program.
struct Word {
    const char16_t *text;
    const char16_t *reading;
};

// Two of the ten entries are empty, so about a fifth of the titles begin directly with the topic.
const std::vector<Word> kLead{{u"はじめての", u"ﾊｼﾞﾒﾃﾉ"}, {u"たのしい", u"ﾀﾉｼｲ"}, {u"ちいさな", u"ﾁｲｻﾅ"},
                              {u"おおきな", u"ｵｵｷﾅ"}, {u"ふしぎな", u"ﾌｼｷﾞﾅ"}, {u"日本の", u"ﾆﾎﾝﾉ"},
                              {u"世界の", u"ｾｶｲﾉ"}, {u"こどもの", u"ｺﾄﾞﾓﾉ"}, {u"", u""}, {u"", u""}};
// Has no empty entry, so a title is not empty even when lead and tail both are.
const std::vector<Word> kTopic{{u"恐竜", u"ｷｮｳﾘｭｳ"}, {u"宇宙", u"ｳﾁｭｳ"}, {u"昆虫", u"ｺﾝﾁｭｳ"}, {u"動物", u"ﾄﾞｳﾌﾞﾂ"},
                               {u"電車", u"ﾃﾞﾝｼｬ"}, {u"料理", u"ﾘｮｳﾘ"}, {u"科学", u"ｶｶﾞｸ"}, {u"歴史", u"ﾚｷｼ"},
                               {u"星座", u"ｾｲｻﾞ"}, {u"海の生き物", u"ｳﾐﾉｲｷﾓﾉ"}, {u"おばけ", u"ｵﾊﾞｹ"},
                               {u"魔法", u"ﾏﾎｳ"}, {u"ねこ", u"ﾈｺ"}, {u"いぬ", u"ｲﾇ"}, {u"くま", u"ｸﾏ"},
                               {u"うさぎ", u"ｳｻｷﾞ"}, {u"ロボット", u"ﾛﾎﾞｯﾄ"}, {u"サッカー", u"ｻｯｶｰ"},
                               {u"忍者", u"ﾆﾝｼﾞｬ"}, {u"お姫さま", u"ｵﾋﾒｻﾏ"}};
// Two entries share the reading ｽﾞｶﾝ but differ in writing, so a reading search finds both where a
// word search tells them apart.
const std::vector<Word> kTail{{u"図鑑", u"ｽﾞｶﾝ"}, {u"のひみつ", u"ﾉﾋﾐﾂ"}, {u"ものがたり", u"ﾓﾉｶﾞﾀﾘ"},
                              {u"大百科", u"ﾀﾞｲﾋｬｯｶ"}, {u"のぼうけん", u"ﾉﾎﾞｳｹﾝ"}, {u"えほん", u"ｴﾎﾝ"},
                              {u"入門", u"ﾆｭｳﾓﾝ"}, {u"ずかん", u"ｽﾞｶﾝ"}, {u"", u""}};
// Eleven family and eight given names make 88 authors, so an author's name comes back on more than
// a thousand books on average.
const std::vector<Word> kFamily{{u"佐藤", u"ｻﾄｳ"}, {u"鈴木", u"ｽｽﾞｷ"}, {u"高橋", u"ﾀｶﾊｼ"}, {u"田中", u"ﾀﾅｶ"},
                                {u"伊藤", u"ｲﾄｳ"}, {u"渡辺", u"ﾜﾀﾅﾍﾞ"}, {u"山本", u"ﾔﾏﾓﾄ"}, {u"中村", u"ﾅｶﾑﾗ"},
                                {u"小林", u"ｺﾊﾞﾔｼ"}, {u"加藤", u"ｶﾄｳ"}, {u"なかがわ", u"ﾅｶｶﾞﾜ"}};
const std::vector<Word> kGiven{{u"太郎", u"ﾀﾛｳ"}, {u"花子", u"ﾊﾅｺ"}, {u"健一", u"ｹﾝｲﾁ"}, {u"美咲", u"ﾐｻｷ"},
                               {u"翔太", u"ｼｮｳﾀ"}, {u"さくら", u"ｻｸﾗ"}, {u"ゆうき", u"ﾕｳｷ"}, {u"りえこ", u"ﾘｴｺ"}};
// Mixed case, an apostrophe and a blank are in here on purpose of the data: they reach the table
// as bound values, so they need no quoting.
const QStringList kAscii{QStringLiteral("ABC"), QStringLiteral("Book"), QStringLiteral("English"),
                         QStringLiteral("Science"), QStringLiteral("Let's Go")};
const QStringList kPublisher{QStringLiteral("福音館書店"), QStringLiteral("偕成社"), QStringLiteral("講談社"),
                             QStringLiteral("小学館"), QStringLiteral("岩波書店"), QStringLiteral("ポプラ社")};

// Advances rng by one draw. v must not be empty, as its size is the divisor.
template <class T>
const T &pick(std::mt19937 &rng, const std::vector<T> &v) { return v[rng() % v.size()]; }

QString s(const char16_t *t) { return QString::fromUtf16(t); }

// Writes the catalogue and the loans from one generator with a fixed seed, so each engine and each
// run gets the same books. Every draw shifts those after it: adding or moving one changes the
// whole catalogue, and figures from before and after no longer compare.
void fill(Database &db)
{
    std::mt19937 rng(2026);
    Transaction tx(db);
    Query q(db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei1, syomei2, syomei3, cyosya1, cyosya2, kenmei1, key1, "
                               "key2, syuppansya, ISBN, NDC_ID, HKN_ID) VALUES (:PM1,:PM2,:PM3,:PM4,:PM5,:PM6,:PM7,"
                               ":PM8,:PM9,:PM10,:PM11,:PM12,:PM13)"));
    // A null that still carries the string type, for the text columns a book leaves out.
    const QVariant null(QMetaType(QMetaType::QString));
    for (int i = 1; i <= kBooks; ++i) {
        const Word &lead = pick(rng, kLead), &topic = pick(rng, kTopic), &tail = pick(rng, kTail);
        QString title = s(lead.text) + s(topic.text) + s(tail.text);
        QString reading = s(lead.reading) + s(topic.reading) + s(tail.reading);
        // One title in twenty gets a Latin word in front. The word for the reading is a separate
        // draw, so it can differ from the one in the title.
        if (rng() % 20 == 0) {
            title = kAscii[int(rng() % kAscii.size())] + u' ' + title;
            reading = kAscii[int(rng() % kAscii.size())] + reading;
        }
        const Word &f1 = pick(rng, kFamily), &g1 = pick(rng, kGiven);
        const bool two = rng() % 3 == 0;
        // Drawn for each book, though only the third of them with two set stores the second
        // author.
        const Word &f2 = pick(rng, kFamily), &g2 = pick(rng, kGiven);
        q.bind(QStringLiteral("PM1"), i);
        q.bind(QStringLiteral("PM2"), rng() % 4 == 0 ? QVariant(QStringLiteral("こどもの本シリーズ")) : null);
        q.bind(QStringLiteral("PM3"), title);
        // Every second book is in one series: the 50,000-row answer.
        q.bind(QStringLiteral("PM4"), i % 2 == 0 ? QVariant(QStringLiteral("第%1巻　せかいの旅").arg(i % 30 + 1)) : null);
        q.bind(QStringLiteral("PM5"), QString(s(f1.text) + s(g1.text)));
        q.bind(QStringLiteral("PM6"), two ? QVariant(s(f2.text) + s(g2.text)) : null);
        // A third of the books name their topic again in a sentence, so a topic word can match
        // outside the title too.
        q.bind(QStringLiteral("PM7"), rng() % 3 == 0 ? QVariant(QStringLiteral("%1について、しゃしんとイラストでわかりやすくしょうかいします。")
                                                                    .arg(s(topic.text)))
                                                     : null);
        // The reading is cut to 30 characters, so a reading search cannot match what lies beyond
        // that.
        q.bind(QStringLiteral("PM8"), reading.left(30));
        // Holds the reading of the first author only; a second author is found by name, not by
        // reading.
        q.bind(QStringLiteral("PM9"), QString(s(f1.reading) + s(g1.reading)));
        q.bind(QStringLiteral("PM10"), kPublisher[int(rng() % kPublisher.size())]);
        // Twelve digits built from the number: book 42 gets 978400000042. The ISBN search in run
        // builds its numbers the same way and has to stay in step.
        q.bind(QStringLiteral("PM11"), QStringLiteral("9784%1").arg(i, 8, 10, QLatin1Char('0')));
        // Gives one of ten values, 13, 113 and so on up to 913.
        q.bind(QStringLiteral("PM12"), double(100 * (rng() % 10) + 13));
        q.bind(QStringLiteral("PM13"), int(rng() % 5) + 1);
        q.exec();
    }
    for (int i = 0; i < 3000; ++i)  // a year of loans, a tenth still open
        Query(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (:PM1, '000001', :PM2)"))
            .bind(QStringLiteral("PM1"), int(rng() % kBooks) + 1)
            .bind(QStringLiteral("PM2"), i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("0"))
            .exec();
    tx.commit();
}

// Resident memory of the process (Linux).
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The number after the tag is in kB: 204800 becomes 200 MB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Figures {
    // Times in milliseconds; hits is the mean of what the runs returned, usually rows found.
    double p50 = 0, p99 = 0, hits = 0;
    int slowest = 0;  // the run that took longest
};

// Calls work with 0, 1, 2 and so on, timing each call alone; what work returns is added up as
// rows. runs must be at least 1, since the percentiles and the mean need a value.
Figures measure(int runs, const std::function<int(int)> &work)
{
    std::vector<double> ms;
    double hits = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        hits += work(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // Has to be found before the sort, which loses the link between a time and its run number. run
    // uses it to print the slowest query.
    const int slowest = int(std::max_element(ms.begin(), ms.end()) - ms.begin());
    std::sort(ms.begin(), ms.end());
    // Picks by position without interpolating: with 30 runs p50 is index 15 and p99 is int(29.7) =
    // 29, the slowest run. With few runs p99 is therefore simply the maximum. The min keeps p = 1
    // inside the list.
    auto at = [&](double p) { return ms[std::min(ms.size() - 1, std::size_t(p * double(ms.size())))]; };
    return {at(0.5), at(0.99), hits / runs, slowest};
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-46s p50 %8.3f ms   p99 %8.3f ms   mean rows %8.0f\n", what, f.p50, f.p99, f.hits);
    // Each line appears at once even when the output goes to a pipe, where it would otherwise wait
    // in the buffer.
    std::fflush(stdout);
}

// Words of 1 to 4 characters cut from the searched text of random books.
QStringList queries(Database &db, int count, int words, unsigned seed)
{
    // The caller's seed fixes the sequence of cuts, so the same texts in the same order give the
    // same queries.
    std::mt19937 rng(seed);
    QStringList texts;
    // Every 97th book gives 1,030 texts, enough variety without reading the whole catalogue.
    // COALESCE keeps a book whose kenmei1 is null, which would otherwise make the joined text
    // null.
    Query q(db, QStringLiteral("SELECT COALESCE(syomei2,'')||COALESCE(cyosya1,'')||COALESCE(kenmei1,'') FROM BOOK "
                               "WHERE BOOK_ID % 97 = 0"));
    q.exec();
    // Ordinary and full-width blanks both go, because the words of a query are joined by a blank
    // and split at it again; a blank inside a piece would make two words of it.
    while (q.next())
        texts << q.value(0).toString().remove(u' ').remove(QChar(0x3000));
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        for (int w = 0; w < words; ++w) {
            const QString &t = texts[int(rng() % texts.size())];
            const int len = 1 + int(rng() % 4);
            // A text of 10 characters and a length of 4 give a start from 0 to 5. The max keeps
            // the divisor at 1 or more when the text is no longer than the piece.
            parts << t.mid(int(rng() % std::max<qsizetype>(1, t.size() - len)), len);
        }
        out << parts.join(u' ');
    }
    return out;
}

using Opener = std::function<std::unique_ptr<Database>()>;

// Fills the database, builds the index, then measures each kind of search, by index and by
// statement where both exist. The writing test comes late, because it drops the triggers the index
// depends on. statementRuns must lie between 1 and 300, as it also indexes the 300 word queries;
// open gives further connections to the same data.
void run(Database &db, const char *engine, int statementRuns, const Opener &open)
{
    std::printf("\n== %s, %d books ==\n", engine, kBooks);
    QElapsedTimer t;
    t.start();
    fill(db);
    std::printf("  catalogue written in %.0f ms\n", t.nsecsElapsed() / 1e6);

    ConsolePrompter prompter;
    // Read after the catalogue is written and before the index exists, so the growth printed next
    // belongs to the build.
    const double before = residentMb();
    WordIndex index;
    t.restart();
    index.rebuild(db);
    std::printf("  word index built (whole catalogue read) in %.0f ms, %.0f MB resident more, %.1f MB held\n",
                t.nsecsElapsed() / 1e6, residentMb() - before, double(index.memoryBytes()) / (1024.0 * 1024.0));
    // Works through a pointer to index, which is declared earlier and so outlives it.
    BookSearch search(db, prompter, &index);
    {
        // At start the program builds the index in the background; the
        // first search then only takes it over and reads what changed.
        WordIndex early;
        t.restart();
        // Gets the opener and not db, so the build can have a connection of its own while db stays
        // with this thread.
        early.buildInBackground(open);
        // Polled with pauses of 2 ms, so the build time printed can be longer than the build by
        // about one pause.
        while (!early.backgroundDone())
            QThread::msleep(2);
        const double built = t.nsecsElapsed() / 1e6;
        // Changes a book after the build has finished, so the first search has something to catch
        // up on and its figure includes that.
        db.exec(QStringLiteral("UPDATE BOOK SET syomei3 = 'まえもって' WHERE BOOK_ID = 5"));
        t.restart();
        const auto rows = early.wordSearch(db, {QStringLiteral("恐竜")});
        std::printf("  index built in the background in %.0f ms; the first search after it %.1f ms (%lld rows)\n",
                    built, t.nsecsElapsed() / 1e6, static_cast<long long>(rows.size()));
    }

    print("refresh check, nothing changed", measure(200, [&](int) { index.refresh(db); return 0; }));
    // Touches another book each time, 1, 8, 15 and on to 344. The UPDATE itself is inside the
    // time, so the figure is the write and the refresh together.
    print("refresh after one book changed", measure(50, [&](int i) {
              db.exec(QStringLiteral("UPDATE BOOK SET syomei3 = 'かわった%1' WHERE BOOK_ID = %2").arg(i).arg(i * 7 + 1));
              index.refresh(db);
              return 0;
          }));

    // The other way weighed for the word search: the upper-cased text in
    // memory, scanned whole for every word.
    std::vector<QString> copy;
    {
        // Without COALESCE a single null column would make the whole joined text null, and most
        // books leave some column empty.
        Query q(db, QStringLiteral("SELECT UPPER(COALESCE(syomei1,'')||COALESCE(syomei2,'')||COALESCE(syomei3,'')||"
                                   "COALESCE(cyosya1,'')||COALESCE(cyosya2,'')||COALESCE(cyosya3,'')||COALESCE(cyosya4,'')||"
                                   "COALESCE(kenmei1,'')||COALESCE(key1,'')||COALESCE(key2,'')) FROM BOOK ORDER BY BOOK_ID"));
        q.exec();
        while (q.next())
            copy.push_back(q.value(0).toString());
    }

    // A one-character word of the commonest characters: the longest answers.
    {
        // Counts each character over the joined texts, then sorts by count, highest first. Taken
        // from the data, the words stay the commonest even if the word lists above change.
        QHash<QChar, int> frequency;
        for (const QString &text : copy)
            for (const QChar c : text)
                ++frequency[c];
        QList<std::pair<int, QChar>> byCount;
        for (auto it = frequency.cbegin(); it != frequency.cend(); ++it)
            byCount.append({it.value(), it.key()});
        std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList common;
        // The limit holds for a catalogue with fewer than five different characters too.
        for (int i = 0; i < std::min<qsizetype>(5, byCount.size()); ++i)
            common << QString(byCount[i].second);
        print(qPrintable(QStringLiteral("one common character (%1): index").arg(common.join(QString()))),
              measure(300, [&](int i) { return int(search.wordRowsByIndex({common[i % common.size()]}).size()); }));
    }

    // The seed moves with the number of words, 101 to 103, so each length gets its own 300
    // queries.
    for (int words = 1; words <= 3; ++words) {
        const QStringList qs = queries(db, 300, words, 100 + words);
        char label[80];
        std::snprintf(label, sizeof label, "word search, %d word(s): index", words);
        // Uses all 300 queries, while the memory scan below takes the first 60 and the LIKE
        // statement the first statementRuns. The three see the same queries in the same order, but
        // their percentiles rest on different numbers of runs.
        const Figures fast = measure(int(qs.size()), [&](int i) { return int(search.wordRowsByIndex(qs[i].split(u' ')).size()); });
        print(label, fast);
        std::printf("    slowest: \"%s\"\n", qPrintable(qs[fast.slowest]));
        std::snprintf(label, sizeof label, "word search, %d word(s): memory scan", words);
        print(label, measure(60, [&](int i) {
                  // The copy is upper-cased, so the words must be too, or a Latin word in small
                  // letters would not match. Done once per query, not per book.
                  const QStringList ws = qs[i].toUpper().split(u' ');
                  int n = 0;
                  // A book counts only when it holds every word; all_of stops at the first one
                  // missing.
                  for (const QString &text : copy)
                      n += std::all_of(ws.begin(), ws.end(), [&](const QString &w) { return text.contains(w); });
                  return n;
              }));
        std::snprintf(label, sizeof label, "word search, %d word(s): LIKE statement", words);
        print(label, measure(statementRuns, [&](int i) { return int(search.wordRowsByStatement(qs[i].split(u' ')).size()); }));
    }

    // Short and long readings mixed, from a single character to a whole title part, in the
    // half-width form fill writes to key1. ABC stands for the readings with a Latin word in front.
    const QStringList readings{QStringLiteral("ｷｮｳ"), QStringLiteral("ｽﾞｶﾝ"), QStringLiteral("ﾉ"), QStringLiteral("ﾆﾝｼﾞｬﾉ"),
                               QStringLiteral("ﾀﾞｲﾋｬｯｶ"), QStringLiteral("ABC"), QStringLiteral("ﾏﾎｳﾉﾎﾞｳｹﾝ"), QStringLiteral("ｳﾐ")};
    // nullopt leaves the author out of the search; the pair of figures further down passes ｻﾄｳ,
    // the reading of one of the family names.
    print("reading search (title): index",
          measure(200, [&](int i) { return int(search.readingRowsByIndex(readings[i % readings.size()], std::nullopt).size()); }));
    print("reading search (title): statement", measure(statementRuns, [&](int i) {
              return int(search.readingRowsByStatement(readings[i % readings.size()], std::nullopt).size());
          }));
    print("reading search (title+author): index", measure(200, [&](int i) {
              return int(search.readingRowsByIndex(readings[i % readings.size()], QStringLiteral("ｻﾄｳ")).size());
          }));
    print("reading search (title+author): statement", measure(statementRuns, [&](int i) {
              return int(search.readingRowsByStatement(readings[i % readings.size()], QStringLiteral("ｻﾄｳ")).size());
          }));
    // The step of 331 jumps about the catalogue: 1, 332, 663 and on to 98,970. With 300 runs it
    // does not wrap, so each run asks for a different book, and one that exists.
    print("book number", measure(300, [&](int i) {
              search.bookNumberSearch(QString::number(i * 331 % kBooks + 1));
              return int(search.rows().size());
          }));
    // Asks for the same books as the number search, through their ISBN: run 1 looks for
    // 978400000332.
    print("ISBN", measure(300, [&](int i) {
              search.isbnSearch(QStringLiteral("9784%1").arg(i * 331 % kBooks + 1, 8, 10, QLatin1Char('0')));
              return int(search.rows().size());
          }));
    // What the change log's triggers cost a writer: 10,000 books written
    // with them, and (triggers dropped) without.
    auto writeBooks = [&](int from) {
        // The clock covers the transaction from its start to the commit, so work the engine puts
        // off until then is counted.
        QElapsedTimer w;
        w.start();
        Transaction tx(db);
        Query q(db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, key1) VALUES (:PM1, :PM2, :PM3, :PM4)"));
        // Both calls start above the 100,000 catalogue numbers and 100,000 apart, 200001 to 210000
        // and 300001 to 310000, so no BOOK_ID is used twice.
        for (int i = from; i < from + 10000; ++i)
            q.bind(QStringLiteral("PM1"), i)
                .bind(QStringLiteral("PM2"), QStringLiteral("きょうりゅう図鑑%1").arg(i))
                .bind(QStringLiteral("PM3"), QStringLiteral("佐藤太郎"))
                .bind(QStringLiteral("PM4"), QStringLiteral("ｷｮｳﾘｭｳｽﾞｶﾝ"))
                .exec();
        tx.commit();
        return w.nsecsElapsed() / 1e6;
    };
    const double withLog = writeBooks(200001);
    // The trigger names differ by engine, and PostgreSQL also wants the table in DROP TRIGGER. The
    // first batch must be written before this and the second after it.
    if (db.dialect().isSQLite())
        for (const char *name : {"srchlog_ins", "srchlog_upd", "srchlog_del"})
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
    else
        for (const char *name : {"srchlog_row", "srchlog_trunc"})
            db.exec(QStringLiteral("DROP TRIGGER %1 ON book").arg(QLatin1String(name)));
    const double withoutLog = writeBooks(300001);
    std::printf("  10,000 books written: %.0f ms with the change log, %.0f ms without\n", withLog, withoutLog);
    // Takes out both written batches, so the searches and windows that follow see the 100,000
    // books again. The triggers are gone at this point, so no log entry tells the index of it; the
    // refresh below has to notice.
    db.exec(QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID > 200000"));
    t.restart();
    index.refresh(db);  // finds its triggers gone: sets them up again and reads all
    std::printf("  index after its triggers were dropped: read again in %.0f ms\n", t.nsecsElapsed() / 1e6);

    // Title and publisher are given and the author left empty; the publisher changes with each
    // run, so six different answers alternate.
    print("title/author/publisher (method 4)", measure(statementRuns, [&](int i) {
              search.conditionSearch({QStringLiteral("図鑑"), QString(), kPublisher[i % kPublisher.size()]});
              return int(search.rows().size());
          }));

}

// Takes over the database and keeps it in a TDM for the windows to read. Measures opening a window
// ten times, then searching twenty times in one that stays open.
void windowFigures(std::unique_ptr<Database> data, const char *engine)
{
    TDM dm;
    dm.setData(std::move(data));
    ConsolePrompter prompter;
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
    WordIndex &index = sharedWordIndex(dm.data());
    // Brings the index up to date before any clock runs, so building it does not fall on the first
    // window.
    index.refresh(dm.data());
    // The window is local to the call, so closing and destroying it is part of each figure.
    const Figures open = measure(10, [&](int) {
        TFkensaku w(run, &index);
        w.show();
        QApplication::processEvents();
        return 0;
    });
    std::printf("  %s: window open (built, shown, code lists read)   p50 %8.3f ms   p99 %8.3f ms\n", engine, open.p50, open.p99);
    TFkensaku w(run, &index);
    w.show();
    QApplication::processEvents();
    // Goes from the typed words to the first row of the answer. The words stand in syomei3 of
    // every second book, which makes the 50,000 rows.
    const Figures first = measure(20, [&](int) {
        w.wordInput->setText(QStringLiteral("せかいの旅"));
        w.search().wordSearch(w.wordInput->text());
        w.setCurrentRow(-1);
        // Handing over the rows is followed by asking for a value of row 0, so the figure includes
        // fetching it; the value itself is not used.
        w.pages().setRows(w.search().rows());
        (void)w.pages().value(0, QStringLiteral("syomei"));
        return int(w.search().rows().size());
    });
    std::printf("  %s: first row of a %.0f-row answer (search + first page)   p50 %8.3f ms   p99 %8.3f ms\n", engine,
                first.hits, first.p50, first.p99);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is built, which reads it then; a platform chosen by the caller
    // stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The number of runs for the slow statement searches, 30 unless given. It should be 1 to 300,
    // since run passes it to measure and uses the run number to pick a query.
    const int statementRuns = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;

    QTemporaryDir dir;
    {
        auto db = Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName()));
        ConsolePrompter prompter;
        MakeTable(prompter).createAndConvertDataTables(*db);
        // Read while db is still here and copied into the opener, which then needs only the path
        // to open a second connection to the same file.
        const QString file = db->filePath();
        run(*db, "SQLite", statementRuns, [file] { return Database::openSqlite(file, QStringLiteral("bg")); });
        // Must come after run: the database is moved away, and db is null afterwards.
        windowFigures(std::move(db), "SQLite");
    }

    const QString pg = qEnvironmentVariable("SORAMIRU_TEST_PG");
    if (!pg.isEmpty()) {
        const QStringList p = pg.split(u':');
        ServerSettings server;
        // value gives an empty string for a part that is missing, where plain indexing would need
        // it to exist.
        server.host = p.value(0);
        server.port = p.value(1).toInt();
        server.user = p.value(2);
        server.database = p.value(3);
        auto db = Database::openPostgres(server);
        // The schema stays after the run, so the next one has to remove it before making its own.
        db->exec(QStringLiteral("DROP SCHEMA IF EXISTS search_bench CASCADE"));
        db->exec(QStringLiteral("CREATE SCHEMA search_bench"));
        db->exec(QStringLiteral("SET search_path TO search_bench"));
        ConsolePrompter prompter;
        MakeTable(prompter).createAndConvertDataTables(*db);
        // The server round takes a third of the statement runs but at least 5: 30 becomes 10, and
        // 9 becomes 5.
        run(*db, "PostgreSQL", std::max(5, statementRuns / 3), [server] {
            auto other = Database::openPostgres(server, QStringLiteral("bg"));
            // The search path belongs to a connection, so the second one must set it again, or it
            // would not look for BOOK in search_bench.
            other->exec(QStringLiteral("SET search_path TO search_bench"));
            return other;
        });
        windowFigures(std::move(db), "PostgreSQL");
    }
    return 0;
}
