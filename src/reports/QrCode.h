#pragma once
// A QR code from libzint's encoding, as the runs of dark modules of each row:
// the report draws them as filled rectangles, sharp at any size.

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace soramiru::report::qrcode {

struct Symbol {
    // Modules across (and down: a QR code is square), without the quiet zone.
    int size = 0;
    // Dark runs, in modules from the top-left corner.
    std::vector<QRectF> runs;

    bool dark(int x, int y) const;
};

// Null with zint's reason when the data cannot be encoded. Medium error
// correction: a sheet on a classroom wall gets scuffed.
std::optional<Symbol> encode(const QString &data, QString *error = nullptr);

}  // namespace soramiru::report::qrcode
