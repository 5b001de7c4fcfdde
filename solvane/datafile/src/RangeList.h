// The ranges of a memory image in ascending order of start address, none
// overlapping another. The ranges sit in leaves of up to 64, kept in an
// ordered set by their first range's start, so that finding, inserting and
// erasing a range take O(log n) whatever the order of the changes. Ranges
// added in ascending (or descending) order fill their leaves completely.
//
// A range's start may be changed in place as long as it stays between its
// neighbours; startChanged() must follow before the next search. Inserting
// and erasing invalidate every iterator but the one returned.
#pragma once

#include "MemRange.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <set>
#include <type_traits>

class RangeList {
    static constexpr uint32_t kLeafCapacity = 64;

    struct Leaf {
        uint32_t count = 0;
        std::array<MemRange, kLeafCapacity> ranges;
    };
    // The set holds small entries, each leaf's first start beside the leaf,
    // drawn from a pool of their own: a search walks a compact tree and then
    // touches a single leaf.
    struct LeafEntry {
        mutable uint32_t firstStart;
        std::unique_ptr<Leaf> leaf;
    };
    struct ByFirstStart {
        using is_transparent = void;
        bool operator()(const LeafEntry& a, const LeafEntry& b) const { return a.firstStart < b.firstStart; }
        bool operator()(uint64_t addr, const LeafEntry& b) const { return addr < b.firstStart; }
        bool operator()(const LeafEntry& a, uint64_t addr) const { return a.firstStart < addr; }
    };
    using Leaves = std::pmr::set<LeafEntry, ByFirstStart>;

public:
    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = MemRange;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const MemRange&, MemRange&>;
        using pointer = std::conditional_t<Const, const MemRange*, MemRange*>;

        Iterator() = default;
        Iterator(Leaves::const_iterator leaf, uint32_t index) : leaf_(leaf), index_(index) {}
        // A mutable iterator converts to a constant one.
        operator Iterator<true>() const requires(!Const) { return {leaf_, index_}; }

        reference operator*() const { return leaf_->leaf->ranges[index_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++index_ == leaf_->leaf->count) {
                ++leaf_;
                index_ = 0;
            }
            return *this;
        }
        Iterator& operator--()
        {
            if (index_ == 0) {
                --leaf_;
                index_ = leaf_->leaf->count;
            }
            --index_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            --*this;
            return before;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        friend class RangeList;
        Leaves::const_iterator leaf_{};
        uint32_t index_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    iterator begin() { return {leaves_.begin(), 0}; }
    iterator end() { return {leaves_.end(), 0}; }
    const_iterator begin() const { return {leaves_.begin(), 0}; }
    const_iterator end() const { return {leaves_.end(), 0}; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The last range; the list must not be empty.
    MemRange& back()
    {
        Leaf& last = *std::prev(leaves_.end())->leaf;
        return last.ranges[last.count - 1];
    }
    const MemRange& back() const { return const_cast<RangeList*>(this)->back(); }

    // The first range that starts above addr, or end().
    iterator upperBound(uint64_t addr);
    const_iterator upperBound(uint64_t addr) const { return const_cast<RangeList*>(this)->upperBound(addr); }

    // Inserts range in front of pos, where it must belong; returns its position.
    iterator insert(iterator pos, MemRange&& range);
    // Removes the range at pos; returns the position of the one that followed.
    iterator erase(iterator pos);
    // Takes note of a new start of the range at pos.
    void startChanged(iterator pos)
    {
        if (pos.index_ == 0) {
            pos.leaf_->firstStart = pos->start;
        }
    }
    void clear();

private:
    // A new leaf in front of before with n ranges taken from the given ones.
    Leaves::const_iterator addLeaf(Leaves::const_iterator before, MemRange* from, uint32_t n);

    std::pmr::unsynchronized_pool_resource pool_;
    Leaves leaves_{&pool_};  // never holds an empty leaf
    size_t size_ = 0;
};
