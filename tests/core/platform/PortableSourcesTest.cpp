// The schools run Windows: system headers of one platform (POSIX or Windows)
// are included in core/platform alone, and the text codec needs no iconv.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The lists are matched against the whole name, the three folders by their beginning. A platform
// header missing from both lists goes unnoticed, so new ones have to be added here.
bool isPlatformOnly(const QString &header)
{
    static const QStringList posix = {
        QStringLiteral("unistd.h"), QStringLiteral("fcntl.h"),   QStringLiteral("pwd.h"),    QStringLiteral("grp.h"),
        QStringLiteral("dirent.h"), QStringLiteral("termios.h"), QStringLiteral("dlfcn.h"),  QStringLiteral("pthread.h"),
        QStringLiteral("poll.h"),   QStringLiteral("syslog.h"),  QStringLiteral("spawn.h"),  QStringLiteral("langinfo.h"),
        QStringLiteral("netdb.h"),  QStringLiteral("libgen.h"),  QStringLiteral("fnmatch.h"), QStringLiteral("glob.h"),
        QStringLiteral("strings.h"), QStringLiteral("utime.h"),  QStringLiteral("semaphore.h"),
    };
    static const QStringList windows = {
        QStringLiteral("windows.h"), QStringLiteral("io.h"), QStringLiteral("direct.h"), QStringLiteral("aclapi.h"),
        QStringLiteral("dpapi.h"),   QStringLiteral("psapi.h"), QStringLiteral("wincrypt.h"), QStringLiteral("shlobj.h"), QStringLiteral("winbase.h"),
    };
    // Windows headers are written in either case, so Windows.h has to match windows.h.
    const QString h = header.toLower();
    return posix.contains(h) || windows.contains(h) || h.startsWith(u"sys/") || h.startsWith(u"netinet/")
        || h.startsWith(u"arpa/");
}

// One #include found by the scan: the path with forward slashes, the line counted from 1, and the
// header without its quotes or angle brackets.
struct Include {
    QString file;
    int line;
    QString header;
};

// Every #include of the C++ sources under folder, with its line.
QList<Include> includesUnder(const QString &folder)
{
    // Blanks are allowed around the #, but nothing else may stand before it, so a line commented
    // out with slashes is not counted. From #include <sys/vfs.h> the capture is sys/vfs.h.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"));
    QList<Include> found;
    QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int n = 0;
        while (!f.atEnd()) {
            // Counted before the line is read, so the first line is 1, as editors show it.
            ++n;
            const auto m = include.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch())
                found.append({QDir::fromNativeSeparators(path), n, m.captured(1)});
        }
    }
    return found;
}

// The macro has to be a string literal, since it is joined to the one after it. cleanPath()
// resolves the "..": /x/tests/.. becomes /x. Without that, the paths would not be in the plain
// form used for the comparison by prefix.
const QString root = QDir::cleanPath(QStringLiteral(SORAMIRU_TESTS_DIR "/.."));

}  // namespace

TEST(PortableSources, PlatformHeadersAreIncludedInCorePlatformAlone)
{
    // The slash at the end keeps a neighbouring folder whose name merely begins with "platform"
    // from passing as this one.
    const QString platformFolder = root + QStringLiteral("/src/core/platform/");
    QStringList offenders;
    // Counts every include seen, not just the offenders. A scan of a wrong or empty folder would
    // find no offenders and pass, so the test also demands more than 500.
    int scanned = 0;
    for (const QString &folder : {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench")}) {
        for (const Include &i : includesUnder(root + u'/' + folder)) {
            ++scanned;
            // Offenders are gathered as file:line <header> and reported together, so one run shows
            // all the places to change.
            if (isPlatformOnly(i.header) && !i.file.startsWith(platformFolder))
                offenders << QStringLiteral("%1:%2 <%3>").arg(QDir(root).relativeFilePath(i.file)).arg(i.line).arg(i.header);
        }
    }
    EXPECT_GT(scanned, 500) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

// Covers src alone, and there core/platform is no exception.
TEST(PortableSources, TheProgramNeedsNoIconv)
{
    QStringList offenders;
    for (const Include &i : includesUnder(root + QStringLiteral("/src")))
        if (i.header == u"iconv.h")
            offenders << QDir(root).relativeFilePath(i.file);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

TEST(PortableSources, TheScanSeesAPlatformHeader)
{
    // The filter itself: the headers the platform folder does include count.
    for (const char *h : {"unistd.h", "sys/vfs.h", "sys/resource.h", "windows.h", "fcntl.h", "netinet/in.h"})
        EXPECT_TRUE(isPlatformOnly(QString::fromLatin1(h))) << h;
    // The last name shows that the project's own headers in the platform folder may be included
    // from anywhere; only system headers are held back.
    for (const char *h : {"cstdio", "QFile", "gtest/gtest.h", "sqlite3.h", "core/platform/Console.h"})
        EXPECT_FALSE(isPlatformOnly(QString::fromLatin1(h))) << h;
}
