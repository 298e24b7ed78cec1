// Sort areas: a block of owner 12 (Sort) holding fixed-width items in order.
//
// The handle is plain bytes in a script variable; every operation reads it
// into a record, checks that its block is live in the block table and large
// enough for what the record claims, works on the block and writes the
// updated record back as the new handle.
#include "lang/sortarea.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "core/blocks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// The decoded form of a handle; from_handle and to_handle copy it field by field, so a change here
// must be matched in both. capacity is the block's size in bytes, key_width the leading bytes
// compared when ordering, position the item GET returns and MOVE shifts, status the outcome byte
// of the last ADD.
struct SortArea {
    char* block = nullptr;
    std::uint32_t capacity = 0;
    std::uint16_t key_width = 0;
    std::uint16_t item_width = 0;
    std::uint16_t count = 0;
    std::uint16_t position = 0;
    std::uint8_t flags = 0;
    std::uint8_t status = 0;
};

// The blocks of the areas scripts hold (made by NEW, not yet killed): the
// ones still held at the end are freed then (SortAreasFree). Made on first
// use and never destroyed, like the other tables exit handlers may reach.
std::vector<char*>& held_areas() {
    static auto* const held = new std::vector<char*>;
    return *held;
}

// Replaces every held pointer equal to from with to, then drops nulls, so passing nullptr after a
// successful KILL removes the block from the list freed at exit.
void held_moved(char* from, char* to) {
    std::vector<char*>& held = held_areas();
    for (char*& p : held)
        if (p == from) p = to;
    std::erase(held, nullptr);
}

// Flag bits are taken from the script value masked with 3; kRefused doubles as the handle's status
// byte and the _IER value for a refused duplicate.
constexpr std::uint8_t kUnique = 1;
constexpr std::uint8_t kDescending = 2;
constexpr std::uint8_t kRefused = 5;

// Writes the fields at fixed offsets that from_handle reads back; bytes 22 and 23 stay zero. The
// result is copied into the string area, so it outlives the local buffer.
StrDesc to_handle(const SortArea& s) {
    char bytes[kSortHandleSize] = {};
    std::memcpy(bytes, &s.block, 8);
    std::memcpy(bytes + 8, &s.capacity, 4);
    std::memcpy(bytes + 12, &s.key_width, 2);
    std::memcpy(bytes + 14, &s.item_width, 2);
    std::memcpy(bytes + 16, &s.count, 2);
    std::memcpy(bytes + 18, &s.position, 2);
    bytes[20] = static_cast<char>(s.flags);
    bytes[21] = static_cast<char>(s.status);
    return StrCopy(StrMake(bytes, kSortHandleSize));
}

// Notes whether a status was already pending before raising, and passes that to SetErrorDetail
// with the detail.
Status fail(Status code, StrDesc detail) {
    const bool first = LastStatus() == 0;
    (void)Raise(mod::Sort, code);
    (void)SetErrorDetail(code, detail, !first);
    return code;
}

// Reads and checks a handle.
Status from_handle(const ArgValue& a, SortArea* s) {
    // Only a string of exactly kSortHandleSize bytes can be a handle.
    if (a.kind != ev::String || a.value.length != kSortHandleSize) return fail(st::SINTAXERROR, Lit("SORT$()"));
    const char* b = a.value.data;
    std::memcpy(&s->block, b, 8);
    std::memcpy(&s->capacity, b + 8, 4);
    std::memcpy(&s->key_width, b + 12, 2);
    std::memcpy(&s->item_width, b + 14, 2);
    std::memcpy(&s->count, b + 16, 2);
    std::memcpy(&s->position, b + 18, 2);
    s->flags = static_cast<std::uint8_t>(b[20]);
    s->status = static_cast<std::uint8_t>(b[21]);
    // The product is taken in 64 bits, so 65535 items of 65535 bytes cannot wrap. For example,
    // item width 10 and count 300 need 3000 bytes, so a capacity of 2560 is refused.
    if (!s->block || BlockSize(s->block) != s->capacity || s->item_width == 0 ||
        s->key_width > s->item_width ||
        std::uint64_t{s->count} * s->item_width > s->capacity)
        return fail(st::SINTAXERROR, Lit("SORT$()"));
    return st::OK;
}

// The larger width becomes the item width and the smaller one the key width; a key of 0 means the
// whole item is the key. NEW,10,30 gives item 30, key 10.
Status area_new(std::uint32_t w1, std::uint32_t w2, std::uint8_t flags, SortArea* s) {
    const std::uint32_t item = w1 > w2 ? w1 : w2;
    const std::uint32_t key = w1 > w2 ? w2 : w1;
    if (item == 0 || item > kNone) return fail(st::SINTAXERROR, Lit("SORT$(NEW)"));
    *s = SortArea{};
    // With w1 = 10 the block is 2560 bytes (85 items of 30); with w1 = 0 and w2 = 20 it is 20 *
    // 256 = 5120.
    s->capacity = w1 ? w1 * 256u : item * 256u;
    s->block = static_cast<char*>(BlockAlloc(mod::Sort, s->capacity, 0));
    if (!s->block) return fail(st::OUTOFMEMORY, Lit("SORT$(NEW)"));
    s->item_width = static_cast<std::uint16_t>(item);
    s->key_width = static_cast<std::uint16_t>(key ? key : item);
    s->flags = flags;
    return st::OK;
}

// Inserts text (padded to the item width) in order; kRefused for a
// duplicate key in a unique area.
Status area_add(SortArea& s, StrDesc text) {
    // Text wider than an item is refused, and so is an area already holding kNone items.
    if (text.length > s.item_width) return fail(st::BADINPUTDATA, text);
    if (s.count == kNone) return fail(st::DATAOUTBOUND, text);
    const bool desc = s.flags & kDescending;
    std::uint32_t i = 0;
    // A linear scan for the insertion point. An equal key in a non-unique area places the text
    // right after the first item found with that key.
    for (; i < s.count; ++i) {
        const char* item = s.block + i * s.item_width;
        // The key compare pads the text with blanks to the key width.
        int c = 0;
        for (std::uint16_t k = 0; k < s.key_width && c == 0; ++k) {
            const auto x = static_cast<unsigned char>(item[k]);
            const auto y = static_cast<unsigned char>(k < text.length ? text.data[k] : ' ');
            c = x < y ? -1 : (x > y ? 1 : 0);
        }
        if (c == 0) {
            if (s.flags & kUnique) return kRefused;
            ++i;
            break;
        }
        // Ascending order stops at the first greater item, descending at the first smaller one.
        if (desc ? c < 0 : c > 0) break;
    }
    // A full block grows to twice the bytes needed: with items of 30, count 85 and capacity 2560,
    // need is 2580, so the block grows to 5160. Only the bytes in use are carried over, and the
    // held list follows the move.
    const std::uint64_t need = (std::uint64_t{s.count} + 1) * s.item_width;
    if (need > s.capacity) {
        const std::uint64_t grown = 2 * need;
        if (grown > 0xFFFFFFFFu) return fail(st::OUTOFMEMORY, text);
        char* nb = static_cast<char*>(
            BlockResize(mod::Sort, s.block, std::uint32_t{s.count} * s.item_width, static_cast<std::uint32_t>(grown)));
        if (!nb) return fail(st::OUTOFMEMORY, text);
        held_moved(s.block, nb);
        s.block = nb;
        s.capacity = static_cast<std::uint32_t>(grown);
    }
    char* at = s.block + i * s.item_width;
    // Shifts the items from i upwards by one slot, then writes the text padded with blanks to the
    // item width.
    std::memmove(at + s.item_width, at, (s.count - i) * std::size_t{s.item_width});
    std::memcpy(at, text.data, text.length);
    std::memset(at + text.length, ' ', s.item_width - text.length);
    ++s.count;
    return st::OK;
}

// Verbs are trimmed and upper-cased, and the long forms map to the short ones; an unknown verb
// keeps the position. The result is always 0; _IER gets 0, or 2 when the area is empty or the new
// position lies past the end, which is then clamped to the last item.
Status area_move(SortArea& s, StrDesc verb) {
    AreaGuard guard;
    std::string_view v = StrCase(StrTrim(verb), true).view();
    if (v == "NEXT") v = "NXT";
    if (v == "PREVIOUS") v = "PRV";
    if (v == "BOTTOM") v = "BOT";
    std::uint32_t p = s.position;
    if (v == "TOP") p = 0;
    else if (v == "PRV") p = static_cast<std::uint16_t>(p - 1);
    else if (v == "NXT") p = p + 1;
    else if (v == "BOT") p = s.count ? s.count - 1u : 0;
    Status status = st::OK;
    if (s.count == 0) {
        status = 2;
        p = 0;
    } else if (p >= s.count) {
        status = 2;
        p = s.count - 1u;
    }
    s.position = static_cast<std::uint16_t>(p);
    (void)SysSet(sys::IER, status);
    return st::OK;
}

// SORT$ of a list: items added in order to a temporary area, then joined.
Status sort_list(StrDesc list, std::int64_t flags) {
    AreaGuard guard;
    const char sep = (flags & 64) ? '\0' : ',';
    const std::uint16_t width = ListLongest(list, sep);
    if (width == 0) return StrCheck(guard.Keep(Lit(""))) ? st::OUTOFMEMORY : ev::String;
    SortArea s;
    if (const Status c = area_new(width, width, static_cast<std::uint8_t>(flags & 3), &s)) return c;
    const int n = ListCount(list, sep);
    Status c = st::OK;
    for (int i = 1; i <= n && !IsError(c); ++i) {
        c = area_add(s, ListItem(list, sep, i));
        if (c == kRefused) c = st::OK;
    }
    StrDesc out = Lit("");
    if (!IsError(c)) {
        for (std::uint32_t i = 0; i < s.count && out.ok(); ++i) {
            StrDesc item = StrMake(s.block + i * s.item_width, s.item_width);
            if (StrTrim(item).empty()) continue;
            if (flags & 128) item = StrTrim(item, 2);
            out = out.empty() && i == 0 ? StrCopy(item) : StrJoin(out, StrMake(&sep, 1), item);
        }
    } else {
        // The area is freed right away and never enters the held list.
        ClearLastError();  // the empty result reports the failure
    }
    (void)BlockFree(mod::Sort, s.block);
    if (const Status e = StrCheck(out)) return e;
    return StrCheck(guard.Keep(out)) ? st::OUTOFMEMORY : ev::String;
}

// Numbers are decoded and texts parsed at the current precision before truncation to an integer; a
// failed parse leaves 0.
std::int64_t integer_of(const ArgValue& a) {
    Num n = 0;
    if (a.kind == ev::Number) (void)NumFromDesc(a.value, &n);
    else (void)NumFromText(a.value, Precision(), &n);
    return NumToInteger(n, Precision());
}

}  // namespace

// The first argument, trimmed and upper-cased, selects the command; any text other than the five
// commands is itself the list to sort. need checks the argument count and raises a syntax error
// otherwise.
Status SortFunction(const ArgValue* args, std::uint16_t count) {
    AreaGuard guard;
    const StrDesc command = args[0].kind == ev::String ? StrCase(StrTrim(args[0].value), true) : Lit("");
    const std::string_view cmd = command.view();
    const auto need = [&](std::uint16_t lo, std::uint16_t hi) {
        return count >= lo && count <= hi ? st::OK : fail(st::SINTAXERROR, Lit("SORT$()"));
    };
    SortArea s;
    Status c = st::OK;
    if (cmd == "NEW") {
        if ((c = need(2, 4))) return c;
        const std::int64_t w1 = integer_of(args[1]);
        const std::int64_t w2 = count > 2 ? integer_of(args[2]) : 0;
        const std::int64_t flags = count > 3 ? integer_of(args[3]) : 0;
        // Negative widths, or widths above kNone, are refused before the 32-bit casts.
        if (w1 < 0 || w2 < 0 || w1 > kNone || w2 > kNone) return fail(st::SINTAXERROR, Lit("SORT$(NEW)"));
        if ((c = area_new(static_cast<std::uint32_t>(w1), static_cast<std::uint32_t>(w2),
                          static_cast<std::uint8_t>(flags & 3), &s)))
            return c;
        // Each new block is recorded, so areas that are never killed are still freed by
        // SortAreasFree.
        held_areas().push_back(s.block);
    } else if (cmd == "ADD" || cmd == "MOVE") {
        if ((c = need(3, 3)) || (c = from_handle(args[1], &s))) return c;
        if (cmd == "ADD") {
            const StrDesc text = args[2].kind == ev::String ? args[2].value : Lit("");
            c = area_add(s, text);
            // A refused duplicate is not an error: the handle comes back unchanged apart from its
            // status byte, and _IER is set to 5.
            if (c == kRefused) {
                (void)SysSet(sys::IER, kRefused);
                s.status = kRefused;
            } else if (c) {
                return c;
            }
        } else if ((c = area_move(s, args[2].value))) {
            return c;
        }
    } else if (cmd == "GET") {
        if ((c = need(2, 2)) || (c = from_handle(args[1], &s))) return c;
        // GET returns the item at the current position with its padding, or the empty string when
        // the position is past the end.
        const StrDesc item = s.position < s.count
                                 ? StrMake(s.block + std::size_t{s.position} * s.item_width, s.item_width)
                                 : Lit("");
        return StrCheck(guard.Keep(item)) ? st::OUTOFMEMORY : ev::String;
    } else if (cmd == "KILL") {
        if ((c = need(2, 2)) || (c = from_handle(args[1], &s))) return c;
        // KILL pushes BlockFree's own status as a number, and forgets the block only when the free
        // succeeded.
        const Status f = BlockFree(mod::Sort, s.block);
        if (f == st::OK) held_moved(s.block, nullptr);
        Num n = 0;
        (void)NumFromInteger(f, Precision(), &n);
        return StrCheck(guard.Keep(NumPush(n))) ? st::OUTOFMEMORY : ev::Number;
    } else {
        if ((c = need(1, 2))) return c;
        if (args[0].kind != ev::String) return fail(st::TYPE_MISMATCH, Lit("SORT$()"));
        const Status r = sort_list(args[0].value, count > 1 ? integer_of(args[1]) : 0);
        if (r != ev::String) return r;
        return StrCheck(guard.Keep(AreaTop())) ? st::OUTOFMEMORY : ev::String;
    }
    // NEW, ADD and MOVE all return the updated handle as their string value.
    return StrCheck(guard.Keep(to_handle(s))) ? st::OUTOFMEMORY : ev::String;
}

// Frees each block NEW made and KILL never freed, then empties the list.
void SortAreasFree() {
    for (char* p : held_areas()) (void)BlockFree(mod::Sort, p);
    held_areas().clear();
}

}  // namespace mq::lang
