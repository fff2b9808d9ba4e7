#pragma once
// Report geometry is held in millimetres; layouts also give sizes in 1/96 inch
// ("px") and line widths and type in points.

namespace soramiru::report {

constexpr double kMmPerInch = 25.4;

// 1/96 inch to millimetres.
constexpr double px(double v) { return v * kMmPerInch / 96.0; }
constexpr double mmToPx(double mm) { return mm * 96.0 / kMmPerInch; }
constexpr double ptToMm(double pt) { return pt * kMmPerInch / 72.0; }

}  // namespace soramiru::report
