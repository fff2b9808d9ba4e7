// Reservation requests from the page: what POST /api/request stores and
// answers (the same for a number nobody has), the limits, the switch, and
// the librarian's side that turns a request into a reservation.

#include "opac/OpacFixture.h"

#include "opac/CatalogueReaderTest.h"
#include "support/DataFixtures.h"
#include "support/Screenshot.h"

#include "core/db/DbError.h"
#include "core/db/TableOps.h"
#include "core/loans/RequestStore.h"
#include "opac/OpacServer.h"
#include "opac/RequestDesk.h"
#include "opac/RequestIntake.h"
#include "opac/TFyoyakuReq.h"
#include "search/WordIndex.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>

using namespace soramiru;
using namespace soramiru::opac;
using namespace soramiru::test;
namespace fx = soramiru::test::opacfixture;

namespace {

// Sends reservation requests through an OpacServer in memory and checks both its answers and the
// rows they leave. The server reads the catalogue through query and passes a posted body to a
// RequestIntake, whose rows in yoyakuReq are read back with plain SQL. The second half carries
// such rows on through RequestDesk, and once through its window, into yoyaku. Tests post first and
// refresh the desk afterwards, since a desk works from the list it last read. There are two
// clocks: now, moved for the server, and kAt, the fixed time given to intake and desk.
const QDateTime kAt(QDate(2027, 1, 12), QTime(10, 30));

// Holds one server with its intake and replaces both when a test wants other settings; the
// databases come from the base fixture.
class RequestTest : public CatalogueReaderTest {
protected:
    void SetUp() override
    {
        setUpReader(true);
        // start() dereferences query, so nothing is started unless setUpReader left one.
        if (query)
            start({});
    }

    // Can be called again in the middle of a test. The old server goes before the intake it points
    // to, and setRequests comes last because it takes a plain pointer to the new intake.
    void start(RequestSettings settings)
    {
        // The clock reads the member through this at each call, so a later change to now reaches
        // the server without a restart.
        server = std::make_unique<OpacServer>(*query, [this] { return now; });
        intake = std::make_unique<RequestIntake>(*db, *query, settings, [] { return kAt; });
        server->setRequests(intake.get());
    }

    Response post(const QByteArray &body, const QString &client = QStringLiteral("10.0.0.9"),
                  const QByteArray &type = "application/json")
    {
        // Each request a minute later: the per-client limit is tested on its own.
        now += 60000;
        Request r;
        r.method = "POST";
        r.path = QStringLiteral("/api/request");
        r.body = body;
        r.client = client;
        r.contentType = type;
        return server->handle(r);
    }
    // Pastes the card into the JSON unescaped, so a card holding a quote or a backslash has to go
    // through post() with a hand-written body. The book goes in as a number, without quotes.
    Response ask(qint64 book, const QString &card)
    {
        return post(QStringLiteral(R"({"book": %1, "card": "%2"})").arg(book).arg(card).toUtf8());
    }
    // Each row becomes "book cardNo code jyoutai" in the order of REQ_ID, for example "6
    // 2000000731966 731966 0", where the last 0 means still waiting.
    QStringList stored()
    {
        Query q(*db, QStringLiteral("SELECT Book_ID, cardNo, code, jyoutai FROM yoyakuReq ORDER BY REQ_ID"));
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.integer(QStringLiteral("Book_ID")))
                       .arg(q.text(QStringLiteral("cardNo")), q.text(QStringLiteral("code")))
                       .arg(q.integer(QStringLiteral("jyoutai")));
        return out;
    }
    // Serves accepted and refused answers alike: a field that is absent reads as an empty string,
    // so joining the two gives whichever is there.
    static QString textOf(const Response &r)
    {
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        return o.value(QStringLiteral("message")).toString() + o.value(QStringLiteral("error")).toString();
    }

    qint64 now = 0;
    std::unique_ptr<OpacServer> server;
    std::unique_ptr<RequestIntake> intake;
};

// Takes the answer to a real number as the reference and compares the others with it whole,
// headers included, so a difference that could tell a real number from a made-up one fails the
// test.
TEST_P(RequestTest, AWrongNumberIsAnsweredAsARightOne)
{
    // 山田花子's operational number, 佐藤一郎's printed card (its last six
    // digits are his fixed number), and two numbers nobody has.
    const Response known = ask(fx::Cats, QStringLiteral("30417"));
    const Response printed = ask(fx::Cats, QStringLiteral("2000000731966"));
    const Response unknown = ask(fx::Cats, QStringLiteral("99999"));
    const Response unknownPrinted = ask(fx::Cats, QStringLiteral("2000000999999"));
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(textOf(known), RequestIntake::takenMessage());
    for (const Response *r : {&printed, &unknown, &unknownPrinted}) {
        EXPECT_EQ(r->status, known.status);
        EXPECT_EQ(r->body, known.body);
        EXPECT_EQ(r->headers, known.headers);
    }
    // The other answers have the same body, so searching this one for patron data covers them too.
    for (const QString &text : fx::patronTexts())
        EXPECT_FALSE(QString::fromUtf8(known.body).contains(text)) << text.toStdString();
    // Kept as typed, with the code the desk reads from it; a wide digit from
    // a kana keyboard is the same digit.
    EXPECT_EQ(ask(fx::Guri, QStringLiteral("　３０４２８ ")).status, 200);
    // The printed cards keep all 13 digits in cardNo while code holds the last six, 2000000731966
    // giving 731966. The last row shows the wide digits and the spaces around them already reduced
    // to 30428 in both columns.
    EXPECT_EQ(stored(), QStringList({QStringLiteral("6 30417 30417 0"), QStringLiteral("6 2000000731966 731966 0"),
                                     QStringLiteral("6 99999 99999 0"), QStringLiteral("6 2000000999999 999999 0"),
                                     QStringLiteral("1 30428 30428 0")}));
    // The catalogue's own connection stayed unable to write.
    EXPECT_THROW(reader->exec(QStringLiteral("DELETE FROM yoyakuReq")), DbError);
}

// With a limit of 2, Cats and Space use up a card's allowance, and Guri as the third book gets
// 409.
TEST_P(RequestTest, TheLimitCountsACardWhoeverItBelongsTo)
{
    RequestSettings settings;
    settings.limit = 2;
    start(settings);
    // A pupil's number and one nobody has go through the same answers, step
    // by step: the limit tells nothing about which numbers exist.
    for (const QString &card : {QStringLiteral("30417"), QStringLiteral("88888")}) {
        SCOPED_TRACE(card.toStdString());
        const Response first = ask(fx::Cats, card);
        EXPECT_EQ(first.status, 200);
        // Asking again for the same book adds nothing and is no refusal.
        EXPECT_EQ(ask(fx::Cats, card).body, first.body);
        EXPECT_EQ(ask(fx::Space, card).status, 200);
        const Response over = ask(fx::Guri, card);
        EXPECT_EQ(over.status, 409);
        EXPECT_EQ(textOf(over), RequestIntake::overLimitMessage(2));
    }
    // Two cards with two books each make 4: neither the repeated request nor the refused one left
    // a row.
    EXPECT_EQ(stored().size(), 4);
    // A decided request waits no more: the card may ask again.
    RequestStore(*db).decide(RequestStore(*db).waiting().front().id, RequestState::Declined, {}, kAt);
    // 30417 asked first, so its request for Cats heads the waiting list and is the one declined.
    // That leaves one waiting, below the limit of 2; had the other card's been decided, this would
    // still be 409.
    EXPECT_EQ(ask(fx::Guri, QStringLiteral("30417")).status, 200);
}

TEST_P(RequestTest, TheSettingSwitchesRequestsOff)
{
    // Kept in AppConfig: on, three waiting, unless set otherwise.
    const RequestSettings fresh = RequestSettings::read(*db);
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.limit, 3);
    RequestSettings off;
    off.enabled = false;
    off.limit = 5;
    off.write(*db);
    const RequestSettings read = RequestSettings::read(*db);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.limit, 5);

    // Starts with the values that came back from the database, so the round trip through AppConfig
    // is part of the test.
    start(read);
    const Response r = ask(fx::Cats, QStringLiteral("30417"));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(textOf(r), RequestIntake::offMessage());
    EXPECT_TRUE(stored().isEmpty());
    // The book's page is told, so it shows no form.
    Request book;
    book.path = QStringLiteral("/api/book");
    book.query = QUrlQuery(QStringLiteral("id=6"));
    // Looks up server at each call, so after another start() it questions the new one.
    const auto requestsShown = [&] {
        return QJsonDocument::fromJson(server->handle(book).body).object().value(QStringLiteral("requests"));
    };
    // An absent field would be an undefined value, which does not equal false, so the answer must
    // really carry requests.
    EXPECT_EQ(requestsShown(), QJsonValue(false));
    // AppConfig still says off here: the flag follows the settings handed to the intake, not the
    // stored ones.
    start({});
    EXPECT_EQ(requestsShown(), QJsonValue(true));
}

TEST_P(RequestTest, RefusesEveryBodyNotOfItsShape)
{
    struct Case {
        const char *body;
        int status;
    };
    // 400 answers a body or card of the wrong form, 404 a book that cannot be found. So 6.5, -6
    // and 1e12, being JSON numbers, are treated like unknown books, while "6" in quotes already
    // fails on its type.
    const Case cases[] = {
        {"", 400},
        {"not json", 400},
        {R"([6, "30417"])", 400},
        {R"({"book": 6})", 400},
        {R"({"card": "30417"})", 400},
        {R"({"book": 6, "card": 30417})", 400},
        {R"({"book": "6", "card": "30417"})", 400},
        {R"({"book": 6, "card": "30417", "name": "x"})", 400},
        {R"({"book": 6.5, "card": "30417"})", 404},
        {R"({"book": -6, "card": "30417"})", 404},
        {R"({"book": 1e12, "card": "30417"})", 404},
        {R"({"book": 5, "card": "30417"})", 404},   // discarded
        {R"({"book": 99, "card": "30417"})", 404},  // no such book
        {R"({"book": 6, "card": ""})", 400},
        {R"({"book": 6, "card": "3041"})", 400},
        {R"({"book": 6, "card": "1234567"})", 400},
        {R"({"book": 6, "card": "30417' OR '1'='1"})", 400},
        {R"({"book": 6, "card": "30-417"})", 400},
        {R"({"book": 6, "card": "-30417"})", 400},
    };
    for (const Case &c : cases) {
        const Response r = post(c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_FALSE(textOf(r).isEmpty()) << c.body;
    }
    EXPECT_EQ(textOf(post(R"({"book": 6, "card": "3041"})")), RequestIntake::badCardMessage());
    // Another site's form can post text/plain without the browser asking first.
    EXPECT_EQ(post(R"({"book": 6, "card": "30417"})", QStringLiteral("10.0.0.9"), "text/plain").status, 415);
    // Leading blanks are legal JSON, so this body would be accepted but for its size; the padding
    // alone is one byte over kMaxBody.
    EXPECT_EQ(post(QByteArray(OpacServer::kMaxBody + 1, ' ') + R"({"book": 6, "card": "30417"})").status, 413);
    EXPECT_TRUE(stored().isEmpty());
}

// Builds its request by hand because post() moves the clock on by a minute, and the burst has to
// arrive at one moment.
TEST_P(RequestTest, EachClientSendsAFewAtATime)
{
    const QByteArray body = R"({"book": 6, "card": "30417"})";
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/request");
    r.body = body;
    r.contentType = "application/json";
    r.client = QStringLiteral("10.0.0.20");
    // The same book and card each time: a repeat is answered 200 and adds no waiting request, so
    // the limit per card does not get in the way of the one per client.
    for (int i = 0; i < int(OpacServer::kRequestBurst); ++i)
        EXPECT_EQ(server->handle(r).status, 200) << i;
    EXPECT_EQ(server->handle(r).status, 429);
    r.client = QStringLiteral("10.0.0.21");
    EXPECT_EQ(server->handle(r).status, 200);
    r.client = QStringLiteral("10.0.0.20");
    // The time in which one request is regained; at 2 a second, for instance, it would be 500 ms.
    now += qint64(1000 / OpacServer::kRequestsPerSecond);
    EXPECT_EQ(server->handle(r).status, 200);
}

TEST_P(RequestTest, AStoreThatFailsSaysSoInPlainWords)
{
    // The table gone under the program: the engine refuses, the page hears
    // only that it cannot send now.
    tables::drop(*db, QStringLiteral("yoyakuReq"));
    const Response r = ask(fx::Cats, QStringLiteral("30417"));
    EXPECT_EQ(r.status, 503);
    EXPECT_FALSE(r.body.contains("yoyakuReq"));
}

SORAMIRU_ON_BOTH_ENGINES(RequestTest);

class RequestDeskTest : public RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        // A skip or a fatal failure ends only the base SetUp, so this one has to stop by itself
        // before it touches db.
        if (IsSkipped() || HasFatalFailure())
            return;
        db->exec(QStringLiteral("INSERT INTO SYOZOKU (SYOZOKU_ID, SYOZOKU) VALUES (1, '3年1組')"));
        db->exec(QStringLiteral("UPDATE name SET syozoku_ID = 1 WHERE NAME_ID = '731955'"));
    }
    // Gives the line's index, or -1. Indexes shift when a decided line leaves the list, so a line
    // is looked up again right before it is used.
    int lineOf(const RequestDesk &desk, qint64 book, const QString &card)
    {
        for (int i = 0; i < int(desk.lines().size()); ++i)
            if (desk.lines()[i].bookId == book && desk.lines()[i].cardNo == card)
                return i;
        return -1;
    }
    QStringList reservations(qint64 book)
    {
        Query q(*db, QStringLiteral("SELECT Name_ID FROM yoyaku WHERE Book_ID = :PM1 ORDER BY yoyaku_No"));
        q.bind(QStringLiteral("PM1"), book).exec();
        QStringList out;
        while (q.next())
            out << q.text(QStringLiteral("Name_ID"));
        return out;
    }
};

TEST_P(RequestDeskTest, AcceptingReservesWithTheDesksRules)
{
    ask(fx::Cats, QStringLiteral("30417"));           // 山田花子
    ask(fx::Cats, QStringLiteral("77777"));           // nobody
    ask(fx::Guri, QStringLiteral("40539"));           // 鈴木次郎, who reserved it already
    ask(fx::Space, QStringLiteral("2000000731966"));  // 佐藤一郎's printed card
    RequestDesk desk(*db, prompter);
    desk.refresh();
    ASSERT_EQ(desk.lines().size(), 4u);
    // Refers into the desk's list, so it is read only before accept() takes the line out.
    const RequestLine &first = desk.lines()[lineOf(desk, fx::Cats, QStringLiteral("30417"))];
    EXPECT_EQ(first.title, QStringLiteral("ねこの なつやすみ"));
    ASSERT_TRUE(first.patron);
    EXPECT_EQ(first.patron->name, QStringLiteral("山田花子"));
    EXPECT_EQ(first.className, QStringLiteral("3年1組"));
    EXPECT_FALSE(desk.lines()[lineOf(desk, fx::Cats, QStringLiteral("77777"))].patron);
    ASSERT_TRUE(desk.lines()[lineOf(desk, fx::Space, QStringLiteral("2000000731966"))].patron);
    EXPECT_EQ(desk.lines()[lineOf(desk, fx::Space, QStringLiteral("2000000731966"))].patron->name, QStringLiteral("佐藤一郎"));

    EXPECT_TRUE(desk.accept(lineOf(desk, fx::Cats, QStringLiteral("30417")), kAt));
    // The reservation is stored under the fixed number, not under the 30417 that was typed.
    EXPECT_EQ(reservations(fx::Cats), QStringList({QStringLiteral("731955")}));
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT yoyakuF FROM BOOK WHERE BOOK_ID = 6")).scalar().toBool(), true);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("予約が完了しました。"));
    EXPECT_EQ(desk.lines().size(), 3u);

    // Refused as the reservation window refuses; the request keeps waiting.
    EXPECT_FALSE(desk.accept(lineOf(desk, fx::Cats, QStringLiteral("77777")), kAt));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("該当する生徒はいません。"));
    EXPECT_FALSE(desk.accept(lineOf(desk, fx::Guri, QStringLiteral("40539")), kAt));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("既に予約しています。"));
    EXPECT_EQ(reservations(fx::Guri).size(), 1);
    // The ban is set after the list was read, so the refusal shows that accept() looks at the book
    // as it is now.
    db->exec(QStringLiteral("UPDATE BOOK SET kintaiF = TRUE WHERE BOOK_ID = 2"));
    EXPECT_FALSE(desk.accept(lineOf(desk, fx::Space, QStringLiteral("2000000731966")), kAt));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("この図書は貸出禁止図書のため、予約できません。"));
    EXPECT_TRUE(reservations(fx::Space).isEmpty());
    EXPECT_EQ(desk.lines().size(), 3u);
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE jyoutai = 1")).scalar().toInt(), 1);
}

TEST_P(RequestDeskTest, DecliningEndsTheRequestAndAnotherDesksDecisionStands)
{
    ask(fx::Cats, QStringLiteral("30417"));
    ask(fx::Guri, QStringLiteral("30428"));
    // Each desk has its own list. Both refresh before a decision is made, so other goes on listing
    // what desk has declined.
    RequestDesk desk(*db, prompter), other(*db, prompter);
    desk.refresh();
    other.refresh();
    // Asked first; "no" keeps it.
    EXPECT_FALSE(desk.decline(0, kAt));
    EXPECT_EQ(desk.lines().size(), 2u);
    prompter.defaultAnswer = Answer::Yes;
    EXPECT_TRUE(desk.decline(lineOf(desk, fx::Cats, QStringLiteral("30417")), kAt));
    EXPECT_EQ(desk.lines().size(), 1u);
    // jyoutai goes from 0, waiting, to 2, declined; an accepted request has 1.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT jyoutai FROM yoyakuReq WHERE cardNo = '30417'")).scalar().toInt(), 2);
    // The other window still lists it: its 受付 finds the decision made, and
    // the reservation it made on the way goes with its transaction.
    EXPECT_FALSE(other.accept(lineOf(other, fx::Cats, QStringLiteral("30417")), kAt));
    EXPECT_EQ(prompter.texts().last(), RequestDesk::decidedMeanwhile());
    EXPECT_TRUE(reservations(fx::Cats).isEmpty());
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT COALESCE(yoyakuF, FALSE) FROM BOOK WHERE BOOK_ID = 6")).scalar().toBool(), false);
    // The failed accept also brought this desk's list up to date.
    EXPECT_EQ(other.lines().size(), 1u);
}

TEST_P(RequestDeskTest, TheWindowListsTheRequestsAndAcceptsOne)
{
    ask(fx::Cats, QStringLiteral("30417"));
    ask(fx::Space, QStringLiteral("77777"));
    TFyoyakuReq window(*db, prompter);
    window.show();
    QTableWidget *list = window.findChild<QTableWidget *>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowCount(), 2);
    // Leaves out the first column, so the expected lists start with the book number. Each cell
    // needs an item, even an empty one, since item() returns null where there is none.
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->item(r, c)->text();
        return cells.mid(1);
    };
    EXPECT_EQ(row(0), QStringList({QStringLiteral("0000006"), QStringLiteral("ねこの なつやすみ"), QStringLiteral("30417"),
                                   QStringLiteral("山田花子（30417）"), QStringLiteral("3年1組")}));
    EXPECT_EQ(row(1), QStringList({QStringLiteral("0000002"), QStringLiteral("宇宙の図鑑"), QStringLiteral("77777"),
                                   RequestDesk::noMatch(), QString()}));
    // Every input is named; the window fits a 1366×768 screen.
    for (QWidget *w : window.findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus && (qobject_cast<QPushButton *>(w) || qobject_cast<QTableWidget *>(w))) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    EXPECT_FALSE(test::saveScreenshot(&window, QStringLiteral("opac-requests-window")).isEmpty());
    EXPECT_LE(window.frameGeometry().width(), 1366);
    EXPECT_LE(window.frameGeometry().height(), 768 - 40);

    QPushButton *accept = nullptr;
    for (auto *b : window.findChildren<QPushButton *>())
        if (b->accessibleName() == u"受付")
            accept = b;
    ASSERT_TRUE(accept);
    // The button acts on the selected row, so the selection comes before the click.
    list->selectRow(0);
    accept->click();
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("予約が完了しました。"));
    EXPECT_EQ(reservations(fx::Cats), QStringList({QStringLiteral("731955")}));
    ASSERT_EQ(list->rowCount(), 1);
    // Column 3 is the card number, counted with the first column that row() leaves out.
    EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("77777"));
}

// Needs its own instantiation; the tests written for RequestTest are not repeated by it.
SORAMIRU_ON_BOTH_ENGINES(RequestDeskTest);

}  // namespace
