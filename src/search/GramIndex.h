#pragma once
// Character and character-pair posting lists over a growing set of texts,
// kept small: each list holds its ascending slot numbers as variable-length
// differences (a common character's list takes about a byte per text), and
// the texts live in one shared buffer. Lists are only appended to (a text
// gets the next slot); the owner drops dead slots by building a new index.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace soramiru::search {

// Ascending slot numbers, stored as differences in 7-bit groups.
class PostingList {
public:
    // Slots come in ascending order; the same slot again is ignored.
    void push(std::uint32_t slot);
    std::size_t size() const { return count_; }
    std::vector<std::uint32_t> slots() const;
    void shrink() { bytes_.shrink_to_fit(); }
    std::size_t bytes() const { return bytes_.capacity(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t last_ = 0;
    std::uint32_t count_ = 0;
};

class GramIndex {
public:
    void clear();
    void reserve(std::size_t texts, std::size_t units);
    // The text gets the next slot number.
    void add(QStringView text);
    QStringView text(std::uint32_t slot) const
    {
        return QStringView(arena_.data() + offsets_[slot], qsizetype(offsets_[slot + 1] - offsets_[slot]));
    }
    std::size_t size() const { return offsets_.size() - 1; }
    // Ascending slots whose text may contain the needle; exact (no false
    // candidates) for a needle of one or two units. Empty needle: not used.
    std::vector<std::uint32_t> candidates(QStringView needle) const;
    // Gives back the room reserved for growth (after a whole build).
    void shrink();
    // Bytes held, roughly (benchmarks).
    std::size_t memoryBytes() const;

private:
    std::vector<char16_t> arena_;
    std::vector<std::uint32_t> offsets_{0};
    std::unordered_map<char16_t, PostingList> units_;
    std::unordered_map<std::uint32_t, PostingList> pairs_;
};

// Keeps in acc the slots that other holds too (both ascending).
void intersectInto(std::vector<std::uint32_t> &acc, const std::vector<std::uint32_t> &other);

}  // namespace soramiru::search
