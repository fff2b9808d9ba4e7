#pragma once
// The values the start-up sets for the whole run and many windows read.

#include <QDir>
#include <QString>

namespace soramiru {

enum class EngineMode { Local, Server };

struct ProgramValues {
    QString workingFolder;        // folder of the settings database
    QString dataFolder;           // local data folder with '/' separators, always ending in one
    QString organisationName;
    int schoolYear = 0;           // the year of the school year's April
    EngineMode engineMode = EngineMode::Local;
    int isbnLendingSwitch = 0;    // 0 a scanned ISBN may stand for a book, 1 it may not
    QString dataFolderLine;       // what the main menu shows as the data path

    static QString shortDateFormat() { return QStringLiteral("yyyy/MM/dd"); }
    // "C:\Book\" on Windows, ~/Book/ elsewhere.
    static QString defaultDataFolder();
    // The folder with '/' separators and exactly one trailing '/'.
    static QString withTrailingSeparator(const QString &folder);
};

inline QString ProgramValues::defaultDataFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Book\\");
#else
    return withTrailingSeparator(QDir::homePath() + QStringLiteral("/Book"));
#endif
}

inline QString ProgramValues::withTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    // One form inside ('/', which Windows takes too); shown with native separators.
    const QString inside = QDir::fromNativeSeparators(folder);
    return inside.endsWith(u'/') ? inside : inside + u'/';
}

}  // namespace soramiru
