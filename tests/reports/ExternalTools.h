#pragma once
// What the report tests check drawn output with: the tests' own Code 39
// reader, and the command-line tools where they are installed: zbarimg
// (zbar-tools) reads barcodes as well, pdftoppm (poppler-utils) renders PDF
// pages.

#include "support/Code39Reader.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace soramiru::test {

inline bool haveTool(const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Every "TYPE:data" line zbarimg reads from an image file, sorted.
inline QStringList zbarRead(const QString &imagePath)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), imagePath});
    p.waitForFinished(60000);
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

// Every "CODE-39:data" on an image file, sorted: read by the tests' own reader
// and, where it is installed, by zbarimg too. When the two differ, both
// answers, each marked, so that the test's comparison fails and shows them.
inline QStringList readBarcodes(const QString &imagePath)
{
    const QStringList ours = readCode39(QImage(imagePath));
    if (!haveTool(QStringLiteral("zbarimg")))
        return ours;
    const QStringList zbar = zbarRead(imagePath);
    if (zbar == ours)
        return ours;
    QStringList both;
    for (const QString &s : ours)
        both << QStringLiteral("tests' reader: ") + s;
    for (const QString &s : zbar)
        both << QStringLiteral("zbarimg: ") + s;
    return both;
}

// The first page of a PDF as an image.
inline QImage pdfPage(const QString &pdfPath, const QString &outPrefix, int dpi)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                         pdfPath, outPrefix});
    p.waitForFinished(60000);
    return QImage(outPrefix + QStringLiteral(".png"));
}

}  // namespace soramiru::test

// The PDF tools are poppler's, which a Windows machine does not have: there
// the checks of PDF pages are left to the Linux suite.
#ifdef Q_OS_WIN
#define SORAMIRU_TOOL_MISSING_REASON " is not on Windows; no reader of PDF pages is, so this check runs in the Linux suite"
#else
#define SORAMIRU_TOOL_MISSING_REASON " is not installed (scripts/install-deps.sh installs it)"
#endif

#define SORAMIRU_REQUIRE_TOOL(name)                                                 \
    do {                                                                            \
        if (!::soramiru::test::haveTool(QStringLiteral(name)))                      \
            GTEST_SKIP() << name << SORAMIRU_TOOL_MISSING_REASON;                   \
    } while (0)
