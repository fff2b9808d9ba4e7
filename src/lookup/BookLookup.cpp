/*
 * Fetches book data from NDL Search or Rakuten Books and turns it into field values of a book
 * record. A lookup builds an address from the settings, downloads and decodes the answer, picks
 * values out with a forward-moving Cursor into the shared result_, and ends in applyLookupResult,
 * which writes to the record. NDL by ISBN merges two answers: parseNdlOpenSearch has to come
 * first, because it clears result_ and supplies the title, and completeFromDcndl then improves
 * what is there. searchNdlByTitle leaves result_ alone and fills the pick list table instead.
 */
#include "lookup/BookLookup.h"

#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/text/Cp932.h"
#include "core/text/Isbn.h"
#include "core/text/KanaWidth.h"
#include "core/text/SjisText.h"
#include "core/text/Splitting.h"
#include "core/text/TextErrors.h"
#include "core/text/Utf8Url.h"
#include "lookup/Markers.h"

namespace soramiru {
namespace {

using markers::Cursor;

// Values of the answers that replace commas by blanks keep that rule even
// when a comma arrives as a character reference or escape.
QString dcndlText(QStringView raw) { return commaToSpace(markers::xmlText(raw)); }
QString jsonClean(QStringView raw) { return commaToSpace(markers::jsonText(raw)); }

// Keeps ASCII digits alone; a full-width digit is dropped like any other character.
QString digitsOnly(QStringView s)
{
    QString out;
    for (const QChar c : s)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// The decimal point goes too, so "913.6" becomes "9136"; the class is then read from the leading
// digits.
QString commasAndDigits(QStringView s)
{
    QString out;
    for (const QChar c : s)
        if ((c >= u'0' && c <= u'9') || c == u',')
            out += c;
    return out;
}

// The first number of a price text. Digit groups split by a thousands
// separator (a comma, or the blank a comma became) still make one number, so
// "1,200円(税別)" is 1200, not 1.
QString firstNumber(QStringView s)
{
    // The bounds test inside lets the loop below look up to four characters ahead without running
    // off the end of a short text.
    const auto isDigit = [&s](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    qsizetype i = 0;
    while (i < s.size() && !isDigit(i))
        ++i;
    QString out;
    while (isDigit(i)) {
        out += s[i++];
        const bool separator = i < s.size() && (s[i] == u',' || s[i] == u' ');
        // A separator is skipped when exactly three digits follow it: "1,200" reads on to 1200,
        // while in "12 2019" four digits follow the blank, so the number ends at 12.
        if (separator && isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3) && !isDigit(i + 4))
            ++i;
    }
    return out;
}

// Extents name the size in centimetres; old records write the unit as the
// single square character, which the "cm" removal must see too.
QString extentText(const QString &value)
{
    // Lower case also matters to lookupNdlJson, which splits the extent at a small "p".
    return toHalfWidth(value).toLower().replace(u'\u339D', QStringLiteral("cm"));
}

void removeFirst(QString &text, QStringView what)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.remove(at, what.size());
}

void replaceIfAny(QString &target, const QString &value)
{
    // An empty value leaves the target as it was, so a second answer that lacks an element does
    // not wipe out what the first one gave.
    if (!value.isEmpty())
        target = value;
}

// Encoded for a query value; ":" kept as the OAI identifier is written.
QString queryValue(const QString &value, const QByteArray &keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
}

QUrl encodedUrl(const QString &text)
{
    // Strict mode does not repair a malformed address, so the values put into the text must be
    // percent-encoded beforehand.
    return QUrl(text, QUrl::StrictMode);
}

// A book path from an answer may only name a book, never another place.
bool isPlainBookPath(QStringView path)
{
    // An empty path is refused as well, which is how a caller's failed search for the link ends up
    // here. Since "?", "#", "%" and ":" are not among the accepted characters, the path cannot add
    // a query, a fragment or an escape to the address it is appended to.
    if (path.isEmpty() || path.size() > 200 || path.contains(u".."))
        return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
                        || u == '_' || u == '/' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

BookLookup::BookLookup(Database &settings, Downloader &downloader, Prompter &prompter, QString accessKeyFile)
    : settingsDb_(settings), downloader_(downloader), prompter_(prompter), accessKeyFile_(std::move(accessKeyFile))
{
}

LookupSettings BookLookup::settings() const
{
    // Loaded anew on each call; this object keeps no copy, so a lookup takes its own snapshot at
    // the start and uses that throughout.
    return LookupSettings::load(settingsDb_, accessKeyFile_);
}

QString decodeAnswer(QByteArrayView body)
{
    // Only a real byte-order mark is dropped; an answer without one loses nothing.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // The trip through Shift_JIS and back limits the text to characters the CP932 fields can hold.
    // utf8ToSjis is also the step that rejects an answer that is not UTF-8.
    return cp932::decode(utf8ToSjis(body));
}

std::optional<QString> BookLookup::decode(const QByteArray &body)
{
    // Only Utf8Error becomes a message and nullopt; another exception passes on to the caller.
    try {
        return decodeAnswer(body);
    } catch (const Utf8Error &e) {
        prompter_.inform(e.message());
        return std::nullopt;
    }
}

// Works in two downloads: the OpenSearch answer gives the title and the book's identifier, and the
// dcndl record reached through that identifier refines the other values.
LookupOutcome BookLookup::lookupNdlByIsbn(const QString &isbn, BookRecord &record)
{
    // A lookup that finds no book must not apply what an earlier one left behind.
    result_.clearExceptIsbn();
    try {
        // A bad ISBN throws before the assignment, so result_.isbn then still holds the earlier
        // number although the other values are cleared.
        result_.isbn = isbnTo13(isbn);
    } catch (const ConversionError &e) {
        prompter_.inform(e.message());
        return LookupOutcome::Aborted;
    }
    const LookupSettings s = settings();
    const Download answer =
        downloader_.get(encodedUrl(s.ndlSearchUrl + QStringLiteral("/api/opensearch?isbn=") + queryValue(result_.isbn)));
    if (!answer.ok) {
        prompter_.inform(lookupmsg::kNdlA);
        return LookupOutcome::Failed;
    }
    const auto text = decode(answer.body);
    if (!text)
        return LookupOutcome::Aborted;

    // One ISBN may answer several records; the first one is the book.
    Cursor link(markers::firstItem(*text));
    // The cursor stops just behind the "/books/" of the link, so the text up to the closing tag is
    // the identifier alone. Without such a link nothing is parsed, the result stays empty and the
    // lookup ends as Failed.
    if (link.find(QString(s.ndlSearchUrl + QStringLiteral("/books/")))) {
        const QString identifier = link.upTo(u"</link>").toString();
        parseNdlOpenSearch(*text);
        // Only Aborted stops here. Failed means that the title is empty, and a record with just a
        // series title can still be applied below. After Applied, the second apply finds the
        // filled fields occupied and leaves them.
        if (readNdlDcndlRecord(identifier, result_.isbn, record) == LookupOutcome::Aborted)
            return LookupOutcome::Aborted;
    }
    if (!result_.title.isEmpty() || !result_.seriesTitle.isEmpty()) {
        applyLookupResult(record);
        return LookupOutcome::Applied;
    }
    prompter_.inform(lookupmsg::kNdl);
    return LookupOutcome::Failed;
}

// Element order in the answer is not relied on: the cursor goes back to the start before most
// values. The volume is the exception, being looked for after the title.
void BookLookup::parseNdlOpenSearch(QStringView text)
{
    using markers::xmlText;
    result_.clearExceptIsbn();
    LookupResult &r = result_;
    Cursor c(markers::firstItem(text));

    r.seriesTitle = xmlText(c.element(u"<dcndl:seriesTitle>"));

    c.reset();
    const QString t = xmlText(c.element(u"<dc:title>"));
    // Other title information follows " : "; a colon without the spaces
    // belongs to the proper title ("ストラング:線形代数イントロダクション").
    static const QString kTitleSeparator = QStringLiteral(" : ");
    if (const qsizetype colon = t.indexOf(kTitleSeparator); colon >= 0) {
        r.title = t.left(colon);
        r.subtitle = trimSpaces(QStringView(t).sliced(colon + kTitleSeparator.size()), u"L");
    } else {
        r.title = t;
    }
    // The volume is joined to the subtitle: title "A : B" with volume "2" gives title "A" and
    // subtitle "B 2", while plain "A" with volume "2" gives subtitle "2".
    const QString volume = xmlText(c.element(u"<dcndl:volume>"));
    r.subtitle = r.subtitle.isEmpty() ? volume : r.subtitle + u' ' + volume;

    c.reset();
    r.titleReading = xmlText(c.element(u"<dcndl:titleTranscription>"));

    c.reset();
    // The cursor is not reset inside the loop, so each pass takes the next creator; a reset here
    // would give the first author several times. The readings below work the same way.
    for (QString &author : r.authors)
        author = xmlText(c.element(u"<dc:creator>"));

    c.reset();
    QStringList readings;
    for (int i = 0; i < 4; ++i)
        readings << xmlText(c.element(u"<dcndl:creatorTranscription>"));
    r.authorReading = readings.join(u' ');

    c.reset();
    r.publisher = xmlText(c.element(u"<dc:publisher>"));
    c.reset();
    r.year = toHalfWidth(xmlText(c.element(u"<dcterms:issued>")));
    c.reset();
    r.price = toHalfWidth(xmlText(c.element(u"<dcndl:price>")));

    c.reset();
    // Newest classification first; the first one with a value wins, and the unnumbered "NDC" is
    // the last resort.
    for (const char16_t *type : {u"NDC10", u"NDC9", u"NDC8", u"NDC"}) {
        const QString open = QStringLiteral("<dc:subject xsi:type=\"dcndl:") + QString::fromUtf16(type) + QStringLiteral("\">");
        r.ndc = xmlText(c.bounded(open, u"</dc:subject>"));
        if (!r.ndc.isEmpty())
            break;
    }
    r.ndc = toHalfWidth(r.ndc);

    c.reset();
    QString extent = extentText(xmlText(c.element(u"<dc:extent>")));
    // "300p ; 21cm" has its semicolon at index 5: pages become "300p ", then 5 + 2 characters are
    // removed, which leaves "21cm" and finally size "21". Without a semicolon the whole text
    // counts as pages.
    if (const qsizetype semi = extent.indexOf(u';'); semi >= 0) {
        r.pages = extent.left(semi);
        extent.remove(0, semi + 2);
        removeFirst(extent, u"cm");
        r.size = extent;
    } else {
        r.pages = extent;
    }
}

// Gives nullopt both for a failed download and for an answer that is not UTF-8; of the two, only
// the second shows a message here. Neither result_ nor a record is touched.
std::optional<QString> BookLookup::fetchDcndl(const QString &identifier)
{
    const LookupSettings s = settings();
    const QString oaiId = QStringLiteral("oai:") + s.ndlOaiRepository + u':' + identifier;
    const Download answer = downloader_.get(
        encodedUrl(s.ndlSearchUrl + QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=")
                   + queryValue(oaiId, ":")));
    if (!answer.ok)
        return std::nullopt;
    return decode(answer.body);
}

// Overwrites values from OpenSearch where the dcndl record has its own and keeps the rest. Title,
// subtitle and title reading are not read here, so they must already be in result_.
void BookLookup::completeFromDcndl(QStringView answer)
{
    LookupResult &r = result_;
    const QString text = commaToSpace(answer);
    Cursor c(text);

    replaceIfAny(r.seriesTitle, dcndlText(c.nested(u"<dcndl:seriesTitle>", u"<rdf:value>")));

    c.reset();
    // The four authors are replaced as a set or not at all. Once the first is found, the other
    // three are overwritten even with empty text, so names from the two answers do not mix. The
    // readings follow the same rule.
    if (const QString first = dcndlText(c.element(u"<dc:creator>")); !first.isEmpty()) {
        r.authors[0] = first;
        for (int i = 1; i < 4; ++i)
            r.authors[i] = dcndlText(c.element(u"<dc:creator>"));
    }

    c.reset();
    if (const QString first = dcndlText(c.nested(u" <dcterms:creator>", u"<dcndl:transcription>")); !first.isEmpty()) {
        QStringList readings{first};
        for (int i = 1; i < 4; ++i)
            readings << dcndlText(c.nested(u" <dcterms:creator>", u"<dcndl:transcription>"));
        r.authorReading = readings.join(u' ');
    }

    c.reset();
    replaceIfAny(r.publisher, dcndlText(c.nested(u"<dcterms:publisher>", u"<foaf:name>")));
    c.reset();
    replaceIfAny(r.year, dcndlText(c.element(u"<dcterms:date>")));
    r.year = toHalfWidth(r.year);
    c.reset();
    replaceIfAny(r.price, dcndlText(c.element(u"<dcndl:price>")));
    r.price = toHalfWidth(r.price);

    c.reset();
    QString extent = extentText(dcndlText(c.element(u"<dcterms:extent>")));
    // "300p ; 21cm" gives pages "300p " and size "21". Unlike in parseNdlOpenSearch, a text
    // without a semicolon is taken as the size, and the pages found earlier stay.
    if (const qsizetype semi = extent.indexOf(u';'); semi >= 0) {
        replaceIfAny(r.pages, extent.left(semi));
        extent.remove(0, semi + 2);
    }
    removeFirst(extent, u"cm");
    replaceIfAny(r.size, extent);
    r.pages = toHalfWidth(r.pages);
    r.size = toHalfWidth(r.size);

    QString ndc;
    // The class is first looked for at the end of a resource address: from /ndc10/913.6"/> the
    // text between the markers is 913.6. The reset is needed because each path is searched from
    // the start of the record.
    for (const char16_t *path : {u"/ndc10/", u"/ndc9/", u"/ndc8/", u"/ndc/"}) {
        c.reset();
        ndc = dcndlText(c.bounded(QStringView(path), u"\"/>"));
        if (!ndc.isEmpty())
            break;
    }
    // Tried only when no address gave a class; the class then stands as text behind a type
    // attribute. The check at the top of the loop ends it as soon as a value is found.
    for (const char16_t *type : {u"NDC10", u"NDC9", u"NDC8", u"NDC"}) {
        if (!ndc.isEmpty())
            break;
        c.reset();
        ndc = dcndlText(c.bounded(QString(QString::fromUtf16(type) + QStringLiteral("\">")), u"</"));
    }
    replaceIfAny(r.ndc, toHalfWidth(ndc));

    // parseNdlOpenSearch leaves the content empty, so the abstract normally lands here; a content
    // that is already set wins.
    if (r.content.isEmpty()) {
        c.reset();
        r.content = dcndlText(c.element(u"<dcterms:abstract>"));
    }
}

void BookLookup::finishDcndl(const QString &isbnText, BookRecord &record)
{
    QString digits = isbnText;
    // Printed ISBNs carry hyphens, which are taken out before the conversion. If that fails, the
    // emptied ISBN is passed over when the result is applied.
    digits.remove(u'-');
    try {
        result_.isbn = isbnTo13(digits);
    } catch (const ConversionError &) {
        // An ISBN the service printed oddly must not cost the rest of the book.
        result_.isbn.clear();
    }
    applyLookupResult(record);
}

LookupOutcome BookLookup::readNdlDcndlRecord(const QString &identifier, const QString &isbnText, BookRecord &record)
{
    const auto answer = fetchDcndl(identifier);
    if (!answer)
        return LookupOutcome::Aborted;
    // Both early returns come before finishDcndl, so the record is untouched unless a title is
    // present. That title comes from an earlier parse, since completeFromDcndl does not set one.
    completeFromDcndl(*answer);
    if (result_.title.isEmpty()) {
        prompter_.inform(lookupmsg::kBook);
        return LookupOutcome::Failed;
    }
    finishDcndl(isbnText, record);
    return LookupOutcome::Applied;
}

std::optional<QString> BookLookup::thirteenDigits(const QString &isbn)
{
    // The stored twelve digits and their check digit; a bad ISBN stops the action.
    const QString twelve = isbn.left(12);
    try {
        return twelve + QChar(u'0' + ean13CheckDigit(twelve));
    } catch (const ConversionError &e) {
        prompter_.inform(e.message());
        return std::nullopt;
    }
}

// The outcomes differ on purpose of use: a bad ISBN, a failed download or an unreadable answer
// gives Aborted, while a missing application id or an answer without a title gives Failed.
LookupOutcome BookLookup::lookupRakutenByIsbn(const QString &isbn, BookRecord &record)
{
    const auto isbn13 = thirteenDigits(isbn);
    if (!isbn13)
        return LookupOutcome::Aborted;
    const LookupSettings s = settings();
    if (s.rakutenApplicationId.isEmpty()) {
        // A school that has not registered with Rakuten hears it once a run;
        // the entry goes on (with NDL in the combined choices).
        if (!rakutenNoIdTold_)
            prompter_.inform(lookupmsg::kRakutenNoId);
        rakutenNoIdTold_ = true;
        return LookupOutcome::Failed;
    }
    QString url = s.rakutenUrl + QStringLiteral("/services/api/BooksBook/Search/20170404?format=json&isbn=") + *isbn13
                  + QStringLiteral("&booksGenreId=001&applicationId=") + queryValue(s.rakutenApplicationId);
    // The access key is optional; without one the parameter is left out instead of being sent
    // empty.
    if (!s.rakutenAccessKey.isEmpty())
        url += QStringLiteral("&accessKey=") + queryValue(s.rakutenAccessKey);
    const Download answer = downloader_.get(encodedUrl(url));
    if (!answer.ok) {
        prompter_.inform(lookupmsg::kRakutenA);
        return LookupOutcome::Aborted;
    }
    const auto decoded = decode(answer.body);
    if (!decoded)
        return LookupOutcome::Aborted;
    parseRakutenAnswer(*decoded);
    if (result_.title.isEmpty()) {
        prompter_.inform(lookupmsg::kRakutenB);
        return LookupOutcome::Failed;
    }
    applyLookupResult(record);
    return LookupOutcome::Applied;
}

void BookLookup::parseRakutenAnswer(QStringView answer)
{
    result_.clearExceptIsbn();
    // Turning commas into blanks also changes the JSON punctuation between members, so the markers
    // used below must not contain a comma.
    const QString text = commaToSpace(answer);
    LookupResult &r = result_;
    Cursor c(text);
    using markers::textKey;

    r.authorReading = jsonClean(c.jsonValue(textKey(u"authorKana")));
    c.reset();
    // No quote in front: the marker is the end of any name ending in "author".
    QString authors = jsonClean(c.jsonValue(u"author\":\""));
    c.reset();
    r.subtitle = jsonClean(c.jsonValue(textKey(u"subTitle")));
    c.reset();
    r.title = jsonClean(c.jsonValue(textKey(u"title")));
    c.reset();
    r.content = jsonClean(c.jsonValue(textKey(u"itemCaption")));
    c.reset();
    r.publisher = jsonClean(c.jsonValue(textKey(u"publisherName")));
    c.reset();
    r.year = jsonClean(c.jsonValue(textKey(u"salesDate")));
    c.reset();
    // The price is a bare number running to the next quote. The service spells
    // the name "itemPrice"; the capitalised form is tried first for older answers.
    if (c.find(u"\"ItemPrice\":") || c.find(u"\"itemPrice\":"))
        r.price = markers::jsonText(c.upTo(u"\""));
    c.reset();
    r.url = jsonClean(c.jsonValue(textKey(u"itemUrl")));

    // Authors arrive in one string split by "/". "A/B" puts A and B in the first two places and
    // empties the rest, so the fourth stays blank; with "A/B/C/D/E" the fourth place takes the
    // remainder "D/E".
    for (int i = 0; i < 3; ++i) {
        const qsizetype slash = authors.indexOf(u'/');
        if (slash < 0) {
            r.authors[i] = authors;
            authors.clear();
            break;
        }
        r.authors[i] = authors.left(slash);
        authors.remove(0, slash + 1);
    }
    r.authors[3] = authors;
}

// Needs two downloads: the search answer is used just to find the path of the book page, and that
// page's .json form holds the values.
LookupOutcome BookLookup::lookupNdlJson(const QString &isbn, BookRecord &record)
{
    const auto isbn13 = thirteenDigits(isbn);
    if (!isbn13)
        return LookupOutcome::Aborted;
    const LookupSettings s = settings();
    if (s.ndlJsonUrl.isEmpty()) {
        prompter_.inform(lookupmsg::kNdlB);
        return LookupOutcome::Aborted;
    }
    const Download search =
        downloader_.get(encodedUrl(s.ndlJsonUrl + QStringLiteral("/api/opensearch?isbn=") + *isbn13));
    if (!search.ok) {
        prompter_.inform(lookupmsg::kNdlB);
        return LookupOutcome::Aborted;
    }
    const auto searchText = decode(search.body);
    if (!searchText)
        return LookupOutcome::Aborted;

    const QString bookPage = s.ndlJsonUrl + QStringLiteral("/books");
    const qsizetype at = searchText->indexOf(bookPage);
    const qsizetype end = at < 0 ? -1 : searchText->indexOf(u"-00", at);
    // The path runs from behind "/books" through the first "-00" after it, the 3 being the length
    // of "-00". With the match at 10, a 30-character prefix and "-00" at 46, the slice starts at
    // 40 and has 9 characters. It is a view into searchText, which must stay alive until the
    // second address is built.
    const QStringView path =
        end < 0 ? QStringView() : QStringView(*searchText).sliced(at + bookPage.size(), end + 3 - at - bookPage.size());
    if (!isPlainBookPath(path)) {
        prompter_.inform(lookupmsg::kNdlA);
        return LookupOutcome::Aborted;
    }
    const Download recordAnswer = downloader_.get(encodedUrl(bookPage + path + QStringLiteral(".json")));
    if (!recordAnswer.ok) {
        prompter_.inform(lookupmsg::kNdlA);
        return LookupOutcome::Aborted;
    }

    // The author readings below are appended with +=, so without this clearing they would grow on
    // those of an earlier lookup.
    result_.clearExceptIsbn();
    const auto decoded = decode(recordAnswer.body);
    if (!decoded)
        return LookupOutcome::Aborted;
    const QString text = commaToSpace(*decoded);
    LookupResult &r = result_;
    using markers::listKey;
    using markers::objectListKey;
    using markers::textKey;
    Cursor c(text);  // never reset: each value is looked for after the one before

    const QString title = jsonClean(c.jsonValue(objectListKey(u"title")));
    // Lengths are CP932 bytes. A title of 40 full-width characters, 80 bytes, is split into 30 for
    // the title and 10 for the subtitle. If the first part stops at 59 bytes because a two-byte
    // character would not fit, the subtitle may take 61.
    if (cp932::byteLength(title) <= 60) {
        r.title = title;
    } else {
        r.title = cp932::truncateToBytes(title, 60);
        r.subtitle = cp932::truncateToBytes(title.mid(r.title.size()), 120 - cp932::byteLength(r.title));
    }
    r.titleReading = jsonClean(c.jsonValue(textKey(u"transcription")));
    r.seriesTitle = jsonClean(c.jsonValue(objectListKey(u"seriesTitle")));
    r.seriesTitle += jsonClean(c.jsonValue(listKey(u"edition")));

    // The creators are cut out as their own block with their own cursor, so looking for a further
    // name cannot run on into the publisher, whose object has a "name" too.
    const QString block = commaToSpace(c.bounded(u"\"creator\":[{", u"\"dc_creator\""));
    Cursor b(block);
    for (QString &author : r.authors) {
        author = jsonClean(b.jsonValue(textKey(u"name")));
        // Each reading brings its own separator, so two readings give "A/ B/ " with the separator
        // at the end as well.
        if (const QString reading = jsonClean(b.jsonValue(textKey(u"transcription"))); !reading.isEmpty())
            r.authorReading += reading + QStringLiteral("/ ");
    }

    r.publisher = jsonClean(c.jsonValue(u"\"publisher\":[{\"name\":\""));
    r.year = jsonClean(c.jsonValue(listKey(u"issued")));
    r.ndlc = jsonClean(c.jsonValue(listKey(u"NDLC")));
    for (const char16_t *name : {u"NDC8", u"NDC9", u"NDC"}) {
        r.ndc = jsonClean(c.jsonValue(QString(QString::fromUtf16(name) + QStringLiteral("\":[\""))));
        if (!r.ndc.isEmpty())
            break;
    }
    // The first number has to be picked here, because applyLookupResult strips everything but
    // digits: "1200円(税込1320円)" would otherwise turn into 12001320. The commas are already blanks,
    // which firstNumber accepts as separators.
    r.price = firstNumber(toHalfWidth(jsonClean(c.jsonValue(textKey(u"price")))));

    QString extent = extentText(jsonClean(c.jsonValue(listKey(u"extent"))));
    // In "300p ; 21cm" the "p" is at 3: pages become "300", and removing 3 + 4 characters drops "p
    // ; " as well, leaving "21cm".
    if (const qsizetype p = extent.indexOf(u'p'); p >= 0) {
        r.pages = extent.left(p);
        extent.remove(0, p + 4);
    }
    removeFirst(extent, u"cm");
    r.size = extent;

    if (r.title.isEmpty() && r.seriesTitle.isEmpty()) {
        prompter_.inform(lookupmsg::kNdlC);
        return LookupOutcome::Aborted;
    }
    applyLookupResult(record);
    return LookupOutcome::Applied;
}

LookupOutcome BookLookup::lookupNdlForQuickRegistration(const QString &isbn, BookRecord &record)
{
    return hasNdlJsonService() ? lookupNdlJson(isbn, record) : lookupNdlByIsbn(isbn, record);
}

// Searches with whichever of the three terms are given and stores one row for each entry found.
// Applied is also the outcome when the answer holds no entries, so an empty list is not an error
// here.
LookupOutcome BookLookup::searchNdlByTitle(const QString &title, const QString &creator, const QString &publisher)
{
    const LookupSettings s = settings();
    QString url = s.ndlSearchUrl + QStringLiteral("/api/opensearch?");
    const auto param = [&url](QStringView name, const QString &value) {
        // Terms are reduced to the CP932 repertoire before encoding. The "&" in front of the first
        // one follows the "?" directly and merely makes an empty parameter.
        if (!value.isEmpty())
            url += u'&' + name.toString() + u'=' + urlEncode(QStringView(cp932::toRepertoire(value)));
    };
    param(u"title", title);
    param(u"creator", creator);
    param(u"publisher", publisher);
    if (!title.isEmpty() && creator.isEmpty() && publisher.isEmpty())
        url += QStringLiteral("&cnt=100");

    // The list is rebuilt before the download, so after a failed search it is empty and does not
    // show the rows of the previous one.
    tables::drop(settingsDb_, schema::wkWithMemo().name);
    tables::create(settingsDb_, schema::wkWithMemo());

    const Download answer = downloader_.get(encodedUrl(url));
    if (!answer.ok) {
        prompter_.inform(lookupmsg::kNdl);
        return LookupOutcome::Failed;
    }
    const auto text = decode(answer.body);
    if (!text)
        return LookupOutcome::Aborted;

    using markers::xmlText;
    const QString link = QStringLiteral("<link>") + s.ndlSearchUrl + QStringLiteral("/books/");
    // The rows go in under one transaction, committed after the last entry.
    Transaction t(settingsDb_);
    tables::RowInserter insert(settingsDb_, schema::wkWithMemo().name,
                               {QStringLiteral("syomei"), QStringLiteral("cyosya"), QStringLiteral("publisher"),
                                QStringLiteral("URL"), QStringLiteral("memo"), QStringLiteral("ISBN")});
    Cursor c(*text);
    while (c.rest().contains(u"<item>")) {
        const QString entry = c.element(u"<item>");
        // An entry without a title ends the whole list, not just its own row. An empty entry stops
        // the loop here too, even if the remaining text still contains "<item>".
        if (!entry.contains(u"<title>"))
            break;
        Cursor e(entry);
        const QString syomei = xmlText(e.element(u"<title>"));
        e.reset();
        QString identifier;
        if (e.find(link))
            identifier = xmlText(e.upTo(u"</link>"));
        e.reset();
        const QString cyosya = xmlText(e.element(u"<author>"));
        e.reset();
        const QString publisherName = xmlText(e.element(u"<dc:publisher>"));
        e.reset();
        const QString isbn = xmlText(e.bounded(u"<dc:identifier xsi:type=\"dcndl:ISBN\">", u"</dc:identifier>"));
        // The values must follow the column order given to the inserter. The raw entry goes into
        // memo, from where parseNdlOpenSearch can read it later without another download.
        insert.insert({syomei, cyosya, publisherName, identifier, entry, isbn});
    }
    t.commit();
    return LookupOutcome::Applied;
}

void BookLookup::applyLookupResult(BookRecord &record)
{
    LookupResult &r = result_;
    // Applied to the result itself, not to a copy. A Rakuten price can carry the blank that a
    // comma became, and an NDL price its "円"; both are reduced to digits.
    r.price = digitsOnly(r.price);
    record.edit();

    // A field the user or an earlier source has filled is kept, and an empty value does not count
    // as an answer. This is what allows the result to be applied twice.
    const auto fill = [&record](const QString &field, const QString &value) {
        if (!value.isEmpty() && record.isEmpty(field))
            record.setValue(field, cp932::toRepertoire(value));
    };
    fill(QStringLiteral("syomei1"), r.seriesTitle);
    fill(QStringLiteral("syomei2"), r.title);
    fill(QStringLiteral("syomei3"), r.subtitle);
    fill(QStringLiteral("key1"), toHalfWidth(r.titleReading));
    // Stored back into the result because the call number below takes its first two characters
    // from this converted reading.
    r.authorReading = toHalfWidth(r.authorReading);
    fill(QStringLiteral("key2"), r.authorReading);
    for (int i = 0; i < 4; ++i)
        fill(QStringLiteral("cyosya%1").arg(i + 1), r.authors[i]);
    fill(QStringLiteral("syuppansya"), r.publisher);
    fill(QStringLiteral("syuppannen"), toHalfWidth(r.year));
    fill(QStringLiteral("ookisa"), toHalfWidth(r.size));
    fill(QStringLiteral("pageSuu"), toHalfWidth(r.pages));
    fill(QStringLiteral("kakaku"), toHalfWidth(r.price));
    fill(QStringLiteral("kenmei1"), r.content);
    fill(QStringLiteral("URL"), r.url);

    // The stored form is twelve characters: an ISBN-10 loses its own check digit too.
    QString isbn = r.isbn;
    // "4000000012" becomes "978" plus its first nine digits, "978400000001"; "9784000000017" is
    // cut to the same twelve. Other lengths pass unchanged.
    if (isbn.size() == 10)
        isbn = QStringLiteral("978") + isbn.left(9);
    else if (isbn.size() == 13)
        isbn.truncate(12);
    fill(QStringLiteral("ISBN"), isbn);

    const QString ndc = commasAndDigits(r.ndc);
    if (!ndc.isEmpty() && record.isEmpty(QStringLiteral("NDC_ID"))) {
        bool ok = false;
        const qlonglong n = ndc.toLongLong(&ok);
        // The class is padded to three digits and rounded down to its tens: "913.6" arrives as
        // "9136" and gives 910, "49" becomes "049" and gives 40. Text that does not convert counts
        // as 0.
        const QString padded = QString::asprintf("%.3lld", ok ? n : 0LL);
        record.setValue(QStringLiteral("NDC_ID"), QString(padded.left(2) + u'0').toDouble());
        // Taken from the unpadded digits, so "9136" gives main class 9.
        const QString first = digitsOnly(ndc).left(1);
        if (!first.isEmpty())
            record.setValue(QStringLiteral("yobi1_ID"), first.toInt());
        // Joins the first three characters of the class and the first two of the author reading,
        // each followed by a hyphen: "9136" with a reading starting "ｱｵ" gives "913-ｱｵ-".
        record.setValue(QStringLiteral("seikyu"), cp932::toRepertoire(QString(ndc.left(3) + u'-' + r.authorReading.left(2) + u'-')));
    }
    fill(QStringLiteral("biko"), ndc);
}

QUrl BookLookup::ndlBookPage(const QString &identifier) const
{
    return encodedUrl(settings().ndlSearchUrl + QStringLiteral("/books/") + queryValue(identifier));
}

}  // namespace soramiru
