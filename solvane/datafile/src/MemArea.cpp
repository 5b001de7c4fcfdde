/*
 * Keeps a memory image as ordered, non-overlapping address ranges plus a list of pending byte
 * edits. The memarea members in the first part expect the image lock to be held and do the work:
 * add joins touching ranges of the same storage kind, deleteRange cuts holes, and getData
 * assembles view blocks. The MEMAREA_ functions after them take the lock, mostly through locked.
 * Pending edits shadow range bytes in readByte and getData until commitEdits writes them into the
 * ranges. changeCount rises on most changes and commitEdits resets it; an index cursor speeds up
 * range walks and is invalidated when ranges are added, cut or moved.
 */
#include "MemAreaImpl.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace {

uint64_t mask(int bits)
{
    // mask(4) is 0xF. Bit counts above 32 are capped, giving 0xFFFFFFFF, and 0 or fewer give 0.
    return bits > 0 ? (uint64_t{1} << std::min(bits, 32)) - 1 : 0;
}

// Runs fn under the image's lock; returns failure when the lock cannot be had
// in time or storage runs out.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
R locked(memarea& image, std::type_identity_t<R> failure, Fn&& fn)
{
    // R is deduced from fn alone; type_identity keeps failure out of the deduction, so -1 or 0u
    // converts to fn's result type.
    MemAreaLock hold(image);
    if (!hold) {
        return failure;
    }
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

// The same for actions without a result: a busy lock skips fn, and running out of storage ends it,
// both silently.
template <typename Fn>
void locked(memarea& image, Fn&& fn)
{
    MemAreaLock hold(image);
    if (hold) {
        try {
            fn();
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Representation (lock held by the caller)

void memarea::joinWithNext(Ranges::iterator range)
{
    // The larger range keeps its bytes and takes the smaller one's, so that
    // joining ranges added in any order copies each byte O(log n) times.
    const auto next = std::next(range);
    // Example: joining a 4 KB range with a following 64 KB range moves the 4 KB in front of the
    // larger one instead of copying 64 KB. ranges is told of the change because the kept range now
    // starts lower.
    if (range->size() >= next->size()) {
        range->appendRange(std::move(*next));
        ranges.erase(next);
    } else {
        MemRange previous = std::move(*range);
        const auto kept = ranges.erase(range);
        kept->prependRange(std::move(previous));
        ranges.startChanged(kept);
    }
}

int memarea::add(uint32_t addr, uint64_t size, const Source& source)
{
    if (size == 0) {
        return 0;
    }
    // end is 64-bit, so a range may end exactly at 2^32 but not past it.
    const uint64_t end = uint64_t{addr} + size;
    if (end > kAddressSpace) {
        return -1;
    }
    // The readers append behind the last range: find that without a search.
    auto next = ranges.end();
    // When addr is at or after the last range's start, that last range is the only candidate for
    // prev and there is no next; otherwise upperBound gives the first range starting after addr.
    if (!ranges.empty() && addr < ranges.back().start) {
        next = ranges.upperBound(addr);
    }
    const auto prev = next != ranges.begin() ? std::prev(next) : ranges.end();
    const bool hasPrev = prev != ranges.end();
    const bool hasNext = next != ranges.end();
    // Any intersection is an overlap, also a start inside an existing range.
    if ((hasPrev && prev->end() > addr) || (hasNext && next->start < end)) {
        return -1;
    }
    const bool storage = !source.reserve;
    // Touching ranges join only if both have storage or both lack it, so a reserved range never
    // merges with data. Example: with data at [0x100, 0x200), 0x100 bytes added at 0x200 extend
    // that range; if data also starts at 0x300, all three become one.
    const bool joinsPrev = hasPrev && prev->end() == addr && prev->hasStorage() == storage;
    const bool joinsNext = hasNext && next->start == end && next->hasStorage() == storage;

    if (joinsPrev) {
        prev->append(size, source.bytes());
        if (joinsNext) {
            joinWithNext(prev);
        }
    } else if (joinsNext) {
        next->prepend(size, source.bytes());
        ranges.startChanged(next);
    } else {
        // Otherwise a new range goes in before next, keeping ranges ordered by start.
        ranges.insert(next, MemRange(addr, size, storage, source.bytes()));
    }
    // Every successful non-empty add counts as a change and invalidates the index cursor.
    ++changeCount;
    cursorValid_ = false;
    return 0;
}

memarea::Ranges::iterator memarea::firstEndingAfter(uint64_t addr)
{
    // Finds the first range whose end lies past addr. With ranges [0x100, 0x200) and [0x300,
    // 0x400), addr 0x150 steps back to the first range, and addr 0x250 gives the second.
    auto it = ranges.upperBound(addr);
    if (it != ranges.begin() && std::prev(it)->end() > addr) {
        --it;
    }
    return it;
}

memarea::Ranges::const_iterator memarea::firstEndingAfter(uint64_t addr) const
{
    // Returns the same position as the non-const search, converted to a const iterator.
    return const_cast<memarea*>(this)->firstEndingAfter(addr);
}

memarea::Ranges::iterator memarea::find(uint32_t addr)
{
    const auto it = firstEndingAfter(addr);
    // A range ending after addr may still start above it, so holds confirms that addr lies inside.
    return it != ranges.end() && it->holds(addr) ? it : ranges.end();
}

const MemRange* memarea::rangeAt(size_t index)
{
    if (index >= ranges.size()) {
        return nullptr;
    }
    // The index walks forward from the cached position, so asking for 0, 1, 2 and so on costs one
    // step each. A smaller index or an invalidated cursor restarts at the first range.
    if (!cursorValid_ || index < cursorIndex_) {
        cursor_ = ranges.begin();
        cursorIndex_ = 0;
        cursorValid_ = true;
    }
    cursor_ = std::next(cursor_, static_cast<std::ptrdiff_t>(index - cursorIndex_));
    cursorIndex_ = index;
    return &*cursor_;
}

void memarea::deleteRange(uint32_t first, uint32_t last)
{
    if (first > last) {
        return;
    }
    // Counted as a change even when nothing lies in [first, last].
    ++changeCount;
    cursorValid_ = false;
    auto it = firstEndingAfter(first);
    // Ranges are visited in order and each falls into one of four cases; only a range wholly
    // inside the hole or one whose tail is inside it can be followed by more.
    while (it != ranges.end() && it->start <= last) {
        MemRange& r = *it;
        const uint64_t rLast = r.end() - 1;
        if (r.start >= first && rLast <= last) {  // wholly inside
            it = ranges.erase(it);
            continue;
        }
        if (r.start < first && rLast > last) {  // around the hole: split
            // Example: range [0x100, 0x200) with hole 0x140..0x17F. upper takes [0x180, 0x200),
            // then dropping 0x40 bytes from the back leaves [0x100, 0x140).
            MemRange upper = r.splitAt(uint64_t{last} + 1 - r.start);
            r.dropBack(uint64_t{last} + 1 - first);
            ranges.insert(std::next(it), std::move(upper));
            return;
        }
        if (r.start < first) {  // tail inside the hole
            r.dropBack(rLast - first + 1);
            ++it;
            continue;
        }
        // This range starts in the hole and ends past last. Its start moves to last + 1, and no
        // later range can touch the hole.
        r.dropFront(uint64_t{last} - r.start + 1);  // head inside the hole
        ranges.startChanged(it);
        return;
    }
}

void memarea::relocate(uint32_t offset)
{
    // Ranges are moved out and reinserted by their new starts, because an offset that carries some
    // ranges across the top changes their order.
    std::vector<MemRange> moved;
    moved.reserve(ranges.size());
    for (MemRange& range : ranges) {
        moved.push_back(std::move(range));
    }
    ranges.clear();
    auto place = [this](MemRange&& r) { ranges.insert(ranges.upperBound(r.start), std::move(r)); };
    for (MemRange& r : moved) {
        r.start += offset;
        if (r.end() > kAddressSpace) {
            // Carried across the top: the part above wraps to address 0.
            place(r.splitAt(kAddressSpace - r.start));
        }
        place(std::move(r));
    }
    // Pending edits move with the data, so they still apply to the same bytes.
    for (PendingEdit& e : edits) {
        e.addr += offset;
    }
    ++changeCount;
    cursorValid_ = false;
}

void memarea::writeByte(uint32_t addr, uint8_t value)
{
    // A byte inside a reserved range is dropped. Outside all ranges it becomes a new one-byte data
    // range, which add joins to touching neighbours.
    if (const auto it = find(addr); it != ranges.end()) {
        if (it->hasStorage()) {
            it->data()[addr - it->start] = value;
        }
        return;
    }
    add(addr, 1, Source{&value});
}

void memarea::commitEdits()
{
    // edits is moved out and cleared before the edits are applied, so the list ends empty.
    // Applying them in order lets the newest edit of an address win. changeCount ends at 0 even
    // though the adds raised it.
    const auto pending = std::move(edits);
    edits.clear();
    for (const PendingEdit& e : pending) {
        writeByte(e.addr, e.value);
    }
    changeCount = 0;
}

int memarea::readByte(uint32_t addr)
{
    // Searched newest first, so the last edit of an address is the one seen. An edit returns value
    // + 0x100, for example 0x141 for 0x41, which sets it apart from a stored byte 0..0xFF; -1
    // means no byte there or a reserved one.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        if (e->addr == addr) {
            return e->value + 0x100;
        }
    }
    if (const auto it = find(addr); it != ranges.end() && it->hasStorage()) {
        return it->data()[addr - it->start];
    }
    return -1;
}

uint64_t memarea::numBytes() const
{
    uint64_t n = 0;
    for (const MemRange& r : ranges) {
        n += r.size();
    }
    return n;
}

uint32_t memarea::getData(const MemBlockRequest& rq, std::span<uint8_t> outData, std::span<uint8_t> outPresent,
                          uint32_t& outStart)
{
    // An empty request or a zero maxLen yields 0 bytes and leaves outStart unset.
    if (rq.start > rq.end || rq.maxLen == 0) {
        return 0;
    }
    const uint64_t limit = uint64_t{rq.end} + 1;
    const auto first = firstEndingAfter(rq.start);
    if (first == ranges.end() || first->start > rq.end) {
        return 0;
    }
    // The block starts at the first range meeting the request. With a nonzero maxGap it takes in
    // later ranges whose gap from the block is at most maxGap, as long as it is still shorter than
    // maxLen.
    uint64_t begin = std::max<uint64_t>(rq.start, first->start);
    uint64_t blockEnd = std::min(first->end(), limit);
    if (rq.maxGap != 0) {
        for (auto j = std::next(first); j != ranges.end() && blockEnd - begin < rq.maxLen; ++j) {
            if (j->start >= limit || j->start - blockEnd > rq.maxGap) {
                break;
            }
            blockEnd = std::min(j->end(), limit);
        }
    }
    // The start is aligned down and the end up, with the end clamped to the top of the address
    // space; with 4-bit masks, 0x1234..0x1239 becomes 0x1230..0x1240.
    begin &= ~mask(rq.alignStartBits);
    const uint64_t endMask = mask(rq.alignEndBits);
    blockEnd = std::min((blockEnd + endMask) & ~endMask, kAddressSpace);
    uint64_t len = blockEnd - begin;
    // A block that is too long is cut to maxLen and then back so its end stays aligned: begin
    // 0x1008, maxLen 0x100 and an end mask of 0xF give over 8 and length 0xF8, ending at 0x1100.
    if (len > rq.maxLen) {
        const uint64_t over = (begin + rq.maxLen) & endMask;
        len = over < rq.maxLen ? rq.maxLen - over : rq.maxLen;
    }

    // Only as much as each caller buffer holds is written, and either span may be empty. The
    // returned length can exceed both.
    const size_t dataLen = std::min<size_t>(len, outData.size());
    const size_t presentLen = std::min<size_t>(len, outPresent.size());
    std::fill_n(outData.begin(), dataLen, rq.fill);
    std::fill_n(outPresent.begin(), presentLen, uint8_t{0});
    // With pending edits every byte goes through readByte, which puts edits over range bytes;
    // without edits, whole range slices are copied. Either way, bytes of reserved ranges and gaps
    // keep the fill value and a flag of 0.
    if (!edits.empty()) {
        for (uint64_t k = 0; k < len; ++k) {
            const int v = readByte(static_cast<uint32_t>(begin + k));
            if (v >= 0) {
                if (k < dataLen)
                    outData[k] = static_cast<uint8_t>(v);
                if (k < presentLen)
                    outPresent[k] = 1;
            }
        }
    } else {
        for (auto j = firstEndingAfter(begin); j != ranges.end() && j->start < begin + len; ++j) {
            const MemRange& r = *j;
            if (!r.hasStorage()) {
                continue;
            }
            const uint64_t from = std::max<uint64_t>(r.start, begin);
            const uint64_t to = std::min(r.end(), begin + len);
            const size_t at = from - begin;
            if (at < dataLen) {
                std::copy_n(r.data() + (from - r.start), std::min<size_t>(to - from, dataLen - at),
                            outData.begin() + at);
            }
            if (at < presentLen) {
                std::fill_n(outPresent.begin() + at, std::min<size_t>(to - from, presentLen - at), uint8_t{1});
            }
        }
    }
    outStart = static_cast<uint32_t>(begin);
    return static_cast<uint32_t>(len);
}

// ---------------------------------------------------------------------------
// Public operations

void MemAreaDeleter::operator()(memarea* image) const noexcept
{
    MEMAREA_Delete(image);
}

MemAreaPtr MEMAREA_Create()
{
    try {
        return MemAreaPtr(new memarea);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void MEMAREA_Delete(memarea* image)
{
    delete image;
}

int MEMAREA_AddData(memarea& image, uint32_t addr, std::span<const uint8_t> data)
{
    return locked(image, -1, [&] { return image.add(addr, data.size(), memarea::Source{data.data()}); });
}

// AddFilled makes a range with storage but no source bytes, passing fill. AddReserved makes one
// without storage, which readByte and getData treat as absent.
int MEMAREA_AddFilled(memarea& image, uint32_t addr, uint32_t size, uint8_t fill)
{
    return locked(image, -1, [&] { return image.add(addr, size, memarea::Source{nullptr, fill}); });
}

int MEMAREA_AddReserved(memarea& image, uint32_t addr, uint32_t size)
{
    return locked(image, -1, [&] { return image.add(addr, size, memarea::Source{nullptr, 0xFF, true}); });
}

int MEMAREA_WriteBytes(memarea& image, uint32_t addr, std::span<const uint8_t> bytes)
{
    // Each byte goes through writeByte, so bytes in reserved ranges are dropped and bytes outside
    // any range create ranges; addr + k wraps at 2^32. The counter rises once more for the whole
    // call.
    return locked(image, -1, [&] {
        for (size_t k = 0; k < bytes.size(); ++k) {
            image.writeByte(static_cast<uint32_t>(addr + k), bytes[k]);
        }
        ++image.changeCount;
        return 0;
    });
}

void MEMAREA_DeleteRange(memarea& image, uint32_t first, uint32_t last)
{
    locked(image, [&] { image.deleteRange(first, last); });
}

int MEMAREA_Relocate(memarea& image, uint32_t offset)
{
    return locked(image, -1, [&] {
        image.relocate(offset);
        return 0;
    });
}

int MEMAREA_EliminateBlank(memarea& image, uint32_t minRun, int alignStartBits, int alignEndBits,
                           const DataProgress& progress)
{
    // Scans from address 0 in blocks of up to 64 KB, with gaps reading as 0xFF, and deletes every
    // run of at least minRun 0xFF bytes; with minRun 0, any run goes. The result is 0 whether or
    // not the lock was had.
    return locked(image, 0, [&] {
        constexpr uint32_t kBlock = 65536;
        std::vector<uint8_t> block(kBlock);
        uint64_t p = 0;
        while (p < memarea::kAddressSpace) {
            if (progress) {
                progress(static_cast<uint32_t>(p), static_cast<uint32_t>(image.ranges.size()));
            }
            const MemBlockRequest rq{static_cast<uint32_t>(p), 0xFFFFFFFF,  1, 0xFF, kBlock,
                                     alignStartBits,           alignEndBits};
            uint32_t begin = 0;
            const uint32_t len = image.getData(rq, block, {}, begin);
            if (len == 0) {
                break;
            }
            uint32_t run = 0;
            // k runs one past the end so that a run reaching the block's end is deleted too.
            // Example: block FF FF 00 FF at 0x1000 with minRun 2 deletes 0x1000..0x1001 and keeps
            // 0x1003. Deleting leaves the scan intact because block is a copy.
            for (uint32_t k = 0; k <= len; ++k) {
                if (k < len && block[k] == 0xFF) {
                    ++run;
                    continue;
                }
                if (run > 0 && run >= minRun) {
                    image.deleteRange(begin + (k - run), begin + (k - 1));
                }
                run = 0;
            }
            // The next block starts after this one; getData skips any gap ahead of the next range.
            p = uint64_t{begin} + len;
        }
        return 0;
    });
}

uint32_t MEMAREA_GetData(memarea& image, const MemBlockRequest& request, std::span<uint8_t> outData,
                         std::span<uint8_t> outPresent, uint32_t& outStart)
{
    return locked(image, 0u, [&] { return image.getData(request, outData, outPresent, outStart); });
}

int MEMAREA_ReadByte(memarea& image, uint32_t addr)
{
    return locked(image, -1, [&] { return image.readByte(addr); });
}

uint32_t MEMAREA_GetNumRanges(memarea& image)
{
    return locked(image, 0u, [&] { return static_cast<uint32_t>(image.ranges.size()); });
}

bool MEMAREA_GetRange(memarea& image, uint32_t index, uint32_t& start, uint32_t& size)
{
    return locked(image, false, [&] {
        const MemRange* r = image.rangeAt(index);
        if (!r) {
            return false;
        }
        start = r->start;
        size = static_cast<uint32_t>(r->size());
        return true;
    });
}

uint32_t MEMAREA_GetNumBytes(memarea& image)
{
    return locked(image, 0u, [&] { return static_cast<uint32_t>(image.numBytes()); });
}

uint32_t MEMAREA_GetFirstAddr(memarea& image)
{
    return locked(image, 0u, [&] { return image.ranges.empty() ? 0u : image.ranges.begin()->start; });
}

uint32_t MEMAREA_GetLastAddr(memarea& image)
{
    return locked(image, 0u,
                  [&] { return image.ranges.empty() ? 0u : static_cast<uint32_t>(image.ranges.back().end() - 1); });
}

int MEMAREA_Merge(memarea& dest, memarea& src)
{
    // Merging an image into itself is refused; dest is locked before src.
    if (&dest == &src) {
        return 1;
    }
    MemAreaLock holdDest(dest);
    if (!holdDest) {
        return 1;
    }
    MemAreaLock holdSrc(src);
    if (!holdSrc) {
        return 1;
    }
    // Every source range is checked against dest first, so an overlap returns 1 before dest
    // changes.
    for (const MemRange& r : src.ranges) {
        const auto it = dest.firstEndingAfter(r.start);
        if (it != dest.ranges.end() && it->start < r.end()) {
            return 1;
        }
    }
    try {
        for (const MemRange& r : src.ranges) {
            // Ranges without storage arrive as ranges with storage and no source bytes, passing
            // 0xFF. Through add, they join touching ranges in dest.
            const memarea::Source source{r.hasStorage() ? r.data() : nullptr, 0xFF};
            if (dest.add(r.start, r.size(), source) != 0) {
                return 1;
            }
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

bool MEMAREA_AddNonBlank(memarea& image, uint32_t addr, std::span<const uint8_t> data, uint32_t minRun)
{
    // Adds data at addr, split at runs of minRun 0xFF bytes, which are left out along with leading
    // 0xFF bytes; the results of add are ignored. Example: 01 FF FF 02 with minRun 2 adds 01 at
    // addr and 02 at addr + 3, while 01 FF 02 is added whole.
    return locked(image, false, [&] {
        const size_t n = data.size();
        size_t pos = 0;
        auto addPart = [&](size_t from, size_t to) {
            image.add(static_cast<uint32_t>(addr + from), to - from, memarea::Source{data.data() + from});
        };
        while (pos < n) {
            while (n - pos > 1 && data[pos] == 0xFF) {
                ++pos;
            }
            // When one byte remains and it is 0xFF, the result is false; this covers data made
            // wholly of 0xFF. Parts added before it stay.
            if (n - pos == 1 && data[pos] == 0xFF) {
                return false;
            }
            const size_t from = pos;
            uint32_t run = 0;
            size_t k = from;
            for (; k < n; ++k) {
                run = data[k] == 0xFF ? run + 1 : 0;
                if (run != 0 && run == minRun) {
                    break;
                }
            }
            if (k == n) {
                addPart(from, n);
                return true;
            }
            // The part ends before the run's minRun 0xFF bytes, and the scan resumes after them,
            // where the skip drops any further 0xFF bytes.
            addPart(from, k + 1 - minRun);
            pos = k + 1;
        }
        return true;
    });
}

void MEMAREA_CommitEdits(memarea& image)
{
    locked(image, [&] { image.commitEdits(); });
}

bool MEMAREA_Contains(memarea& image, uint32_t addr, uint32_t len)
{
    return locked(image, false, [&] {
        if (len == 0) {
            return false;
        }
        const auto it = image.firstEndingAfter(addr);
        // True only if one range covers all of [addr, addr + len); two touching ranges of
        // different storage kinds do not count.
        return it != image.ranges.end() && it->start <= addr && it->end() >= uint64_t{addr} + len;
    });
}

void MEMAREA_ClipToData(memarea& image, uint32_t& start, uint32_t& size)
{
    locked(image, [&] {
        const uint64_t end = uint64_t{start} + size;
        const auto it = image.firstEndingAfter(start);
        // Only the first range meeting [start, start + size) counts, and size 0 means no data
        // there. Example: start 0x100 and size 0x300, with ranges [0x180, 0x200) and one from
        // 0x280, give start 0x180 and size 0x80.
        if (size == 0 || it == image.ranges.end() || it->start >= end) {
            size = 0;
            return;
        }
        const MemRange& r = *it;
        const uint64_t from = std::max<uint64_t>(start, r.start);
        start = static_cast<uint32_t>(from);
        size = static_cast<uint32_t>(std::min(end, r.end()) - from);
    });
}

int MEMAREA_FindUncovered(memarea& image, uint32_t offset, memarea& other)
{
    MemAreaLock holdImage(image);
    if (!holdImage) {
        return -1;
    }
    // other is locked only when it is a different image, so image is never locked twice.
    std::optional<MemAreaLock> holdOther;
    if (&other != &image) {
        holdOther.emplace(other);
        if (!*holdOther) {
            return -1;
        }
    }
    int index = 0;
    for (const MemRange& r : image.ranges) {
        // start wraps at 32 bits while end is computed in 64, so a shifted range reaching past
        // 2^32 is never covered. The result is the index of the first range not wholly inside one
        // range of other, or -1 when all are covered or a lock is busy.
        const uint32_t start = r.start + offset;
        const uint64_t end = start + r.size();
        const auto it = other.firstEndingAfter(start);
        const bool covered =
            end <= memarea::kAddressSpace && it != other.ranges.end() && it->start <= start && it->end() >= end;
        if (!covered) {
            return index;
        }
        ++index;
    }
    return -1;
}

uint32_t MEMAREA_GetChangeCount(memarea& image)
{
    return locked(image, 0u, [&] { return image.changeCount; });
}

void MEMAREA_SetChangeCount(memarea& image, uint32_t count)
{
    locked(image, [&] { image.changeCount = count; });
}

void MEMAREA_AddEdit(memarea& image, uint32_t addr, uint8_t value)
{
    locked(image, [&] {
        // Edits are appended unsorted; readByte and getData see the newest for each address until
        // commitEdits.
        ++image.changeCount;
        image.edits.push_back({addr, value});
    });
}

void MEMAREA_UndoEdit(memarea& image)
{
    // Drops the newest edit; changeCount stays as it is.
    locked(image, [&] {
        if (!image.edits.empty()) {
            image.edits.pop_back();
        }
    });
}

void MEMAREA_RevertEdits(memarea& image, uint32_t addr)
{
    // Removes every pending edit at addr and keeps the others in order.
    locked(image, [&] { std::erase_if(image.edits, [addr](const PendingEdit& e) { return e.addr == addr; }); });
}
