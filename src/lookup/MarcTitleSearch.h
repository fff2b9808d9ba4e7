#pragma once
// What the MARC title search window does, without widgets: search the MARC
// database by title, author and publisher, list the hits, and copy the chosen
// one into the current book. One object lives for the run, so inputs and hits
// stay from one opening of the window to the next.

#include "lookup/BookRecord.h"
#include "lookup/MarcLookup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace soramiru {

class MarcTitleSearch {
public:
    struct Hit {
        QString recordKey, title, authors, publisher, year;
    };
    enum class After { StayOpen, Close };

    explicit MarcTitleSearch(MarcLookup &marc) : marc_(marc) {}

    static QStringList headers();    // "MRCn", "書名", "著者", "出版社", "出版年"
    static QList<int> columnWidths();

    QString title, author, publisher;  // the three inputs

    // "検索実行". An error keeps the previous hits; a search that finds
    // nothing empties the list rather than leave another search's hits in it.
    void search();
    // "データ取得" or a double-click on hit row: replaces the listed fields of the record.
    After fetch(int row, BookRecord &record);

    const std::vector<Hit> &hits() const { return hits_; }
    bool fetchEnabled() const { return fetchEnabled_; }

private:
    MarcLookup &marc_;
    std::vector<Hit> hits_;
    bool fetchEnabled_ = false;
};

}  // namespace soramiru
