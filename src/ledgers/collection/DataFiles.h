#pragma once
// The tab-separated data files shipped inside the program: lines of numbers,
// "#" comments and blank lines skipped.

#include <QString>

#include <vector>

namespace soramiru::ledgers::collection {

// The rows of a file of the resource folder ":/collection"; every row as read,
// each field a number. Throws AppError when the file is missing or a field
// is no number.
std::vector<std::vector<double>> readDataFile(const QString &name);

}  // namespace soramiru::ledgers::collection
