#pragma once
// The CSV reading rules of the program's exchange files: a double quote only
// switches quoting on and off and is never part of a value (so two quotes in
// a row read as nothing); outside quotes "," ends a value and a line break
// ends the line; inside quotes everything else belongs to the value.

#include <QString>
#include <QStringList>

#include <functional>

namespace soramiru::csv {

inline constexpr int kMaxValues = 1001;

// Calls onLine for each line with its 1-based number; onLine answers false to
// stop. A line ends at CR, CR LF or a lone LF; the last line is read even
// without a line break. Answers an error text when a line holds more than
// kMaxValues values or a quote is never closed, else an empty string; the
// lines before the fault have been handed on.
QString parse(const QString &text, const std::function<bool(int lineNo, const QStringList &values)> &onLine);

}  // namespace soramiru::csv
