#include "RangeList.h"

#include <algorithm>

RangeList::iterator RangeList::upperBound(uint64_t addr)
{
    if (leaves_.empty()) {
        return end();
    }
    // The last leaf that starts at or below addr (or the first leaf) holds
    // the answer, unless every one of its ranges starts at or below addr.
    auto leaf = leaves_.upper_bound(addr);
    if (leaf != leaves_.begin()) {
        --leaf;
    }
    const Leaf& l = *leaf->leaf;
    const auto at = std::upper_bound(l.ranges.begin(), l.ranges.begin() + l.count, addr,
                                     [](uint64_t a, const MemRange& r) { return a < r.start; });
    const auto index = static_cast<uint32_t>(at - l.ranges.begin());
    return index < l.count ? iterator{leaf, index} : iterator{std::next(leaf), 0};
}

RangeList::Leaves::const_iterator RangeList::addLeaf(Leaves::const_iterator before, MemRange* from, uint32_t n)
{
    auto leaf = std::make_unique<Leaf>();
    std::move(from, from + n, leaf->ranges.begin());
    leaf->count = n;
    const uint32_t first = leaf->ranges[0].start;
    return leaves_.insert(before, LeafEntry{first, std::move(leaf)});
}

RangeList::iterator RangeList::insert(iterator pos, MemRange&& range)
{
    auto leaf = pos.leaf_;
    uint32_t index = pos.index_;
    // In front of a leaf's first range, the end of the leaf before serves as well.
    if (leaf != leaves_.begin() && (leaf == leaves_.end() || index == 0)) {
        --leaf;
        index = leaf->leaf->count;
    }
    if (leaf == leaves_.end() || leaf->leaf->count == kLeafCapacity) {
        // A full leaf takes a new range at either end into a new leaf of its
        // own, so that ordered additions fill leaves completely; else it splits.
        const bool atEdge = leaf == leaves_.end() || index == kLeafCapacity || index == 0;
        if (atEdge) {
            ++size_;
            const auto before = leaf == leaves_.end() || index == 0 ? leaf : std::next(leaf);
            return {addLeaf(before, &range, 1), 0};
        }
        constexpr uint32_t half = kLeafCapacity / 2;
        const auto upperLeaf = addLeaf(std::next(leaf), &leaf->leaf->ranges[half], kLeafCapacity - half);
        leaf->leaf->count = half;
        if (index > half) {
            leaf = upperLeaf;
            index -= half;
        }
    }
    Leaf& l = *leaf->leaf;
    std::move_backward(l.ranges.begin() + index, l.ranges.begin() + l.count, l.ranges.begin() + l.count + 1);
    l.ranges[index] = std::move(range);
    ++l.count;
    ++size_;
    const iterator at{leaf, index};
    startChanged(at);
    return at;
}

RangeList::iterator RangeList::erase(iterator pos)
{
    const auto leaf = pos.leaf_;
    Leaf& l = *leaf->leaf;
    std::move(l.ranges.begin() + pos.index_ + 1, l.ranges.begin() + l.count, l.ranges.begin() + pos.index_);
    l.ranges[--l.count] = MemRange();
    --size_;
    if (l.count == 0) {
        return {leaves_.erase(leaf), 0};
    }
    startChanged({leaf, 0});
    // Leaves thinned out by erasing join their successor.
    if (const auto next = std::next(leaf); next != leaves_.end() && l.count + next->leaf->count <= kLeafCapacity / 2) {
        Leaf& n = *next->leaf;
        std::move(n.ranges.begin(), n.ranges.begin() + n.count, l.ranges.begin() + l.count);
        l.count += n.count;
        n.count = 0;
        leaves_.erase(next);
    }
    return pos.index_ < l.count ? iterator{leaf, pos.index_} : iterator{std::next(leaf), 0};
}

void RangeList::clear()
{
    leaves_.clear();
    pool_.release();
    size_ = 0;
}
