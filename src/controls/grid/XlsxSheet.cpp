/*
 * Turns rows of display text into one .xlsx file through libxlsxwriter. The calls go in the order
 * open, addRow for each row, finish: open starts a workbook under a temporary name in the target's
 * folder, addRow decides per cell between number, date and text, and finish sets the column
 * widths, packs the file and renames it to the target. Everything kept between calls sits in Impl,
 * and discard drops an unfinished workbook together with its temporary file.
 */
#include "controls/grid/XlsxSheet.h"

#include "core/platform/Files.h"
#include "core/platform/NarrowPath.h"
#include "core/text/Cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHash>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <algorithm>

namespace soramiru {

namespace {

constexpr int kMaxCellChars = 32767;  // the sheet's own limit
constexpr double kMaxColumnWidth = 255;

lxw_color_t colorOf(const QColor &c)
{
    // QColor::rgb carries alpha in its top byte; the mask leaves 0xRRGGBB.
    const auto rgb = lxw_color_t(c.rgb() & 0xFFFFFF);
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;  // 0 means "unset" to the library
}

// A weight without its own case, such as 2, draws thin. 0 does not get here, since format() then
// sets no border.
uint8_t borderStyle(int weight)
{
    switch (weight) {
    case 1: return LXW_BORDER_HAIR;
    case 3:
    case -4138: return LXW_BORDER_MEDIUM;
    case 4: return LXW_BORDER_THICK;
    default: return LXW_BORDER_THIN;
    }
}

// Width in character cells: a double-byte character takes two.
int textUnits(const QString &text)
{
    // Only the longest line of a cell counts: "ab\n日本語" gives 6, not 8.
    int widest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, int(cp932::byteLength(line)));
    return widest;
}

}  // namespace

// A text becomes a number or date only when it matches one of three strict shapes; everything else
// returns the untouched default cell, which addRow writes as text.
SheetCell classifyCell(const QString &text)
{
    // A leading zero is refused, so a code such as "007" stays text and keeps its zeros.
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9]\\d{0,10})(\\.(\\d{1,9}))?$"));
    // Commas must part exact groups of three: "1,234,567" matches, "12,34" does not.
    static const QRegularExpression grouped(QStringLiteral("^-?[1-9]\\d{0,2}(,\\d{3}){1,3}(\\.(\\d{1,9}))?$"));
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})/(\\d{2})/(\\d{2})( (\\d{2}):(\\d{2})(:(\\d{2}))?)?$"));
    SheetCell cell;
    // These cheap tests spare most words the expressions. The empty test must come first, because
    // text[0] and back() need a character.
    if (text.isEmpty() || text.size() > 24 || !(text[0].isDigit() || text[0] == u'-') || !text.back().isDigit())
        return cell;
    if (QRegularExpressionMatch m = plain.match(text); m.hasMatch()) {
        if (text.startsWith(u"-0") && m.captured(3).isEmpty())
            return cell;  // "-0" would show as 0
        cell.kind = SheetCell::Number;
        cell.number = text.toDouble();
        // "12.50" gets the format "0.00", so its last zero still shows; "12" gets no format.
        if (const qsizetype decimals = m.captured(3).size(); decimals > 0)
            cell.numberFormat = u"0." + QString(decimals, u'0');
        return cell;
    }
    if (QRegularExpressionMatch m = grouped.match(text); m.hasMatch()) {
        cell.kind = SheetCell::Number;
        // "1,234.50" is stored as 1234.5 with the format "#,##0.00", which brings the comma and
        // the zero back.
        cell.number = QString(text).remove(u',').toDouble();
        cell.numberFormat = QStringLiteral("#,##0");
        if (const qsizetype decimals = m.captured(3).size(); decimals > 0)
            cell.numberFormat += u'.' + QString(decimals, u'0');
        return cell;
    }
    if (QRegularExpressionMatch m = date.match(text); m.hasMatch()) {
        // The expression checks digits only; QDate rejects days such as 2024/02/30, which then
        // stay text.
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The sheet counts days from 1900; earlier dates stay text.
        if (!d.isValid() || d.year() < 1900)
            return cell;
        QTime t(0, 0);
        QString format = QStringLiteral("yyyy/mm/dd");
        if (!m.captured(4).isEmpty()) {
            // Without seconds captured(8) is empty and toInt gives 0: "2024/03/05 09:07" becomes
            // 09:07:00, shown as hh:mm.
            t = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(8).toInt());
            if (!t.isValid())
                return cell;
            format += m.captured(7).isEmpty() ? QStringLiteral(" hh:mm") : QStringLiteral(" hh:mm:ss");
        }
        cell.kind = SheetCell::Date;
        cell.date = d;
        cell.time = t;
        cell.numberFormat = format;
    }
    return cell;
}

QString sheetNameFor(const QString &wanted)
{
    QString name = wanted;
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    name.replace(forbidden, QStringLiteral("_"));
    // The cut comes before the apostrophes are stripped, so one that lands at the new end goes
    // too. The result may be empty, which callers must handle.
    name = name.left(31);
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.trimmed();
}

struct XlsxSheet::Impl {
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    SheetLayout layout;
    // Formats belong to the workbook; these pointers must be cleared whenever it is freed.
    QHash<QString, lxw_format *> formats;
    // Widest text seen in each column, in textUnits, for finish().
    QList<int> widths;
    lxw_row_t row = 0;
    // The library opens its files with the narrow calls (the ANSI code page
    // on Windows): it writes an ASCII name in a folder path it can reach,
    // and the sheet gets its real name by a rename.
    QString target;
    // Not empty while there may be a file for free() to remove.
    QString temporary;
    QByteArray narrowFolder;

    lxw_format *format(bool title, const QString &numberFormat)
    {
        // The layout is fixed for a workbook, so the title flag and number format are enough to
        // tell formats apart.
        const QString key = (title ? u"T|" : u"D|") + numberFormat;
        if (lxw_format *f = formats.value(key))
            return f;
        lxw_format *f = workbook_add_format(workbook);
        const SheetFont &font = layout.font;
        if (!font.name.isEmpty())
            format_set_font_name(f, font.name.toUtf8().constData());
        if (font.size > 0)
            format_set_font_size(f, font.size);
        format_set_font_color(f, colorOf(font.color));
        if (font.bold)
            format_set_bold(f);
        if (font.italic)
            format_set_italic(f);
        if (font.strikeOut)
            format_set_font_strikeout(f);
        if (layout.borderWeight != 0) {
            format_set_border(f, borderStyle(layout.borderWeight));
            format_set_border_color(f, colorOf(layout.borderColor));
        }
        // A title row without a colour of its own takes the table's fill.
        const QColor fill = title && layout.titleColor.isValid() ? layout.titleColor : layout.tableColor;
        if (fill.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, colorOf(fill));
        }
        if (!numberFormat.isEmpty())
            format_set_num_format(f, numberFormat.toUtf8().constData());
        formats.insert(key, f);
        return f;
    }

    void free()
    {
        if (workbook)
            lxw_workbook_free(workbook);
        workbook = nullptr;
        sheet = nullptr;
        formats.clear();
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        temporary.clear();
    }
};

XlsxSheet::XlsxSheet() : d_(std::make_unique<Impl>()) {}

XlsxSheet::~XlsxSheet()
{
    discard();
}

bool XlsxSheet::open(const QString &path, const SheetLayout &layout)
{
    discard();
    d_->layout = layout;
    d_->widths.clear();
    d_->row = 0;
    const QFileInfo info(path);
    d_->target = info.absoluteFilePath();
    d_->narrowFolder = platform::narrowFolderPath(info.absolutePath());
    if (d_->narrowFolder.isEmpty()) {
        error_ = QStringLiteral("no path of %1 that the sheet writer can open")
                     .arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    // Sixteen random hex digits keep the name ASCII and apart from other exports in the folder.
    const QString name = QStringLiteral("~soramiru-%1.xlsx").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                                  QLatin1Char('0'));
    d_->temporary = QDir(info.absolutePath()).filePath(name);
    const QByteArray narrowFile = d_->narrowFolder + '/' + name.toLatin1();
    // Rows go to a temporary file as they are written, so a long list does
    // not have to fit in memory twice.
    lxw_workbook_options options{};
    // In this mode the library needs rows in ascending order and cannot return to an earlier one;
    // addRow only moves forward.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d_->narrowFolder.data();
    d_->workbook = workbook_new_opt(narrowFile.constData(), &options);
    if (!d_->workbook) {
        error_ = QStringLiteral("cannot start the workbook");
        d_->temporary.clear();
        return false;
    }
    const QString sheetName = sheetNameFor(layout.sheetName);
    const QByteArray utf8Name = sheetName.toUtf8();
    d_->sheet = workbook_add_worksheet(d_->workbook, sheetName.isEmpty() ? nullptr : utf8Name.constData());
    if (!d_->sheet) {
        error_ = QStringLiteral("cannot add the worksheet");
        d_->free();
        return false;
    }
    if (!sheetName.isEmpty())
        worksheet_set_header(d_->sheet, "&C&A");
    if (layout.landscape)
        worksheet_set_landscape(d_->sheet);
    else
        worksheet_set_portrait(d_->sheet);
    return true;
}

// On false the row counter stays put, though cells to the left may already be written, so the
// caller should discard the sheet.
bool XlsxSheet::addRow(const QStringList &cells)
{
    if (!d_->sheet)
        return false;
    // Rows count from 0, so the last one allowed is LXW_ROW_MAX - 1.
    if (d_->row >= LXW_ROW_MAX) {
        error_ = QStringLiteral("more rows than a sheet holds");
        return false;
    }
    const bool title = d_->layout.titleRow && d_->row == 0;
    if (d_->widths.size() < cells.size())
        d_->widths.resize(cells.size(), 0);
    for (int c = 0; c < cells.size(); ++c) {
        const auto col = lxw_col_t(c);
        const QString &text = cells[c];
        const bool textColumn = d_->layout.textColumns.value(c, false);
        // Titles and text columns skip the classification, so "123" stays text there.
        const SheetCell cell = title || textColumn ? SheetCell{} : classifyCell(text);
        lxw_error err = LXW_NO_ERROR;
        switch (cell.kind) {
        case SheetCell::Number:
            err = worksheet_write_number(d_->sheet, d_->row, col, cell.number, d_->format(false, cell.numberFormat));
            break;
        case SheetCell::Date: {
            lxw_datetime dt{cell.date.year(), cell.date.month(), cell.date.day(),
                            cell.time.hour(), cell.time.minute(), double(cell.time.second())};
            err = worksheet_write_datetime(d_->sheet, d_->row, col, &dt, d_->format(false, cell.numberFormat));
            break;
        }
        case SheetCell::Text: {
            // "@" marks the cell as text to the spreadsheet program too.
            lxw_format *f = d_->format(title, textColumn && !title ? QStringLiteral("@") : QString());
            if (text.isEmpty())
                err = worksheet_write_blank(d_->sheet, d_->row, col, f);
            else
                err = worksheet_write_string(d_->sheet, d_->row, col, text.left(kMaxCellChars).toUtf8().constData(), f);
            break;
        }
        }
        if (err != LXW_NO_ERROR) {
            error_ = QString::fromUtf8(lxw_strerror(err));
            return false;
        }
        d_->widths[c] = std::max(d_->widths[c], textUnits(text));
    }
    ++d_->row;
    return true;
}

// GridExport::copyExcel runs this on a second thread, so it must not touch widgets.
bool XlsxSheet::finish()
{
    if (!d_->workbook)
        return false;
    if (d_->layout.fitColumns) {
        const double scale = d_->layout.font.size > 0 ? d_->layout.font.size / 11.0 : 1.0;
        for (int c = 0; c < d_->widths.size(); ++c) {
            // Widths are scaled from an 11-point font: 10 units at 22 points give 10 * 2 + 1.5 =
            // 21.5. An empty column gets 2.
            const double width = std::clamp(d_->widths[c] * scale + 1.5, 2.0, kMaxColumnWidth);
            worksheet_set_column(d_->sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
    }
    worksheet_set_selection(d_->sheet, 0, 0, 0, 0);
    const lxw_error err = workbook_close(d_->workbook);  // frees the workbook
    // The workbook is gone even when closing failed, so the pointers are cleared before the error
    // check; otherwise free() would release it twice.
    d_->workbook = nullptr;
    d_->sheet = nullptr;
    d_->formats.clear();
    if (err != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw_strerror(err));
        QFile::remove(d_->temporary);
        d_->temporary.clear();
        return false;
    }
    QString why;
    // The target is touched only now, with a complete file in hand.
    const bool renamed = platform::replaceFile(d_->temporary, d_->target, &why);
    if (!renamed) {
        error_ = why;
        QFile::remove(d_->temporary);
    }
    // With no temporary name left, a later discard() leaves the finished file alone.
    d_->temporary.clear();
    return renamed;
}

void XlsxSheet::discard()
{
    d_->free();
}

}  // namespace soramiru
