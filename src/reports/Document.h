#pragma once
// The laid-out report: pages of positioned items, ready to draw. Tests assert
// on it; the renderer draws it.

#include "reports/Report.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <optional>

namespace soramiru::report {

struct Item {
    // The object the item was made from, as it stood when the report was laid
    // out (its style); owned by the document.
    const ReportObject *object = nullptr;
    // Millimetres from the page's top-left corner.
    QRectF rect;
    // Text: the lines as broken at layout. Barcode: the data.
    QStringList lines;
    // Barcode: widths of the elements, bar first, in narrow units.
    QByteArray bars;
    // Text: millimetres from one line to the next.
    float lineHeight = 0;
    // Shape: this row's fill; invalid means the object's.
    QColor fill;

    ObjectKind kind() const { return object->kind(); }
    const QString &name() const { return object->name(); }
    QString text() const { return lines.join(u'\n'); }
};

struct Page {
    std::vector<Item> items;

    // The items made from the named object.
    std::vector<const Item *> named(const QString &name) const;
    // The text items whose text is exactly t.
    std::vector<const Item *> withText(const QString &t) const;
};

class Document {
public:
    QString title;
    QSizeF pageSizeMm;
    std::vector<Page> pages;
    // Things that could not be printed (a missing picture, data a barcode cannot
    // carry), for the preview to tell the user.
    QStringList problems;

    int pageCount() const { return static_cast<int>(pages.size()); }

    // Every item of a page, one per line, in a stable text form (golden files).
    QString dump(int page) const;

    struct Hit {
        int page = 0;
        int item = -1;
    };
    // The next text item after `after` that contains text (case-insensitive).
    std::optional<Hit> find(const QString &text, Hit after = {0, -1}) const;

    // The objects the items point to.
    const std::vector<std::unique_ptr<ReportObject>> &objects() const { return objects_; }

private:
    friend class detail::Layouter;
    std::vector<std::unique_ptr<ReportObject>> objects_;
};

// Pages packed into bytes as a long report is laid out: a page takes a few
// kilobytes instead of tens, and is unpacked when it is shown, printed or
// written. The items point into the document the pages were laid out in,
// which must outlive them.
class PackedPages {
public:
    explicit PackedPages(const Document &doc) : doc_(doc) {}
    void add(const Page &page);
    int count() const { return static_cast<int>(pages_.size()); }
    // The page as laid out; a non-empty total replaces "[TOTALPAGES#]".
    Page page(int index, const QString &totalPages = {}) const;
    // Bytes held, for figures.
    qint64 bytes() const;

private:
    const Document &doc_;
    std::vector<const ReportObject *> objects_;
    QHash<const ReportObject *, int> index_;
    std::vector<QByteArray> pages_;
};

}  // namespace soramiru::report
