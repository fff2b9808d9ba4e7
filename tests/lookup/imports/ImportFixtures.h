/*
 * Gives the import tests their databases, code rows and short helpers for files and books. SetUp
 * lets the base fixture open the data database first, then opens the settings database and fills
 * the code tables through db. Tests write an input file, run an import on db and read the books
 * back through the helpers.
 */
#pragma once
// A data database with small code tables, a settings database beside it, and
// the import fixtures of tests/lookup/fixtures/imports.

#include "support/DataFixtures.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/text/Cp932.h"

#include <QFile>

#include <ostream>

namespace soramiru::test {

inline QString importFixture(const QString &name) { return QStringLiteral(SORAMIRU_LOOKUP_FIXTURES "/imports/") + name; }

// Two rows in each of the three code tables the imports read.
inline void seedCodes(Database &db)
{
    using Rows = std::vector<std::pair<int, QString>>;
    for (const auto &[table, rows] : std::vector<std::pair<QString, Rows>>{
             {QStringLiteral("HKN"), {{1, QStringLiteral(u"図書室")}, {2, QStringLiteral(u"学級文庫")}}},
             {QStringLiteral("ZAIGEN"), {{1, QStringLiteral(u"公費")}, {5, QStringLiteral(u"寄贈")}}},
             {QStringLiteral("UKEIRE"), {{1, QStringLiteral(u"書店")}, {3, QStringLiteral(u"寄贈")}}}}) {
        // Emptying the table first leaves exactly the rows below. The name serves for table and
        // columns alike: HKN gives HKN_ID and HKN.
        Query(db, QStringLiteral("DELETE FROM ") + table).exec();
        for (const auto &[id, name] : rows)
            Query(db, QStringLiteral("INSERT INTO %1 (%1_ID, %1) VALUES (:PM1, :PM2)").arg(table))
                .bind(QStringLiteral("PM1"), id)
                .bind(QStringLiteral("PM2"), name)
                .exec();
    }
}

class ImportTest : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that call, so it is tested here
        // before db is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        settings = Database::openSqlite(path(QStringLiteral("settings.sqlite")), QStringLiteral("import-settings"));
        seedCodes(*db);
    }

    static QString fixture(const QString &name) { return importFixture(name); }
    static QByteArray fixtureBytes(const QString &name)
    {
        QFile f(fixture(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        // ASSERT needs a void function, so a failed open is only recorded and the path is still
        // returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QString writeSjis(const QString &name, const QString &text) const { return writeFile(name, cp932::encode(text)); }

    // A missing number gives an empty row instead of a failure.
    BookRow book(qint64 id) const { return BookStore(*db).read(id).value_or(BookRow()); }
    QString text(qint64 id, const char *field) const { return book(id).value(QString::fromLatin1(field)).toString(); }
    qint64 bookCount() const { return BookStore(*db).count(); }
    // A book that must come through every failed import unchanged.
    void addKeeper()
    {
        ASSERT_TRUE(BookStore(*db).insert({{QStringLiteral("BOOK_ID"), 500}, {QStringLiteral("syomei2"), QStringLiteral(u"元からある本")}}));
    }
    // Book 500 must be the one addKeeper wrote, so call that first.
    void expectOnlyKeeper() const
    {
        EXPECT_EQ(bookCount(), 1);
        EXPECT_EQ(text(500, "syomei2"), u"元からある本");
    }

    std::unique_ptr<Database> settings;
};

}  // namespace soramiru::test
