#pragma once
// Filling the current book from the MARC database: by ISBN for the
// registration windows, and the rules the MARC title search shares with it
// (splitting the authors text, reducing the class to a call number).

#include "core/ui/Prompter.h"
#include "lookup/BookLookup.h"
#include "lookup/BookRecord.h"
#include "lookup/MarcServer.h"

#include <QString>

#include <array>
#include <functional>

namespace soramiru {

namespace marcmsg {
inline const QString kCannotConnect = QStringLiteral(
    u"日書連MARCのデータに接続できません。原因は次のようなことが考えられます。\r\n"
    u"　①　司書ツールがインストールされていますか。\r\n"
    u"　②　司書ツールのバージョンが2006年以前の場合は別紙説明書のような操作を行ってください。");
inline const QString kSearchError = QStringLiteral(u"検索中にエラーが発生しました。\r\n");
inline const QString kNotFound = QStringLiteral(u"該当する図書がありませんでした。");
inline const QString kWindowNotFound = QStringLiteral(u"該当する図書がありません。");
}  // namespace marcmsg

namespace marc {

// ISBN-10 check character of nine digits: "X" for 10, "0" for 11.
QChar isbn10CheckChar(QStringView nineDigits);

// Authors 1 to 4 from the server's "//"-separated text; a name longer than
// 30 bytes of CP932 fills two or more places. Further names are dropped.
std::array<QString, 4> splitAuthors(const QString &authors);

struct ClassInfo {
    bool pictureBook = false;  // "E"
    bool foreignBook = false;  // "Y"
    double classNumber = 0;    // f
    int division = 0;          // d: NDC_ID
    QString classText;         // t: biko
    QString callClass;         // "絵本", "洋書" or t with at least three digits
    int labelColour = 0;       // yobi1_ID
};
ClassInfo reduceClass(const QString &classification);

// callClass-reading-volume, the reading cut to its first two bytes.
QString callNumber(const ClassInfo &cls, const QString &authorReading, const QString &volumeMark);

// Writes a text field; an empty text leaves the field empty (null).
void putText(BookRecord &record, const QString &field, const QString &value);

}  // namespace marc

class MarcLookup {
public:
    // databasePath is read at every lookup, so a changed setting takes effect at once.
    MarcLookup(BookLookup &lookup, Prompter &prompter, MarcServerFactory factory,
               std::function<QString()> databasePath);

    // isbn: the digits of the registration window, 12 or 13 of an ISBN-13.
    // Fills the empty fields and replaces subtitle, call number, class text,
    // class division and label colour. Never Aborted.
    LookupOutcome lookupMarcByIsbn(const QString &isbn, BookRecord &record);

    Prompter &prompter() const { return prompter_; }
    QString databasePath() const { return databasePath_(); }
    // A server with the path set and opened; null after the connection
    // message has been shown.
    std::unique_ptr<MarcServer> connect();

private:
    BookLookup &lookup_;
    Prompter &prompter_;
    MarcServerFactory factory_;
    std::function<QString()> databasePath_;
};

}  // namespace soramiru
