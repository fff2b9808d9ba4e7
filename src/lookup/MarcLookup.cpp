/*
 * Copies one MARC record, found by ISBN, into the current book, and holds the text rules the title
 * search uses too. A lookup clears the shared result, opens a new server, turns the ISBN into a
 * search key and accepts exactly one hit. The values then take two routes: most go into the
 * LookupResult owned by lookup_, which applyLookupResult() brings to the record, while subtitle,
 * call number, class text, division and colour are written straight to the record. Each failure
 * returns before record.edit(), so the record stays untouched although the shared result is
 * already cleared.
 */
#include "lookup/MarcLookup.h"

#include "core/text/Cp932.h"
#include "core/text/Isbn.h"

#include <cmath>

namespace soramiru {
namespace marc {

// Weights the digits 10 down to 2 and takes the distance to the next multiple of 11. For 123456789
// the sum is 210, 210 % 11 is 1 and 11 - 1 gives 10, so the character is X.
QChar isbn10CheckChar(QStringView nine)
{
    int sum = 0;
    for (qsizetype i = 0; i < 9 && i < nine.size(); ++i)
        sum += (nine[i].unicode() - u'0') * int(10 - i);
    const int check = 11 - sum % 11;
    if (check == 10)
        return u'X';
    if (check == 11)
        return u'0';
    return QChar(u'0' + check);
}

// Eats the text from the front; n counts the places filled so far. A name of 40 bytes takes one
// place with its first 30 bytes and a second one with the other 10.
std::array<QString, 4> splitAuthors(const QString &authors)
{
    std::array<QString, 4> out;
    QString a = authors;
    std::size_t n = 0;
    while (!a.isEmpty() && n < out.size()) {
        // A separator at the front is dropped without using a place, so a leading or doubled "//"
        // gives no blank author.
        if (a.startsWith(u"//")) {
            a.remove(0, 2);
            continue;
        }
        const qsizetype sep = a.indexOf(u"//");
        QString part;
        // The separator counts when it starts at byte 30 or earlier.
        if (sep >= 0 && cp932::byteLength(QStringView(a).first(sep)) + 1 <= 30)
            part = a.left(sep);
        else
            part = cp932::truncateToBytes(a, 30);
        // An empty part would remove nothing from a, and the loop would never end.
        if (part.isEmpty())
            break;
        a.remove(0, part.size());
        out[n++] = part;
    }
    return out;
}

// "913.6" gives classNumber 913.6, division 910, classText and callClass "913" and labelColour 9.
// "E" and "Y" are first turned into 913 and 933, so the same arithmetic serves them; just
// callClass and the colour differ.
ClassInfo reduceClass(const QString &classification)
{
    ClassInfo info;
    QString c = classification;
    if (c == u"E") {
        info.pictureBook = true;
        c = QStringLiteral("913");
    } else if (c == u"Y") {
        info.foreignBook = true;
        c = QStringLiteral("933");
    }
    QString kept;
    for (const QChar ch : c)
        if (ch == u'.' || (ch >= u'0' && ch <= u'9'))
            kept += ch;

    // With no digit or dot left, the number and division keep their 0, which gives class text "0"
    // and call class "000".
    if (!kept.isEmpty()) {
        bool ok = kept.count(u'.') <= 1 && kept != u".";
        const double f = ok ? kept.toDouble(&ok) : 0;
        // Beyond any class number: read like a text that is no number.
        if (ok && f < 1e9) {
            info.classNumber = f;
            info.division = int(std::floor(f / 10)) * 10;
        } else {
            // Two dots, a lone dot or a huge number end up here. The limit also keeps the
            // conversions to int and qint64 within range.
            info.classNumber = 990;
            info.division = 990;
        }
    }
    // The cast drops the decimals: "007.3" becomes 7, so classText is "7" while callClass is
    // padded to "007".
    const auto whole = static_cast<qint64>(info.classNumber);
    info.classText = QString::number(whole);
    if (info.pictureBook)
        info.callClass = QStringLiteral(u"絵本");
    else if (info.foreignBook)
        info.callClass = QStringLiteral(u"洋書");
    else
        info.callClass = QString::asprintf("%.3lld", static_cast<long long>(whole));
    // Colours 11 and 12 lie outside the 0 to 9 that a class of up to three digits gives, so the
    // two special kinds stay distinct.
    info.labelColour = info.pictureBook ? 11 : info.foreignBook ? 12 : info.division / 100;
    return info;
}

QString callNumber(const ClassInfo &cls, const QString &authorReading, const QString &volumeMark)
{
    // Two bytes of CP932 hold one full-width kana or two half-width ones: "913", "ナツメ" and "1"
    // give "913-ナ-1". The hyphens stay even when the reading or the mark is empty.
    return cls.callClass + u'-' + cp932::truncateToBytes(authorReading, 2) + u'-' + volumeMark;
}

void putText(BookRecord &record, const QString &field, const QString &value)
{
    record.setValue(field, value.isEmpty() ? QVariant() : QVariant(cp932::toRepertoire(value)));
}

}  // namespace marc

MarcLookup::MarcLookup(BookLookup &lookup, Prompter &prompter, MarcServerFactory factory,
                       std::function<QString()> databasePath)
    : lookup_(lookup), prompter_(prompter), factory_(std::move(factory)), databasePath_(std::move(databasePath))
{
}

std::unique_ptr<MarcServer> MarcLookup::connect()
{
    std::unique_ptr<MarcServer> server = factory_ ? factory_() : nullptr;
    try {
        // Thrown inside the try so that a missing factory or a null server ends in the same
        // message as a failed open().
        if (!server)
            throw MarcConnectionError();
        server->setDatabasePath(databasePath_ ? databasePath_() : QString());
        server->open();
    } catch (const MarcConnectionError &) {
        prompter_.inform(marcmsg::kCannotConnect);
        return nullptr;
    }
    return server;
}

LookupOutcome MarcLookup::lookupMarcByIsbn(const QString &isbn, BookRecord &record)
{
    LookupResult &r = lookup_.result();
    r.clearExceptIsbn();
    const std::unique_ptr<MarcServer> server = connect();
    if (!server)
        return LookupOutcome::Failed;
    // Declared after server and therefore destroyed before it: close() runs on every return below
    // while the object still exists.
    struct Closer {
        MarcServer &s;
        ~Closer() { s.close(); }
    } closer{*server};

    // Skips the three-digit prefix and leaves out the check digit, so 12 and 13 digits give the
    // same nine. Anything shorter or with a non-digit in these places fails without a message.
    const QString nine = isbn.mid(3, 9);
    if (nine.size() != 9 || !std::all_of(nine.cbegin(), nine.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return LookupOutcome::Failed;
    // The check digit is computed from the first twelve digits even when a thirteenth was given,
    // so both lengths search with the same key.
    if (isbn.startsWith(u"979")) {
        // No ISBN-10 exists for these; the database knows them by all thirteen digits.
        server->setIsbn(isbn.left(12) + QChar(u'0' + ean13CheckDigit(isbn.left(12))));
    } else {
        server->setIsbn(nine + marc::isbn10CheckChar(nine));
    }
    server->search();
    if (server->hasError()) {
        prompter_.inform(marcmsg::kSearchError + server->errorText());
        return LookupOutcome::Failed;
    }
    // Several hits count as not found too, since nothing here lets the user choose between them.
    if (server->hitCount() != 1) {
        prompter_.inform(marcmsg::kNotFound);
        return LookupOutcome::Failed;
    }

    const marc::ClassInfo cls = marc::reduceClass(server->classification());
    const std::array<QString, 4> authors = marc::splitAuthors(server->authors());
    record.edit();

    // Cuts to 60 bytes, which is 30 full-width characters, before the conversion to the CP932
    // repertoire.
    const auto cut60 = [](const QString &s) { return cp932::toRepertoire(cp932::truncateToBytes(s, 60)); };
    r.seriesTitle = cut60(server->seriesTitle());
    r.title = cut60(server->title());
    r.subtitle = cut60(server->subtitle());
    marc::putText(record, QStringLiteral("syomei3"), r.subtitle);
    r.titleReading = cp932::toRepertoire(server->titleReading());
    r.authorReading = cp932::toRepertoire(server->authorReading());
    for (int i = 0; i < 4; ++i)
        r.authors[i] = cp932::toRepertoire(authors[i]);
    r.publisher = cp932::toRepertoire(server->publisher());
    r.year = cp932::toRepertoire(server->publicationYear());
    r.size = cp932::toRepertoire(server->size());
    r.pages = cp932::toRepertoire(server->pages());
    r.price = cp932::toRepertoire(server->price());

    // From here to the label colour the old values are overwritten whether or not the record had
    // any.
    marc::putText(record, QStringLiteral("seikyu"), marc::callNumber(cls, server->authorReading(), server->volumeMark()));
    marc::putText(record, QStringLiteral("biko"), cls.classText);
    record.setValue(QStringLiteral("NDC_ID"), double(cls.division));
    record.setValue(QStringLiteral("yobi1_ID"), cls.labelColour);

    lookup_.applyLookupResult(record);
    // Tested after the result is applied, so the default of 1 goes in just where the field is
    // still empty.
    if (record.isEmpty(QStringLiteral("HKN_ID")))
        record.setValue(QStringLiteral("HKN_ID"), 1);
    return LookupOutcome::Applied;
}

}  // namespace soramiru
