/*
 * Encodes a string with libzint; the returned pointer frees its symbol through ZBarcode_Delete, so
 * the failure paths after creation release it too.
 */
#include "reports/ZintSymbol.h"

namespace soramiru::report {

ZintSymbol encodeVector(const QString &data, const std::function<void(zint_symbol &)> &setUp, QString *error)
{
    ZintSymbol none(nullptr, ZBarcode_Delete);
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty data");
        return none;
    }
    ZintSymbol sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        return none;
    setUp(*sym);
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                     static_cast<int>(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings, so such a symbol is kept if it has vector output and a
    // width.
    if (rc >= ZINT_ERROR || !sym->vector || sym->width <= 0) {
        if (error)
            *error = QString::fromUtf8(sym->errtxt);
        return none;
    }
    return sym;
}

}  // namespace soramiru::report
