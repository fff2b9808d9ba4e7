#pragma once
// "エクセル出力" of a list grid, without widgets: the rows as the grid shows
// them go to the CSV work file "TMP$$$.CSV" (CP932, CR LF, every value quoted)
// and, for the spreadsheet, to a new .xlsx file in the "Sheets" folder beside
// it, which the desktop's program for spreadsheets then opens. Progress and
// cancel go through a Progress (the progress window), stepped every few
// milliseconds rather than for every row; messages through the Prompter.

#include "controls/grid/XlsxSheet.h"
#include "core/Progress.h"

#include <QColor>
#include <QString>

#include <functional>

namespace soramiru {

class GridModel;
class Prompter;

struct GridExportSettings {
    bool writeTitles = true;
    bool showMessages = true;
    bool autoFitColumns = true;
    QString sheetName;            // also names the sheet file; empty keeps the defaults
    SheetFont exportFont;
    int borderWeight = 2;         // 0 draws no borders
    QColor borderColor = Qt::black;
    QColor tableColor;            // invalid: no fill
    QColor titleColor;            // invalid: no fill
    bool landscape = false;
    QString csvFileName;          // empty: the work file
};

class GridExport {
public:
    // How often the window is refreshed during the walk over the rows.
    static constexpr int kRefreshMs = 25;
    // Sheet files older than this are removed when a new one is written.
    static constexpr int kSheetKeepDays = 7;

    GridExport(GridModel &model, Prompter &prompter);

    GridExportSettings settings;

    // Where the work file goes: its "CSV" folder when there is one, else the
    // folder itself. Windows pass the run's export folder (RunContext);
    // unset, the current folder.
    void setWorkingFolder(const QString &folder) { workingFolder_ = folder; }
    // 0 refreshes on every row (tests that cancel at a given row).
    void setRefreshInterval(int ms) { refreshMs_ = ms; }
    // Opens the finished sheet; answers false when no program could.
    void setOpener(std::function<bool(const QString &file)> opener) { opener_ = std::move(opener); }

    // The lines written, title line included; 0 when nothing could be written
    // (or writing failed); minus the lines written when the user cancelled.
    int copyCsvFile(Progress &observer);
    // True when the sheet was written and opened; false after a failure,
    // a cancel or an empty export.
    bool copyExcel(Progress &observer);

    QString csvPath() const;
    // The folder of the sheet files: "Sheets" beside the work file.
    QString sheetFolder() const;
    // The sheet file of the last spreadsheet export, empty before one.
    QString sheetPath() const { return sheetPath_; }

private:
    int walk(Progress &observer, XlsxSheet *sheet, bool &sheetFailed);
    QString newSheetPath() const;
    void removeOldSheets(const QString &keep) const;
    void inform(const QString &text);
    void fail(const QString &text);
    // Messages wait until the progress window is gone.
    void showPending();

    struct Message {
        bool error = false;
        QString text;
    };
    Message pending_;

    GridModel &model_;
    Prompter &prompter_;
    QString workingFolder_;
    std::function<bool(const QString &)> opener_;
    QString sheetPath_;
    int refreshMs_ = kRefreshMs;
};

// The text of a value in the work file: blanks and control characters cut
// from both ends, double quotes doubled, the whole in double quotes.
QString csvField(const QString &text);

}  // namespace soramiru
