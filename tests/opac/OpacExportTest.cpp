// The exported catalogue: the files it writes hold every shown book as the
// server answers it and nothing of the pupils; an export cut short or
// refused leaves what was there.

#include "opac/OpacFixture.h"

#include "support/DataFixtures.h"

#include "opac/CatalogueQuery.h"
#include "opac/OpacExport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace soramiru;
using namespace soramiru::opac;
using namespace soramiru::test;
namespace fx = soramiru::test::opacfixture;

namespace {

// A file that cannot be opened reads as empty, so a missing one shows up in the comparisons of the
// caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// catalogue-data.js is one assignment of a JSON object to a global.
QJsonObject dataOf(const QString &folder)
{
    const QByteArray script = readAll(QDir(folder).filePath(QStringLiteral("catalogue-data.js")));
    // Cuts out the object between the assignment and the closing semicolon. In x = {"a":1}; the
    // first search finds 2, so from is 4, the opening brace; the last finds 10, so to is 11, just
    // past the closing brace. The 7 characters between are the JSON.
    const qsizetype from = script.indexOf("= {") + 2, to = script.lastIndexOf("};") + 1;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(script.mid(from, to - from), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The exported rows as the objects the page is given (nulls left out).
QHash<qint64, QJsonObject> pagesOf(const QJsonObject &data)
{
    // The field names are stored once, and each book is a plain row of values in that order. With
    // fields id and reading, the row 1, null becomes an object with only an id, just as the server
    // leaves out a reading it does not give.
    const QJsonArray fields = data.value(QStringLiteral("fields")).toArray();
    QHash<qint64, QJsonObject> pages;
    for (const QJsonValue &row : data.value(QStringLiteral("books")).toArray()) {
        QJsonObject page;
        const QJsonArray values = row.toArray();
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!values[i].isNull())
                page.insert(fields[i].toString(), values[i]);
        pages.insert(qint64(page.value(QStringLiteral("id")).toDouble()), page);
    }
    return pages;
}

// Kept as a JSON array, so that it compares directly with the id lists in the exported data.
QJsonArray idsOf(const QJsonObject &answer)
{
    QJsonArray ids;
    for (const QJsonValue &b : answer.value(QStringLiteral("books")).toArray())
        ids << b.toObject().value(QStringLiteral("id"));
    return ids;
}

class OpacExportTest : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // The base set-up may skip or fail without stopping this function, and then there may be
        // no database to fill.
        if (IsSkipped() || HasFatalFailure())
            return;
        fx::fill(*db);
        // Reads on the writing connection and without a word index, as the export needs no search.
        // The output folder is only named here; making it is the export's work.
        query = std::make_unique<CatalogueQuery>(*db, nullptr);
        out = QDir(dir.path()).filePath(QStringLiteral("カタログ"));
    }

    std::unique_ptr<CatalogueQuery> query;
    QTemporaryDir dir;
    QString out;
};

TEST_P(OpacExportTest, HoldsEveryShownBookAsTheServerAnswersAndNoPupil)
{
    ExportOptions options;
    // A fixed time, so that the text printed from it can be compared exactly further down.
    options.asOf = QDateTime(QDate(2027, 1, 12), QTime(15, 40));
    const ExportResult result = exportCatalogue(*query, out, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.books, 6);
    QStringList names = QDir(out).entryList(QDir::Files);
    QStringList expected = exportedFiles();
    // Neither the directory listing nor the export promises the same order, so both are sorted.
    // Equal lists mean that nothing is missing and nothing extra was left behind.
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);

    const QJsonObject data = dataOf(out);
    const QHash<qint64, QJsonObject> pages = pagesOf(data);
    EXPECT_FALSE(pages.contains(fx::Discarded));
    // Whole objects are compared, so a field that is added, lost or changed on either side fails
    // here without being named.
    for (const qint64 id : {fx::Guri, fx::Space, fx::Markup, fx::Insects, fx::Cats, fx::LongReading})
        EXPECT_EQ(pages.value(id), query->book(id).value_or(QJsonObject())) << id;
    // Counts only, as of the export.
    EXPECT_EQ(pages.value(fx::Insects).value(QStringLiteral("availability")).toString(),
              QStringLiteral("かしだし中（1月15日までに かえってきます）"));
    EXPECT_EQ(pages.value(fx::Insects).value(QStringLiteral("reservations")).toInt(), 2);
    // The title has been through the script file and back and must be the same character for
    // character.
    EXPECT_EQ(pages.value(fx::Markup).value(QStringLiteral("title")).toString(), fx::kXssTitle);
    EXPECT_EQ(data.value(QStringLiteral("asOfText")).toString(), QStringLiteral("2027年1月12日 15:40"));

    // The lists the page opens are the server's, whole.
    const QJsonObject classes = data.value(QStringLiteral("classes")).toObject();
    // Page 1 is the whole list only because the fixture's six books fit on a page of twenty.
    for (const QString &cls : {QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("9"), kPictureBooks})
        EXPECT_EQ(classes.value(cls).toArray(), idsOf(*query->classList(cls, 1))) << cls.toStdString();
    EXPECT_EQ(data.value(QStringLiteral("new")).toObject().value(QStringLiteral("ids")).toArray(), idsOf(query->newBooks(1)));
    EXPECT_EQ(data.value(QStringLiteral("popular")).toObject().value(QStringLiteral("ids")).toArray(),
              idsOf(query->popular(1)));

    // The readings the search folds input with are the desk's.
    EXPECT_EQ(data.value(QStringLiteral("kana")).toObject().value(QStringLiteral("ぐ")).toString(), QStringLiteral("ｸﾞ"));

    // Every written file is searched, not just the data, for each of the fixture's pupil texts.
    for (const QString &name : exportedFiles()) {
        const QString text = QString::fromUtf8(readAll(QDir(out).filePath(name)));
        for (const QString &pupil : fx::patronTexts())
            EXPECT_FALSE(text.contains(pupil)) << name.toStdString() << " holds " << pupil.toStdString();
    }
    // The page names its files relative to itself, and no file from elsewhere.
    const QString index = QString::fromUtf8(readAll(QDir(out).filePath(QStringLiteral("index.html"))));
    // No attribute may begin with a slash: opened from a folder, such a path would lead to the
    // root of the file system and not to the files beside the page.
    EXPECT_FALSE(index.contains(QStringLiteral("=\"/"))) << index.toStdString();
    for (const QString &name : exportedFiles()) {
        // The page need not name itself; every other file must appear in it in quotes, under its
        // exact name.
        if (name != u"index.html") {
            EXPECT_TRUE(index.contains(u'"' + name + u'"')) << name.toStdString();
        }
    }
    EXPECT_TRUE(index.contains(QStringLiteral("Content-Security-Policy")));
}

TEST_P(OpacExportTest, AnExportCutShortOrRefusedLeavesWhatWasThere)
{
    ASSERT_TRUE(exportCatalogue(*query, out).ok);
    const QByteArray before = readAll(QDir(out).filePath(QStringLiteral("catalogue-data.js")));
    // Changes a title, so that new data would differ from the old and a file replaced too early
    // would be noticed.
    db->exec(QStringLiteral("UPDATE BOOK SET syomei2='ぐりとぐらの えんそく' WHERE BOOK_ID=1"));

    ExportOptions stopping;
    // Returning false ends the export. Here it does so at the data file, the one compared below.
    stopping.wrote = [](const QString &file) { return file != u"catalogue-data.js"; };
    const ExportResult cut = exportCatalogue(*query, out, stopping);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(readAll(QDir(out).filePath(QStringLiteral("catalogue-data.js"))), before);
    // Only the catalogue folder may remain: a half-made export must not stay beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("カタログ")});

    // The next one replaces it whole.
    ASSERT_TRUE(exportCatalogue(*query, out).ok);
    EXPECT_TRUE(readAll(QDir(out).filePath(QStringLiteral("catalogue-data.js"))).contains("ぐりとぐらの えんそく"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("カタログ")});

    // Somebody's folder is not swapped away; a folder under a file cannot be made.
    const QString theirs = QDir(dir.path()).filePath(QStringLiteral("しゅくだい"));
    ASSERT_TRUE(QDir().mkpath(theirs));
    QFile note(QDir(theirs).filePath(QStringLiteral("メモ.txt")));
    // The count of 4 bytes makes sure the note was written, so that there is something to protect.
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("memo") == 4);
    note.close();
    const QString file = QDir(dir.path()).filePath(QStringLiteral("ふつうの ファイル"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Three different refusals: a folder holding a file that is not the export's, a plain file
    // where the folder should go, and a path below a plain file.
    for (const QString &refused : {theirs, file, QDir(file).filePath(QStringLiteral("out"))}) {
        const ExportResult r = exportCatalogue(*query, refused);
        EXPECT_FALSE(r.ok) << refused.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_EQ(QDir(theirs).entryList(QDir::Files), QStringList{QStringLiteral("メモ.txt")});
    EXPECT_TRUE(QFileInfo(file).isFile());
    // The catalogue, the homework folder and the plain file: the refusals added nothing of their
    // own.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
}

SORAMIRU_ON_BOTH_ENGINES(OpacExportTest);

}  // namespace
