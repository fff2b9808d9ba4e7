/*
 * Looks up and unpacks zip entries held wholly in memory. Both public functions read the whole
 * archive again on each call and let directory() turn its central directory into Entry records.
 * zipEntry() then follows the matching record to its local header, cuts out the packed bytes,
 * inflates them if needed and accepts the result only if size and checksum agree. Inside Inflater,
 * run() hands each block to stored(), fixed() or dynamic(); they share one read position, one bit
 * buffer and one output, and report failure through the sticky bad_ flag.
 */
#include "support/ZipFile.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace soramiru::test {
namespace {

// Reads a little-endian number, so the bytes 34 12 give 0x1234. Out of range it returns 0, which
// matches none of the record signatures tested below, so a truncated archive fails those tests
// instead of being read past its end.
quint32 le(const QByteArray &b, qsizetype at, int bytes)
{
    if (at < 0 || at + bytes > b.size())
        return 0;
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(b[at + i]);
    return v;
}

quint32 crc32(const QByteArray &data)
{
    // Built once, on the first call. Each entry is the effect of eight single-bit steps: 128
    // shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ static_cast<uchar>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Raw deflate (RFC 1951), decoded bit by bit: slow, and small enough to trust.
class Inflater {
public:
    // Keeps a reference to the input, which must outlive this object. The expected size only
    // reserves memory; it does not limit the output.
    Inflater(const QByteArray &in, qsizetype expected) : in_(in) { out_.reserve(expected); }

    std::optional<QByteArray> run()
    {
        int last = 0;
        do {
            last = bits(1);
            const int type = bits(2);
            if (type == 0)
                stored();
            else if (type == 1)
                fixed();
            else if (type == 2)
                dynamic();
            else
                bad_ = true;
        } while (!last && !bad_);
        if (bad_)
            return std::nullopt;
        return out_;
    }

private:
    // A canonical Huffman code: count[n] is the number of codes of n bits, and symbol lists the
    // symbols by code length, then by value. The codes themselves are not stored, as decode()
    // derives them from the counts.
    struct Huffman {
        std::array<short, 16> count{};
        std::vector<short> symbol;
    };

    // Takes bits from the low end of each byte first and keeps unused ones in bitBuf_ for the next
    // call. At the end of the input it sets bad_ and returns 0, so callers must test bad_ before
    // relying on a value. A need of 0 reads nothing and gives 0.
    int bits(int need)
    {
        quint32 v = bitBuf_;
        while (bitCount_ < need) {
            if (pos_ >= in_.size()) {
                bad_ = true;
                return 0;
            }
            v |= static_cast<quint32>(static_cast<uchar>(in_[pos_++])) << bitCount_;
            bitCount_ += 8;
        }
        bitBuf_ = v >> need;
        bitCount_ -= need;
        return static_cast<int>(v & ((1u << need) - 1));
    }

    void stored()
    {
        // A stored block starts on a byte boundary. Fewer than 8 bits are ever left over between
        // calls, so clearing the buffer drops only the rest of the current byte.
        bitBuf_ = 0;
        bitCount_ = 0;
        if (pos_ + 4 > in_.size()) {
            bad_ = true;
            return;
        }
        const quint32 len = le(in_, pos_, 2), inverse = le(in_, pos_ + 2, 2);
        pos_ += 4;
        // The length is followed by its one's complement: 5 must come with 0xFFFA.
        if (len != (~inverse & 0xFFFF) || pos_ + len > in_.size()) {
            bad_ = true;
            return;
        }
        out_.append(in_.constData() + pos_, len);
        pos_ += len;
    }

    static Huffman build(const short *lengths, int n)
    {
        Huffman h;
        h.symbol.assign(static_cast<size_t>(n), 0);
        for (int s = 0; s < n; ++s)
            ++h.count[static_cast<size_t>(lengths[s])];
        // offs[n] is the place in symbol where the codes of n bits start. Length 0 marks an unused
        // symbol, which gets no place.
        std::array<short, 16> offs{};
        for (int len = 1; len < 15; ++len)
            offs[static_cast<size_t>(len + 1)] = static_cast<short>(offs[static_cast<size_t>(len)] + h.count[static_cast<size_t>(len)]);
        for (int s = 0; s < n; ++s)
            if (lengths[s])
                h.symbol[static_cast<size_t>(offs[static_cast<size_t>(lengths[s])]++)] = static_cast<short>(s);
        return h;
    }

    // Reads one bit at a time until the code falls among those of the current length; first is the
    // lowest code of that length and index its place in symbol. In the fixed code, 24 codes have 7
    // bits, so at 8 bits first is (0 + 24) << 1 = 48 and index is 24: the bits 00110000 give
    // symbol[24], literal 0.
    int decode(const Huffman &h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= bits(1);
            if (bad_)
                return -1;
            const int count = h.count[static_cast<size_t>(len)];
            if (code - count < first)
                return h.symbol[static_cast<size_t>(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        bad_ = true;
        return -1;
    }

    void codes(const Huffman &lengths, const Huffman &distances)
    {
        static const short lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const short distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int symbol = decode(lengths);
            // Symbol 256 ends the block. Lower ones are literal bytes, higher ones start a copy
            // from earlier output.
            if (bad_ || symbol == 256)
                return;
            if (symbol < 256) {
                out_.append(static_cast<char>(symbol));
                continue;
            }
            const int l = symbol - 257;
            if (l >= 29) {
                bad_ = true;
                return;
            }
            // Symbol 266 gives l = 9: base 13 plus one extra bit, so a length of 13 or 14. The
            // extra bits must be read before the distance code, as they come first in the stream.
            const int len = lengthBase[l] + bits(lengthExtra[l]);
            const int d = decode(distances);
            if (bad_ || d < 0 || d >= 30) {
                bad_ = true;
                return;
            }
            const qsizetype dist = distBase[d] + bits(distExtra[d]);
            if (bad_ || dist > out_.size()) {
                bad_ = true;
                return;
            }
            // Byte by byte, because the source may overlap what is being written: distance 1 and
            // length 5 repeat the last byte five times.
            for (int i = 0; i < len; ++i)
                out_.append(out_.at(out_.size() - dist));
        }
    }

    void fixed()
    {
        short lengths[288 + 30];
        int s = 0;
        for (; s < 144; ++s)
            lengths[s] = 8;
        for (; s < 256; ++s)
            lengths[s] = 9;
        for (; s < 280; ++s)
            lengths[s] = 7;
        // Symbols 286 and 287 take part in building the code, though codes() rejects them as
        // lengths.
        for (; s < 288; ++s)
            lengths[s] = 8;
        for (; s < 288 + 30; ++s)
            lengths[s] = 5;
        codes(build(lengths, 288), build(lengths + 288, 30));
    }

    void dynamic()
    {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
        if (bad_ || nlen > 286 || ndist > 30) {
            bad_ = true;
            return;
        }
        // Used twice: first for the lengths of the 19 code-length symbols, then, once lencode is
        // built, for the literal and distance lengths that overwrite them.
        short lengths[286 + 30] = {};
        for (int i = 0; i < ncode; ++i)
            lengths[order[i]] = static_cast<short>(bits(3));
        const Huffman lencode = build(lengths, 19);
        // Both tables are read as one run, so a repeat may cross from the literal lengths into the
        // distance lengths.
        int i = 0;
        while (i < nlen + ndist && !bad_) {
            int symbol = decode(lencode);
            if (symbol < 0)
                return;
            if (symbol < 16) {
                lengths[i++] = static_cast<short>(symbol);
                continue;
            }
            short repeat = 0;
            int times = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
            // 11 to 138 zeros.
            if (symbol == 16) {
                if (i == 0) {
                    bad_ = true;
                    return;
                }
                repeat = lengths[i - 1];
                times = 3 + bits(2);
            } else if (symbol == 17) {
                times = 3 + bits(3);
            } else {
                times = 11 + bits(7);
            }
            if (i + times > nlen + ndist) {
                bad_ = true;
                return;
            }
            while (times--)
                lengths[i++] = repeat;
        }
        // Without a code for symbol 256 the block could not end.
        if (bad_ || lengths[256] == 0) {
            bad_ = true;
            return;
        }
        codes(build(lengths, nlen), build(lengths + nlen, ndist));
    }

    const QByteArray &in_;
    qsizetype pos_ = 0;
    quint32 bitBuf_ = 0;
    int bitCount_ = 0;
    bool bad_ = false;
    QByteArray out_;
};

struct Entry {
    QString name;
    int method = 0;
    quint32 crc = 0;
    qsizetype packed = 0, size = 0, localHeader = 0;
};

// The central directory: the sizes there are right even when the local
// headers leave them to a descriptor after the data.
std::vector<Entry> directory(const QByteArray &zip)
{
    std::vector<Entry> entries;
    // The end record is at least 22 bytes long and may be followed by a comment, so the search
    // runs backwards from the last place it fits.
    qsizetype end = zip.size() - 22;
    while (end >= 0 && le(zip, end, 4) != 0x06054b50u)
        --end;
    if (end < 0)
        return entries;
    const int count = static_cast<int>(le(zip, end + 10, 2));
    qsizetype at = le(zip, end + 16, 4);
    for (int i = 0; i < count; ++i) {
        // One bad record discards the entries already collected, so callers never get a partial
        // list.
        if (le(zip, at, 4) != 0x02014b50u)
            return {};
        Entry e;
        e.method = static_cast<int>(le(zip, at + 10, 2));
        e.crc = le(zip, at + 16, 4);
        e.packed = le(zip, at + 20, 4);
        e.size = le(zip, at + 24, 4);
        const qsizetype nameLength = le(zip, at + 28, 2), extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2);
        e.localHeader = le(zip, at + 42, 4);
        e.name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        entries.push_back(e);
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives an empty array, in which directory() finds no entries.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QStringList zipEntryNames(const QString &zipPath)
{
    QStringList names;
    for (const Entry &e : directory(readAll(zipPath)))
        names << e.name;
    return names;
}

QByteArray zipEntry(const QString &zipPath, const QString &entry)
{
    const QByteArray zip = readAll(zipPath);
    for (const Entry &e : directory(zip)) {
        if (e.name != entry)
            continue;
        const qsizetype at = e.localHeader;
        if (le(zip, at, 4) != 0x04034b50u)
            return {};
        // The name and extra lengths are taken from the local header, since they may differ from
        // those in the central directory.
        const QByteArray packed = zip.mid(at + 30 + le(zip, at + 26, 2) + le(zip, at + 28, 2), e.packed);
        std::optional<QByteArray> data;
        if (e.method == 0)
            data = packed;
        else if (e.method == 8)
            data = Inflater(packed, e.size).run();
        // Any other method leaves data unset and ends here. An entry that is really empty also
        // returns an empty array, so callers cannot tell it from a failure; zipEntryNames() shows
        // whether it is listed.
        if (!data || data->size() != e.size || crc32(*data) != e.crc)
            return {};
        return *data;
    }
    return {};
}

}  // namespace soramiru::test
