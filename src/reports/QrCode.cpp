#include "reports/QrCode.h"

#include <zint.h>

#include <memory>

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
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty data");
        return std::nullopt;
    }
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        return std::nullopt;
    sym->symbology = BARCODE_QRCODE;
    sym->input_mode = UNICODE_MODE;
    sym->option_1 = 2;  // level M
    sym->whitespace_width = 0;
    sym->whitespace_height = 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                     static_cast<int>(utf8.size()), 0);
    if (rc >= ZINT_ERROR || !sym->vector || sym->width <= 0) {
        if (error)
            *error = QString::fromUtf8(sym->errtxt);
        return std::nullopt;
    }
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
