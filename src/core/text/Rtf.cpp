/*
 * Reads RTF or plain text into one string with a single font name and size, and writes such a
 * document back as simple RTF. Reading scans the bytes once: braces save and restore the group
 * state, control words change it, and text goes to the output unless its group is skipped. Bytes
 * outside ASCII wait in a buffer until a flush decodes them in the code page of their font, so
 * whatever adds text directly must flush first. Writing is the counterpart: it emits one font and
 * size and one closing paragraph mark, which reading takes off again. The file functions add a
 * damage check before reading and a replacing write.
 */
#include "core/text/Rtf.h"

#include "core/platform/Files.h"
#include "core/text/Cp932.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <vector>

namespace soramiru::rtf {

namespace {

enum class Codec { Cp932, Latin };

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

QString decodeBytes(const QByteArray &bytes, Codec codec)
{
    // CP932 must be decoded as a whole run because its characters may span two bytes. The Latin
    // branch maps each byte by itself.
    if (codec == Codec::Cp932)
        return cp932::decode(bytes);
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

// Destinations whose text is not part of the document.
const QSet<QByteArray> &skippedDestinations()
{
    static const QSet<QByteArray> s{
        "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "fldinst", "themedata", "colorschememapping",
        "listtable", "listoverridetable", "rsidtbl", "revtbl", "xmlnstbl", "latentstyles", "datastore",
        "filetbl", "pntext", "pntxta", "pntxtb", "generator", "footnote", "annotation", "atnid",
        "atnauthor", "bkmkstart", "bkmkend", "template", "nonshppict", "shppict", "xe", "tc"};
    return s;
}

// The name stays as raw bytes until it ends, because its code page depends on the charset. A
// charset of -1 means none was given.
struct Font {
    int charset = -1;
    QByteArray nameBytes;
    QString name;
};

// What a group can change and its closing brace undoes. A copy is pushed at "{", so nested groups
// inherit skip and fontTable. The font table, default font and document code page live in Reader
// instead, as they hold for the whole document.
struct GroupState {
    bool skip = false;
    bool fontTable = false;
    int uc = 1;
    int font = -1;
    double fontSizePt = 0;
};

class Reader {
public:
    // in starts at the document's opening brace.
    explicit Reader(QByteArrayView in) : in_(in) {}

    RichText run()
    {
        std::vector<GroupState> stack;
        GroupState st;
        const qsizetype n = in_.size();
        qsizetype i = 0;
        bool started = false;
        while (i < n) {
            const char c = in_[i];
            if (c == '{') {
                flush();
                skipChars_ = 0;
                stack.push_back(st);
                started = true;
                ++i;
            } else if (c == '}') {
                flush();
                skipChars_ = 0;
                if (st.fontTable)
                    endFontName();
                // This must run before the state is popped, or the font and size set inside the
                // outermost group would be lost.
                if (stack.size() <= 1 && !captured_)
                    capture(st);  // a text of paragraph marks only still has its font
                if (stack.empty())
                    break;
                st = stack.back();
                stack.pop_back();
                ++i;
                if (stack.empty() && started)
                    break;  // the end of the document; anything after it is not ours
            } else if (c == '\\') {
                i = control(i + 1, st);
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks only lay out the RTF source; paragraphs come from control words.
                ++i;
            } else if (c == '\t') {
                textChar(u'\t', st);
                ++i;
            } else {
                textByte(static_cast<unsigned char>(c), st);
                ++i;
            }
        }
        flush();
        if (!captured_)
            capture(st);
        if (text_.endsWith(u'\n'))
            text_.chop(1);  // the paragraph mark every saved text ends with
        return {text_, fontSizePt_, fontName_};
    }

private:
    // Reads one control word or symbol after the backslash at i - 1; answers
    // the position after it.
    qsizetype control(qsizetype i, GroupState &st)
    {
        const qsizetype n = in_.size();
        if (i >= n)
            return i;
        const char c = in_[i];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            qsizetype j = i;
            // A control word is cut at 32 letters; what follows is read as ordinary text.
            while (j < n && j - i < 32 && std::isalpha(static_cast<unsigned char>(in_[j])))
                ++j;
            const QByteArray word = in_.sliced(i, j - i).toByteArray();
            bool hasParam = false;
            bool negative = false;
            long long param = 0;
            // A "-" belongs to the word only when a digit follows it; otherwise it is text.
            if (j < n && in_[j] == '-' && j + 1 < n && std::isdigit(static_cast<unsigned char>(in_[j + 1]))) {
                negative = true;
                ++j;
            }
            qsizetype digits = 0;
            while (j < n && std::isdigit(static_cast<unsigned char>(in_[j]))) {
                // Only ten digits are added up, so param cannot overflow, but the rest are still
                // consumed. "12345678901" gives 1234567890, which the clamp below brings to
                // 1000000000.
                if (digits++ < 10)
                    param = param * 10 + (in_[j] - '0');
                hasParam = true;
                ++j;
            }
            if (negative)
                param = -param;
            // One space only ends the word and is not text; a second space is.
            if (j < n && in_[j] == ' ')
                ++j;
            // Binary data may hold braces and backslashes, so it is jumped over unread, at most to
            // the end of the input.
            if (word == "bin" && hasParam && param > 0)
                return std::min<qsizetype>(n, j + static_cast<qsizetype>(param));
            controlWord(word, hasParam, static_cast<int>(std::clamp<long long>(param, -1000000000LL, 1000000000LL)), st);
            return j;
        }
        switch (c) {
        case '\'': {
            qsizetype j = i + 1;
            while (j < n && j < i + 3 && std::isxdigit(static_cast<unsigned char>(in_[j])))
                ++j;
            // A cut escape is dropped with its digits.
            if (j == i + 3)
                textByte(static_cast<unsigned char>(QByteArray(in_.sliced(i + 1, 2).data(), 2).toInt(nullptr, 16)), st, true);
            return j;
        }
        case '\\':
        case '{':
        case '}':
            // Sent as a byte, not a character, because it may be the second half of a double-byte
            // character: ソ is 0x83 0x5C in CP932, and 0x5C is the backslash.
            textByte(static_cast<unsigned char>(c), st);
            return i + 1;
        case '*':
            st.skip = true;
            return i + 1;
        case '~':
            textChar(u' ', st);
            return i + 1;
        case '_':
            textChar(u'-', st);
            return i + 1;
        case '\r':
        case '\n':
            textChar(u'\n', st);
            return i + 1;
        default:
            return i + 1;  // \- and other symbols print nothing
        }
    }

    void controlWord(const QByteArray &w, bool hasParam, int param, GroupState &st)
    {
        if (st.fontTable) {
            if (w == "f" && hasParam) {
                // The previous name must be finished while currentFont_ still points to its entry.
                endFontName();
                currentFont_ = param;
                fonts_[param];
            } else if (w == "fcharset" && currentFont_ >= 0) {
                fonts_[currentFont_].charset = param;
            }
            return;
        }
        if (w == "fonttbl") {
            // Inside the table, text bytes feed font names and only \f and \fcharset are obeyed.
            // Both flags end with the group.
            st.fontTable = true;
            st.skip = true;
            currentFont_ = -1;
            return;
        }
        if (skippedDestinations().contains(w)) {
            st.skip = true;
            return;
        }
        if (w == "ansicpg") {
            // Any code page other than 1252 is read as CP932.
            docCodec_ = param == 1252 ? Codec::Latin : Codec::Cp932;
        } else if (w == "deff") {
            defaultFont_ = param;
        } else if (w == "uc") {
            st.uc = std::max(0, param);
        } else if (w == "u" && hasParam) {
            if (st.skip)
                return;
            // RTF gives the code unit as a signed 16-bit number: -10179 stands for 55357, which is
            // 0xD83D. A character beyond 16 bits arrives as two such words, one for each
            // surrogate.
            textChar(static_cast<char16_t>(param < 0 ? param + 65536 : param), st);
            skipChars_ = st.uc;
            return;  // the fallback that follows is skipped, not this word
        } else if (w == "f" && hasParam) {
            // Waiting bytes belong to the old font and must be decoded before the new one can
            // change the code page.
            flush();
            st.font = param;
        } else if (w == "fs" && hasParam) {
            // The parameter counts half points, so 21 is 10.5 pt.
            st.fontSizePt = param / 2.0;
        } else if (w == "par" || w == "line" || w == "sect" || w == "page") {
            textChar(u'\n', st);
            return;
        } else if (w == "tab") {
            textChar(u'\t', st);
            return;
        } else if (w == "emdash") {
            textChar(u'\u2015', st);
            return;
        } else if (w == "endash") {
            textChar(u'-', st);
            return;
        } else if (w == "bullet") {
            textChar(u'\u30FB', st);
            return;
        } else if (w == "lquote") {
            textChar(u'\u2018', st);
            return;
        } else if (w == "rquote") {
            textChar(u'\u2019', st);
            return;
        } else if (w == "ldblquote") {
            textChar(u'\u201C', st);
            return;
        } else if (w == "rdblquote") {
            textChar(u'\u201D', st);
            return;
        }
        // A control word counts as one character of a \u fallback.
        if (skipChars_ > 0)
            --skipChars_;
    }

    Codec codecOf(const GroupState &st) const
    {
        // Without a \f in force the default font decides. A font that is unknown or has another
        // charset leaves the choice to the document's code page.
        const int f = st.font >= 0 ? st.font : defaultFont_;
        const auto it = fonts_.constFind(f);
        if (it != fonts_.constEnd()) {
            if (it->charset == 128)
                return Codec::Cp932;
            if (it->charset == 0)
                return Codec::Latin;
        }
        return docCodec_;
    }

    // A byte of text: escaped, raw, or a literal character.
    void textByte(unsigned char b, const GroupState &st, bool escaped = false)
    {
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        if (st.fontTable) {
            if (b == ';' && !escaped)
                endFontName();
            else if (currentFont_ >= 0)
                fonts_[currentFont_].nameBytes += static_cast<char>(b);
            return;
        }
        if (st.skip)
            return;
        const Codec codec = codecOf(st);
        if (!pending_.isEmpty() && codec != pendingCodec_)
            flush();
        // Bytes of another code page, and the ASCII trail byte of a double-byte
        // character that a writer left unescaped, gather until they decode.
        if (b >= 0x80 || (codec == Codec::Cp932 && wantsTrail())) {
            if (pending_.isEmpty())
                pendingCodec_ = codec;
            pending_ += static_cast<char>(b);
            // These bytes reach text_ through flush, not appendText, so font and size have to be
            // captured here.
            if (!captured_)
                capture(st);
            return;
        }
        flush();
        appendText(QChar(b), st);
    }

    void textChar(char16_t ch, const GroupState &st)
    {
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        if (st.skip || st.fontTable)
            return;
        flush();
        appendText(QChar(ch), st);
    }

    void appendText(QChar ch, const GroupState &st)
    {
        if (!captured_ && ch != u'\n')
            capture(st);
        text_ += ch;
    }

    bool wantsTrail() const
    {
        // Walks from the start because a trail byte can have a lead byte's value. With 0x83 alone
        // k ends at 2, past the size of 1, so a trail is due; with 0x83 0x83 it ends at 2 and the
        // character is complete.
        qsizetype k = 0;
        while (k < pending_.size())
            k += cp932::isLeadByte(static_cast<unsigned char>(pending_[k])) ? 2 : 1;
        return k > pending_.size();
    }

    void flush()
    {
        if (pending_.isEmpty())
            return;
        text_ += decodeBytes(pending_, pendingCodec_);
        pending_.clear();
    }

    void endFontName()
    {
        if (currentFont_ < 0)
            return;
        Font &f = fonts_[currentFont_];
        // Called at ";", at the next \f and at a closing brace. Clearing the bytes makes a
        // repeated call leave the name alone. The charset has to be known by the first of these
        // calls.
        if (!f.nameBytes.isEmpty()) {
            f.name = decodeBytes(f.nameBytes, f.charset == 0 ? Codec::Latin : Codec::Cp932).trimmed();
            f.nameBytes.clear();
        }
    }

    // The font and size of the text are those in force at its first character.
    void capture(const GroupState &st)
    {
        captured_ = true;
        fontSizePt_ = st.fontSizePt;
        const int f = st.font >= 0 ? st.font : defaultFont_;
        // A font number not in the table gives an empty name.
        fontName_ = fonts_.value(f).name;
    }

    // Only a view: the caller's bytes must stay alive until run returns.
    QByteArrayView in_;
    QString text_;
    // Undecoded bytes, all in pendingCodec_; a byte of another code page forces a flush first.
    QByteArray pending_;
    Codec pendingCodec_ = Codec::Cp932;
    Codec docCodec_ = Codec::Cp932;
    QHash<int, Font> fonts_;
    int currentFont_ = -1;
    int defaultFont_ = 0;
    int skipChars_ = 0;
    bool captured_ = false;
    double fontSizePt_ = 0;
    QString fontName_;
};

// Where the RTF document starts (after leading blanks); -1 when it is not RTF.
qsizetype rtfStart(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return bytes.sliced(i).startsWith("{\\rtf") ? i : -1;
}

QString hexEscaped(QByteArrayView bytes)
{
    QString out;
    for (const char c : bytes)
        out += QStringLiteral("\\'%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return out;
}

// One character of text in RTF: ASCII as itself, what CP932 holds exactly as
// \'xx bytes, anything else as \uN with a "?" for readers without Unicode.
void appendChar(QByteArray &out, char16_t ch)
{
    switch (ch) {
    case u'\n':
        out += "\\par\r\n";
        return;
    case u'\t':
        out += "\\tab ";
        return;
    case u'\\':
    case u'{':
    case u'}':
        out += '\\';
        out += static_cast<char>(ch);
        return;
    default:
        break;
    }
    // Other control characters have no form here and are left out.
    if (ch < 0x20 || ch == 0x7F)
        return;
    if (ch < 0x7F) {
        out += static_cast<char>(ch);
        return;
    }
    const QChar qc(ch);
    if (!qc.isSurrogate() && cp932::isRepresentable(ch)) {
        const QByteArray bytes = cp932::encode(QStringView(&qc, 1));
        if (cp932::decode(bytes) == QStringView(&qc, 1)) {
            out += hexEscaped(bytes).toLatin1();
            return;
        }
    }
    out += "\\u" + QByteArray::number(static_cast<qint16>(ch)) + '?';
}

}  // namespace

QString defaultFontName()
{
    return QStringLiteral(u"ＭＳ Ｐゴシック");
}

RichText read(QByteArrayView bytes)
{
    if (const qsizetype start = rtfStart(bytes); start >= 0)
        return Reader(bytes.sliced(start)).run();
    // Anything that is not RTF is plain text: UTF-8 when it starts with a byte order mark, else
    // CP932. Size 0 and an empty name mean that no font is known.
    QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.sliced(3)) : cp932::decode(bytes);
    // Pairs go first; replacing lone returns first would turn each CRLF into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return {text, 0, {}};
}

QByteArray write(const RichText &doc)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041{\\fonttbl{\\f0\\fnil\\fcharset128 ";
    QString font = doc.fontName.isEmpty() ? defaultFontName() : doc.fontName;
    // A ";" would end the name early in the font table.
    font.remove(u';');
    for (const QChar ch : std::as_const(font))
        appendChar(out, ch.unicode());
    out += ";}}\r\n\\viewkind4\\uc1\\pard\\lang1041\\f0";
    if (doc.fontSizePt > 0)
        out += "\\fs" + QByteArray::number(qRound(doc.fontSizePt * 2));
    // This space ends the last control word. Without it a text starting with "5" would turn
    // "\fs21" into "\fs215".
    out += ' ';
    QString text = doc.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    for (const QChar ch : std::as_const(text))
        appendChar(out, ch.unicode());
    // Reader::run removes one final line break, so "a\n" is written with two paragraph marks and
    // comes back as "a\n".
    out += "\\par\r\n}\r\n";
    return out;
}

bool looksDamaged(QByteArrayView bytes)
{
    if (bytes.contains('\0'))
        return true;
    if (!bytes.trimmed().startsWith("{\\rtf"))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Skips the character after a backslash, so escaped braces are not counted as group
        // braces.
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            break;
    }
    // A positive depth means the document was cut off before its closing braces, and -1 means one
    // brace too many.
    return depth != 0;
}

std::optional<RichText> readFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    // The check runs before read because Reader accepts input that ends early and would return a
    // shortened text as if it were whole. The error pointer may be null and is left untouched on
    // success.
    if (looksDamaged(bytes)) {
        if (error)
            *error = QStringLiteral("ファイルが壊れています（文字でないデータがあるか、途中で切れています）。");
        return std::nullopt;
    }
    return read(bytes);
}

bool writeFile(const QString &path, const RichText &doc, QString *error)
{
    platform::ReplacingFile f(path);
    // Each step runs only if the one before succeeded, so commit is not reached after a failed
    // write.
    if (f.open() && f.write(write(doc)) && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

}  // namespace soramiru::rtf
