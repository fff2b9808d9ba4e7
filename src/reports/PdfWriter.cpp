/*
 * Writes a laid-out report as a PDF file, object by object, without holding the finished pages in
 * memory. A caller asks canWrite(), then calls open(), addPage() for the pages in order, and
 * finish() once. Drawing a page also records which glyphs its texts use; finish() embeds the fonts
 * cut down to those glyphs and writes the objects that depend on the whole document. Texts that
 * show the total page count wait until finish() too. writeReportPdf() runs this sequence, or hands
 * the whole layout to writePdf() when canWrite() refuses.
 */
#include "reports/PdfWriter.h"

#include "reports/Code39.h"
#include "reports/FontMap.h"
#include "reports/Renderer.h"
#include "reports/Report.h"
#include "reports/TextPlacement.h"

#include <QHash>
#include <QLineF>
#include <QSet>
#include <QRawFont>
#include <QTransform>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

namespace soramiru::report {

namespace {

const QString kTotalPagesToken = QStringLiteral("[TOTALPAGES#]");
constexpr double kPtPerMm = 72.0 / kMmPerInch;

quint16 u16(const QByteArray &b, qsizetype at)
{
    // Font tables are big-endian. A read outside the table gives 0, so a short table yields zeros
    // instead of reading past its end.
    if (at < 0 || at + 2 > b.size())
        return 0;
    return static_cast<quint16>((static_cast<uchar>(b[at]) << 8) | static_cast<uchar>(b[at + 1]));
}

qint16 s16(const QByteArray &b, qsizetype at) { return static_cast<qint16>(u16(b, at)); }

quint32 u32(const QByteArray &b, qsizetype at)
{
    return (static_cast<quint32>(u16(b, at)) << 16) | u16(b, at + 2);
}

void put16(QByteArray &b, quint16 v)
{
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, static_cast<quint16>(v >> 16));
    put16(b, static_cast<quint16>(v & 0xffff));
}

void set16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xff);
}

void set32(QByteArray &b, qsizetype at, quint32 v)
{
    set16(b, at, static_cast<quint16>(v >> 16));
    set16(b, at + 2, static_cast<quint16>(v & 0xffff));
}

quint32 tableSum(const QByteArray &b)
{
    // The TrueType checksum: big-endian 32-bit words added with wrap-around, the last one filled
    // up with zero bytes. The bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
    quint32 sum = 0;
    for (qsizetype i = 0; i < b.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < b.size() ? static_cast<uchar>(b[i + k]) : 0u);
        sum += v;
    }
    return sum;
}

// Numbers in content streams: three decimals at most, no exponent.
void num(QByteArray &out, double v)
{
    // Rounding to whole thousandths first keeps the rest in integers: -1.25 becomes -1250 and is
    // written as "-1.25 ", while -0.0002 becomes 0 and gets no minus sign. The loop below stops
    // once the remainder is 0, so there are no trailing zeros.
    long long m = std::llround(v * 1000);
    if (m < 0) {
        out.append('-');
        m = -m;
    }
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, m / 1000);
    out.append(buf, r.ptr - buf);
    int frac = static_cast<int>(m % 1000);
    if (frac) {
        char f[4] = {'.', 0, 0, 0};
        int len = 1;
        for (int div = 100; div > 0 && frac; div /= 10) {
            f[len++] = static_cast<char>('0' + frac / div);
            frac %= div;
        }
        out.append(f, len);
    }
    // The trailing space separates operands, so callers append the next number or the operator
    // directly.
    out.append(' ');
}

void hex4(QByteArray &out, quint32 v, int digits)
{
    static const char h[] = "0123456789ABCDEF";
    // Highest digit first; the digits argument sets the length, and bits above it are dropped.
    for (int i = digits - 1; i >= 0; --i)
        out.append(h[(v >> (i * 4)) & 0xf]);
}

QByteArray deflate(const QByteArray &data)
{
    // qCompress puts the length in front of a zlib stream; FlateDecode wants the stream alone.
    return qCompress(data, 1).mid(4);
}

QByteArray pdfText(const QString &s)
{
    // A hexadecimal UTF-16 string with its byte order mark needs no escaping of brackets or
    // backslashes. "AB" becomes <FEFF00410042>, and a character beyond 0xFFFF is written as its
    // two surrogates.
    QByteArray out("<FEFF");
    for (QChar c : s)
        hex4(out, c.unicode(), 4);
    out.append('>');
    return out;
}

// A TrueType font embedded once, with only the glyphs the document used.
struct EmbeddedFont {
    // Carries the size of the first text that used the face. What is taken from it must not depend
    // on that size, because one EmbeddedFont serves the face at different sizes.
    QRawFont raw;
    QByteArray resource;  // F1, F2 ...
    QByteArray baseName;  // PostScript name with its subset tag
    // Reserved when the face is first used, so that its number is known; finish() writes the body.
    int object = 0;       // the Type0 font
    int unitsPerEm = 1000;
    int glyphCount = 0;
    double ascent = 0.8;  // of the em, as the layout measured it
    std::vector<quint16> advances;
    // Also the mark of a used glyph: subset() keeps the outline, and finish() writes the width and
    // the text mapping, of glyphs with a nonzero entry here.
    std::vector<char32_t> unicode;  // first character drawn with each glyph
    std::vector<int> bmp;           // character -> glyph, -1 unknown
    QHash<char32_t, int> astral;

    explicit EmbeddedFont(const QFont &font)
    {
        // Safe defaults (everything draws as glyph 0) should the tables be unusable.
        advances.assign(1, 1000);
        unicode.assign(1, 0);
        bmp.assign(0x10000, -1);
        glyphCount = 1;
        raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            return;
        const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), maxp = raw.fontTable("maxp"),
                         hmtx = raw.fontTable("hmtx"), loca = raw.fontTable("loca");
        if (!usable(head, hhea, maxp, loca) || u16(maxp, 4) == 0)
            return;
        // Text widths are divided by this value, so a zero in a damaged table must not get
        // through.
        unitsPerEm = std::max<int>(16, u16(head, 18));
        glyphCount = u16(maxp, 4);
        // The hmtx table may hold fewer full records than there are glyphs; the glyphs after the
        // last record share its advance. With 3 records, glyph 7 reads the one at byte 8, the same
        // as glyph 2.
        const int metrics = std::max<int>(1, u16(hhea, 34));
        advances.resize(static_cast<size_t>(glyphCount));
        for (int g = 0; g < glyphCount; ++g)
            advances[static_cast<size_t>(g)] = u16(hmtx, 4 * std::min(g, metrics - 1));
        unicode.assign(static_cast<size_t>(glyphCount), 0);
        // Stored as a fraction of the em so that it can be multiplied by the size of whichever
        // text is drawn.
        if (raw.pixelSize() > 0)
            ascent = raw.ascent() / raw.pixelSize();
        QByteArray name = raw.familyName().toLatin1() + raw.styleName().toLatin1();
        // A PDF name ends at a space or a delimiter such as a slash, so characters other than
        // letters and digits are replaced.
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '-';
        baseName = name.isEmpty() ? QByteArray("Font") : name;
    }

    static bool usable(const QByteArray &head, const QByteArray &hhea, const QByteArray &maxp, const QByteArray &loca)
    {
        // The lengths cover the fields read from these tables, such as the loca format at byte 50
        // of head and the glyph count at byte 4 of maxp. A font with CFF outlines has no loca
        // table and is turned down here.
        return head.size() >= 54 && hhea.size() >= 36 && maxp.size() >= 6 && !loca.isEmpty();
    }

    int glyph(char32_t c)
    {
        // Looks the character up among the earlier answers, and asks the font just once per
        // character. Characters below 0x10000 have a slot in an array, the rarer ones beyond it go
        // to the hash.
        int *slot = nullptr;
        int found = -1;
        if (c < 0x10000) {
            slot = &bmp[c];
            found = *slot;
        } else if (auto it = astral.constFind(c); it != astral.constEnd()) {
            found = *it;
        }
        if (found < 0) {
            quint32 g = 0;
            int n = 1;
            const char32_t chars[1] = {c};
            QString s = QString::fromUcs4(chars, 1);
            raw.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), &g, &n);
            // Glyph numbers index advances and unicode, so a number outside the font falls back to
            // glyph 0, the missing-glyph shape.
            found = g < static_cast<quint32>(glyphCount) ? static_cast<int>(g) : 0;
            if (slot)
                *slot = found;
            else
                astral.insert(c, found);
        }
        // The first character to reach a glyph keeps it. When two characters share a glyph, text
        // copied from the PDF shows the first one for both.
        if (found > 0 && !unicode[static_cast<size_t>(found)])
            unicode[static_cast<size_t>(found)] = c;
        return found;
    }

    // The font file with every glyph number kept and the unused outlines left out.
    QByteArray subset() const
    {
        // Glyph numbers must not change: the pages already written name glyphs by number, and the
        // hmtx and maxp tables are copied as they are. An unused glyph therefore keeps its place
        // but loses its outline.
        const QByteArray head0 = raw.fontTable("head"), loca = raw.fontTable("loca"), glyf = raw.fontTable("glyf");
        const bool longLoca = s16(head0, 50) == 1;
        const auto offset = [&](int g) -> quint32 {
            // The short loca format stores half of each offset in 16 bits, so a stored 50 means
            // byte 100; the long format stores the offset itself in 32 bits.
            return longLoca ? u32(loca, 4 * g) : 2u * u16(loca, 2 * g);
        };
        std::vector<char> keep(static_cast<size_t>(glyphCount), 0);
        std::vector<int> todo;
        // Glyph 0 stands in for characters the font lacks, and glyph() does not record it as used,
        // so it is kept explicitly.
        keep[0] = 1;
        for (int g = 1; g < glyphCount; ++g)
            if (unicode[static_cast<size_t>(g)]) {
                keep[static_cast<size_t>(g)] = 1;
                todo.push_back(g);
            }
        // Composite glyphs bring their parts.
        while (!todo.empty()) {
            const int g = todo.back();
            todo.pop_back();
            const quint32 start = offset(g), end = offset(g + 1);
            // An outline starts with a 10-byte header whose first value, the contour count, is
            // negative for a composite glyph. Simple glyphs and empty ones, such as a space, have
            // no parts to follow.
            if (end <= start + 10 || s16(glyf, start) >= 0)
                continue;
            qsizetype at = start + 10;
            for (;;) {
                const quint16 flags = u16(glyf, at);
                const int part = u16(glyf, at + 2);
                // A part that is already kept is not queued again, so glyphs that refer to each
                // other cannot keep the loop running.
                if (part < glyphCount && !keep[static_cast<size_t>(part)]) {
                    keep[static_cast<size_t>(part)] = 1;
                    todo.push_back(part);
                }
                // A part record is the flags, the glyph number and two arguments, of two bytes
                // each when bit 0x1 is set and one byte otherwise. One, two or four 2-byte scale
                // values may follow. With flags 0x23 the next record starts 4 + 4 = 8 bytes on.
                at += 4 + ((flags & 0x1) ? 4 : 2);
                if (flags & 0x8)
                    at += 2;
                else if (flags & 0x40)
                    at += 4;
                else if (flags & 0x80)
                    at += 8;
                // Bit 0x20 announces another part. The check against the end stops a damaged
                // record from leading into the next glyph.
                if (!(flags & 0x20) || at >= end)
                    break;
            }
        }
        QByteArray newGlyf, newLoca;
        for (int g = 0; g < glyphCount; ++g) {
            // Two equal neighbouring offsets mean an empty outline. If glyph 0 takes 100 bytes,
            // glyph 1 is unused and glyph 2 takes 40, the entries are 0, 100, 100, 140; the last
            // comes from the extra entry written after the loop.
            put32(newLoca, static_cast<quint32>(newGlyf.size()));
            if (keep[static_cast<size_t>(g)]) {
                const quint32 start = offset(g), end = offset(g + 1);
                if (end > start && end <= static_cast<quint32>(glyf.size()))
                    newGlyf.append(glyf.constData() + start, end - start);
                while (newGlyf.size() % 4)
                    newGlyf.append('\0');
            }
        }
        put32(newLoca, static_cast<quint32>(newGlyf.size()));
        QByteArray head = head0;
        // The file checksum in head counts as zero while sums are taken, and is filled in at the
        // very end. The loca format is set to long to match the 32-bit offsets just written.
        set32(head, 8, 0);
        set16(head, 50, 1);

        std::map<QByteArray, QByteArray> tables;  // sorted by tag, as the directory must be
        // No cmap table is copied, because the PDF refers to glyphs by number. "cvt " needs its
        // trailing space, as a tag in the directory is exactly four bytes.
        for (const char *tag : {"cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"}) {
            QByteArray t = raw.fontTable(tag);
            if (!t.isEmpty())
                tables[tag] = t;
        }
        tables["head"] = head;
        tables["loca"] = newLoca;
        tables["glyf"] = newGlyf;

        const quint16 count = static_cast<quint16>(tables.size());
        quint16 power = 1, log = 0;
        // Finds the largest power of two that fits, for the directory's search fields. Nine tables
        // give power 8 and log 3, and so the fields 128, 3 and 16.
        while (power * 2 <= count) {
            power *= 2;
            ++log;
        }
        QByteArray font;
        put32(font, 0x00010000);
        put16(font, count);
        put16(font, power * 16);
        put16(font, log);
        put16(font, count * 16 - power * 16);
        // Table data begins after the 12-byte header and 16 bytes per directory entry: at byte 156
        // for nine tables.
        quint32 at = 12 + 16u * count;
        QByteArray body;
        qsizetype headAt = -1;
        for (const auto &[tag, data] : tables) {
            font.append(tag);
            put32(font, tableSum(data));
            put32(font, at + static_cast<quint32>(body.size()));
            // The directory gives the length without padding, while the data is padded to four
            // bytes so that the next table starts on a boundary.
            put32(font, static_cast<quint32>(data.size()));
            if (tag == "head")
                headAt = at + body.size();
            body.append(data);
            while (body.size() % 4)
                body.append('\0');
        }
        font.append(body);
        if (headAt >= 0)
            set32(font, headAt + 8, 0xB1B0AFBAu - tableSum(font));
        return font;
    }
};

// The face a raw font draws with; empty for one without TrueType tables.
// Qt's stand-in on a system without fonts is such a one, and has no family:
// QRawFont::familyName() would read the first of none.
QString faceOf(const QRawFont &raw)
{
    if (!raw.isValid() || raw.fontTable("head").isEmpty())
        return {};
    return raw.familyName() + u'|' + raw.styleName();
}

// How one text object's font is drawn.
struct FontUse {
    EmbeddedFont *font = nullptr;
    double sizeMm = 0;
    bool bold = false;  // drawn heavier: the embedded face has no bold
    bool italic = false;
    bool underline = false;
};

}  // namespace

// Holds the state of one output file: the bytes waiting to be written, the position of each
// object, the fonts met so far and the drawing state of the current content stream. Objects may be
// written in any order, because reserve() hands out a number before the body exists.
struct PdfWriter::Impl {
    QFile file;
    QByteArray buffer;
    qint64 written = 0;
    std::vector<qint64> offsets{0};  // by object number; 0 is the free head
    QString title;
    QSizeF pageMm;
    int pagesObj = 0, resourcesObj = 0;
    std::vector<int> pageObjs;
    struct Deferred {
        int object;
        std::vector<Item> items;
    };
    // Content streams whose numbers the pages already name but whose bodies wait for the total
    // page count. The items are copies that still point to their report objects, so those objects
    // must live until finish().
    std::vector<Deferred> deferred;
    // Owned through pointers, so that the addresses held in fontByFace, uses and curFont stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<EmbeddedFont>> fonts;
    QHash<QString, EmbeddedFont *> fontByFace;
    // Keyed by address, so a report object must not be destroyed and its address reused while the
    // writer is working.
    std::unordered_map<const ReportObject *, FontUse> uses;
    bool failed = false;

    // Drawing state of the stream being written.
    QByteArray out;
    const EmbeddedFont *curFont = nullptr;
    double curSize = -1;
    // QColor::rgb() sets the alpha byte to 0xFF, so 0x1000000 equals no colour, and the first
    // colour in a stream is always written out.
    QRgb curFill = 0x1000000, curStroke = 0x1000000;
    double curWidth = -1;

    int reserve()
    {
        // The entry made for object 0 means that the first number handed out is 1. Each reserved
        // number must be written by object() or stream() before the cross-reference table is made.
        offsets.push_back(-1);
        return static_cast<int>(offsets.size()) - 1;
    }

    void write(const QByteArray &b)
    {
        buffer.append(b);
        // Collects about a megabyte before writing, so that small objects do not each cost a file
        // access.
        if (buffer.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        if (buffer.isEmpty())
            return;
        // A failed write is only remembered here, and finish() reports it, so the drawing code
        // needs no error handling of its own.
        if (file.write(buffer) != buffer.size())
            failed = true;
        written += buffer.size();
        buffer.clear();
    }
    // The offset in the finished file, including bytes still in the buffer. It must be taken
    // before the first byte of an object is written.
    qint64 position() const { return written + buffer.size(); }

    void object(int id, const QByteArray &body)
    {
        offsets[static_cast<size_t>(id)] = position();
        write(QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n");
    }
    void stream(int id, const QByteArray &data, const QByteArray &extra = {})
    {
        // Compressed before the header is written, because /Length must state the compressed size.
        const QByteArray z = deflate(data);
        offsets[static_cast<size_t>(id)] = position();
        write(QByteArray::number(id) + " 0 obj\n<< /Length " + QByteArray::number(z.size()) +
              " /Filter /FlateDecode" + extra + " >>\nstream\n");
        write(z);
        write("\nendstream\nendobj\n");
    }

    const FontUse &use(const ReportObject *o)
    {
        // Font look-ups are costly and a report object is usually drawn on many rows, so the
        // answer is kept per object. A face seen for the first time also gets its EmbeddedFont,
        // resource name and object number here.
        auto it = uses.find(o);
        if (it != uses.end())
            return it->second;
        const QFont f = o->kind() == ObjectKind::Text ? static_cast<const TextObject *>(o)->qfont()
                                                       : static_cast<const BarcodeObject *>(o)->qfont();
        FontUse u;
        const QRawFont raw = QRawFont::fromFont(f);
        const QString face = faceOf(raw);
        EmbeddedFont *&ef = fontByFace[face];
        if (!ef) {
            fonts.push_back(std::make_unique<EmbeddedFont>(f));
            ef = fonts.back().get();
            ef->resource = "F" + QByteArray::number(static_cast<int>(fonts.size()));
            ef->object = reserve();
            // A subset font's name carries a tag of six capital letters, here the font's running
            // number in base 26. Font 1 gets AAAAAB and font 27 gets AAAABB, so two subsets in the
            // file differ in name.
            QByteArray tag(6, 'A');
            int n = static_cast<int>(fonts.size());
            for (int i = 5; i >= 0; --i, n /= 26)
                tag[i] = static_cast<char>('A' + n % 26);
            ef->baseName = tag + '+' + ef->baseName;
        }
        u.font = ef;
        // Content streams are in millimetres, so the point size is converted: 10 pt is about 3.53
        // mm.
        u.sizeMm = f.pointSizeF() / kPtPerMm;
        // The face's own style bits: QRawFont reports the weight asked for,
        // even when the face has no bold and Qt would embolden it.
        const quint16 macStyle = u16(raw.fontTable("head"), 44);
        // Bit 0 of macStyle marks a bold face and bit 1 an italic one. The effect is imitated only
        // when the text asks for it and the face does not have it.
        u.bold = f.bold() && !(macStyle & 1);
        u.italic = f.italic() && !(macStyle & 2);
        u.underline = f.underline();
        return uses.emplace(o, u).first->second;
    }

    void fill(const QColor &c)
    {
        if (c.rgb() == curFill)
            return;
        curFill = c.rgb();
        num(out, c.redF());
        num(out, c.greenF());
        num(out, c.blueF());
        out.append("rg\n");
    }
    void stroke(const QColor &c, double widthPt)
    {
        if (c.rgb() != curStroke) {
            curStroke = c.rgb();
            num(out, c.redF());
            num(out, c.greenF());
            num(out, c.blueF());
            out.append("RG\n");
        }
        // Widths arrive in points but are written in millimetres, because the page matrix from
        // beginStream() scales them with everything else.
        const double w = std::max(0.0, widthPt) / kPtPerMm;
        if (w != curWidth) {
            curWidth = w;
            num(out, w);
            out.append("w\n");
        }
    }
    void resetState()
    {
        // Needed wherever the remembered state may differ from the real one: at the start of a
        // stream, and after Q, which brings back the settings from before q. Without it a colour
        // or font change could be left out as already made.
        curFont = nullptr;
        curSize = -1;
        curFill = curStroke = 0x1000000;
        curWidth = -1;
    }

    void line(double x1, double y1, double x2, double y2)
    {
        num(out, x1);
        num(out, y1);
        out.append("m ");
        num(out, x2);
        num(out, y2);
        out.append("l S\n");
    }
    void rect(const QRectF &r)
    {
        num(out, r.x());
        num(out, r.y());
        num(out, r.width());
        num(out, r.height());
        out.append("re ");
    }

    // Width of a line of text in millimetres, glyph numbers into glyphs.
    double shape(const FontUse &u, const QString &text, std::vector<quint16> &glyphs)
    {
        glyphs.clear();
        // Advances are added as whole font units and converted once, so no rounding builds up.
        // Advances of 1000, 1000 and 500 at 1000 units per em and a size of 4 mm give 2500 * 4 /
        // 1000 = 10 mm.
        long long units = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            // A surrogate pair counts as one character and takes up one glyph; a lone surrogate is
            // looked up as it stands.
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            // This call also marks the glyph as used, so text must be shaped before subset() runs,
            // or its outlines would be left out.
            const int g = u.font->glyph(c);
            glyphs.push_back(static_cast<quint16>(g));
            units += u.font->advances[static_cast<size_t>(g)];
        }
        return units * u.sizeMm / u.font->unitsPerEm;
    }

    void textLine(const FontUse &u, const std::vector<quint16> &glyphs, double x, double baseline)
    {
        if (curFont != u.font || curSize != u.sizeMm) {
            curFont = u.font;
            curSize = u.sizeMm;
            out.append('/').append(u.font->resource).append(' ');
            num(out, u.sizeMm);
            out.append("Tf\n");
        }
        // The page matrix points y downwards, which would turn letters upside down; the -1 sets
        // them upright again. The 0.2 leans them to the right for a face without an italic. Tm
        // replaces the previous text matrix, so each line is placed independently of the one
        // before.
        out.append(u.italic ? "1 0 0.2 -1 " : "1 0 0 -1 ");
        num(out, x);
        num(out, baseline);
        out.append("Tm <");
        for (quint16 g : glyphs)
            hex4(out, g, 4);
        out.append(">Tj\n");
    }

    void frame(const QRectF &r, const Frame &f)
    {
        if (f.sides == NoSide || f.widthPt <= 0)
            return;
        stroke(f.color, f.widthPt);
        if (f.sides & LeftSide)
            line(r.left(), r.top(), r.left(), r.bottom());
        if (f.sides & TopSide)
            line(r.left(), r.top(), r.right(), r.top());
        if (f.sides & RightSide)
            line(r.right(), r.top(), r.right(), r.bottom());
        if (f.sides & BottomSide)
            line(r.left(), r.bottom(), r.right(), r.bottom());
    }

    void drawText(const Item &it)
    {
        const auto &t = static_cast<const TextObject &>(*it.object);
        const QRectF &r = it.rect;
        // The background comes first and the frame last, so the text lies between them. Both are
        // drawn outside the rotation and keep the upright box.
        if (t.background().alpha() > 0) {
            fill(t.background());
            rect(r);
            out.append("f\n");
        }
        if (!it.lines.isEmpty()) {
            const FontUse &u = use(it.object);
            QRectF box = r;
            const bool turned = t.rotation() != 0;
            if (turned) {
                // Puts the origin at the centre of the box and turns the axes there. With y
                // pointing down, the minus sign makes a positive rotation run counter-clockwise,
                // so 90 degrees reads upwards. The six values are in the order the cm operator
                // expects.
                QTransform m;
                m.translate(r.center().x(), r.center().y());
                m.rotate(-t.rotation());
                out.append("q ");
                for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
                    num(out, v);
                out.append("cm\n");
                resetState();
                box = turnedBox(r, t.rotation());
            }
            const double padX = t.paddingX(), padY = t.paddingY();
            const double lh = it.lineHeight;
            const double block = it.lines.size() * lh;
            const Qt::Alignment a = t.alignment();
            const double top = firstLineTop(box, padY, block, a);
            const double ascent = u.font->ascent * u.sizeMm;
            fill(t.color());
            std::vector<quint16> glyphs;
            std::vector<QLineF> underlines;
            bool begun = false;
            for (qsizetype i = 0; i < it.lines.size(); ++i) {
                const QString &text = it.lines[i];
                if (text.isEmpty())
                    continue;
                const double w = shape(u, text, glyphs);
                const double x = lineLeft(box, padX, w, a);
                const double baseline = top + i * lh + ascent;
                if (!begun) {
                    if (u.bold) {
                        // The face has no bold: thicken the outlines.
                        stroke(t.color(), u.sizeMm * kPtPerMm * 0.03);
                        out.append("2 Tr\n");
                    }
                    out.append("BT\n");
                    begun = true;
                }
                textLine(u, glyphs, x, baseline);
                if (u.underline)
                    underlines.emplace_back(x, baseline + u.sizeMm * 0.1, x + w, baseline + u.sizeMm * 0.1);
            }
            if (begun) {
                out.append("ET\n");
                if (u.bold)
                    out.append("0 Tr\n");
            }
            if (!underlines.empty()) {
                stroke(t.color(), u.sizeMm * kPtPerMm * 0.05);
                for (const QLineF &l : underlines)
                    line(l.x1(), l.y1(), l.x2(), l.y2());
            }
            if (turned) {
                out.append("Q\n");
                resetState();
            }
        }
        frame(r, t.frame());
    }

    void drawBarcode(const Item &it)
    {
        const auto &b = static_cast<const BarcodeObject &>(*it.object);
        const QRectF &r = it.rect;
        const double ratio = b.ratio();
        const double units = code39::units(it.bars, ratio);
        // An item without elements adds up to 0 and is skipped, which also keeps the division
        // below from dividing by zero.
        if (units <= 0)
            return;
        // Without a fixed narrow width the symbol fills the box: 50 units in 40 mm make 0.8 mm
        // each. With a fixed width the symbol takes the size it needs, and the alignment places it
        // in the box.
        const double narrow = b.narrowWidth() > 0 ? b.narrowWidth() : r.width() / units;
        const double width = units * narrow;
        double x = lineLeft(r, 0, width, b.alignment());
        const double textH = b.showText() ? it.lineHeight : 0;
        const double gap = b.showText() ? 0.5 : 0;
        // The text line and a gap of 0.5 mm are taken off the height of the bars. A box too low
        // for both gives bars of height 0, not a negative height.
        const double barsH = std::max(0.0, r.height() - textH - gap);
        const double left = x;
        fill(b.color());
        for (qsizetype i = 0; i < it.bars.size(); ++i) {
            const double w = (it.bars[i] == 2 ? ratio : 1.0) * narrow;
            // Elements alternate, starting with a bar, so the even ones are drawn and the odd ones
            // only move x on. The bars form one path that a single fill paints.
            if (i % 2 == 0)
                rect(QRectF(x, r.top(), w, barsH));
            x += w;
        }
        out.append("f\n");
        if (b.showText() && !it.lines.isEmpty()) {
            const FontUse &u = use(it.object);
            std::vector<quint16> glyphs;
            const double w = shape(u, it.lines.first(), glyphs);
            out.append("BT\n");
            // Centred under the bars, not in the box, so it stays with the symbol when that is
            // narrower or aligned to one side.
            textLine(u, glyphs, left + (width - w) / 2, r.top() + barsH + gap + u.font->ascent * u.sizeMm);
            out.append("ET\n");
        }
    }

    void drawShape(const Item &it)
    {
        const auto &sh = static_cast<const ShapeObject &>(*it.object);
        const QRectF &r = it.rect;
        // A valid row colour wins even when it is fully transparent, which leaves that row's shape
        // unfilled although the object has a fill.
        const QColor fillColor = it.fill.isValid() ? it.fill : sh.fill();
        const bool filled = fillColor.alpha() > 0, framed = sh.frameWidth() > 0;
        if (!filled && !framed)
            return;
        if (filled)
            fill(fillColor);
        if (framed)
            stroke(sh.frameColor(), sh.frameWidth());
        // Quarter circles as Bézier curves.
        constexpr double k = 0.5523;
        const auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
            for (double v : {x1, y1, x2, y2, x3, y3})
                num(out, v);
            out.append("c\n");
        };
        switch (sh.shape()) {
        case ShapeKind::Rectangle:
            rect(r);
            break;
        case ShapeKind::RoundedRectangle: {
            // The radius is held to half the shorter side so that opposite corners cannot overlap.
            // A box of 20 by 6 mm with a radius of 5 gets 3, and its control points lie 3 * 0.5523
            // = 1.66 mm along from each arc's ends.
            const double rad = std::min({sh.cornerRadius(), r.width() / 2, r.height() / 2});
            const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom(), c = rad * k;
            // Runs clockwise from the end of the top-left corner. Each piece starts where the last
            // one ended, so a changed end point must be changed in the next piece as well.
            num(out, l + rad);
            num(out, t);
            out.append("m ");
            num(out, rt - rad);
            num(out, t);
            out.append("l ");
            curve(rt - rad + c, t, rt, t + rad - c, rt, t + rad);
            num(out, rt);
            num(out, b - rad);
            out.append("l ");
            curve(rt, b - rad + c, rt - rad + c, b, rt - rad, b);
            num(out, l + rad);
            num(out, b);
            out.append("l ");
            curve(l + rad - c, b, l, b - rad + c, l, b - rad);
            num(out, l);
            num(out, t + rad);
            out.append("l ");
            curve(l, t + rad - c, l + rad - c, t, l + rad, t);
            out.append("h ");
            break;
        }
        case ShapeKind::Ellipse: {
            const double cx = r.center().x(), cy = r.center().y(), rx = r.width() / 2, ry = r.height() / 2;
            // Starts at the rightmost point and passes through the bottom, left and top, one
            // quarter per curve.
            num(out, cx + rx);
            num(out, cy);
            out.append("m ");
            curve(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
            curve(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
            curve(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
            curve(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
            out.append("h ");
            break;
        }
        }
        // B fills and strokes, f only fills and S only strokes; a shape with neither has returned
        // above.
        out.append(filled && framed ? "B\n" : filled ? "f\n" : "S\n");
    }

    void draw(const Item &it)
    {
        switch (it.kind()) {
        case ObjectKind::Text:
            drawText(it);
            break;
        case ObjectKind::Line: {
            const auto &l = static_cast<const LineObject &>(*it.object);
            stroke(l.color(), l.lineWidth());
            line(it.rect.left(), it.rect.top(), it.rect.right(), it.rect.bottom());
            break;
        }
        case ObjectKind::Shape:
            drawShape(it);
            break;
        case ObjectKind::Barcode:
            drawBarcode(it);
            break;
        case ObjectKind::Picture:
            break;  // canWrite() keeps pictures away
        }
    }

    // Millimetres from the top-left corner, y downwards, as the layout measures.
    void beginStream()
    {
        // The matrix scales millimetres to points and flips y: y = 0 lands on the top edge and y =
        // page height on the bottom edge, at 0 points. The q opened here must be closed by the
        // caller with Q. Square line ends (2 J) fill the corners where the separate lines of
        // frame() meet.
        out.clear();
        resetState();
        out.append("q ");
        num(out, kPtPerMm);
        out.append("0 0 ");
        num(out, -kPtPerMm);
        out.append("0 ");
        num(out, pageMm.height() * kPtPerMm);
        out.append("cm 2 J 0 j\n");
    }
};

PdfWriter::PdfWriter() : d_(std::make_unique<Impl>()) {}
PdfWriter::~PdfWriter() = default;

namespace {

bool embeddable(const QFont &f)
{
    // Reading font tables is slow, and many objects share a face, so the verdict is kept per face.
    static QHash<QString, bool> seen;
    const QRawFont raw = QRawFont::fromFont(f);
    const QString face = faceOf(raw);
    if (face.isEmpty())
        return false;
    const auto it = seen.constFind(face);
    if (it != seen.constEnd())
        return *it;
    const bool ok = raw.isValid() && EmbeddedFont::usable(raw.fontTable("head"), raw.fontTable("hhea"),
                                                          raw.fontTable("maxp"), raw.fontTable("loca")) &&
                    u16(raw.fontTable("maxp"), 4) > 0;
    seen.insert(face, ok);
    return ok;
}

bool objectWritable(const ReportObject &o)
{
    switch (o.kind()) {
    case ObjectKind::Picture:
        return false;
    case ObjectKind::Text:
        return embeddable(static_cast<const TextObject &>(o).qfont());
    case ObjectKind::Barcode:
        // The font is checked even for a barcode that shows no text.
        return embeddable(static_cast<const BarcodeObject &>(o).qfont());
    default:
        return true;
    }
}

}  // namespace

bool PdfWriter::canWrite(const Report &report)
{
    // Looks at the report's design before any layout, including the chain of child bands, so the
    // caller can choose the way of writing before a file is opened.
    for (const Band *top : report.bands())
        for (const Band *b = top; b; b = b->child())
            for (const auto &o : b->objects())
                if (!objectWritable(*o))
                    return false;
    return true;
}

bool PdfWriter::canWrite(const Document &doc)
{
    QSet<const ReportObject *> checked;
    for (const Page &p : doc.pages)
        for (const Item &it : p.items)
            if (!checked.contains(it.object)) {
                if (!objectWritable(*it.object))
                    return false;
                checked.insert(it.object);
            }
    return true;
}

bool PdfWriter::open(const QString &path, const QString &title, const QSizeF &pageSizeMm, QString *error)
{
    d_->file.setFileName(path);
    if (!d_->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = d_->file.errorString();
        return false;
    }
    d_->title = title;
    d_->pageMm = pageSizeMm;
    // The second line is a comment of bytes above 127, which tells programs that copy the file to
    // treat it as binary.
    d_->write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Pages refer to the page tree and the shared resources, whose contents are known only at the
    // end. Their numbers are therefore reserved now, and finish() writes the bodies.
    d_->pagesObj = d_->reserve();
    d_->resourcesObj = d_->reserve();
    return true;
}

int PdfWriter::pagesWritten() const { return static_cast<int>(d_->pageObjs.size()); }

void PdfWriter::addPage(const Page &page)
{
    Impl &d = *d_;
    d.beginStream();
    std::vector<Item> later;
    for (const Item &it : page.items) {
        if (it.kind() == ObjectKind::Text) {
            bool counted = false;
            for (const QString &l : it.lines)
                if (l.contains(kTotalPagesToken)) {
                    counted = true;
                    break;
                }
            if (counted) {
                // The total is not known yet, so the whole text object is set aside, with its
                // background and frame. It is drawn in a second stream, and so lies on top of the
                // page's other items.
                later.push_back(it);
                continue;
            }
        }
        d.draw(it);
    }
    d.out.append("Q\n");
    const int content = d.reserve();
    d.stream(content, d.out);
    QByteArray contents = QByteArray::number(content) + " 0 R";
    if (!later.empty()) {
        // A page may have several content streams, which are read one after another. Only the
        // number goes into the page now; the stream itself follows in finish(). Each stream opens
        // and closes its own q and Q, so neither depends on the state the other leaves.
        const int rest = d.reserve();
        contents += ' ' + QByteArray::number(rest) + " 0 R";
        d.deferred.push_back({rest, std::move(later)});
    }
    const int pageObj = d.reserve();
    QByteArray box;
    // The page size goes into the file in points, as the matrix of the content streams does not
    // apply to it.
    num(box, d.pageMm.width() * kPtPerMm);
    num(box, d.pageMm.height() * kPtPerMm);
    d.object(pageObj, "<< /Type /Page /Parent " + QByteArray::number(d.pagesObj) + " 0 R /MediaBox [0 0 " +
                          box.trimmed() + "] /Resources " + QByteArray::number(d.resourcesObj) + " 0 R /Contents [" +
                          contents + "] >>");
    d.pageObjs.push_back(pageObj);
}

bool PdfWriter::finish(QString *error)
{
    Impl &d = *d_;
    // Counts the pages actually written. After 12 pages the token becomes "12" in each text set
    // aside.
    const QString total = QString::number(d.pageObjs.size());
    for (Impl::Deferred &later : d.deferred) {
        d.beginStream();
        for (Item &it : later.items) {
            // Replaced before drawing, so alignment is worked out from the real number. The lines
            // stay as they were broken at layout.
            it.lines.replaceInStrings(kTotalPagesToken, total);
            d.draw(it);
        }
        d.out.append("Q\n");
        // These streams must be written before the font loop below: drawing them can still add
        // glyphs, or even a new font.
        d.stream(later.object, d.out);
    }
    d.deferred.clear();

    QByteArray fontDict;
    for (const auto &f : d.fonts) {
        const int file = d.reserve(), descriptor = d.reserve(), cid = d.reserve(), toUnicode = d.reserve();
        // The glyphs in use are final from here on; text drawn later would be missing from this
        // subset.
        const QByteArray data = f->subset();
        d.stream(file, data, " /Length1 " + QByteArray::number(data.size()));
        const QByteArray head = f->raw.fontTable("head"), hhea = f->raw.fontTable("hhea");
        // PDF font measures are in thousandths of the em: 1024 units in a font of 2048 per em
        // become 500.
        const auto em = [&](int v) { return QByteArray::number(std::lround(v * 1000.0 / f->unitsPerEm)); };
        d.object(descriptor, "<< /Type /FontDescriptor /FontName /" + f->baseName + " /Flags 4 /FontBBox [" +
                                 em(s16(head, 36)) + ' ' + em(s16(head, 38)) + ' ' + em(s16(head, 40)) + ' ' +
                                 em(s16(head, 42)) + "] /ItalicAngle 0 /Ascent " + em(s16(hhea, 4)) + " /Descent " +
                                 em(s16(hhea, 6)) + " /CapHeight " + em(s16(hhea, 4)) +
                                 " /StemV 80 /FontFile2 " + QByteArray::number(file) + " 0 R >>");
        QByteArray widths;
        QByteArray cmap;
        int entries = 0;
        QByteArray chunk;
        for (int g = 0; g < f->glyphCount; ++g) {
            const char32_t c = f->unicode[static_cast<size_t>(g)];
            // Glyphs without a recorded character are left out of both lists. Glyph 0 is among
            // them, and its width comes from /DW below, which is its own advance.
            if (!c)
                continue;
            widths += QByteArray::number(g) + " [" + em(f->advances[static_cast<size_t>(g)]) + "] ";
            chunk += '<';
            hex4(chunk, static_cast<quint32>(g), 4);
            chunk += "> <";
            // A character beyond 0xFFFF gives two UTF-16 units here, and both belong to the one
            // glyph.
            const QString s = QString::fromUcs4(&c, 1);
            for (QChar ch : s)
                hex4(chunk, ch.unicode(), 4);
            chunk += ">\n";
            // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of
            // 100, 100 and 50.
            if (++entries == 100) {
                cmap += "100 beginbfchar\n" + chunk + "endbfchar\n";
                chunk.clear();
                entries = 0;
            }
        }
        if (entries)
            cmap += QByteArray::number(entries) + " beginbfchar\n" + chunk + "endbfchar\n";
        d.object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + f->baseName +
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                          QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /DW " +
                          em(f->advances.empty() ? f->unitsPerEm : f->advances[0]) + " /W [" + widths + "] >>");
        // Maps the glyph numbers in the content streams back to characters. Without it the text
        // would display but could not be searched or copied.
        d.stream(toUnicode, "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                                cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
        // Identity-H reads two-byte codes as they stand, and the identity map above takes them as
        // glyph numbers. That is why textLine() writes each glyph as four hexadecimal digits.
        d.object(f->object, "<< /Type /Font /Subtype /Type0 /BaseFont /" + f->baseName +
                                " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cid) +
                                " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
        fontDict += '/' + f->resource + ' ' + QByteArray::number(f->object) + " 0 R ";
    }
    // Comes after the loop, which collects the fonts. The pages share this one object, so a font
    // first used on the last page is listed for the others too.
    d.object(d.resourcesObj, "<< /ProcSet [/PDF /Text] /Font << " + fontDict + ">> >>");
    QByteArray kids;
    for (int p : d.pageObjs)
        kids += QByteArray::number(p) + " 0 R ";
    d.object(d.pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(d.pageObjs.size()) + " >>");
    const int catalog = d.reserve(), info = d.reserve();
    d.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(d.pagesObj) + " 0 R >>");
    d.object(info, "<< /Title " + pdfText(d.title) + " /Creator " + pdfText(QStringLiteral(u"ソラミル")) + " >>");

    // Taken after the last object, because readers start from this position to find the table.
    const qint64 xref = d.position();
    QByteArray table = "xref\n0 " + QByteArray::number(d.offsets.size()) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes: ten digits, a space, five digits, a space, the letter, a
    // space and the line feed. The space before the line feed is part of that length.
    for (size_t i = 1; i < d.offsets.size(); ++i)
        table += QByteArray::number(std::max<qint64>(0, d.offsets[i])).rightJustified(10, '0') + " 00000 n \n";
    d.write(table);
    d.write("trailer\n<< /Size " + QByteArray::number(d.offsets.size()) + " /Root " + QByteArray::number(catalog) +
            " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    d.flush();
    d.file.close();
    // Checked after closing, so that errors from the last write are seen as well as those
    // remembered by flush().
    if (d.failed || d.file.error() != QFileDevice::NoError) {
        if (error)
            *error = d.file.errorString();
        return false;
    }
    return true;
}

bool writeReportPdf(const Report &report, const QString &path, QString *error, int *pages, QStringList *problems)
{
    // Refused before the layout, so no file is created or overwritten.
    if (!haveAnyFont()) {
        if (error)
            *error = noFontMessage();
        return false;
    }
    if (!PdfWriter::canWrite(report)) {
        // This way the whole document is laid out in memory before it is written. It serves
        // reports with pictures or with a font that cannot be embedded.
        const Document doc = report.layout();
        if (pages)
            *pages = doc.pageCount();
        if (problems)
            *problems = doc.problems;
        return writePdf(doc, path, error);
    }
    PdfWriter writer;
    Document doc;
    if (!writer.open(path, report.title(), report.page().sizeMm(), error))
        return false;
    // Each page is written as soon as it is laid out and then dropped. The document keeps the
    // report objects the items point to, so it must outlive the call to finish(), which still
    // draws the texts set aside.
    report.layout(report.page(), doc, [&writer](int, Page &&page) { writer.addPage(page); });
    if (pages)
        *pages = writer.pagesWritten();
    if (problems)
        *problems = doc.problems;
    return writer.finish(error);
}

}  // namespace soramiru::report
