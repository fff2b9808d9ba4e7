/*
 * Makes chains of folders and copies a folder tree file by file, reporting to an observer.
 * copyFolder first lists the whole source, then creates the subfolders, then copies the files, so
 * the total is known before the first step. Existing files are replaced only on the observer's
 * word.
 */
#include "core/platform/Folders.h"

#include "core/platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace soramiru {
namespace {

bool isSeparator(QChar ch)
{
#ifdef Q_OS_WIN
    return ch == u'/' || ch == u'\\';
#else
    return ch == u'/';
#endif
}

// makeFolders creates a level only when a separator follows it, so copyFolder passes its target
// through here to get the last level too.
QString withFinalSeparator(const QString &path)
{
    if (!path.isEmpty() && isSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

}  // namespace

bool makeFolders(const QString &path)
{
    // For "/a/b/" the prefixes tried are "/", "/a/" and "/a/b/"; one success among them is enough
    // for true.
    bool created = false;
    QDir dir;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isSeparator(path[i]))
            created |= dir.mkdir(path.left(i + 1));  // false when it already exists
    return created;
}

bool copyFolder(const QString &source, const QString &target, CopyObserver &observer)
{
    makeFolders(withFinalSeparator(target));

    // cleanPath drops a final separator, so "/data/src/" still gives the name "src". A file system
    // root has no name, and the copy is then skipped.
    const QFileInfo sourceInfo(QDir::cleanPath(QDir::fromNativeSeparators(source)));
    const QString sourceRoot = sourceInfo.absoluteFilePath();
    const QString destRoot = QDir(target).absoluteFilePath(sourceInfo.fileName());
    // A folder copied into itself would copy its own copy; refuse as the
    // desktop shells do, however the two paths are spelled (case, links).
    const bool intoItself = platform::isSameOrInside(destRoot, sourceRoot);

    if (sourceInfo.isDir() && !sourceInfo.fileName().isEmpty() && !intoItself) {
        const QDir sourceDir(sourceRoot);
        QStringList folders;
        QStringList files;
        QDirIterator it(sourceRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // Relative paths let the same string name the file under both the source and the
            // destination root.
            const QString relative = sourceDir.relativeFilePath(it.filePath());
            (it.fileInfo().isDir() ? folders : files).append(relative);
        }

        const QDir destDir(destRoot);
        // Folders are made before the files that go into them, and empty ones are thus copied too.
        QDir().mkpath(destRoot);
        for (const QString &folder : std::as_const(folders))
            destDir.mkpath(folder);

        const int total = static_cast<int>(files.size());
        observer.step(0, total);
        for (int done = 0; done < total; ++done) {
            if (observer.cancelled())
                break;
            const QString &file = files[done];
            const QString to = destDir.filePath(file);
            if (QFileInfo::exists(to)) {
                const OverwriteAnswer answer = observer.askOverwrite(to);
                if (answer == OverwriteAnswer::Cancel)
                    break;
                // QFile::copy refuses to overwrite, so the old file has to go first; if it cannot
                // be removed, it stays and nothing is copied.
                if (answer == OverwriteAnswer::Yes && QFile::remove(to))
                    QFile::copy(sourceDir.filePath(file), to);
            } else {
                QFile::copy(sourceDir.filePath(file), to);
            }
            // Skipped files count as well, so the steps reach total unless the copy is stopped.
            observer.step(done + 1, total);
        }
    }

    makeFolders(withFinalSeparator(target));
    return QFileInfo(target).isDir();
}

}  // namespace soramiru
