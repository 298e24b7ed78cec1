// The block table: 64 slots of heap blocks tagged with their owner module.
//
// Lasting memory (the string area, the string store, compiled scripts,
// screens, sort buffers) comes from here. Every block carries four guard
// bytes 00 21 21 00 after its end; freeing checks the owner and the guard,
// and the exit sequence counts what is still allocated to find leaks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kBlockSlots = 64;
// Fill value that leaves a new block uninitialised.
inline constexpr int kNoFill = 255;

// Creates the table. 124 when it already exists, 145 when it cannot be allocated.
[[nodiscard]] Status BlockTableInit();
[[nodiscard]] bool BlockTableExists();

// A block of `size` bytes in the lowest free slot, filled with `fill` unless
// it is kNoFill; null when no slot is free or the heap refuses.
[[nodiscard]] void* BlockAlloc(std::uint16_t owner, std::uint32_t size, int fill = 0);

// 154 when the pointer is not in the table, 180 when its guard bytes were
// overwritten, 141 when `owner` differs from its tag (neither frees it).
Status BlockFree(std::uint16_t owner, void* p);

// Copies d into the block at offset; 168 when it would not fit.
[[nodiscard]] Status BlockPut(std::uint16_t owner, void* p, std::uint32_t offset, StrDesc d);

// Moves the first `used` bytes into a new block of `new_size` and frees the
// old one. Null, with the old block kept, when the bytes do not fit or
// no block can be had.
[[nodiscard]] void* BlockResize(std::uint16_t owner, void* p, std::uint32_t used,
                                std::uint32_t new_size);

// Size of a block in the table, 0 when unknown.
[[nodiscard]] std::uint32_t BlockSize(const void* p);

// Number of slots in use.
[[nodiscard]] std::uint16_t BlocksInUse();
// Number of slots in use by one owner (leak checks of a module).
[[nodiscard]] std::uint16_t BlocksOwnedBy(std::uint16_t owner);

// Counts the slots still in use and returns the owner tag of the highest one
// (0 when none). When none is in use, or when forced, frees every remaining
// block and the table itself.
std::uint16_t BlockShutdown(bool force);

// A buffer that grows inside a block. Appends land at the used length
// (optionally aligned to 4 first); once `error` is set every later append
// returns null, so a builder is checked once at the end.
struct GrowBuffer {
    std::uint16_t owner = 0;
    char* block = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t used = 0;
    Status error = 0;
};

// Starts a buffer with an initial capacity; sets error 145 when no block.
void GrowInit(GrowBuffer& b, std::uint16_t owner, std::uint32_t capacity);
// Appends d and returns where its bytes landed, or null once in error.
char* GrowAppend(GrowBuffer& b, StrDesc d, bool align4 = false);
// Frees the buffer's block.
void GrowFree(GrowBuffer& b);

}  // namespace mq::core
