// The block table: tagged heap blocks with guard bytes and a leak check.
#include "core/blocks.h"

#include <cstdlib>
#include <cstring>

#include "core/status.h"

namespace mq::core {
namespace {

// Copied right after the last usable byte of every block; BlockFree compares these bytes before
// releasing, so a write past the size returns MEMORY_OVERFLOW and the block stays in the table.
constexpr unsigned char kGuard[4] = {0x00, 0x21, 0x21, 0x00};

// One table entry; a null ptr marks the slot free, and BlockFree resets the entry to all zero.
struct BlockSlot {
    std::uint16_t owner;
    std::uint32_t size;
    unsigned char* ptr;
};

// Holds kBlockSlots entries from calloc, so every slot starts free; null before BlockTableInit and
// after a shutdown that released the table.
BlockSlot* g_slots = nullptr;

// Linear scan; a null p returns -1 at once, so it can never match a free slot, whose ptr is also
// null.
int find_slot(const void* p) {
    if (!g_slots || !p) return -1;
    for (int i = 0; i < kBlockSlots; ++i)
        if (g_slots[i].ptr == p) return i;
    return -1;
}

bool guard_intact(const BlockSlot& s) {
    return std::memcmp(s.ptr + s.size, kGuard, sizeof kGuard) == 0;
}

}  // namespace

Status BlockTableInit() {
    // A second init keeps the existing table and its blocks.
    if (g_slots) return st::UNDEF_WARNING;
    g_slots = static_cast<BlockSlot*>(std::calloc(kBlockSlots, sizeof(BlockSlot)));
    return g_slots ? st::OK : st::OUTOFMEMORY;
}

bool BlockTableExists() { return g_slots != nullptr; }

// Takes the first free slot. Returns null if there is no table, no free slot or malloc fails.
// kNoFill leaves the bytes unset, but the guard is always written, even for size 0.
void* BlockAlloc(std::uint16_t owner, std::uint32_t size, int fill) {
    if (!g_slots) return nullptr;
    int slot = -1;
    for (int i = 0; i < kBlockSlots; ++i) {
        if (!g_slots[i].ptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(std::size_t{size} + sizeof kGuard));
    if (!p) return nullptr;
    if (fill != kNoFill) std::memset(p, fill, size);
    std::memcpy(p + size, kGuard, sizeof kGuard);
    g_slots[slot] = BlockSlot{owner, size, p};
    return p;
}

Status BlockFree(std::uint16_t owner, void* p) {
    const int i = find_slot(p);
    if (i < 0) return st::MEMORYALLOCERR;
    BlockSlot& s = g_slots[i];
    // Checks run in order (known pointer, intact guard, matching owner); any failure leaves the
    // block tracked and allocated.
    if (!guard_intact(s)) return st::MEMORY_OVERFLOW;
    if (s.owner != owner) return st::INTERNALERROR;
    std::free(s.ptr);
    s = BlockSlot{0, 0, nullptr};
    return st::OK;
}

Status BlockPut(std::uint16_t owner, void* p, std::uint32_t offset, StrDesc d) {
    if (const Status c = StrCheck(d)) return c;
    const int i = find_slot(p);
    if (i < 0) return st::MEMORYALLOCERR;
    if (g_slots[i].owner != owner) return st::INTERNALERROR;
    // The 64-bit sum cannot wrap: size 16, offset 10, length 8 gives 18 > 16, so DATAOUTBOUND.
    if (std::uint64_t{offset} + d.length > g_slots[i].size) return st::DATAOUTBOUND;
    if (d.length) std::memmove(g_slots[i].ptr + offset, d.data, d.length);
    return st::OK;
}

void* BlockResize(std::uint16_t owner, void* p, std::uint32_t used, std::uint32_t new_size) {
    const int i = find_slot(p);
    if (i < 0 || g_slots[i].owner != owner) return nullptr;
    if (used > g_slots[i].size || used > new_size) return nullptr;
    // Needs a second free slot, because the old and new blocks are both live until the old one is
    // freed.
    void* q = BlockAlloc(owner, new_size, 0);
    if (!q) return nullptr;
    if (used) std::memcpy(q, p, used);
    if (BlockFree(owner, p) != st::OK) {
        // The old block is damaged: keep it for the leak check, drop the copy.
        (void)BlockFree(owner, q);
        return nullptr;
    }
    return q;
}

std::uint32_t BlockSize(const void* p) {
    const int i = find_slot(p);
    return i < 0 ? 0 : g_slots[i].size;
}

std::uint16_t BlocksInUse() {
    if (!g_slots) return 0;
    std::uint16_t n = 0;
    for (int i = 0; i < kBlockSlots; ++i) n += g_slots[i].ptr != nullptr;
    return n;
}

std::uint16_t BlocksOwnedBy(std::uint16_t owner) {
    if (!g_slots) return 0;
    std::uint16_t n = 0;
    for (int i = 0; i < kBlockSlots; ++i) n += g_slots[i].ptr != nullptr && g_slots[i].owner == owner;
    return n;
}

// Returns the owner of the last occupied slot in table order, or 0. With live blocks and force
// false, the table is kept so the caller can report the leak.
std::uint16_t BlockShutdown(bool force) {
    if (!g_slots) return 0;
    std::uint16_t owner = 0;
    bool any = false;
    for (int i = 0; i < kBlockSlots; ++i) {
        if (g_slots[i].ptr) {
            any = true;
            owner = g_slots[i].owner;
        }
    }
    if (!any || force) {
        for (int i = 0; i < kBlockSlots; ++i) std::free(g_slots[i].ptr);
        std::free(g_slots);
        g_slots = nullptr;
    }
    return owner;
}

void GrowInit(GrowBuffer& b, std::uint16_t owner, std::uint32_t capacity) {
    b = GrowBuffer{};
    b.owner = owner;
    b.block = static_cast<char*>(BlockAlloc(owner, capacity, 0));
    if (b.block) {
        b.capacity = capacity;
    } else {
        b.error = st::OUTOFMEMORY;
    }
}

char* GrowAppend(GrowBuffer& b, StrDesc d, bool align4) {
    if (b.error) return nullptr;
    if (const Status c = StrCheck(d)) {
        b.error = c;
        return nullptr;
    }
    std::uint32_t at = b.used;
    // Rounds the offset up to a multiple of 4: used 5 puts the data at 8, leaving three unset
    // bytes.
    if (align4) at = (at + 3u) & ~3u;
    const std::uint64_t need = std::uint64_t{at} + d.length;
    if (need > b.capacity) {
        // Starts at 64 and doubles: capacity 64, used 60, length 10 gives need 70 and cap 128. If
        // doubling passes the limit, cap becomes exactly need.
        std::uint64_t cap = b.capacity ? b.capacity : 64;
        while (cap < need) cap *= 2;
        if (cap > 0xFFFFFFF0u) cap = need;
        if (need > 0xFFFFFFF0u) {
            b.error = st::DATAOUTBOUND;
            return nullptr;
        }
        void* q = BlockResize(b.owner, b.block, b.used, static_cast<std::uint32_t>(cap));
        if (!q) {
            b.error = st::DATAOUTBOUND;
            return nullptr;
        }
        b.block = static_cast<char*>(q);
        b.capacity = static_cast<std::uint32_t>(cap);
    }
    if (const Status c = BlockPut(b.owner, b.block, at, d)) {
        b.error = c;
        return nullptr;
    }
    b.used = at + d.length;
    // The pointer is valid only until a later append grows and moves the block.
    return b.block + at;
}

void GrowFree(GrowBuffer& b) {
    if (b.block) (void)BlockFree(b.owner, b.block);
    // Leaves no block and owner zero, so the buffer needs GrowInit before reuse.
    b = GrowBuffer{};
}

}  // namespace mq::core
