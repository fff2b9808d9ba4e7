#pragma once
// The bibliographic values one lookup gathers before they are copied into the
// empty fields of the current book. Held from one lookup to the next.

#include <QString>

#include <array>

namespace soramiru {

struct LookupResult {
    QString seriesTitle;   // syomei1
    QString title;         // syomei2
    QString subtitle;      // syomei3
    std::array<QString, 4> authors;  // cyosya1..4
    QString titleReading;  // key1
    QString authorReading; // key2
    QString publisher;     // syuppansya
    QString year;          // syuppannen
    QString size;          // ookisa
    QString pages;         // pageSuu
    QString price;         // kakaku
    QString url;           // URL
    QString ndc;           // NDC_ID, yobi1_ID, seikyu, biko
    QString ndlc;          // not copied
    QString content;       // kenmei1
    QString isbn;          // ISBN; set only by the NDL lookups

    void clearExceptIsbn()
    {
        const QString keep = isbn;
        *this = LookupResult();
        isbn = keep;
    }
};

// What a lookup means for the caller's remaining steps.
enum class LookupOutcome {
    Applied,  // the result went into the record
    Failed,   // nothing applied (a message was shown); the caller goes on
    Aborted,  // the whole action stops silently: the caller skips its remaining steps
};

}  // namespace soramiru
