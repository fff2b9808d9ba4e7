#include "controls/grid/GridExport.h"

#include "controls/grid/GridModel.h"
#include "core/text/Cp932.h"
#include "core/ui/Prompter.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace soramiru {

namespace {

const QString kNoData = QStringLiteral(u"出力するデータがありません。");
const QString kCannotCreate = QStringLiteral(u"ＣＳＶファイルが作成できません。");
const QString kCsvError = QStringLiteral(u"ＣＳＶ出力中にエラーが発生しました。");
const QString kSheetError = QStringLiteral(u"Ｅｘｃｅｌ出力中にエラーが発生しました。");
const QString kNoProgram = QStringLiteral(u"Ｍｉｃｒｏｓｏｆｔ Ｅｘｃｅｌ が見つかりません。\n\nインストール後、再起動して下さい。");
const QString kPreparing = QStringLiteral(u"準備中");
const QString kSheetStep = QStringLiteral(u"Excel 読み込み中");
// Encoded lines are gathered up to this size, so a long list needs few writes and the whole text
// is never held in memory.
constexpr qsizetype kFlushBytes = 256 * 1024;

QString counted(int done, int total)
{
    return QStringLiteral("%1 / %2").arg(done).arg(total);
}

// Blanks and control characters go from both ends; a full-width blank stays.
QString trimControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    // A text of blanks alone ends with start equal to end and gives an empty string; an untouched
    // text is returned without a copy of its characters.
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

bool openWithDesktop(const QString &file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Notices a change of the rows under the walk (a new query, rows removed,
// the model gone), after which the row numbers mean something else.
class RowsWatch {
public:
    explicit RowsWatch(GridModel &model) : model_(&model)
    {
        // The lambda captures this, so the connections must not outlive the watch; the destructor
        // cuts them.
        const auto mark = [this] { changed_ = true; };
        // Inserted rows are not watched, because fetchMore() adds rows during the walk and leaves
        // the earlier row numbers valid.
        connections_ = {
            QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, mark),
            QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, mark),
            QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, mark),
        };
    }
    ~RowsWatch()
    {
        for (const auto &c : connections_)
            QObject::disconnect(c);
    }
    bool broken() const { return changed_ || !model_; }

private:
    QPointer<GridModel> model_;
    bool changed_ = false;
    QList<QMetaObject::Connection> connections_;
};

// Thrown inside walk() when the rows have changed and caught there too, so it ends the loops
// without reaching a caller.
struct WalkFailed {};

}  // namespace

QString csvField(const QString &text)
{
    // Trimming comes before quoting, otherwise the added quotes would shield the blanks. Example:
    // blank, a"b, blank is cut to a"b, doubled to a""b and written as "a""b".
    QString value = trimControls(text);
    value.replace(u'"', QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

GridExport::GridExport(GridModel &model, Prompter &prompter)
    : model_(model), prompter_(prompter), opener_(openWithDesktop)
{
}

QString GridExport::csvPath() const
{
    // A file name given in the settings is used as it stands; the working folder and its CSV
    // subfolder then play no part.
    if (!settings.csvFileName.isEmpty())
        return settings.csvFileName;
    QString folder = workingFolder_;
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QDir dir(folder);
    const QString csvFolder = dir.filePath(QStringLiteral("CSV"));
    return QDir(QFileInfo(csvFolder).isDir() ? csvFolder : folder).filePath(QStringLiteral("TMP$$$.CSV"));
}

void GridExport::inform(const QString &text)
{
    if (settings.showMessages)
        prompter_.inform(text);
}

void GridExport::showPending()
{
    // An empty text means nothing is pending, which is the case after a success or a cancel.
    if (pending_.text.isEmpty())
        return;
    if (pending_.error)
        fail(pending_.text);
    else
        inform(pending_.text);
    pending_ = {};
}

void GridExport::fail(const QString &text)
{
    if (!settings.showMessages)
        return;
    // beep() belongs to QApplication, so it is skipped when the process runs with a plainer
    // application object.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    prompter_.warn(text);
}

int GridExport::copyCsvFile(Progress &observer)
{
    bool sheetFailed = false;
    observer.begin();
    const int lines = walk(observer, nullptr, sheetFailed);
    // The progress ends before the message, so a warning does not appear while the progress window
    // is still up.
    observer.end();
    showPending();
    return lines;
}

int GridExport::walk(Progress &observer, XlsxSheet *sheet, bool &sheetFailed)
{
    // Cleared first, so a message left from an earlier run cannot be shown for this one.
    pending_ = {};
    observer.step(0, 0, kPreparing);
    if (!model_.isOpen()) {
        pending_ = {false, kNoData};
        return 0;
    }
    QFile file(csvPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        pending_ = {true, kCannotCreate};
        return 0;
    }

    // Hidden columns are left out. copyExcel() applies the same width test to build its text
    // flags, and the two must stay in step or the flags shift to other columns.
    QList<int> columns;
    for (int c = 0; c < model_.columns().size(); ++c)
        if (model_.columns()[c].width > 0)
            columns << c;

    RowsWatch watch(model_);
    QByteArray buffer;
    bool writeFailed = false;
    const auto flush = [&] {
        // A short write counts as a failure too. The flag is only remembered here; the result is
        // decided after the file is closed.
        if (!buffer.isEmpty() && file.write(buffer) != buffer.size())
            writeFailed = true;
        buffer.clear();
    };
    const auto addLine = [&](const QStringList &values) {
        QString line;
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                line += u',';
            line += csvField(values[i]);
        }
        buffer += cp932::encode(line);
        buffer += "\r\n";
        if (buffer.size() >= kFlushBytes)
            flush();
        // After its first refusal the sheet gets no more rows, but the CSV goes on to the end. The
        // caller reads the flag and discards the sheet.
        if (sheet && !sheetFailed && !sheet->addRow(values))
            sheetFailed = true;
    };

    int lines = 0;
    bool cancelled = false;
    QElapsedTimer sinceRefresh;
    sinceRefresh.start();
    // The window is refreshed by the clock rather than every few rows, so a
    // slow screen cannot slow the walk and the cancel button answers at once.
    const auto refresh = [&](const QString &status, int value, int maximum) {
        if (sinceRefresh.elapsed() < refreshMs_)
            return;
        observer.step(value, maximum, status);
        sinceRefresh.restart();
        // Rows may change while the step runs, so this check must come before the model is read
        // again. If the model itself is gone, the throw also keeps the loops from touching it.
        if (watch.broken())
            throw WalkFailed{};
        cancelled = observer.cancelled();
    };

    try {
        if (settings.writeTitles) {
            QStringList titles;
            for (const int c : std::as_const(columns))
                titles << trimControls(model_.title(c));
            addLine(titles);
            ++lines;
        }
        // A query model holds its rows in portions; the count is known once all are in.
        while (!cancelled && model_.canFetchMore({})) {
            // The total is unknown at this stage, so the step reports 0 of 0.
            model_.fetchMore({});
            refresh(kPreparing, 0, 0);
        }
        const int total = model_.rowCount();
        QStringList values;
        for (int row = 0; row < total && !cancelled; ++row) {
            refresh(counted(row, total), row, total);
            // The refresh just above may have set the flag, and the row must then not be written.
            if (cancelled)
                break;
            values.clear();
            for (const int c : std::as_const(columns))
                values << trimControls(model_.displayText(row, c));
            addLine(values);
            ++lines;
        }
        // The title line is taken off the count: with titles on and 10 rows, lines is 11 and the
        // text reads "10 / 10". After a cancel it shows the rows really written.
        observer.step(total, total, counted(lines - (settings.writeTitles ? 1 : 0), total));
        // The clock may have skipped the check during the last rows, so it is made once more
        // before the result counts as good.
        if (watch.broken())
            throw WalkFailed{};
    } catch (const WalkFailed &) {
        writeFailed = true;
    } catch (const std::bad_alloc &) {
        writeFailed = true;
    }
    // What was walked is written also after a cancel.
    flush();
    // QFile buffers as well, so a full disk may show only here; the result waits for this flush.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        writeFailed = true;
    file.close();
    if (writeFailed) {
        // A work file with lines missing must not pass as an export.
        pending_ = {true, kCsvError};
        return 0;
    }
    // With titles on and a cancel noticed at row 3, the title and rows 0 to 2 are written, lines
    // is 4 and the result is -4.
    return cancelled ? -lines : lines;
}

QString GridExport::newSheetPath() const
{
    const QFileInfo csv(csvPath());
    QString base = sheetNameFor(settings.sheetName);
    // These characters are not allowed in Windows file names, and a slash would point into another
    // folder. A base of a/b becomes a_b.
    static const QRegularExpression unsafe(QStringLiteral("[<>:\"|?*\\\\/\\x00-\\x1f]"));
    base.replace(unsafe, QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral(u"一覧");
    base += u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(sheetFolder());
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    // Each export is a new file: the previous one may be open, or edited and saved.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1(%2).xlsx").arg(base).arg(n));
    return path;
}

QString GridExport::sheetFolder() const
{
    return QFileInfo(csvPath()).absoluteDir().filePath(QStringLiteral("Sheets"));
}

void GridExport::removeOldSheets(const QString &keep) const
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-kSheetKeepDays);
    const QDir dir(sheetFolder());
    // Age is taken from the last modification, so a sheet that was edited and saved counts from
    // that save. Every old .xlsx file in the folder qualifies, whoever put it there.
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files))
        if (f.lastModified() < cutoff && f.absoluteFilePath() != QFileInfo(keep).absoluteFilePath())
            QFile::remove(f.absoluteFilePath());
}

bool GridExport::copyExcel(Progress &observer)
{
    SheetLayout layout;
    layout.titleRow = settings.writeTitles;
    for (const GridColumn &c : model_.columns())
        if (c.width > 0)
            layout.textColumns << trimControls(c.title.isEmpty() ? c.field : c.title).endsWith(u'.');
    layout.font = settings.exportFont;
    layout.borderWeight = settings.borderWeight;
    layout.borderColor = settings.borderColor;
    layout.tableColor = settings.tableColor;
    layout.titleColor = settings.titleColor;
    layout.sheetName = settings.sheetName;
    layout.fitColumns = settings.autoFitColumns;
    layout.landscape = settings.landscape;

    // Made beside the work file only: a missing work folder stays a failure.
    QFileInfo(csvPath()).absoluteDir().mkdir(QStringLiteral("Sheets"));
    const QString path = newSheetPath();
    // Without its folder no sheet is started, so the walk tells what is wrong
    // (the work file it cannot make) on every system: on Windows narrowing the
    // missing folder's path for the sheet would fail first.
    const bool sheetFolderThere = QFileInfo(path).absoluteDir().exists();
    XlsxSheet sheet;
    if (sheetFolderThere && !sheet.open(path, layout)) {
        fail(kSheetError);
        return false;
    }
    observer.begin();
    bool sheetFailed = !sheetFolderThere;
    const int lines = walk(observer, sheetFolderThere ? &sheet : nullptr, sheetFailed);
    if (lines <= 0) {
        sheet.discard();
        observer.end();
        showPending();
        return false;
    }
    if (sheetFailed) {
        sheet.discard();
        observer.end();
        fail(kSheetError);
        return false;
    }
    // Packing the file takes a second or more for a long list and cannot be
    // interrupted, so it runs beside the window, which keeps answering.
    std::atomic<bool> packed = false;
    bool ok = false;
    std::thread packer([&] {
        ok = sheet.finish();
        packed = true;
    });
    bool cancelled = false;
    while (!packed) {
        observer.step(0, 0, kSheetStep);
        cancelled = cancelled || observer.cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(refreshMs_, 1, 10)));
    }
    packer.join();
    observer.end();
    if (!ok || cancelled) {
        QFile::remove(path);
        if (!ok)
            fail(kSheetError);
        return false;
    }
    sheetPath_ = path;
    // The sheets of earlier exports are kept a week, for whoever edited one.
    removeOldSheets(path);
    if (!opener_ || !opener_(path)) {
        fail(kNoProgram + QStringLiteral(u"\n\n出力したファイルは次の場所にあります。\n") + QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

}  // namespace soramiru
