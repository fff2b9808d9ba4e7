#pragma once
// The laid-out report: pages of positioned items, ready to draw. Tests assert
// on it; the renderer draws it.

#include "reports/Report.h"

#include <QByteArray>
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

private:
    friend class detail::Layouter;
    std::vector<std::unique_ptr<ReportObject>> objects_;
};

}  // namespace soramiru::report
