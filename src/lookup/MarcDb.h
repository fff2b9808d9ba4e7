#pragma once
// Our MARC database: one SQLite file of bibliographic records, filled from the
// tab-separated MARC text that comes with purchased books, and searched by
// SqliteMarcServer. Title, author and publisher keys match any part of the
// text; ISBN and record key match exactly.

#include "core/tables/ImportReview.h"
#include "lookup/MarcServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace soramiru {
class Database;
}

namespace soramiru::marcdb {

struct MarcRecord {
    QString recordKey;
    QString isbn;  // as the file gave it
    QString isbn10;
    QString isbn13;
    QString title, titleReading, subtitle, seriesTitle;
    QString classification, bookMark, volumeMark;
    QString authors, authorReading, publisher;
    QString year, price, size, pages;
};

// One line of the MARC text, split at tabs; false when it holds no title.
bool recordFromFields(const QStringList &fields, MarcRecord &record);

// Creates the table when missing.
void ensureSchema(Database &db);

struct ImportResult {
    qint64 added = 0;
    qint64 updated = 0;  // a record for the same book replaced
    qint64 skipped = 0;  // lines without a title
    QString error;       // empty on success
    // The same counts, and each line left out with its number, as every import tells them.
    tableio::ImportReview review;
    bool ok() const { return error.isEmpty(); }
};

// Reads a CP932 MARC text file (one record a line, tab-separated) into the
// database, creating the database file when it is missing. A book already in
// the database (same ISBN, title, subtitle and volume; or without an ISBN the
// same title, subtitle, volume, authors and publisher) is replaced, so a file
// imported twice adds nothing. One transaction: a failure leaves the
// database as it was. A dry run does all of it and then undoes it, for the
// review; it creates no database file.
using Progress = std::function<void(qint64 bytesDone, qint64 bytesTotal)>;
ImportResult importTsv(const QString &dbPath, const QString &filePath, const Progress &progress = {}, bool dryRun = false);

// The server over our database.
class SqliteMarcServer final : public MarcServer {
public:
    // At most this many records are delivered by one search.
    static constexpr int kMaxHits = 1000;

    SqliteMarcServer();
    ~SqliteMarcServer() override;

    void setDatabasePath(const QString &path) override { path_ = path; }
    QString databasePath() const override { return path_; }
    void open() override;
    void close() override;

    void setIsbn(const QString &key) override { keys_.isbn = key; }
    void setTitle(const QString &key) override { keys_.title = key; }
    void setAuthors(const QString &key) override { keys_.authors = key; }
    void setPublisher(const QString &key) override { keys_.publisher = key; }
    void setRecordKey(const QString &key) override { keys_.recordKey = key; }
    QString isbn() const override;
    QString title() const override { return current(&MarcRecord::title, keys_.title); }
    QString authors() const override { return current(&MarcRecord::authors, keys_.authors); }
    QString publisher() const override { return current(&MarcRecord::publisher, keys_.publisher); }
    QString recordKey() const override { return current(&MarcRecord::recordKey, keys_.recordKey); }

    void search() override;
    bool hasError() const override { return !error_.isEmpty(); }
    QString errorText() const override { return error_; }
    int hitCount() const override { return int(hits_.size()); }
    void nextRecord() override;

    QString subtitle() const override { return current(&MarcRecord::subtitle); }
    QString seriesTitle() const override { return current(&MarcRecord::seriesTitle); }
    QString titleReading() const override { return current(&MarcRecord::titleReading); }
    QString authorReading() const override { return current(&MarcRecord::authorReading); }
    QString publicationYear() const override { return current(&MarcRecord::year); }
    QString size() const override { return current(&MarcRecord::size); }
    QString pages() const override { return current(&MarcRecord::pages); }
    QString price() const override { return current(&MarcRecord::price); }
    QString classification() const override { return current(&MarcRecord::classification); }
    QString volumeMark() const override { return current(&MarcRecord::volumeMark); }

private:
    QString current(QString MarcRecord::*field, const QString &beforeSearch = {}) const;

    struct Keys {
        QString isbn, title, authors, publisher, recordKey;
    } keys_;
    QString path_;
    std::unique_ptr<Database> db_;
    std::vector<MarcRecord> hits_;
    std::size_t index_ = 0;
    bool searched_ = false;
    QString error_;
};

// Makes SqliteMarcServer objects.
MarcServerFactory sqliteServerFactory();

}  // namespace soramiru::marcdb
