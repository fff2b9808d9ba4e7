#include "reports/QrCode.h"

#include "reports/ZintSymbol.h"

namespace soramiru::report::qrcode {

bool Symbol::dark(int x, int y) const
{
    const QPointF centre(x + 0.5, y + 0.5);
    for (const QRectF &r : runs)
        if (r.contains(centre))
            return true;
    return false;
}

std::optional<Symbol> encode(const QString &data, QString *error)
{
    const ZintSymbol sym = encodeVector(data, [](zint_symbol &z) {
        z.symbology = BARCODE_QRCODE;
        z.input_mode = UNICODE_MODE;
        z.option_1 = 2;  // level M
        z.whitespace_width = 0;
        z.whitespace_height = 0;
    }, error);
    if (!sym)
        return std::nullopt;
    // The vector output is in zint's own units; the symbol's width in modules
    // gives the scale (no quiet zone, no border was asked for).
    Symbol s;
    s.size = sym->width;
    const double unit = sym->vector->width / sym->width;
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        s.runs.emplace_back(r->x / unit, r->y / unit, r->width / unit, r->height / unit);
    return s;
}

}  // namespace soramiru::report::qrcode
