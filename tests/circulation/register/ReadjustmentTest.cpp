// The readjustment on both engines: the derived values agree with the
// register afterwards, and a failure part-way leaves everything as it was.

#include "circulation/register/RegisterFixture.h"
#include "support/RecordingProgress.h"

#include "circulation/register/Readjustment.h"
#include "core/AppError.h"
#include "core/db/DbError.h"
#include "core/db/TableOps.h"
#include "core/schema/Schema.h"

using namespace soramiru;
using namespace soramiru::test;

namespace {

class Readjustment : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        if (!db)
            return;
        // 000001 moved up a year (loans stored under 21001); 000002 holds two
        // books but its count drifted; 000009 has been deleted from name.
        patron(QStringLiteral("000001"), QStringLiteral("31001"), QStringLiteral("青木"), QVariant());
        patron(QStringLiteral("000002"), QStringLiteral("31002"), QStringLiteral("井上"), 5);
        patron(QStringLiteral("000003"), QStringLiteral("31003"), QStringLiteral("上田"), 1);
        for (int id = 1; id <= 5; ++id)
            book(id, QStringLiteral("本%1").arg(id), id == 5, id == 2 ? QVariant() : QVariant(id == 5));
        loan(1, QStringLiteral("000001"), QStringLiteral("21001"), QString(), QDate(2026, 3, 1), QDate(2026, 3, 5));
        loan(5, QStringLiteral("000001"), QStringLiteral("21001"), QVariant(), QDate(2026, 3, 2), QDate(2026, 3, 6));
        loan(1, QStringLiteral("000002"), QStringLiteral("31002"), QStringLiteral("1"), QDate(2026, 12, 1));
        loan(2, QStringLiteral("000002"), QStringLiteral("31002"), QStringLiteral("1"), QDate(2026, 12, 2));
        loan(3, QStringLiteral("000009"), QStringLiteral("31009"), QStringLiteral("1"), QDate(2026, 12, 3));
        reservation(4, 1, QStringLiteral("000003"), QStringLiteral("31003"));
        reservation(4, 2, QStringLiteral("000009"), QStringLiteral("31009"));
    }
};

TEST_P(Readjustment, DerivedValuesAgreeWithTheRegister)
{
    RecordingProgress progress;
    circulation::readjust(*db, &progress);
    // Books 1 and 2 are out; book 3's borrower is gone with the loan; book 4
    // is reserved; book 5 was flagged wrongly both ways.
    EXPECT_EQ(derived(), QStringLiteral("B1:10 B2:10 B3:00 B4:01 B5:00 "
                                        "N000001:0 N000002:2 N000003:0 "
                                        "K1/000001/31001 K1/000002/31002 K2/000002/31002 K5/000001/31001 "));
    // The bar follows every pass and ends full.
    const qint64 passes = circulation::readjustPassCount();
    ASSERT_EQ(progress.steps.size(), std::size_t(passes + 1));
    for (qint64 i = 0; i <= passes; ++i)
        EXPECT_EQ(progress.steps[std::size_t(i)], std::make_pair(i, passes));
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);

    // A second run finds nothing to change.
    const QString after = derived();
    circulation::readjust(*db);
    EXPECT_EQ(derived(), after);
}

struct ThrowingProgress final : Progress {
    void step(qint64 done, qint64, const QString &) override
    {
        if (done == 3)
            throw AppError(QStringLiteral("stop"));
    }
    bool cancelled() const override { return false; }
};

TEST_P(Readjustment, AFailurePartWayLeavesEverythingAsBefore)
{
    const QString before = derived();
    ThrowingProgress stop;
    EXPECT_THROW(circulation::readjust(*db, &stop), AppError);
    EXPECT_EQ(derived(), before);

    // An engine error in a late pass undoes the earlier passes too.
    db->exec(QStringLiteral("DROP TABLE yoyaku"));
    db->forgetAllLayouts();
    EXPECT_THROW(circulation::readjust(*db), DbError);
    EXPECT_EQ(derived(), before);
    EXPECT_EQ(db->transactionDepth(), 0);
    // The indexes dropped for the rewrite of the numbers come back with the rest.
    for (const auto &index : schema::kashibo().indexes)
        EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), index.name)) << index.name.toStdString();
}

// The stored numbers are compared patron by patron through the name_seito
// index; an empty number and a missing one count the same, and a loan already
// right keeps its value. Run once with few loans (most of the register wrong:
// the indexes are rebuilt) and once padded with right loans (the wrong ones are
// reached through the index).
class ReadjustNumbers : public RegisterTest {
protected:
    QString numbers()
    {
        QString out;
        Query k(*db, QStringLiteral("SELECT NAME_ID, seitoNo FROM kashibo WHERE NAME_ID <> '000019' ORDER BY NAME_ID, kashidashibi"));
        k.exec();
        while (k.next())
            out += k.text(QStringLiteral("NAME_ID")).right(2) + u'='
                   + (k.value(1).isNull() ? QStringLiteral("null") : u'"' + k.text(QStringLiteral("seitoNo")) + u'"') + u' ';
        return out;
    }
};

TEST_P(ReadjustNumbers, OnlyDifferingNumbersAreRewritten)
{
    const QVariant null;
    struct Case {
        const char *id;
        QVariant patronNo;
        QList<QVariant> stored;
    };
    const Case cases[] = {
        {"000011", QStringLiteral("32001"), {null}},
        {"000012", QStringLiteral("32002"), {QStringLiteral("")}},
        {"000013", QStringLiteral(""), {QStringLiteral("21003")}},
        {"000014", null, {QStringLiteral("21004")}},
        {"000015", QStringLiteral(""), {null}},
        {"000016", null, {QStringLiteral("")}},
        {"000017", QStringLiteral("32007"), {QStringLiteral("32007"), QStringLiteral("42007")}},
        {"000018", QStringLiteral("32008"), {QStringLiteral("32008"), QStringLiteral("22008")}},
        {"000019", QStringLiteral("32009"), {QStringLiteral("32009")}},
    };
    for (int padding : {0, 60}) {
        SCOPED_TRACE(padding);
        db->exec(QStringLiteral("DELETE FROM kashibo"));
        db->exec(QStringLiteral("DELETE FROM name"));
        int day = 0;
        for (const Case &c : cases) {
            Query(*db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME) VALUES (:PM1, :PM2, 'x')"))
                .bind(QStringLiteral("PM1"), QString::fromLatin1(c.id)).bind(QStringLiteral("PM2"), c.patronNo).exec();
            for (const QVariant &no : c.stored)
                Query(*db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi) VALUES (1, :PM1, :PM2, :PM3)"))
                    .bind(QStringLiteral("PM1"), QString::fromLatin1(c.id)).bind(QStringLiteral("PM2"), no)
                    .bind(QStringLiteral("PM3"), QDate(2026, 4, 1).addDays(++day)).exec();
        }
        for (int i = 0; i < padding; ++i)
            loan(1, QStringLiteral("000019"), QStringLiteral("32009"), QString(), QDate(2026, 5, 1));

        circulation::readjust(*db);
        EXPECT_EQ(numbers(), QStringLiteral(R"(11="32001" 12="32002" 13="" 14=null 15=null 16="" )"
                                            R"(17="32007" 17="32007" 18="32008" 18="32008" )"));
        for (const auto &index : schema::kashibo().indexes)
            EXPECT_TRUE(tables::hasIndex(*db, QStringLiteral("kashibo"), index.name)) << index.name.toStdString();
    }
}

SORAMIRU_ON_BOTH_ENGINES(Readjustment);
SORAMIRU_ON_BOTH_ENGINES(ReadjustNumbers);

}  // namespace
