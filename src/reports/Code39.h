#pragma once
// Code 39 from libzint's encoding, as a sequence of narrow and wide elements
// that the renderer draws as vector bars at any wide-to-narrow ratio.

#include <QByteArray>
#include <QString>

#include <optional>

namespace soramiru::report::code39 {

struct Pattern {
    // Element widths, bar first, alternating bar and space: 1 narrow, 2 wide.
    // Includes the start and stop characters and the gaps between characters.
    QByteArray elements;
    // The data as encoded (upper case).
    QString text;
};

// Null with a reason when the data holds a character Code 39 cannot carry.
std::optional<Pattern> encode(const QString &data, QString *error = nullptr);

// Total width in narrow units for a wide-to-narrow ratio.
double units(const QByteArray &elements, double ratio);

}  // namespace soramiru::report::code39
