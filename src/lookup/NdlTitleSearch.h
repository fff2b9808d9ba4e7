#pragma once
// What the NDL title search window does, without widgets: search NDL Search
// by title, creator and publisher into the pick list wk, show its rows, and
// complete the current book from the chosen entry and its dcndl record.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"
#include "lookup/BookLookup.h"
#include "lookup/BookRecord.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace soramiru {

namespace ndlmsg {
inline const QString kReplace = QStringLiteral(u"この処理を実行すると、現在のデータは変更されます。");
}

class NdlTitleSearch {
public:
    struct Row {
        QString syomei, cyosya, publisher, isbn, url, memo;
    };
    enum class After { StayOpen, Close };

    NdlTitleSearch(Database &settings, BookLookup &lookup, Prompter &prompter);

    static QStringList headers();  // "書名", "著者名", "出版社", "ISBN", "書庫番号"

    QString title, creator, publisher;  // the three inputs

    // Activation: wk is created when it does not exist yet, then read.
    void open();
    // Closing the window.
    void close() { rows_.clear(); }

    // "検索実行": the last search's rows stay until the next search.
    void search();
    // "データ取得" or a double-click. Asks first; the record changes only once
    // the entry's dcndl record has arrived.
    After fetch(int row, BookRecord &record);
    // "書誌の詳細": the NDL book page of the row; invalid for no row.
    QUrl detailsUrl(int row) const;

    const std::vector<Row> &rows() const { return rows_; }

private:
    void load();

    Database &settings_;
    BookLookup &lookup_;
    Prompter &prompter_;
    std::vector<Row> rows_;
};

}  // namespace soramiru
