// The string store: counts, lengths and one text pool in a single block.
//
// Layout: 39 16-bit item counts, 2,048 16-bit item lengths (all lists in
// order), then the pool of texts in the same order. An item's position and
// offset are sums of the counts and lengths before it, kept for reads until
// the next change; the store holds few short strings, so the sums and the
// byte moves of an insertion are cheap.
#include "core/strstore.h"

#include <cstring>

#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::core {

namespace detail {
std::uint64_t g_store_stamps[kStoreLists] = {};
}  // namespace detail

namespace {

struct Store {
    unsigned char* block = nullptr;
    std::uint16_t items_in_use = 0;
    std::uint32_t pool_in_use = 0;
};

Store g_store;

// The stamps live outside the store record so that they keep counting up
// across a shutdown and a new StoreInit.
std::uint64_t g_last_stamp = 0;

// Where every list begins and every item's text lies, worked out again on
// the first read after a change: reads (record buffers, field names) far
// outnumber changes, and summing all the lengths before an item on every
// read grows with everything the store holds.
struct Places {
    bool valid = false;
    std::uint16_t first[kStoreLists];
    std::uint16_t offset[kStoreItems];
};
Places g_places;

void touch(std::uint16_t list) {
    detail::g_store_stamps[list] = ++g_last_stamp;
    g_places.valid = false;
}
void touch_all() {
    for (std::uint16_t l = 0; l < kStoreLists; ++l) touch(l);
}

// Counts and lengths are unaligned 16-bit fields inside the byte block.
std::uint16_t rd16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void wr16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

unsigned char* count_at(std::uint16_t list) { return g_store.block + 2u * list; }
unsigned char* length_at(std::uint32_t pos) { return g_store.block + 2u * (kStoreLists + pos); }
unsigned char* pool() { return g_store.block + 2u * (kStoreLists + kStoreItems); }

std::uint16_t count(std::uint16_t list) { return rd16(count_at(list)); }
std::uint16_t length(std::uint32_t pos) { return rd16(length_at(pos)); }

// Position of the first item of a list.
std::uint32_t first_pos(std::uint16_t list) {
    std::uint32_t pos = 0;
    for (std::uint16_t l = 0; l < list; ++l) pos += count(l);
    return pos;
}

// Pool offset of the item at a position.
std::uint32_t offset_of(std::uint32_t pos) {
    std::uint32_t off = 0;
    for (std::uint32_t p = 0; p < pos; ++p) off += length(p);
    return off;
}

// The places, rebuilt when a change has made them stale.
const Places& places() {
    if (!g_places.valid) {
        std::uint32_t pos = 0;
        for (std::uint16_t l = 0; l < kStoreLists; ++l) {
            g_places.first[l] = static_cast<std::uint16_t>(pos);
            pos += count(l);
        }
        std::uint32_t off = 0;
        for (std::uint32_t p = 0; p < g_store.items_in_use && p < kStoreItems; ++p) {
            g_places.offset[p] = static_cast<std::uint16_t>(off);
            off += length(p);
        }
        g_places.valid = true;
    }
    return g_places;
}

Status fail(Status code) {
    (void)RaiseStatus(1, mod::STRINGASSIGN, st::LOADSTRERROR, 0);
    return code;
}

}  // namespace

Status StoreInit() {
    if (g_store.block) return st::UNDEF_WARNING;
    g_store.block = static_cast<unsigned char*>(BlockAlloc(mod::STRINGINIT, kStoreBlock, 0));
    if (!g_store.block) return st::OUTOFMEMORY;
    g_store.items_in_use = 0;
    g_store.pool_in_use = 0;
    touch_all();
    if (2u * (kStoreLists + kStoreItems) >= kStoreBlock)
        (void)Raise(mod::STRINGINIT, st::STROUTBOUND);
    return st::OK;
}

void StoreShutdown() {
    if (!g_store.block) return;
    (void)BlockFree(mod::STRINGINIT, g_store.block);
    g_store = Store{};
    touch_all();
}

bool StoreExists() { return g_store.block != nullptr; }

StrDesc StoreGet(std::uint16_t list, std::uint16_t item) {
    static const char kEmpty[1] = {0};
    if (!g_store.block || list >= kStoreLists || item >= count(list)) return StrDesc{kEmpty, 0};
    const Places& at = places();
    const std::uint32_t pos = std::uint32_t{at.first[list]} + item;
    return StrMake(reinterpret_cast<const char*>(pool() + at.offset[pos]), length(pos));
}

Status StoreSet(std::uint16_t list, std::uint16_t item, StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (!g_store.block || list >= kStoreLists) {
        (void)Raise(mod::DynStrings, st::STROUTBOUND);
        return fail(st::STROUTBOUND);
    }
    touch(list);
    const std::uint16_t n = count(list);
    const std::uint32_t first = first_pos(list);
    const std::uint32_t pos = first + item;
    if (pos >= kStoreItems) {
        (void)Raise(mod::DynStrings, st::STROUTBOUND);
        return fail(st::STROUTBOUND);
    }
    const std::uint32_t new_items = item >= n ? std::uint32_t{item} - n + 1 : 0;
    const std::uint16_t old_len = item < n ? length(pos) : 0;
    if (!(g_store.items_in_use + new_items < kStoreItems &&
          g_store.pool_in_use + text.length - old_len < kStorePool))
        return fail(st::STROUTBOUND);

    // The text may be a view into the pool itself (an item copied to
    // another); take a copy before any byte moves.
    AreaGuard guard;
    if (text.length && reinterpret_cast<const unsigned char*>(text.data) >= pool() &&
        reinterpret_cast<const unsigned char*>(text.data) < pool() + kStorePool) {
        text = StrCopy(text);
        if (const Status c = StrCheck(text)) return fail(c);
    }

    if (new_items) {
        // Open a gap of zero lengths after the list's current last item.
        const std::uint32_t gap_at = first + n;
        const std::uint32_t tail = g_store.items_in_use - gap_at;
        std::memmove(length_at(gap_at + new_items), length_at(gap_at), 2u * tail);
        std::memset(length_at(gap_at), 0, 2u * new_items);
        g_store.items_in_use = static_cast<std::uint16_t>(g_store.items_in_use + new_items);
        wr16(count_at(list), static_cast<std::uint16_t>(item + 1));
    }
    // Make room for exactly the new length, then copy the text in.
    const std::uint32_t off = offset_of(pos);
    const std::uint32_t after = off + old_len;
    std::memmove(pool() + off + text.length, pool() + after, g_store.pool_in_use - after);
    if (text.length) std::memcpy(pool() + off, text.data, text.length);
    wr16(length_at(pos), text.length);
    g_store.pool_in_use = g_store.pool_in_use + text.length - old_len;
    // Dropped again: a read between the start of the change and here would
    // have kept the places of a store half changed.
    g_places.valid = false;
    return st::OK;
}

Status StoreOverwrite(std::uint16_t list, std::uint16_t item, std::uint16_t offset, StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (!g_store.block || list >= kStoreLists || item >= count(list)) return st::STROUTBOUND;
    const Places& at = places();
    const std::uint32_t pos = std::uint32_t{at.first[list]} + item;
    if (std::uint32_t{offset} + text.length > length(pos)) return st::STROUTBOUND;
    // memmove: the text may be a view of this very item.
    if (text.length) std::memmove(pool() + at.offset[pos] + offset, text.data, text.length);
    return st::OK;
}

Status StoreDelete(std::uint16_t list, std::uint16_t item) {
    if (!g_store.block || list >= kStoreLists) return st::STROUTBOUND;
    const std::uint16_t n = count(list);
    if (n == 0 || item >= n) return st::OK;
    if (const Status c = StoreSet(list, item, Lit(""))) return c;
    const std::uint32_t pos = first_pos(list) + item;
    std::memmove(length_at(pos), length_at(pos + 1), 2u * (g_store.items_in_use - pos - 1));
    wr16(length_at(g_store.items_in_use - 1u), 0);
    --g_store.items_in_use;
    wr16(count_at(list), static_cast<std::uint16_t>(n - 1));
    touch(list);
    return st::OK;
}

void StoreClear(std::uint16_t list) {
    if (!g_store.block || list >= kStoreLists) return;
    for (std::uint16_t n = count(list); n > 0; --n) (void)StoreDelete(list, static_cast<std::uint16_t>(n - 1));
}

Status StorePush(std::uint16_t list, StrDesc text) {
    if (!g_store.block || list >= kStoreLists) {
        (void)Raise(mod::DynStrings, st::STROUTBOUND);
        return fail(st::STROUTBOUND);
    }
    return StoreSet(list, count(list), text);
}

namespace {
std::uint16_t top_item(std::uint16_t list) {
    if (list >= lists::kFirstQueue) return 0;
    const std::uint16_t n = count(list);
    return n ? static_cast<std::uint16_t>(n - 1) : 0;
}
}  // namespace

StrDesc StoreTop(std::uint16_t list) {
    if (!g_store.block || list >= kStoreLists) return StoreGet(0, kNone);
    return StoreGet(list, top_item(list));
}

Status StorePop(std::uint16_t list) {
    if (!g_store.block || list >= kStoreLists) return st::STROUTBOUND;
    return StoreDelete(list, top_item(list));
}

StrDesc StorePopCopy(std::uint16_t list) {
    const StrDesc copy = StrCopy(StoreTop(list));
    if (StrCheck(copy)) return copy;
    if (const Status c = StorePop(list)) return StrError(c);
    return copy;
}

void StoreTruncate(std::uint16_t list, std::uint16_t n) {
    if (!g_store.block || list >= kStoreLists) return;
    while (count(list) > n)
        if (StorePop(list) != st::OK) break;
}

std::uint16_t StoreCount(std::uint16_t list) {
    return (!g_store.block || list >= kStoreLists) ? 0 : count(list);
}

std::uint16_t StoreItemsInUse() { return g_store.items_in_use; }
std::uint32_t StorePoolInUse() { return g_store.pool_in_use; }

}  // namespace mq::core
