#pragma once
// Where the lines of a text object sit in its box. The screen renderer and the
// PDF writer both place them here, so a preview and its PDF agree to the dot.

#include <QRectF>

namespace soramiru::report {

// The box the lines are laid in, about the origin, once the painter has been
// turned about the object's centre; a quarter turn swaps width and height.
inline QRectF turnedBox(const QRectF &r, int rotation)
{
    const bool sideways = rotation == 90 || rotation == 270;
    const double w = sideways ? r.height() : r.width();
    const double h = sideways ? r.width() : r.height();
    return QRectF(-w / 2, -h / 2, w, h);
}

// The top of the first line of a block `block` high.
inline double firstLineTop(const QRectF &box, double padY, double block, Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return box.top() + (box.height() - block) / 2;
    if (a & Qt::AlignBottom)
        return box.bottom() - padY - block;
    return box.top() + padY;
}

// The left end of a line, or a barcode, `width` wide.
inline double lineLeft(const QRectF &box, double padX, double width, Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return box.left() + (box.width() - width) / 2;
    if (a & Qt::AlignRight)
        return box.right() - padX - width;
    return box.left() + padX;
}

}  // namespace soramiru::report
