#pragma once
// The lookups by ISBN and by title at NDL Search and Rakuten Books: they
// download an answer, pick values out of it into the lookup result and copy
// the result into the empty fields of the current book. One object lives for
// the whole run, so the result (and the ISBN of the latest NDL lookup) carries
// from one lookup to the next.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"
#include "lookup/BookRecord.h"
#include "lookup/Downloader.h"
#include "lookup/LookupResult.h"
#include "lookup/LookupSettings.h"

#include <QString>

#include <optional>

namespace soramiru {

using lookup::LookupSettings;

namespace lookupmsg {
inline const QString kNdlA = QStringLiteral(u"A.国会図書館からの引当が出来ませんでした。");
inline const QString kNdlB = QStringLiteral(u"B.国会図書館からの引当が出来ませんでした。");
inline const QString kNdlC = QStringLiteral(u"C.国会図書館からの引当が出来ませんでした。");
inline const QString kNdl = QStringLiteral(u"国会図書館からの引当が出来ませんでした。");
inline const QString kBook = QStringLiteral(u"図書の引当が出来ませんでした。");
inline const QString kRakutenA = QStringLiteral(u"A.楽天からの引当が出来ませんでした。");
inline const QString kRakutenB = QStringLiteral(u"B.楽天からの引当が出来ませんでした。");
// Without an application id the service answers every question with a refusal.
inline const QString kRakutenNoId = QStringLiteral(
    u"楽天アプリIDが設定されていないため、楽天からの引当が出来ません。\n"
    u"初期設定 → 「オンライン検索の設定」で楽天アプリIDを設定してください。");
}  // namespace lookupmsg

// A service answer as text in the CP932 repertoire. Throws Utf8Error when
// the answer is not UTF-8.
QString decodeAnswer(QByteArrayView body);

class BookLookup {
public:
    // settings: the settings database (AppConfig and the pick list wk).
    BookLookup(Database &settings, Downloader &downloader, Prompter &prompter,
               QString accessKeyFile = lookup::defaultAccessKeyFile());

    const LookupResult &result() const { return result_; }
    LookupResult &result() { return result_; }
    LookupSettings settings() const;

    // NDL OpenSearch by ISBN (12 or 13 digits), then the dcndl record of the first book found.
    LookupOutcome lookupNdlByIsbn(const QString &isbn, BookRecord &record);
    // Rakuten Books by ISBN (at least 12 digits).
    LookupOutcome lookupRakutenByIsbn(const QString &isbn, BookRecord &record);
    // The older NDL JSON record (at least 12 digits), at its own configured address.
    LookupOutcome lookupNdlJson(const QString &isbn, BookRecord &record);
    // The quick registration's NDL source: the JSON record while its service
    // is configured, otherwise NDL OpenSearch by ISBN.
    LookupOutcome lookupNdlForQuickRegistration(const QString &isbn, BookRecord &record);
    bool hasNdlJsonService() const { return !settings().ndlJsonUrl.isEmpty(); }

    // Clears the result (except its ISBN) and fills it from the first record
    // of an OpenSearch answer, or from one entry kept in wk.memo.
    void parseNdlOpenSearch(QStringView text);

    // Clears the result (except its ISBN) and fills it from a decoded Rakuten answer.
    void parseRakutenAnswer(QStringView answer);

    // Completes the result from the dcndl record of the book identifier and applies it.
    LookupOutcome readNdlDcndlRecord(const QString &identifier, const QString &isbnText, BookRecord &record);
    // The same in its three steps, for callers that must not touch the record
    // before the record has arrived. fetchDcndl: nullopt means the action stops.
    std::optional<QString> fetchDcndl(const QString &identifier);
    void completeFromDcndl(QStringView answer);
    // Sets the result's ISBN from isbnText and applies; the title check is the caller's.
    void finishDcndl(const QString &isbnText, BookRecord &record);

    // Searches NDL by title, creator and publisher (any may be empty) into the
    // pick list wk of the settings database. Applied here means "searched";
    // the rows are in wk.
    LookupOutcome searchNdlByTitle(const QString &title, const QString &creator, const QString &publisher);

    // Copies the result into the empty fields of the record; never posts.
    void applyLookupResult(BookRecord &record);

    // The address of an NDL book page, for the browser.
    QUrl ndlBookPage(const QString &identifier) const;

private:
    // The ISBN-13 of a stored twelve-digit ISBN; nullopt (message shown) when it has no check digit.
    std::optional<QString> thirteenDigits(const QString &isbn);
    // The answer as text in the CP932 repertoire; nullopt (after showing the
    // decoder's error) when it is not UTF-8.
    std::optional<QString> decode(const QByteArray &body);

    Database &settingsDb_;
    Downloader &downloader_;
    Prompter &prompter_;
    QString accessKeyFile_;
    LookupResult result_;
    bool rakutenNoIdTold_ = false;
};

}  // namespace soramiru
