#pragma once
// The MARC database server: a search engine over a database of MARC records
// that the lookups drive by setting keys, searching and reading the values
// of the records found. A new server object is made for every search, so
// keys never carry over.

#include "core/AppError.h"

#include <QString>

#include <functional>
#include <memory>

namespace soramiru {

// The database could not be opened.
class MarcConnectionError : public AppError {
public:
    MarcConnectionError() : AppError(QStringLiteral("MARC database not available")) {}
};

class MarcServer {
public:
    virtual ~MarcServer() = default;

    virtual void setDatabasePath(const QString &path) = 0;
    virtual QString databasePath() const = 0;
    // Throws MarcConnectionError.
    virtual void open() = 0;
    virtual void close() = 0;

    // Search keys; after a search the same names read the current record.
    virtual void setIsbn(const QString &key) = 0;
    virtual void setTitle(const QString &key) = 0;
    virtual void setAuthors(const QString &key) = 0;
    virtual void setPublisher(const QString &key) = 0;
    virtual void setRecordKey(const QString &key) = 0;
    virtual QString isbn() const = 0;       // ISBN-10 where the record has one
    virtual QString title() const = 0;
    virtual QString authors() const = 0;    // names separated by "//"
    virtual QString publisher() const = 0;
    virtual QString recordKey() const = 0;

    // Searches with the keys set; the first record found becomes current.
    virtual void search() = 0;
    virtual bool hasError() const = 0;
    virtual QString errorText() const = 0;
    virtual int hitCount() const = 0;
    virtual void nextRecord() = 0;

    virtual QString subtitle() const = 0;
    virtual QString seriesTitle() const = 0;
    virtual QString titleReading() const = 0;
    virtual QString authorReading() const = 0;
    virtual QString publicationYear() const = 0;
    virtual QString size() const = 0;
    virtual QString pages() const = 0;
    virtual QString price() const = 0;
    virtual QString classification() const = 0;  // NDC number, "E" or "Y"
    virtual QString volumeMark() const = 0;
};

using MarcServerFactory = std::function<std::unique_ptr<MarcServer>()>;

}  // namespace soramiru
