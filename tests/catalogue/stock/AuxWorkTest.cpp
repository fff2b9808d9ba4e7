// The auxiliary page's work: a number range out to CSV/TSV and back in,
// merging another catalogue, ISBN conversion and text tidying.

#include "StockFixture.h"

#include "catalogue/pages/AuxWork.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"

#include <QFile>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Runs AuxWork against a book table on both database engines, then reads the table back and looks
// at what the prompter was asked. Exported files are edited as lines of text and imported again
// through a reviewer callback that accepts or declines. Conversion and tidying ask first, so a
// test puts the next answer in prompter.answers before each call. Books are numbered by the tests
// themselves, since the later checks find them by number.
class AuxWorkTest : public StockFixture {
protected:
    void add(qint64 id, const BookRow &extra = {})
    {
        BookRow row = extra;
        row.insert(QStringLiteral("BOOK_ID"), id);
        // Only a missing title is filled in, so a test can pass its own text in extra.
        if (!row.contains(QStringLiteral("syomei2")))
            row.insert(QStringLiteral("syomei2"), QStringLiteral(u"本%1").arg(id));
        ASSERT_TRUE(BookStore(*db).insert(row));
    }
    QString text(qint64 id, const char *field)
    {
        // A column name can't be bound as a parameter, so it is put into the statement as text.
        // The book number is bound.
        Query q(*db, QStringLiteral("SELECT %1 FROM BOOK WHERE BOOK_ID = :PM1").arg(QLatin1String(field)));
        q.bind("PM1", id).exec();
        return q.next() ? q.text(QLatin1String(field)) : QStringLiteral("<none>");
    }
    QStringList lines(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The last line also ends in CR LF. Skipping empty parts drops the empty string after it,
        // so a header and three books count as four lines.
        return textfile::decode(f.readAll()).text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    void write(const QString &file, const QStringList &lines)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cp932::encode(QString(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    }
};

TEST_P(AuxWorkTest, RangeGoesOutAndComesBackUpdatingAndAdding)
{
    for (int i = 1; i <= 5; ++i)
        add(i, {{"ISBN", "978406512345"}, {"kakaku", 1200}});
    AuxWork aux(*db, prompter);
    for (const bool tabs : {false, true}) {
        SCOPED_TRACE(tabs ? "tsv" : "csv");
        const QString file = path(tabs ? "Book.TXT" : "Book.CSV");
        // Removes a file left under this name, so the export does not meet an existing one.
        QFile::remove(file);
        ASSERT_EQ(aux.exportRange(2, 4, file, tabs), tableio::WriteResult::Written);
        QStringList out = lines(file);
        ASSERT_EQ(out.size(), 4);
        const QString sep = tabs ? QStringLiteral("\t") : QStringLiteral(",");
        QStringList header = out[0].split(sep);
        ASSERT_EQ(header.size(), 36);
        // Quotes are taken off before comparing, so the check holds for quoted and plain headers
        // alike.
        EXPECT_EQ(header.first().remove(u'"'), QStringLiteral(u"登録番号"));
        EXPECT_EQ(header[11].remove(u'"'), QStringLiteral(u"大きさ(Cm)"));
        EXPECT_EQ(header.last().remove(u'"'), QStringLiteral(u"廃棄日"));
        // The book number comes first and without quotes. The copy made below relies on this when
        // it replaces the first character, which works for one-digit numbers only.
        EXPECT_TRUE(out[1].startsWith("2" + sep));
        EXPECT_TRUE(out[3].startsWith("4" + sep));

        // Change book 3's title and add book 9 as another copy of book 4.
        out[2].replace(QStringLiteral(u"本3"), tabs ? QStringLiteral(u"新しい題T") : QStringLiteral(u"新しい題C"));
        QString copy = out[3];
        copy.replace(0, 1, QStringLiteral("9"));
        out << copy;
        write(file, out);
        // Reviewed first: declined, nothing is written; accepted, what the review said.
        std::vector<tableio::ImportReview> reviews;
        // Captured by reference, so setting it to true later changes what the same reviewer
        // answers.
        bool accept = false;
        auto reviewer = [&](const tableio::ImportReview &review, const QString &name) {
            EXPECT_EQ(name, file);
            reviews.push_back(review);
            return accept;
        };
        EXPECT_FALSE(aux.importFile(file, tabs, reviewer));
        EXPECT_EQ(text(3, "syomei2"), QStringLiteral(u"本3"));
        EXPECT_EQ(text(9, "syomei2"), QStringLiteral("<none>"));
        accept = true;
        EXPECT_TRUE(aux.importFile(file, tabs, reviewer));
        ASSERT_EQ(reviews.size(), 2u);
        // Both reviews must agree, as a declined import leaves the table as it was. Books 2, 3 and
        // 4 count as updated although only 3 has changed, and 9 is the one added.
        for (const auto &review : reviews) {
            EXPECT_EQ(review.added, 1);
            EXPECT_EQ(review.updated, 3);
            EXPECT_EQ(review.skipped, 0);
        }
        EXPECT_EQ(text(3, "syomei2"), tabs ? QStringLiteral(u"新しい題T") : QStringLiteral(u"新しい題C"));
        EXPECT_EQ(text(9, "syomei2"), QStringLiteral(u"本4"));
        EXPECT_EQ(text(9, "ISBN"), QStringLiteral("978406512345"));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM BOOK"), 6);
        // Puts the table back to its five books and old title, so the second format starts from
        // the same state.
        db->exec("DELETE FROM BOOK WHERE BOOK_ID = 9");
        db->exec(QStringLiteral(u"UPDATE BOOK SET syomei2 = '本3' WHERE BOOK_ID = 3"));
    }
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
}

TEST_P(AuxWorkTest, MergeAddsOnlyNewBooksOrAlsoOverwrites)
{
    add(1, {{"syomei2", QStringLiteral(u"こちら1")}});
    add(2, {{"syomei2", QStringLiteral(u"こちら2")}});
    QTemporaryDir other;
    {
        // The merge is given only a folder, so the file must have the standard data file name. The
        // inner block ends the life of this database object before the merge opens the file. The
        // source is SQLite on both engines.
        auto source = Database::openSqlite(QDir(other.path()).filePath(TDM::dataFileName()), QStringLiteral("other"));
        MakeTable(prompter).createAndConvertDataTables(*source);
        BookStore store(*source);
        ASSERT_TRUE(store.insert({{"BOOK_ID", 2}, {"syomei2", QStringLiteral(u"あちら2")}}));
        ASSERT_TRUE(store.insert({{"BOOK_ID", 3}, {"syomei2", QStringLiteral(u"あちら3")}}));
    }
    AuxWork aux(*db, prompter);
    // Book 2 is in both catalogues and keeps its title here, while book 3 is new and comes in.
    aux.merge(other.path(), tableio::MergeMode::Add);
    EXPECT_EQ(text(2, "syomei2"), QStringLiteral(u"こちら2"));
    EXPECT_EQ(text(3, "syomei2"), QStringLiteral(u"あちら3"));
    // Now book 2 takes the other title. Book 1 is not in the source and stays as it is, so the
    // count remains three.
    aux.merge(other.path(), tableio::MergeMode::Update);
    EXPECT_EQ(text(1, "syomei2"), QStringLiteral(u"こちら1"));
    EXPECT_EQ(text(2, "syomei2"), QStringLiteral(u"あちら2"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM BOOK"), 3);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
}

TEST_P(AuxWorkTest, IsbnConversionTouchesOnlyTheNineCharacterBodies)
{
    // Length alone does not decide: the first three values all have nine characters, but only the
    // first is converted. It gets 978 in front and no check digit, which makes twelve characters.
    const struct {
        const char *before, *after;
    } cases[] = {{"406512345", "978406512345"},  // the body of a ten-digit ISBN
                 {"978406512", "978406512"},     // begins with 978 already
                 {"9.7840651", "9.7840651"},     // a spreadsheet's exponent form
                 {"978406512345", "978406512345"},
                 {"40651234", "40651234"}};
    qint64 id = 0;
    for (const auto &c : cases)
        add(++id, {{"ISBN", QString::fromLatin1(c.before)}});
    AuxWork aux(*db, prompter);
    prompter.answers = {Answer::Cancel};
    // A cancelled run returns -1, which differs from 0 for a run that finds nothing to convert.
    EXPECT_EQ(aux.convertIsbn(), -1);
    EXPECT_EQ(text(1, "ISBN"), "406512345");
    prompter.answers = {Answer::Yes};
    EXPECT_EQ(aux.convertIsbn(), 1);
    id = 0;
    for (const auto &c : cases)
        EXPECT_EQ(text(++id, "ISBN"), QString::fromLatin1(c.after)) << c.before;
    // One question for each call, and no closing message after the conversion.
    EXPECT_EQ(prompter.texts(), (QStringList{auxmsg::kIsbnQuestion, auxmsg::kIsbnQuestion}));
}

// Titles as read from another program's CP932 file: only a lone first byte
// at the very end goes; a genuine "・" and a character whose second byte
// looks like a first byte (メ is 83 81) stay.
TEST_P(AuxWorkTest, TidyingRemovesExactlyTheHalfOfACutCharacter)
{
    // The bytes as another program would have cut them, and the text expected after tidying.
    const struct {
        QByteArray cp932;
        const char16_t *tidy;
    } cases[] = {
        {QByteArray("\x82\xa0\x82", 3), u"あ"},  // "あい" cut after the first byte of "い"
        {cp932::encode(u"なぜ・なに・"), u"なぜ・なに・"},
        {cp932::encode(u"・"), u"・"},
        {cp932::encode(u"アメ"), u"アメ"},
        {cp932::encode(u"ﾈｺ"), u"ﾈｺ"},
        {QByteArray("ABC\xe0", 4), u"ABC"},
        {QByteArray("\x82 ", 2) + cp932::encode(u"あ"), u"\uFFFD あ"},  // not at the end
    };
    qint64 id = 0;
    // The same text goes into two columns, to show that tidying is not limited to the title.
    for (const auto &c : cases)
        add(++id, {{"syomei2", cp932::decode(c.cp932)}, {"cyosya4", cp932::decode(c.cp932)}});
    // Cut short in UTF-8: two bytes of three left, each read as U+FFFD.
    add(++id, {{"syomei1", QString::fromUtf8("\xe3\x81\x82\xe3\x81")}});
    AuxWork aux(*db, prompter);
    prompter.answers = {Answer::Cancel};
    EXPECT_EQ(aux.tidyTexts(), -1);
    EXPECT_EQ(text(1, "syomei2"), cp932::decode(cases[0].cp932));
    prompter.answers = {Answer::Ok};
    // Counts books, not fields: the first case, the ABC case and the UTF-8 one. The first two have
    // two changed fields each and still count once.
    EXPECT_EQ(aux.tidyTexts(), 3);
    id = 0;
    for (const auto &c : cases) {
        ++id;
        EXPECT_EQ(text(id, "syomei2"), QString::fromUtf16(c.tidy)) << c.cp932.toHex().constData();
        EXPECT_EQ(text(id, "cyosya4"), QString::fromUtf16(c.tidy)) << c.cp932.toHex().constData();
    }
    // The UTF-8 book was added after the cases, so its number is one higher than the last of them.
    EXPECT_EQ(text(id + 1, "syomei1"), u"あ");
    // The cancelled run leaves only its question. The accepted one asks and then reports that it
    // is done.
    EXPECT_EQ(prompter.texts(), (QStringList{auxmsg::kTidyQuestion, auxmsg::kTidyQuestion, auxmsg::kDone}));
}

// Parameterised tests run only once they are instantiated, and this does so for both engines.
SORAMIRU_ON_BOTH_ENGINES(AuxWorkTest);

}  // namespace
