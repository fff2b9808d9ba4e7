/*
 * Checks a text against a golden file and, when they differ, writes the text out for diffing and
 * reports the first differing line. A requested rewrite comes before the comparison and does not
 * replace it: the new file is read back and compared like any other. The text must use LF line
 * ends, because CR LF is normalised on the golden side only.
 */
#include "support/Golden.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace soramiru::test {

::testing::AssertionResult matchesGoldenText(const QString &text, const QString &path)
{
    // filePath returns an absolute path unchanged, so only a relative one lands under the tests
    // folder.
    const QString golden = QDir(QStringLiteral(SORAMIRU_TESTS_DIR)).filePath(path);
    // Only an explicit 1 rewrites: "0" or an empty value left in a shell must
    // not turn every comparison into a pass.
    if (qgetenv("SORAMIRU_UPDATE_GOLDEN") == "1") {
        QDir().mkpath(QFileInfo(golden).absolutePath());
        QFile out(golden);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
            return ::testing::AssertionFailure() << "cannot write " << golden.toStdString();
    }
    QFile in(golden);
    if (!in.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "no golden file " << golden.toStdString()
                                             << " (SORAMIRU_UPDATE_GOLDEN=1 writes it)";
    // A checkout that turned LF into CR LF is the same golden.
    const QString expected = QString::fromUtf8(in.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text == expected)
        return ::testing::AssertionSuccess();

    const QString actual = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("golden-actual/") + path);
    QDir().mkpath(QFileInfo(actual).absolutePath());
    QFile out(actual);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.toUtf8());
    const QStringList want = expected.split(u'\n');
    const QStringList got = text.split(u'\n');
    int line = 0;
    // Stops at the first difference or where the shorter text ends: "a\nb" against "a\nc" leaves
    // line at 1, reported as 2.
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    // value() gives an empty string past the end, so a text that merely stops early is reported
    // too.
    return ::testing::AssertionFailure() << path.toStdString() << " differs at line " << line + 1 << "\n  expected: "
                                         << want.value(line).toStdString() << "\n  actual:   "
                                         << got.value(line).toStdString() << "\n  whole dump: " << actual.toStdString();
}

}  // namespace soramiru::test
