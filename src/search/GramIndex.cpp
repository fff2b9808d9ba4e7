/*
 * Finds which stored texts may contain a given string, without scanning them. Texts are appended
 * to one arena and numbered in order of adding; each UTF-16 unit and each adjacent pair of units
 * has a compressed ascending list of the text numbers it occurs in. A lookup intersects the lists
 * of the needle's pairs.
 */
#include "search/GramIndex.h"

#include <algorithm>
#include <iterator>

namespace soramiru::search {

// Both lists must be ascending, as std::set_intersection requires; the result is ascending again
// and can be passed back in.
void intersectInto(std::vector<std::uint32_t> &acc, const std::vector<std::uint32_t> &other)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::min(acc.size(), other.size()));
    std::set_intersection(acc.begin(), acc.end(), other.begin(), other.end(), std::back_inserter(out));
    acc.swap(out);
}

void PostingList::push(std::uint32_t slot)
{
    // A unit that occurs twice in one text arrives twice with the same slot; the repeat is dropped
    // here. Slots must therefore come in ascending order.
    if (count_ > 0 && slot <= last_)
        return;
    std::uint32_t delta = count_ == 0 ? slot : slot - last_;
    // Seven bits a byte, lowest first, with the top bit set on all but the last: a step of 300 is
    // stored as AC 02 in hex.
    while (delta >= 0x80) {
        bytes_.push_back(std::uint8_t(delta | 0x80));
        delta >>= 7;
    }
    bytes_.push_back(std::uint8_t(delta));
    last_ = slot;
    ++count_;
}

std::vector<std::uint32_t> PostingList::slots() const
{
    std::vector<std::uint32_t> out;
    out.reserve(count_);
    std::uint32_t value = 0;
    const std::uint8_t *p = bytes_.data();
    const std::uint8_t *const end = p + bytes_.size();
    while (p < end) {
        std::uint32_t delta = 0;
        int shift = 0;
        // Relies on push() ending each step with a byte below 0x80; the steps are summed back into
        // slots.
        while (*p & 0x80) {
            delta |= std::uint32_t(*p++ & 0x7F) << shift;
            shift += 7;
        }
        delta |= std::uint32_t(*p++) << shift;
        value += delta;
        out.push_back(value);
    }
    return out;
}

void GramIndex::clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would not. The leading 0
    // in offsets_ is the start of the first text.
    std::vector<char16_t>().swap(arena_);
    offsets_.assign(1, 0);
    offsets_.shrink_to_fit();
    units_ = {};
    pairs_ = {};
}

void GramIndex::reserve(std::size_t texts, std::size_t units)
{
    arena_.reserve(units);
    offsets_.reserve(texts + 1);
}

void GramIndex::add(QStringView text)
{
    const auto slot = std::uint32_t(size());
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    arena_.insert(arena_.end(), u, u + n);
    offsets_.push_back(std::uint32_t(arena_.size()));
    for (qsizetype i = 0; i < n; ++i) {
        units_[u[i]].push(slot);
        if (i + 1 < n)
            pairs_[(std::uint32_t(u[i]) << 16) | u[i + 1]].push(slot);
    }
}

// Needs a needle of at least one unit. From three units on the result may hold too much: "bcab"
// has both pairs of "abc" but not the word, so a hit must still be compared with the text.
std::vector<std::uint32_t> GramIndex::candidates(QStringView needle) const
{
    const char16_t *u = reinterpret_cast<const char16_t *>(needle.utf16());
    const qsizetype n = needle.size();
    if (n == 1) {
        const auto it = units_.find(u[0]);
        return it == units_.end() ? std::vector<std::uint32_t>{} : it->second.slots();
    }
    std::vector<const PostingList *> lists;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const auto it = pairs_.find((std::uint32_t(u[i]) << 16) | u[i + 1]);
        // A pair that was never stored rules out every text.
        if (it == pairs_.end())
            return {};
        lists.push_back(&it->second);
    }
    // Starting with the shortest list keeps the intermediate results small. Repeated pairs, such
    // as ab in "abab", point to the same list; one that unique() misses among lists of equal size
    // only costs a further intersection.
    std::sort(lists.begin(), lists.end(), [](auto *a, auto *b) { return a->size() < b->size(); });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    std::vector<std::uint32_t> acc = lists.front()->slots();
    for (std::size_t i = 1; i < lists.size() && !acc.empty(); ++i)
        intersectInto(acc, lists[i]->slots());
    return acc;
}

void GramIndex::shrink()
{
    arena_.shrink_to_fit();
    offsets_.shrink_to_fit();
    for (auto &[unit, list] : units_)
        list.shrink();
    for (auto &[pair, list] : pairs_)
        list.shrink();
}

std::size_t GramIndex::memoryBytes() const
{
    std::size_t total = arena_.capacity() * sizeof(char16_t) + offsets_.capacity() * sizeof(std::uint32_t);
    // A map node: the key, the list and the node's own links, about.
    constexpr std::size_t kNode = sizeof(PostingList) + 32;
    for (const auto &[unit, list] : units_)
        total += list.bytes() + kNode;
    for (const auto &[pair, list] : pairs_)
        total += list.bytes() + kNode;
    return total;
}

}  // namespace soramiru::search
