#pragma once
// The reservation requests sent from the page: the one write the pupils'
// catalogue makes, on a connection of its own (the catalogue's connection
// refuses every write). A request names a book and the number on a card;
// whether that number belongs to anyone is for the librarian to see, never
// for the page: a number nobody has gets the very same answer as a pupil's.

#include "core/db/Database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace soramiru::opac {

class CatalogueQuery;

// Kept in the settings database (AppConfig), read when the catalogue starts.
struct RequestSettings {
    bool enabled = true;
    int limit = 3;  // requests waiting under one card

    static RequestSettings read(Database &settings);
    void write(Database &settings) const;
};

class RequestIntake {
public:
    // writer: the data database, writable; query: the catalogue, to find
    // the book as the page shows it.
    RequestIntake(Database &writer, CatalogueQuery &query, RequestSettings settings,
                  std::function<QDateTime()> now = {});

    const RequestSettings &settings() const { return settings_; }

    struct Answer {
        int status = 200;
        // "message" for a request taken, "error" for one refused.
        QString message;
        bool taken = false;
    };
    // The JSON body {"book": id, "card": "number"}.
    Answer submit(const QByteArray &body);

    // The patron code a card number stands for as the desk reads a card
    // (13 digits: the last six), or nullopt for a number of no card's shape.
    static std::optional<QString> codeOf(const QString &cardNo);

    static QString takenMessage();
    static QString overLimitMessage(int limit);
    static QString offMessage();
    static QString badCardMessage();

private:
    Database &writer_;
    CatalogueQuery &query_;
    RequestSettings settings_;
    std::function<QDateTime()> now_;
};

}  // namespace soramiru::opac
