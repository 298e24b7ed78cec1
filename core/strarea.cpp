// The string area: bump allocation of temporaries with mark and release.
//
// In checking builds (MQ_CHECKING) released bytes are overwritten with 0xDD,
// so a descriptor that outlives its mark shows garbage at once. AreaKeep and
// AreaKeepMany copy their results before poisoning what lies above them.
#include "core/strarea.h"

#include <cstring>

#include "core/blocks.h"
#include "core/status.h"

namespace mq::core {

namespace detail {
std::uint16_t g_area_current = 0;
}  // namespace detail
namespace {

struct Area {
    char* start = nullptr;
    std::uint32_t size = 0;  // bytes in the data block
    StrDesc* entries = nullptr;
    std::uint16_t units = 0;  // N: entries in the stack
    char* top = nullptr;
};

Area g_area;

constexpr std::uint32_t round4(std::uint32_t n) { return (n + 3u) & ~3u; }

#if defined(MQ_CHECKING)
void poison(char* from, char* to) {
    if (to > from) std::memset(from, 0xDD, static_cast<std::size_t>(to - from));
}
#else
void poison(char*, char*) {}
#endif

// Moves the top back to entry m without touching the released bytes.
void release_raw(std::uint16_t m) {
    const StrDesc& e = g_area.entries[m];
    g_area.top = const_cast<char*>(e.data) + round4(e.length);
    detail::g_area_current = m;
}

}  // namespace

Status AreaInit(std::uint16_t units) {
    if (g_area.start) return st::UNDEF_WARNING;
    if (units < 2) return st::OUTOFMEMORY;
    const std::uint32_t size = std::uint32_t{units} * 1024u;
    auto* data = static_cast<char*>(BlockAlloc(mod::ExecRunTime, size, 0));
    if (!data) return st::OUTOFMEMORY;
    auto* entries = static_cast<StrDesc*>(
        BlockAlloc(mod::ExecRunTime, std::uint32_t{units} * sizeof(StrDesc), 0));
    if (!entries) {
        (void)BlockFree(mod::ExecRunTime, data);
        return st::OUTOFMEMORY;
    }
    g_area = Area{data, size, entries, units, data};
    detail::g_area_current = 0;
    entries[0] = StrDesc{data, 0};
    return st::OK;
}

void AreaShutdown() {
    if (!g_area.start) return;
    (void)BlockFree(mod::ExecRunTime, g_area.entries);
    (void)BlockFree(mod::ExecRunTime, g_area.start);
    g_area = Area{};
    detail::g_area_current = 0;
}

bool AreaExists() { return g_area.start != nullptr; }

std::uint16_t AreaRelease(std::uint16_t m) {
    if (!g_area.start || m >= g_area.units || m > detail::g_area_current) return detail::g_area_current;
    char* old_top = g_area.top;
    release_raw(m);
    poison(g_area.top, old_top);
    return detail::g_area_current;
}

Status AreaAlloc(std::uint16_t length, int fill) {
    if (!g_area.start) return st::OUTOFMEMORY;
    if (detail::g_area_current >= g_area.units - 1) return st::OUTOFMEMORY;
    const std::uint32_t used = static_cast<std::uint32_t>(g_area.top - g_area.start);
    const std::uint32_t new_used = used + round4(length);
    if (new_used >= g_area.size) return st::OUTOFMEMORY;
    StrDesc d{g_area.top, length};
    if (fill != 255 && length) std::memset(g_area.top, fill, length);
    g_area.top = g_area.start + new_used;
    g_area.entries[++detail::g_area_current] = d;
    return st::OK;
}

StrDesc AreaTop() {
    if (!g_area.start) return StrError(st::OUTOFMEMORY);
    return g_area.entries[detail::g_area_current];
}

Status AreaPush(StrDesc d) {
    if (const Status c = StrCheck(d)) return c;
    char* dest = g_area.top;
    if (const Status c = AreaAlloc(d.length)) return c;
    // memmove copies correctly whichever way the ranges overlap; the source
    // may lie in released space above the new top.
    if (d.length) std::memmove(dest, d.data, d.length);
    return st::OK;
}

StrDesc AreaKeep(std::uint16_t m, StrDesc d) {
    if (!g_area.start) return StrError(st::OUTOFMEMORY);
    char* old_top = g_area.top;
    if (m < g_area.units && m <= detail::g_area_current) release_raw(m);
    if (const Status c = AreaPush(d)) {
        poison(g_area.top, old_top);
        return StrError(c);
    }
    poison(g_area.top, old_top);
    return AreaTop();
}

Status AreaKeepMany(std::uint16_t m, std::initializer_list<StrDesc*> ds) {
    if (!g_area.start) return st::OUTOFMEMORY;
    const std::uint16_t at_entry = detail::g_area_current;
    for (StrDesc* d : ds) {
        if (const Status c = AreaPush(*d)) return c;
        *d = AreaTop();
    }
    if (m >= at_entry) return st::OK;
    char* old_top = g_area.top;
    release_raw(m);
    // The copies lie above the mark in order, so copying them down again in
    // the same order never overwrites a source before it is read.
    for (StrDesc* d : ds) {
        if (const Status c = AreaPush(*d)) return c;
        *d = AreaTop();
    }
    poison(g_area.top, old_top);
    return st::OK;
}

std::uint32_t AreaFreeSpace() {
    if (!g_area.start) return 0;
    const std::uint32_t used = static_cast<std::uint32_t>(g_area.top - g_area.start);
    return g_area.size - used - 4;
}

StrDesc AreaFreeDesc() {
    if (!g_area.start) return StrError(st::OUTOFMEMORY);
    const std::uint32_t n = AreaFreeSpace();
    return StrDesc{g_area.top, static_cast<std::uint16_t>(n > kNone ? kNone : n)};
}

Status AreaReserveEntries(std::uint16_t n) {
    if (!g_area.start) return st::OUTOFMEMORY;
    const std::uint32_t left = std::uint32_t{g_area.units} - 1u - detail::g_area_current;
    return left < n ? st::OUTOFMEMORY : st::OK;
}

std::uint32_t AreaUsedBytes() {
    return g_area.start ? static_cast<std::uint32_t>(g_area.top - g_area.start) : 0;
}

char* AreaNew(std::uint16_t length, StrDesc& out) {
    if (const Status c = AreaAlloc(length)) {
        out = StrError(c);
        return nullptr;
    }
    out = AreaTop();
    return AreaBytes(out);
}

const char* StrToZ(StrDesc d) {
    static const char kEmpty[1] = {0};
    if (StrCheck(d)) return kEmpty;
    // A length that is not a multiple of 4 leaves padding after the bytes for
    // the NUL; this also serves the longest string, 65,535 bytes.
    const std::uint16_t n = d.length % 4 ? d.length : static_cast<std::uint16_t>(d.length + 1);
    StrDesc z;
    char* p = AreaNew(n, z);
    if (!p) return kEmpty;
    if (d.length) std::memmove(p, d.data, d.length);
    p[d.length] = 0;
    return p;
}

StrDesc StrFromZ(const char* p) {
    if (!p) return StrError(st::BADINPUTDATA);
    return StrDesc{p, static_cast<std::uint16_t>(std::strlen(p))};
}

}  // namespace mq::core
