#pragma once
// Golden files for laid-out documents: the layout pass's text dump of every
// page, compared with a copy kept under tests/ (e.g. "reports/golden/x.txt").
// After an intended change, SORAMIRU_UPDATE_GOLDEN=1 rewrites the copies; on
// a mismatch the dump is also left beside the test binary, to diff.

#include <QString>

#include <gtest/gtest.h>

namespace soramiru::test {

// The dump of every page, each under a "page n" line.
template <class LaidOut>
QString dumpPages(const LaidOut &doc)
{
    QString out;
    for (int p = 0; p < doc.pageCount(); ++p)
        out += QStringLiteral("page %1\n").arg(p + 1) + doc.dump(p);
    return out;
}

// Compares text with the golden file at path (relative to tests/, or absolute);
// the golden file may have CR LF line ends.
::testing::AssertionResult matchesGoldenText(const QString &text, const QString &path);

template <class LaidOut>
::testing::AssertionResult matchesGolden(const LaidOut &doc, const QString &path)
{
    return matchesGoldenText(dumpPages(doc), path);
}

}  // namespace soramiru::test
