#pragma once
// A spreadsheet file (.xlsx) of one table, written row by row: the sheet the
// grid export leaves for the user to edit, print or save.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace soramiru {

struct SheetFont {
    QString name = QStringLiteral(u"ＭＳ Ｐゴシック");
    double size = 11;
    QColor color = Qt::black;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
};

struct SheetLayout {
    bool titleRow = true;          // the first row written holds the titles
    QList<bool> textColumns;       // columns whose cells stay text whatever they hold
    SheetFont font;
    int borderWeight = 2;          // 1 hairline, 2 thin, 3 (or -4138) medium, 4 thick; 0 none
    QColor borderColor = Qt::black;
    QColor tableColor;             // invalid: no fill
    QColor titleColor;             // invalid: no fill
    QString sheetName;             // empty keeps the default name
    bool fitColumns = true;
    bool landscape = false;
};

// How a cell's text goes into the sheet. Outside text columns, numbers and
// dates become values whose number format shows the same text again; digit
// strings with a leading zero or more than eleven digits (codes, ISBNs) stay
// text so nothing of them is lost.
struct SheetCell {
    enum Kind { Text, Number, Date } kind = Text;
    double number = 0;
    QDate date;  // kept apart from a QDateTime, whose local time costs a zone lookup per cell
    QTime time;
    QString numberFormat;  // empty: General
};
SheetCell classifyCell(const QString &text);

// A sheet name the spreadsheet accepts: no []:*?/\, at most 31 characters.
QString sheetNameFor(const QString &wanted);

class XlsxSheet {
public:
    XlsxSheet();
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet &) = delete;
    XlsxSheet &operator=(const XlsxSheet &) = delete;

    // The file is written only by finish(); until then nothing is on disk.
    bool open(const QString &path, const SheetLayout &layout);
    bool addRow(const QStringList &cells);
    // Column widths, page set-up, and the file itself.
    bool finish();
    // Drops what was written; leaves no file.
    void discard();

    QString errorText() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString error_;
};

}  // namespace soramiru
