#pragma once
// The command-line tools the report tests check output with: pdftoppm
// (poppler-utils) renders PDF pages, zbarimg (zbar-tools) reads barcodes.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <optional>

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

#define SORAMIRU_REQUIRE_TOOL(name)                                                                 \
    do {                                                                                            \
        if (!::soramiru::test::haveTool(QStringLiteral(name)))                                      \
            GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)";      \
    } while (0)
