/*
 * Turns text into the narrow and wide elements of a Code 39 symbol by measuring the bars in
 * libzint's vector output. encode() builds the element string, with 1 for narrow and 2 for wide,
 * and units() adds such a string up at the ratio chosen for drawing, so one encoding serves for
 * different ratios.
 */
#include "reports/Code39.h"

#include "reports/ZintSymbol.h"

#include <algorithm>
#include <vector>

namespace soramiru::report::code39 {

std::optional<Pattern> encode(const QString &data, QString *error)
{
    const ZintSymbol sym = encodeVector(data, [](zint_symbol &z) {
        z.symbology = BARCODE_CODE39;
        z.show_hrt = 0;
        z.whitespace_width = 0;
    }, error);
    if (!sym)
        return std::nullopt;

    // The vector output gives the bars; the spaces are the gaps between them.
    std::vector<std::pair<float, float>> bars;
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        bars.emplace_back(r->x, r->x + r->width);
    std::sort(bars.begin(), bars.end());
    if (bars.empty())
        return std::nullopt;
    float narrow = bars.front().second - bars.front().first;
    for (size_t i = 0; i < bars.size(); ++i) {
        narrow = std::min(narrow, bars[i].second - bars[i].first);
        if (i > 0)
            narrow = std::min(narrow, bars[i].first - bars[i - 1].second);
    }
    // The narrowest bar or gap found sets the unit, so the scale of the output does not matter.
    // With a narrow width of 2, a width of 2 gives 1 and a width of 5 gives 2, as 5 exceeds 3.
    auto unitsOf = [narrow](float w) { return static_cast<char>(w > narrow * 1.5f ? 2 : 1); };

    Pattern p;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0)
            p.elements.append(unitsOf(bars[i].first - bars[i - 1].second));
        p.elements.append(unitsOf(bars[i].second - bars[i].first));
    }
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(sym->text));
    if (text.size() >= 2 && text.startsWith(u'*') && text.endsWith(u'*'))
        text = text.mid(1, text.size() - 2);
    p.text = text;
    return p;
}

double units(const QByteArray &elements, double ratio)
{
    double total = 0;
    for (char e : elements)
        total += e == 2 ? ratio : 1.0;
    return total;
}

}  // namespace soramiru::report::code39
