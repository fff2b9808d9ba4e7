/*
 * Searches and prints laid-out pages, and packs them into compressed bytes. Packing writes an
 * item's object as an index into the document's object list, and unpacking turns the index back
 * into a pointer, so the document has to stay alive and keep its objects in order. Both directions
 * must go through the fields in the same sequence. The total page count can be filled in at
 * unpacking, when the whole report has been laid out.
 */
#include "reports/Document.h"

#include <QDataStream>
#include <QIODevice>
#include <QTextStream>

namespace soramiru::report {

std::vector<const Item *> Page::named(const QString &name) const
{
    std::vector<const Item *> out;
    for (const Item &it : items)
        if (it.name().compare(name, Qt::CaseInsensitive) == 0)
            out.push_back(&it);
    return out;
}

std::vector<const Item *> Page::withText(const QString &t) const
{
    std::vector<const Item *> out;
    for (const Item &it : items)
        if (it.kind() == ObjectKind::Text && it.text() == t)
            out.push_back(&it);
    return out;
}

namespace {

const char *kindName(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text:
        return "text";
    case ObjectKind::Line:
        return "line";
    case ObjectKind::Shape:
        return "shape";
    case ObjectKind::Picture:
        return "picture";
    case ObjectKind::Barcode:
        return "barcode";
    }
    return "?";
}

QString mm(double v) { return QString::number(v, 'f', 1); }

}  // namespace

QString Document::dump(int page) const
{
    QString out;
    QTextStream s(&out);
    if (page < 0 || page >= pageCount())
        return out;
    for (const Item &it : pages[static_cast<size_t>(page)].items) {
        s << kindName(it.kind()) << ' ' << (it.name().isEmpty() ? QStringLiteral("-") : it.name()) << ' '
          << mm(it.rect.x()) << ',' << mm(it.rect.y()) << ' ' << mm(it.rect.width()) << 'x' << mm(it.rect.height());
        if (!it.lines.isEmpty()) {
            QString t = it.text();
            // A line break inside a text would spread the item over two lines of the dump.
            t.replace(u'\n', QStringLiteral("\\n"));
            s << " \"" << t << '"';
        }
        if (!it.bars.isEmpty()) {
            s << ' ';
            for (char e : it.bars)
                s << (e == 2 ? 'W' : 'n');
        }
        s << '\n';
    }
    return out;
}

std::optional<Document::Hit> Document::find(const QString &text, Hit after) const
{
    // Every text contains the empty string, so an empty search would stop at each text item.
    if (text.isEmpty())
        return std::nullopt;
    for (int p = std::max(0, after.page); p < pageCount(); ++p) {
        const auto &items = pages[static_cast<size_t>(p)].items;
        // Resumes behind the last hit: after {2, 5} the search goes on at item 6 of page 2, then
        // at item 0 of page 3. The default {0, -1} starts at item 0.
        const int start = p == after.page ? after.item + 1 : 0;
        for (int i = std::max(0, start); i < static_cast<int>(items.size()); ++i) {
            const Item &it = items[static_cast<size_t>(i)];
            if (it.kind() == ObjectKind::Text && it.text().contains(text, Qt::CaseInsensitive))
                return Hit{p, i};
        }
    }
    return std::nullopt;
}

void PackedPages::add(const Page &page)
{
    // The index table is rebuilt when the document's object count has changed, as on the first
    // call. Indexes in pages packed earlier stay right only while new objects are added at the
    // end.
    if (objects_.size() != doc_.objects().size()) {
        objects_.clear();
        index_.clear();
        for (const auto &o : doc_.objects()) {
            index_.insert(o.get(), static_cast<int>(objects_.size()));
            objects_.push_back(o.get());
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<qint32>(page.items.size());
    // page() must read these fields in this order and with these types. An object that is not in
    // the table is written as -1.
    for (const Item &it : page.items)
        out << static_cast<qint32>(index_.value(it.object, -1)) << it.rect << it.lines << it.bars << it.lineHeight
            << it.fill;
    pages_.push_back(qCompress(bytes, 1));
}

Page PackedPages::page(int index, const QString &totalPages) const
{
    Page page;
    if (index < 0 || index >= count())
        return page;
    const QByteArray bytes = qUncompress(pages_[static_cast<size_t>(index)]);
    QDataStream in(bytes);
    qint32 n = 0;
    in >> n;
    page.items.reserve(static_cast<size_t>(std::max(0, n)));
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        Item it;
        qint32 object = -1;
        in >> object >> it.rect >> it.lines >> it.bars >> it.lineHeight >> it.fill;
        // An item without an object is dropped, since kind() and name() go straight through the
        // pointer.
        if (object < 0 || object >= static_cast<qint32>(objects_.size()))
            continue;
        it.object = objects_[static_cast<size_t>(object)];
        if (!totalPages.isEmpty())
            it.lines.replaceInStrings(QStringLiteral("[TOTALPAGES#]"), totalPages);
        page.items.push_back(std::move(it));
    }
    return page;
}

qint64 PackedPages::bytes() const
{
    qint64 n = 0;
    for (const QByteArray &b : pages_)
        n += b.size();
    return n;
}

}  // namespace soramiru::report
