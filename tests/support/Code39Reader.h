#pragma once
// Reads the Code 39 symbols drawn on an image, as a scanner at a desk would:
// along every row and column, in either direction, each symbol between its
// start and stop characters. The tests' own reader, so that printed codes are
// checked wherever the suite runs.

#include <QImage>
#include <QStringList>

namespace soramiru::test {

// "CODE-39:data" for each symbol on the image, sorted; a symbol counts once
// however many lines cross it.
QStringList readCode39(const QImage &image);

}  // namespace soramiru::test
