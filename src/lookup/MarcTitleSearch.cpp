/*
 * Runs the title search in two separate server sessions. search() copies the hits into hits_ and
 * closes its server; fetch() later opens another one and finds the chosen book again by the record
 * key kept in the hit, so a row means something only against the latest hits_. The connection,
 * class, author and call number rules come from MarcLookup, but the values bypass its shared
 * LookupResult and go straight into the record, replacing what was there.
 */
#include "lookup/MarcTitleSearch.h"

#include "core/text/KanaWidth.h"

namespace soramiru {

QStringList MarcTitleSearch::headers()
{
    return {QStringLiteral("MRCn"), QStringLiteral(u"書名"), QStringLiteral(u"著者"), QStringLiteral(u"出版社"),
            QStringLiteral(u"出版年")};
}

// One width for each heading, in the same order; the record key column is just 2 wide and so
// practically hidden.
QList<int> MarcTitleSearch::columnWidths()
{
    return {2, 426, 307, 263, 64};
}

void MarcTitleSearch::search()
{
    const std::unique_ptr<MarcServer> server = marc_.connect();
    if (!server)
        return;
    server->setTitle(title);
    server->setPublisher(publisher);
    server->setAuthors(author);
    server->search();
    if (server->hasError()) {
        marc_.prompter().inform(marcmsg::kWindowNotFound);
        return;
    }
    // Cleared only after the error check, so that a failed search can't wipe the list on show.
    hits_.clear();
    for (int i = 0; i < server->hitCount(); ++i) {
        // The values must follow the order of Hit's fields. search() has already made the first
        // record current, so each record is read before moving on.
        hits_.push_back({server->recordKey(), server->title(), server->authors(), server->publisher(),
                         server->publicationYear()});
        server->nextRecord();
    }
    server->close();
    // Set even when there are no hits and not reset afterwards; fetch() checks the row itself.
    fetchEnabled_ = true;
}

// Each StayOpen return comes before record.edit(), so the book is unchanged whenever the window
// stays open.
MarcTitleSearch::After MarcTitleSearch::fetch(int row, BookRecord &record)
{
    if (row < 0 || row >= int(hits_.size()))
        return After::StayOpen;
    const std::unique_ptr<MarcServer> server = marc_.connect();
    if (!server)
        return After::StayOpen;
    server->setRecordKey(hits_[row].recordKey);
    server->search();
    // Nothing found is not a book to copy either.
    if (server->hasError() || server->hitCount() < 1)
        return After::StayOpen;

    const marc::ClassInfo cls = marc::reduceClass(server->classification());
    const std::array<QString, 4> authors = marc::splitAuthors(server->authors());
    record.edit();

    QString isbn = server->isbn();
    const bool digits13 =
        isbn.size() == 13 && std::all_of(isbn.cbegin(), isbn.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits13) {
        // A thirteen-digit ISBN (one without an ISBN-10) is stored as its first twelve.
        isbn.truncate(12);
    } else if (!isbn.isEmpty()) {
        // An ISBN-10 gets the prefix and loses its own check digit: 123456789X becomes
        // 978123456789X and is stored as 978123456789. Other lengths keep all their characters,
        // and a value starting with a full-width space counts as blank.
        isbn.prepend(QStringLiteral("978"));
        if (isbn.startsWith(u"978\u3000"))
            isbn.clear();
        else if (isbn.size() == 13)
            isbn.truncate(12);
    }
    using marc::putText;
    // An empty value writes null here, so nothing of the previous book survives in the fields
    // listed below.
    putText(record, QStringLiteral("ISBN"), isbn);
    putText(record, QStringLiteral("syomei1"), server->seriesTitle());
    putText(record, QStringLiteral("syomei2"), server->title());
    putText(record, QStringLiteral("syomei3"), server->subtitle());
    // Only the two readings are stored in half width; the other texts keep the width the server
    // gives.
    putText(record, QStringLiteral("key1"), toHalfWidth(server->titleReading()));
    putText(record, QStringLiteral("key2"), toHalfWidth(server->authorReading()));
    for (int i = 0; i < 4; ++i)
        putText(record, QStringLiteral("cyosya%1").arg(i + 1), authors[i]);
    putText(record, QStringLiteral("syuppansya"), server->publisher());
    putText(record, QStringLiteral("syuppannen"), server->publicationYear());
    putText(record, QStringLiteral("ookisa"), server->size());
    putText(record, QStringLiteral("pageSuu"), server->pages());
    putText(record, QStringLiteral("kakaku"), server->price());
    // Takes the reading as the server gives it, not the half-width form stored in key2, which
    // could put two kana instead of one into the two bytes.
    putText(record, QStringLiteral("seikyu"), marc::callNumber(cls, server->authorReading(), server->volumeMark()));
    putText(record, QStringLiteral("biko"), cls.classText);
    record.setValue(QStringLiteral("NDC_ID"), double(cls.division));
    record.setValue(QStringLiteral("yobi1_ID"), cls.labelColour);
    if (record.isEmpty(QStringLiteral("HKN_ID")))
        record.setValue(QStringLiteral("HKN_ID"), 1);
    server->close();
    return After::Close;
}

}  // namespace soramiru
