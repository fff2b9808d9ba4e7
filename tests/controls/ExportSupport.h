/*
 * Records the progress calls an export makes, and turns a finished .xlsx back into plain lists a
 * test can compare. SheetFile::read() walks the worksheet, the workbook and the style table in
 * turn, each in one flat pass over its start elements. The lookups then go from a cell reference
 * to its style index, to an entry of styles, and on to a font, fill, border or number format. List
 * positions stand for the ids in the file, so entries must keep their order.
 */
#pragma once
// What the export tests share: an observer that stands in for the progress
// window, and a reader of the sheet files the export writes.

#include "controls/grid/GridExport.h"
#include "support/ZipFile.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QXmlStreamReader>

#include <functional>

namespace soramiru::test {

struct FakeObserver : Progress {
    void begin() override { ++begins; }
    void step(qint64 done, qint64, const QString &status) override
    {
        // Stored before the hook runs, so a hook can read statuses.last() for the step in hand and
        // set cancel in answer to it.
        statuses << status;
        if (onProgress)
            onProgress(static_cast<int>(done));
    }
    bool cancelled() const override { return cancel; }
    void end() override { ++ends; }

    int begins = 0;
    int ends = 0;
    QStringList statuses;
    bool cancel = false;
    std::function<void(int value)> onProgress;
};

// The parts of an .xlsx the export's formatting shows in.
struct SheetFile {
    // For type "s" the value is an index, as the shared strings are not read; "inlineStr" has the
    // text itself.
    struct Cell {
        QString type;  // "" number or date, "inlineStr" or "s" text
        int style = 0;
        QString value;
    };
    struct Style {
        int numFmtId = 0;
        int fontId = 0;
        int fillId = 0;
        int borderId = 0;
    };

    QMap<QString, Cell> cells;  // by reference, e.g. "B2"
    QList<double> widths;       // per column from A
    QString orientation, header, sheetName;
    QList<Style> styles;
    QMap<int, QString> numFmts;
    QStringList fonts, fills, borders;  // font names, fill colours, left border styles

    // Id 49 is the built-in text format, which needs no numFmt entry. A reference with no cell
    // falls back to style 0, here and in the lookups below, so test cells.contains() where
    // presence matters.
    QString numberFormat(const QString &ref) const
    {
        const int id = styles.value(cells.value(ref).style).numFmtId;
        return id == 49 ? QStringLiteral("@") : numFmts.value(id);
    }
    QString border(const QString &ref) const { return borders.value(styles.value(cells.value(ref).style).borderId); }
    QString fill(const QString &ref) const { return fills.value(styles.value(cells.value(ref).style).fillId); }
    QString font(const QString &ref) const { return fonts.value(styles.value(cells.value(ref).style).fontId); }

    static SheetFile read(const QString &path)
    {
        SheetFile f;
        QXmlStreamReader sheet(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref;
        // A false from readNextStartElement() mostly means an end tag, so the walk goes on; it
        // stops at the end of the document or on an XML error, keeping what was read.
        while (!sheet.atEnd()) {
            if (!sheet.readNextStartElement())
                continue;
            const auto a = sheet.attributes();
            const auto name = sheet.name();
            if (name == u"c") {
                ref = a.value(QLatin1String("r")).toString();
                f.cells[ref] = {a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toInt(), {}};
            } else if (name == u"v" || name == u"t") {
                f.cells[ref].value = sheet.readElementText();
            } else if (name == u"col") {
                // One col can span several columns, counted from 1, and gaps are filled with 0:
                // min 2, max 3 on an empty list gives 0, w, w.
                for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c) {
                    while (f.widths.size() < c)
                        f.widths << 0;
                    f.widths[c - 1] = a.value(QLatin1String("width")).toDouble();
                }
            } else if (name == u"pageSetup") {
                f.orientation = a.value(QLatin1String("orientation")).toString();
            } else if (name == u"oddHeader") {
                f.header = sheet.readElementText();
            }
        }
        QXmlStreamReader book(zipEntry(path, QStringLiteral("xl/workbook.xml")));
        while (!book.atEnd())
            if (book.readNextStartElement() && book.name() == u"sheet")
                f.sheetName = book.attributes().value(QLatin1String("name")).toString();
        QXmlStreamReader styles(zipEntry(path, QStringLiteral("xl/styles.xml")));
        QString section;
        while (!styles.atEnd()) {
            if (!styles.readNextStartElement())
                continue;
            const auto a = styles.attributes();
            const auto name = styles.name();
            // The section tells apart elements that share a name: cells index the xf entries of
            // cellXfs, so those of cellStyleXfs must stay out of styles. Fonts, fills and borders
            // are appended empty at their start tag, so one without a name, colour or style still
            // holds its position.
            if (name == u"numFmts" || name == u"fonts" || name == u"fills" || name == u"borders" || name == u"cellXfs"
                || name == u"cellStyleXfs")
                section = name.toString();
            else if (name == u"numFmt")
                f.numFmts[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
            else if (name == u"font")
                f.fonts << QString();
            else if (name == u"name" && section == u"fonts")
                f.fonts.last() = a.value(QLatin1String("val")).toString();
            else if (name == u"fill")
                f.fills << QString();
            else if (name == u"fgColor" && section == u"fills")
                f.fills.last() = a.value(QLatin1String("rgb")).toString();
            else if (name == u"border")
                f.borders << QString();
            else if (name == u"left" && section == u"borders")
                f.borders.last() = a.value(QLatin1String("style")).toString();
            else if (name == u"xf" && section == u"cellXfs")
                f.styles << Style{a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("fillId")).toInt(),
                                  a.value(QLatin1String("borderId")).toInt()};
        }
        return f;
    }
};

}  // namespace soramiru::test
