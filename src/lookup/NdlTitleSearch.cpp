/*
 * Runs a title search whose results pass through the database table wk: lookup_ does the
 * searching, and load() reads the table back into rows_, the list the window shows. fetch() joins
 * two sources in the result held by lookup_, the entry text kept in memo and the dcndl record
 * downloaded for the row, and then has finishDcndl() fill the emptied record. Row numbers refer to
 * the current rows_, so they lose their meaning after a search or close().
 */
#include "lookup/NdlTitleSearch.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/Schema.h"

namespace soramiru {

NdlTitleSearch::NdlTitleSearch(Database &settings, BookLookup &lookup, Prompter &prompter)
    : settings_(settings), lookup_(lookup), prompter_(prompter)
{
}

QStringList NdlTitleSearch::headers()
{
    return {QStringLiteral(u"書名"), QStringLiteral(u"著者名"), QStringLiteral(u"出版社"), QStringLiteral("ISBN"),
            QStringLiteral(u"書庫番号")};
}

void NdlTitleSearch::open()
{
    // An existing wk is kept with its rows even if it lacks the memo column; load() copes with
    // both forms.
    if (!tables::exists(settings_, schema::wkWithMemo().name))
        tables::create(settings_, schema::wkWithMemo());
    load();
}

void NdlTitleSearch::load()
{
    rows_.clear();
    // wk as created at start has no memo; its rows (if any) are still listed.
    const bool memo = tables::hasField(settings_, schema::wkWithMemo().name, QStringLiteral("memo"));
    // Naming a column the table doesn't have would make the whole SELECT fail, hence the two
    // statements. Without the column, memo stays empty in every row.
    Query q(settings_, memo ? QStringLiteral("SELECT syomei, cyosya, publisher, ISBN, URL, memo FROM wk")
                            : QStringLiteral("SELECT syomei, cyosya, publisher, ISBN, URL FROM wk"));
    q.exec();
    while (q.next()) {
        rows_.push_back({q.text(QStringLiteral("syomei")), q.text(QStringLiteral("cyosya")),
                         q.text(QStringLiteral("publisher")), q.text(QStringLiteral("ISBN")),
                         q.text(QStringLiteral("URL")), memo ? q.text(QStringLiteral("memo")) : QString()});
    }
}

void NdlTitleSearch::search()
{
    // Emptied before the request, so no old row is left to pick should the search not get as far
    // as load().
    rows_.clear();
    lookup_.searchNdlByTitle(title, creator, publisher);
    load();
}

NdlTitleSearch::After NdlTitleSearch::fetch(int row, BookRecord &record)
{
    if (row < 0 || row >= int(rows_.size()))
        return After::StayOpen;
    // A copy, so the steps below don't depend on rows_ staying the same while the question is
    // open.
    const Row chosen = rows_[row];
    if (prompter_.ask(ndlmsg::kReplace, AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return After::StayOpen;

    // Fetched before anything is emptied: a failed download leaves the record as it was.
    const auto answer = lookup_.fetchDcndl(chosen.url);
    if (!answer)
        return After::StayOpen;
    // The entry is parsed before the dcndl record completes it. Both work on lookup_'s own result,
    // which the title test below then reads.
    lookup_.parseNdlOpenSearch(chosen.memo);
    lookup_.completeFromDcndl(*answer);
    // Without a title there is no book to copy: the window closes, but the record hasn't been
    // touched yet.
    if (lookup_.result().title.isEmpty()) {
        prompter_.inform(lookupmsg::kBook);
        return After::Close;
    }

    // From here on the old values are lost; every check that can still refuse the entry stands
    // above. HKN_ID isn't in the list, so this loop leaves it alone.
    record.edit();
    // Emptied so that every value the entry and its record deliver lands.
    for (const char *field : {"syomei1", "syomei2", "syomei3", "key1", "key2", "cyosya1", "cyosya2", "cyosya3",
                              "cyosya4", "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "kenmei1", "URL",
                              "ISBN", "biko", "NDC_ID", "seikyu", "yobi1_ID"})
        record.setValue(QString::fromLatin1(field), QVariant());
    lookup_.finishDcndl(chosen.isbn, record);
    return After::Close;
}

QUrl NdlTitleSearch::detailsUrl(int row) const
{
    // A row without a URL also gives an invalid QUrl, so callers need to test just the result.
    if (row < 0 || row >= int(rows_.size()) || rows_[row].url.isEmpty())
        return {};
    return lookup_.ndlBookPage(rows_[row].url);
}

}  // namespace soramiru
