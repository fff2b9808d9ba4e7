#pragma once
// The reading rules of the program's exchange files.
//
// CSV: a double quote switches quoting on and off; inside quotes two quotes
// in a row stand for one quote (what our own writer and spreadsheets write
// for a quote inside a value), everything else belongs to the value, commas
// and line breaks included. Outside quotes "," ends a value and a line break
// ends the line.
//
// Tab-separated: a value that begins with a quote is quoted the same way (our
// writer quotes values holding a tab, a line break or a leading quote); a
// quote anywhere else is part of the value.
//
// A line whose values are all blank is passed over in both: a spreadsheet
// leaves such lines, and they carry no row.

#include <QString>
#include <QStringList>

#include <functional>

namespace soramiru::csv {

inline constexpr int kMaxValues = 1001;

enum class Format { Csv, Tsv };

// Calls onLine for each line with its 1-based number (blank lines count, but
// are not handed on); onLine answers false to stop. A line ends at CR, CR LF
// or a lone LF; the last line is read even without a line break. Answers an
// error text when a line holds more than kMaxValues values or a quote is
// never closed, else an empty string; the lines before the fault have been
// handed on.
QString parse(const QString &text, const std::function<bool(int lineNo, const QStringList &values)> &onLine,
              Format format = Format::Csv);
// The same, with the line of the file (a quoted line break counts) where
// each line begins: what a text editor shows, where lineNo is the row a
// spreadsheet shows.
QString parse(const QString &text, const std::function<bool(int lineNo, int fileLine, const QStringList &values)> &onLine,
              Format format = Format::Csv);

// One value as the writers put it: CSV quotes every text value, the
// tab-separated form only a value that would not read back otherwise.
QString quoted(const QString &value);
QString tsvValue(const QString &value);

}  // namespace soramiru::csv
