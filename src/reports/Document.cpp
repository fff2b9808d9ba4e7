#include "reports/Document.h"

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
    if (text.isEmpty())
        return std::nullopt;
    for (int p = std::max(0, after.page); p < pageCount(); ++p) {
        const auto &items = pages[static_cast<size_t>(p)].items;
        const int start = p == after.page ? after.item + 1 : 0;
        for (int i = std::max(0, start); i < static_cast<int>(items.size()); ++i) {
            const Item &it = items[static_cast<size_t>(i)];
            if (it.kind() == ObjectKind::Text && it.text().contains(text, Qt::CaseInsensitive))
                return Hit{p, i};
        }
    }
    return std::nullopt;
}

}  // namespace soramiru::report
