#pragma once
// One symbol of libzint encoded with its vector output: what the barcode and
// QR code readers of this program turn into bars and modules.

#include <QString>

#include <zint.h>

#include <functional>
#include <memory>

namespace soramiru::report {

using ZintSymbol = std::unique_ptr<zint_symbol, void (*)(zint_symbol *)>;

// data as UTF-8 into a symbol that setUp chose (symbology and options);
// empty, with zint's reason in *error, when it cannot be encoded.
ZintSymbol encodeVector(const QString &data, const std::function<void(zint_symbol &)> &setUp, QString *error);

}  // namespace soramiru::report
