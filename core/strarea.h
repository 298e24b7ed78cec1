// The string area: the process-wide last-in-first-out arena of temporaries.
//
// Every function that creates temporary text takes a mark on entry and
// releases to it on every exit, keeping only its result (AreaKeep). Memory is
// one block of N x 1024 bytes and a stack of N entries; allocation bumps a
// pointer, release resets it. AreaGuard makes the discipline automatic.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/strdesc.h"

namespace mq::core {

// N, the size setting: N x 1024 bytes and N entries.
inline constexpr std::uint16_t kAreaUnits = 512;

// Creates the area (after the block table). 145 when its blocks cannot be had.
[[nodiscard]] Status AreaInit(std::uint16_t units = kAreaUnits);
// Frees the area's blocks.
void AreaShutdown();
[[nodiscard]] bool AreaExists();

namespace detail {
// The index of the newest entry; only the area changes it. Kept outside the
// area's other state so that taking a mark is not a call.
extern std::uint16_t g_area_current;
}  // namespace detail

// The current entry index: a mark to release to.
[[nodiscard]] inline std::uint16_t AreaMark() { return detail::g_area_current; }
// Frees everything allocated after mark m was taken; m >= N only reads the
// current index. Returns the current index.
std::uint16_t AreaRelease(std::uint16_t m);
// Records a new entry of `length` bytes (filled unless fill is 255). 145 when
// the block or the entry stack is exhausted; nothing changes then.
[[nodiscard]] Status AreaAlloc(std::uint16_t length, int fill = 255);
// The newest allocation.
[[nodiscard]] StrDesc AreaTop();
// A copy of d on the area (front-to-back, so d may lie in released space).
[[nodiscard]] Status AreaPush(StrDesc d);
// Releases to m, then pushes d; returns the kept copy or the error descriptor.
[[nodiscard]] StrDesc AreaKeep(std::uint16_t m, StrDesc d);
// Keeps several descriptors across a release; each is updated in place to
// its copy directly above the mark.
[[nodiscard]] Status AreaKeepMany(std::uint16_t m, std::initializer_list<StrDesc*> ds);
// Free bytes: block size - used - 4.
[[nodiscard]] std::uint32_t AreaFreeSpace();
// The free space as a descriptor {top, free bytes} (capped at 65535), for
// readers that write in place before committing with AreaAlloc/AreaKeep.
[[nodiscard]] StrDesc AreaFreeDesc();
// 145 when fewer than n more entries can be pushed.
[[nodiscard]] Status AreaReserveEntries(std::uint16_t n);

// Bytes of the area in use, for tests and diagnostics.
[[nodiscard]] std::uint32_t AreaUsedBytes();

// Allocates `length` bytes and returns them writable; null on 145, with
// `out` then holding the error descriptor.
[[nodiscard]] char* AreaNew(std::uint16_t length, StrDesc& out);

// The writable bytes of a descriptor the caller allocated on the area.
[[nodiscard]] inline char* AreaBytes(StrDesc d) { return const_cast<char*>(d.data); }

// A NUL-terminated copy of d on the area; a static empty string for an
// error descriptor or when the area is full.
[[nodiscard]] const char* StrToZ(StrDesc d);

// Takes a mark on construction and releases to it on destruction, unless a
// result was kept through it.
class AreaGuard {
public:
    AreaGuard() : mark_(AreaMark()) {}
    ~AreaGuard() {
        if (!kept_ && mark_ != AreaMark()) AreaRelease(mark_);
    }
    AreaGuard(const AreaGuard&) = delete;
    AreaGuard& operator=(const AreaGuard&) = delete;

    [[nodiscard]] std::uint16_t mark() const { return mark_; }
    // Releases to the mark and keeps d: the function's string result.
    [[nodiscard]] StrDesc Keep(StrDesc d) {
        kept_ = true;
        return AreaKeep(mark_, d);
    }
    // Keeps several results directly above the mark.
    [[nodiscard]] Status KeepMany(std::initializer_list<StrDesc*> ds) {
        const Status s = AreaKeepMany(mark_, ds);
        if (s == 0) kept_ = true;
        return s;
    }

private:
    std::uint16_t mark_;
    bool kept_ = false;
};

}  // namespace mq::core
