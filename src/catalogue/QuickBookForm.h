#pragma once
// The quick registration from the desk, without widgets: one new book row
// held in memory until the ISBN step or OK writes it; a lookup fills it.

#include "core/books/BookStore.h"
#include "core/ui/Prompter.h"
#include "lookup/BookRecord.h"

#include <QDateTime>

namespace soramiru {

class LookupServices;

namespace catalogue {

class QuickBookForm final : public BookRecord {
public:
    // The three items of the window's choice.
    enum Source { kNdl = 0, kRakuten = 1, kMarc = 2 };

    QuickBookForm(Database &data, Database &settings, Prompter &prompter, LookupServices *lookups, qint64 bookId,
                  const QDateTime &now);

    // The lookup order of head.PM8, as the book window reads it: NDL,
    // Rakuten, NDL then Rakuten, Rakuten then NDL, or the MARC database.
    void activate();
    // The item shown as chosen: the first service of the order.
    int source() const;
    // Choosing an item looks up at that one service.
    void setSource(int s);
    // The order (values of "ISBNの検索先" in the book window).
    int lookupOrder() const { return order_; }

    QVariant value(const QString &field) const override;
    void setValue(const QString &field, const QVariant &value) override;
    void edit() override {}

    // Enter in the ISBN input: false when a lookup stopped the action (no
    // posting, the focus stays).
    bool isbnEnter(const QString &text);
    // Leaving the title input.
    void titleLeft(const QString &text);
    bool okEnabled() const { return okEnabled_; }
    bool cancelEnabled() const { return cancelEnabled_; }
    bool posted() const { return posted_; }
    // Writes the row (OK). False (message shown) when the number is taken.
    bool post();

private:
    Database &data_;
    Database &settings_;
    Prompter &prompter_;
    LookupServices *lookups_;
    BookStore store_;
    qint64 bookId_;
    BookRow row_;
    int order_ = 0;
    bool okEnabled_ = false;
    bool cancelEnabled_ = true;
    bool posted_ = false;
};

}  // namespace catalogue
}  // namespace soramiru
