#pragma once
// The four control codes a barcode reader scans at the desk. The printed
// sheet and the desk read them from here, so what is printed is what the
// desk accepts.

#include <QString>

namespace soramiru::controlcodes {

inline QString lending() { return QStringLiteral("LENDING"); }
inline QString ret() { return QStringLiteral("RETURN"); }
inline QString action() { return QStringLiteral("ACTION"); }
inline QString cancel() { return QStringLiteral("CANCEL"); }

}  // namespace soramiru::controlcodes
