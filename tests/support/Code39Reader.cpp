#include "support/Code39Reader.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace soramiru::test {
namespace {

// A character's nine elements (bar, space, bar ... bar) as bits, wide = 1,
// the first element the highest bit. Two wide bars and one wide space each,
// laid out by the code's own scheme: the wide space's place picks the row of
// ten, the wide bars' places the column; $ / + % have three wide spaces.
QHash<int, QChar> characters(bool reversed)
{
    static const int barPairs[10][2] = {{0, 8}, {2, 8}, {0, 2}, {4, 8}, {0, 4}, {2, 4}, {6, 8}, {0, 6}, {2, 6}, {4, 6}};
    static const struct {
        int space;
        const char *chars;
    } rows[] = {{3, "1234567890"}, {5, "ABCDEFGHIJ"}, {7, "KLMNOPQRST"}, {1, "UVWXYZ-. *"}};
    static const struct {
        int spaces[3];
        char c;
    } wideSpaces[] = {{{1, 3, 5}, '$'}, {{1, 3, 7}, '/'}, {{1, 5, 7}, '+'}, {{3, 5, 7}, '%'}};
    const auto bit = [reversed](int element) { return 1 << (reversed ? element : 8 - element); };
    QHash<int, QChar> table;
    for (const auto &row : rows)
        for (int column = 0; column < 10; ++column)
            table.insert(bit(row.space) | bit(barPairs[column][0]) | bit(barPairs[column][1]), QChar::fromLatin1(row.chars[column]));
    for (const auto &w : wideSpaces)
        table.insert(bit(w.spaces[0]) | bit(w.spaces[1]) | bit(w.spaces[2]), QChar::fromLatin1(w.c));
    return table;
}

struct Run {
    int start;
    int width;
};

// One character from nine runs: the three widest are wide, and they must
// stand clear of the narrow ones. -1 when the runs are no character.
int pattern(const std::vector<Run> &runs, size_t at, double *narrow)
{
    if (at + 9 > runs.size())
        return -1;
    std::array<int, 9> w{};
    for (size_t i = 0; i < 9; ++i)
        w[i] = runs[at + i].width;
    std::array<int, 9> sorted = w;
    std::sort(sorted.begin(), sorted.end());
    if (sorted[6] * 10 < sorted[5] * 14)
        return -1;
    const double threshold = (sorted[5] + sorted[6]) / 2.0;
    int bits = 0;
    double narrowSum = 0;
    for (size_t i = 0; i < 9; ++i) {
        bits = (bits << 1) | (w[i] > threshold ? 1 : 0);
        if (w[i] <= threshold)
            narrowSum += w[i];
    }
    *narrow = narrowSum / 6;
    return bits;
}

struct Hit {
    QString data;
    int position;  // where the symbol starts along the line
};

// Every symbol along one line of dark (true) and light pixels, read either
// way: a symbol upside down starts with the stop character turned round.
void decodeLine(const std::vector<bool> &dark, std::vector<Hit> &hits)
{
    static const QHash<int, QChar> forward = characters(false), backward = characters(true);
    static const int start = forward.key(u'*'), turnedStart = backward.key(u'*');
    // Runs that begin with a bar; the light run before each is its quiet zone.
    std::vector<Run> runs;
    const int n = static_cast<int>(dark.size());
    for (int x = 0; x < n;) {
        int end = x;
        while (end < n && dark[static_cast<size_t>(end)] == dark[static_cast<size_t>(x)])
            ++end;
        if (!runs.empty() || dark[static_cast<size_t>(x)])
            runs.push_back({x, end - x});
        x = end;
    }
    for (size_t i = 0; i + 9 <= runs.size(); i += 2) {
        double narrow = 0;
        const int first = pattern(runs, i, &narrow);
        if (first != start && first != turnedStart)
            continue;
        const bool turned = first == turnedStart;
        const QHash<int, QChar> &table = turned ? backward : forward;
        const int quiet = i == 0 ? runs[i].start : runs[i - 1].width;
        if (quiet < 3 * narrow)
            continue;
        QString data;
        size_t at = i + 9;
        bool stopped = false;
        while (at + 10 <= runs.size()) {
            // The gap between characters is a light run of its own.
            if (runs[at].width > 4 * narrow)
                break;
            double n2 = 0;
            const int p = pattern(runs, at + 1, &n2);
            if (p < 0 || std::abs(n2 - narrow) > 0.5 * narrow + 1 || !table.contains(p))
                break;
            at += 10;
            const QChar c = table.value(p);
            if (c == u'*') {
                stopped = true;
                break;
            }
            data += c;
        }
        if (stopped && !data.isEmpty()) {
            if (turned)
                std::reverse(data.begin(), data.end());
            hits.push_back({data, runs[i].start});
            i = at - 1;  // on past the stop character
        }
    }
}

struct Symbol {
    QString data;
    int position;
    int firstLine, lastLine;
};

// The lines across one symbol give nearly the same start: those on
// neighbouring lines are one symbol.
void collect(std::vector<Symbol> &symbols, const std::vector<Hit> &hits, int line)
{
    for (const Hit &h : hits) {
        auto it = std::find_if(symbols.begin(), symbols.end(), [&](const Symbol &s) {
            return s.data == h.data && std::abs(s.position - h.position) <= 4 && line - s.lastLine <= 3;
        });
        if (it != symbols.end())
            it->lastLine = line;
        else
            symbols.push_back({h.data, h.position, line, line});
    }
}

}  // namespace

QStringList readCode39(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width(), h = gray.height();
    const auto isDark = [&](int x, int y) { return gray.constScanLine(y)[x] < 128; };
    QStringList found;
    for (const bool columns : {false, true}) {
        const int lines = columns ? w : h, length = columns ? h : w;
        std::vector<Symbol> symbols;
        std::vector<bool> dark(static_cast<size_t>(length));
        std::vector<Hit> hits;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i)
                dark[static_cast<size_t>(i)] = columns ? isDark(line, i) : isDark(i, line);
            hits.clear();
            decodeLine(dark, hits);
            collect(symbols, hits, line);
        }
        // A symbol read on a few lines only is a chance pattern in text.
        for (const Symbol &s : symbols)
            if (s.lastLine - s.firstLine >= 2)
                found << QStringLiteral("CODE-39:") + s.data;
    }
    found.sort();
    return found;
}

}  // namespace soramiru::test
