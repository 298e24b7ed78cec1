// Variables: name lists in the string store, values in the record tables.
//
// A name is found by its position in its type's comma list; creation
// refuses names with commas or quotes, which would split or hide items. An
// assignment converts and checks the value before anything changes, and a
// variable whose value cannot be stored is not left half-created.
#include "lang/variables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/blocks.h"
#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/tables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// Item of list 12 holding the names of a type, -1 for no variable type.
int name_list(std::uint16_t type) {
    switch (type) {
        case vt::Integer: return 0;
        case vt::Number: return 1;
        case vt::String: return 2;
        case vt::Array: return 3;
        default: return -1;
    }
}

// Records the first error of a chain with the offending name or value as
// its detail; a later error of the chain adds its detail after it.
Status record(std::uint16_t module, Status code, StrDesc detail) {
    const bool first = LastStatus() == 0;
    (void)Raise(module, code);
    (void)SetErrorDetail(code, detail, !first);
    return code;
}

StrDesc fail_desc(std::uint16_t module, Status code, StrDesc detail) {
    return StrError(record(module, code, detail));
}

// The name lists in the store are the truth; this index maps each name to
// its number so that a lookup does not walk the list. It is a cache of list
// 12 as of `stamp` (its StoreStamp) and is rebuilt from the lists whenever
// the stamp no longer matches: a change behind the index's back (a restore,
// a new store, a direct write) can only make it stale, never wrong.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, std::uint16_t, NameHash, std::equal_to<>>;
struct NameIndex {
    std::uint64_t stamp = ~std::uint64_t{0};  // no store stamp: built from nothing yet
    std::array<NameMap, 4> numbers;           // by list item (name_list)
};
// Made on first use and never destroyed: variables may be used while
// other files' static objects are still being made (a program run from a
// static initialiser) or already gone (handlers run by exit()).
NameIndex& name_index() {
    static NameIndex* const index = new NameIndex;
    return *index;
}

// Refills the index from the four lists, walking them as ListIndexOf does
// (quote-aware items, the first of equal names wins) so that a lookup gives
// exactly the position ListIndexOf would.
void rebuild_index() {
    NameIndex& index = name_index();
    for (std::uint16_t k = 0; k < 4; ++k) {
        NameMap& map = index.numbers[k];
        map.clear();
        const StrDesc names = StoreGet(lists::VarNames, k);
        std::uint32_t number = 0;
        for (StrDesc rem = names; !rem.empty() && number < kNone; rem = ListRest(rem, ','), ++number)
            map.emplace(std::string(rem.data, ListFirstLength(rem, ',')), static_cast<std::uint16_t>(number));
    }
    index.stamp = StoreStamp(lists::VarNames);
}

// The number of a name in a list, or kNone.
std::uint16_t index_find(int list, StrDesc name) {
    NameIndex& index = name_index();
    if (index.stamp != StoreStamp(lists::VarNames)) rebuild_index();
    const NameMap& map = index.numbers[static_cast<std::size_t>(list)];
    const auto it = map.find(name.view());
    return it == map.end() ? kNone : it->second;
}

// Appends a name to its type's list; its number is the list's old count.
// The index follows the append when it was current and the old list has
// no quotes and no empty last item (then the new name is plainly one more
// item and nothing else changes); otherwise it is left stale and rebuilt
// on the next lookup.
Status create_name(int list, StrDesc name, std::uint16_t* number) {
    if (name.empty() || StrFindAny(name, 0, Lit(",'\"")) != kNone) return st::VARNAMEERROR;
    AreaGuard guard;
    const StrDesc names = StoreGet(lists::VarNames, static_cast<std::uint16_t>(list));
    const int count = ListCount(names, ',');
    if (count >= kNone) return st::VARNAMEERROR;
    NameIndex& index = name_index();
    const bool follow = index.stamp == StoreStamp(lists::VarNames) &&
                        StrFindAny(names, 0, Lit("'\"")) == kNone &&
                        (names.empty() || names.data[names.length - 1u] != ',');
    const StrDesc joined = StrJoin(names, Lit(","), name);
    if (StrCheck(joined) || StoreSet(lists::VarNames, static_cast<std::uint16_t>(list), joined))
        return st::VARNAMEERROR;
    *number = static_cast<std::uint16_t>(count);
    if (follow) {
        index.numbers[static_cast<std::size_t>(list)].emplace(std::string(name.view()), *number);
        index.stamp = StoreStamp(lists::VarNames);
    }
    return st::OK;
}

// Cuts a name list back to `length` bytes (a shorter text always fits).
void cut_names(int list, std::uint16_t length) {
    const auto item = static_cast<std::uint16_t>(list);
    const StrDesc names = StoreGet(lists::VarNames, item);
    if (names.length > length) (void)StoreSet(lists::VarNames, item, StrSub(names, 0, length));
}

// The predefined read-only string constants.
struct Constant {
    std::string_view name;  // after the full stop
    std::string_view value;
};
constexpr auto kConstants = std::to_array<Constant>({
    {"lf$", "\r\n"},
    {"tab$", "\t"},
    {"pchr$", "\\"},
    {"null$", ""},
});
// The documented list "lf$,tab$,pchr$,null$".
static_assert(kConstants.size() == 4);

// The constant a name stands for, or an error descriptor when it is none.
StrDesc constant_of(StrDesc name) {
    if (name.length < 2 || name.data[0] != '.') return StrError(st::BADINPUTDATA);
    const auto c = static_cast<unsigned char>(name.data[1]);
    if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return StrError(st::BADINPUTDATA);
    const std::string_view rest(name.data + 1, name.length - 1u);
    for (const Constant& k : kConstants)
        if (k.name == rest) return Lit(k.value);
    return StrError(st::BADINPUTDATA);
}

ScreenFieldHook* field_hook(StrDesc name) {
    if (name.empty() || name.data[0] != '_') return nullptr;
    return hook::ScreenField.Get();
}

// The stored value of integer variable n; _COUNT is the 32-bit counter.
std::int64_t integer_value(std::uint16_t n) {
    return n == sys::COUNT ? std::int64_t{CounterGet()} : std::int64_t{SysGet(n)};
}

// Whether an integer variable can hold v: 16 bits signed or unsigned (flag
// words use all 16), 32 for the counter.
bool integer_fits(bool counter, std::int64_t v) {
    if (counter) return v >= INT32_MIN && v <= UINT32_MAX;
    return v >= kIntegerMin && v <= kIntegerMax;
}

Status store_integer(std::uint16_t n, std::int64_t v) {
    if (n == sys::COUNT) {
        CounterSet(static_cast<std::uint32_t>(v));
        return st::OK;
    }
    const auto bits = static_cast<std::uint16_t>(v);
    Status c = st::OK;
    (void)TablePut(tbl::Integers, n, &bits, sizeof bits, &c);
    return c;
}

// An integer as a number descriptor at the current precision.
StrDesc integer_number(std::int64_t i, StrDesc detail, std::uint16_t module) {
    Num n = 0;
    if (const Status c = NumFromInteger(i, Precision(), &n)) return fail_desc(module, c, detail);
    return NumPush(n);
}

// A number descriptor as an integer for a variable or element that holds
// 16 bits (or 32 for the counter). The code of the failure goes to `code`.
std::int64_t number_integer(StrDesc value, Status* code) {
    Num n = 0;
    *code = NumFromDesc(value, &n);
    return *code ? 0 : NumToInteger(n, Precision());
}

}  // namespace

std::uint16_t VarType(StrDesc name) {
    // One pass; the characters rank @ over ( over $ over #, wherever they are.
    if (!name.ok()) return vt::Integer;
    bool array = false, string = false, number = false;
    for (std::uint16_t i = 0; i < name.length; ++i) {
        switch (name.data[i]) {
            case '@': return vt::None;
            case '(': array = true; break;
            case '$': string = true; break;
            case '#': number = true; break;
            default: break;
        }
    }
    return array ? vt::Array : string ? vt::String : number ? vt::Number : vt::Integer;
}

VarRef VarFind(StrDesc name) {
    VarRef r;
    if (StrCheck(name)) return r;
    r.type = VarType(name);
    const int list = name_list(r.type);
    if (list < 0) return r;
    r.number = index_find(list, name);
    return r;
}

StrDesc VarConvert(std::uint16_t type, StrDesc text) {
    if (StrCheck(text)) return text;
    AreaGuard guard;
    switch (type) {
        case vt::Integer: {
            std::int64_t i = 0;
            if (const Status c = TextToInteger(text, &i)) return fail_desc(mod::VARNMASSIGN, c, text);
            return guard.Keep(integer_number(i, text, mod::VARNMASSIGN));
        }
        case vt::Number: {
            Num n = 0;
            if (const Status c = NumFromText(text, Precision(), &n))
                return fail_desc(mod::VARNMASSIGN, c, text);
            return guard.Keep(NumPush(n));
        }
        case vt::String:
            return text;
        default:
            return fail_desc(mod::VARNMASSIGN, st::SINTAXERROR, text);
    }
}

StrDesc VarRead(StrDesc name) {
    if (StrCheck(name)) return name;
    AreaGuard guard;
    const std::uint16_t type = VarType(name);
    if (ScreenFieldHook* hook = field_hook(name)) {
        const StrDesc answer = hook(name, fieldmode::Read);
        if (StrCheck(answer) != st::BADINPUTDATA) {
            if (!answer.ok()) return answer;
            return guard.Keep(VarConvert(type, answer));
        }
    }
    if (type == vt::String) {
        const StrDesc k = constant_of(name);
        if (k.ok()) return guard.Keep(k);
    }
    const VarRef r = VarFind(name);
    switch (type) {
        case vt::Integer:
            return guard.Keep(integer_number(r.found() ? integer_value(r.number) : 0, name,
                                             mod::VARNMASSIGN));
        case vt::Number: {
            Num n = 0;
            if (r.found()) {
                if (const void* p = TableGet(tbl::Numbers, r.number)) std::memcpy(&n, p, sizeof n);
            }
            return guard.Keep(NumPush(n));
        }
        case vt::String:
            return guard.Keep(r.found() ? StoreGet(lists::VarStrings, r.number) : Lit(""));
        default:
            return fail_desc(mod::VARNMASSIGN, st::SINTAXERROR, name);
    }
}

Status VarAssign(StrDesc name, StrDesc value) {
    if (const Status c = StrCheck(name)) return c;
    if (const Status c = StrCheck(value)) return c;
    AreaGuard guard;
    if (ScreenFieldHook* hook = field_hook(name)) {
        if (const Status c = AreaPush(value)) return record(mod::VARNMASSIGN, c, name);
        const Status c = StrCheck(hook(name, fieldmode::Assign));
        if (c != st::BADINPUTDATA) return c;
    }
    const VarRef r = VarFind(name);
    const int list = name_list(r.type);
    if (list < 0 || r.type == vt::Array) return record(mod::VARNMASSIGN, st::SINTAXERROR, name);

    // Convert and check the value before anything changes.
    std::int64_t integer = 0;
    Num number = 0;
    if (r.type == vt::Integer) {
        Status c = st::OK;
        integer = number_integer(value, &c);
        if (c) return record(mod::VARNMASSIGN, c, name);
        if (!integer_fits(r.found() && r.number == sys::COUNT, integer))
            return record(mod::VARNMASSIGN, st::DATAOUTBOUND, name);
    } else if (r.type == vt::Number) {
        if (const Status c = NumFromDesc(value, &number)) return record(mod::VARNMASSIGN, c, name);
    }

    std::uint16_t n = r.number;
    const std::uint16_t old_length = StoreGet(lists::VarNames, static_cast<std::uint16_t>(list)).length;
    if (!r.found()) {
        // The value may be a view into the store, which the new name moves.
        if (r.type == vt::String) value = StrCopy(value);
        if (StrCheck(value) || create_name(list, name, &n))
            return record(mod::VARNMASSIGN, st::VARNAMEERROR, name);
    }
    Status c = st::OK;
    switch (r.type) {
        case vt::Integer: c = store_integer(n, integer); break;
        case vt::Number: (void)TablePut(tbl::Numbers, n, &number, sizeof number, &c); break;
        default: c = StoreSet(lists::VarStrings, n, value); break;
    }
    if (c) {
        if (!r.found()) cut_names(list, old_length);
        return record(mod::VARNMASSIGN, c, name);
    }
    return st::OK;
}

std::uint16_t VarNumberCached(std::uint16_t type, StrDesc name, VarSlotCache& cache) {
    const std::uint64_t stamp = StoreStamp(lists::VarNames);
    if (cache.stamp != stamp) {
        const int list = name_list(type);
        cache.number = list < 0 || StrCheck(name) ? kNone : index_find(list, name);
        cache.stamp = stamp;
    }
    return cache.number;
}

std::int64_t VarIntegerAt(std::uint16_t n) { return integer_value(n); }

Num VarNumberAt(std::uint16_t n) {
    Num v = 0;
    if (const void* p = TableGet(tbl::Numbers, n)) std::memcpy(&v, p, sizeof v);
    return v;
}

StrDesc VarStringAt(std::uint16_t n) { return StoreGet(lists::VarStrings, n); }

Status VarSetIntegerAt(std::uint16_t n, StrDesc name, std::int64_t value) {
    if (!integer_fits(n == sys::COUNT, value)) return record(mod::VARNMASSIGN, st::DATAOUTBOUND, name);
    if (const Status c = store_integer(n, value)) return record(mod::VARNMASSIGN, c, name);
    return st::OK;
}

Status VarSetNumberAt(std::uint16_t n, StrDesc name, Num value) {
    Status c = st::OK;
    (void)TablePut(tbl::Numbers, n, &value, sizeof value, &c);
    return c ? record(mod::VARNMASSIGN, c, name) : st::OK;
}

Status VarSetStringAt(std::uint16_t n, StrDesc name, StrDesc value) {
    if (const Status c = StoreSet(lists::VarStrings, n, value)) return record(mod::VARNMASSIGN, c, name);
    return st::OK;
}

void VarSlotView::Refresh() {
    if (tables_ != TablesMoved()) {
        integer_count_ = TableInfo(tbl::Integers, TableWhat::ElementSize) == 2 ? TableInfo(tbl::Integers) : 0;
        integers_ = integer_count_ ? static_cast<unsigned char*>(TableGet(tbl::Integers, 0)) : nullptr;
        number_count_ = TableInfo(tbl::Numbers, TableWhat::ElementSize) == 8 ? TableInfo(tbl::Numbers) : 0;
        numbers_ = number_count_ ? static_cast<unsigned char*>(TableGet(tbl::Numbers, 0)) : nullptr;
        tables_ = TablesMoved();
        ++epoch_;
    }
    // _PRECIS, read in place.
    const int p = ClampPrecision(sys::PRECIS < integer_count_ ? Integer(sys::PRECIS) : 0);
    if (p != precision_) {
        precision_ = p;
        scale_ = Pow10(p);
        ++epoch_;
    }
    const std::uint64_t stamp = StoreStamp(lists::VarNames);
    if (stamp != names_) {
        names_ = stamp;
        ++epoch_;
    }
}

int Precision() { return ClampPrecision(SysGet(sys::PRECIS)); }

namespace detail {
IntegerView g_integers;

void RefreshIntegers() {
    IntegerView& v = g_integers;
    v.count = TableInfo(tbl::Integers, TableWhat::ElementSize) == 2 ? TableInfo(tbl::Integers) : 0;
    v.base = v.count ? static_cast<const unsigned char*>(TableGet(tbl::Integers, 0)) : nullptr;
    v.moved = TablesMoved();
}
}  // namespace detail

Status SysSet(std::uint16_t n, std::int32_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    Status c = st::OK;
    (void)TablePut(tbl::Integers, n, &bits, sizeof bits, &c);
    return c;
}

bool SysSetBits(std::uint16_t n, std::uint16_t bits, bool on) {
    const auto v = static_cast<std::uint16_t>(SysGet(n));
    (void)SysSet(n, on ? (v | bits) : (v & ~bits));
    return SysTestBits(n, bits);
}


std::uint32_t CounterGet() {
    return static_cast<std::uint16_t>(SysGet(sys::COUNT)) +
           std::uint32_t{static_cast<std::uint16_t>(SysGet(sys::HCOUNT))} * 65536u;
}

void CounterSet(std::uint32_t value) {
    (void)SysSet(sys::COUNT, static_cast<std::int32_t>(value & 0xFFFFu));
    (void)SysSet(sys::HCOUNT, static_cast<std::int32_t>(value >> 16));
}

Status VarsInit() {
    // Each item is NAME or NAME=default, in number order.
    auto create = [](std::string_view items, std::uint16_t type) -> Status {
        for (StrDesc rest = Lit(items); !rest.empty(); rest = ListRest(rest, ',')) {
            const StrDesc item = StrSub(rest, 0, ListFirstLength(rest, ','));
            const std::uint16_t eq = StrFindChar(item, 0, '=');
            const StrDesc value = eq == kNone ? StrSub(item, item.length) : StrSub(item, eq + 1);
            AreaGuard guard;
            if (const Status c = VarAssign(StrSub(item, 0, eq), VarConvert(type, value))) return c;
        }
        return st::OK;
    };
    if (const Status c = create(kSystemIntegers, vt::Integer)) return c;
    return create(kSystemStrings, vt::String);
}

void VarsShutdown() {
    for (std::uint16_t i = 0; i < TableInfo(tbl::Arrays); ++i) {
        const auto* rec = static_cast<const ArrayRecord*>(TableGet(tbl::Arrays, i));
        if (rec->data) (void)BlockFree(mod::VarStruct, rec->data);
    }
    TableFree(tbl::Arrays);
    cut_names(name_list(vt::Array), 0);
}

Status VarRegisterFiles(std::span<const StrDesc> names) {
    Status first = st::OK;
    for (std::size_t i = 0; i < names.size(); ++i) {
        AreaGuard guard;
        const StrDesc name = StrCase(names[i], false);
        Status c = StrCheck(name);
        if (!c && VarType(name) != vt::Integer) c = record(mod::VARNMASSIGN, st::SINTAXERROR, name);
        if (!c) c = VarAssign(name, integer_number(static_cast<std::int64_t>(i + 1), name, mod::VARNMASSIGN));
        if (c && !first) first = c;
    }
    return first;
}

// ---------------------------------------------------------------- arrays

namespace {

ArrayRecord* array_record(StrDesc name) {
    const VarRef r = VarFind(name);
    if (r.type != vt::Array || !r.found()) return nullptr;
    auto* rec = static_cast<ArrayRecord*>(TableGet(tbl::Arrays, r.number));
    return rec && rec->data ? rec : nullptr;
}

// "NAME(i,j)" for the error detail.
StrDesc element_text(StrDesc name, std::span<const std::int64_t> indices) {
    AreaGuard guard;
    StrDesc t = name;
    for (std::size_t k = 0; k < indices.size(); ++k)
        t = StrConcat(t, StrFormat(24, Lit(k ? ",%d" : "%d"), {static_cast<long long>(indices[k])}));
    return guard.Keep(StrConcat(t, Lit(")")));
}

// The element's bytes (writable), or null with the code in `code`.
char* element_at(StrDesc name, std::span<const std::int64_t> indices, ArrayRecord** out,
                 Status* code) {
    *code = StrCheck(name);
    if (*code) return nullptr;
    ArrayRecord* rec = array_record(name);
    std::uint64_t offset = 0;
    bool ok = rec != nullptr && indices.size() <= kArrayMaxDims;
    for (std::size_t k = 0; ok && k < kArrayMaxDims; ++k) {
        if (k >= indices.size()) {
            ok = rec->dims[k] == 0;
            break;
        }
        ok = rec->dims[k] != 0 && indices[k] >= 0 && indices[k] < rec->dims[k];
        if (ok) offset = offset * rec->dims[k] + static_cast<std::uint64_t>(indices[k]);
    }
    if (!ok || offset >= rec->count) {
        AreaGuard guard;
        *code = record(mod::VarStruct, st::DATAOUTBOUND, element_text(name, indices));
        return nullptr;
    }
    *out = rec;
    return rec->data + offset * rec->element_size;
}

}  // namespace

Status ArrayDeclare(StrDesc name, std::span<const std::int64_t> dims, StrDesc initial) {
    if (const Status c = StrCheck(name)) return c;
    if (const Status c = StrCheck(initial)) return c;
    const std::uint16_t type = name.empty() ? vt::None : VarType(StrSub(name, 0, name.length - 1u));
    if (VarType(name) != vt::Array ||
        (type != vt::Integer && type != vt::Number && type != vt::String))
        return record(mod::VarStruct, st::SINTAXERROR, name);
    if (dims.size() > kArrayMaxDims) return record(mod::VarStruct, st::DIMSTRUCERROR, name);

    ArrayRecord rec{};
    rec.type = type;
    rec.element_size = type == vt::Integer ? 2 : type == vt::Number ? 8 : initial.length;
    std::uint64_t total = 1;
    for (std::size_t k = 0; k < dims.size(); ++k) {
        if (dims[k] < 0) return record(mod::VarStruct, st::DIMSTRUCERROR, name);
        if (dims[k] >= kArrayMaxBytes) return record(mod::VarStruct, st::OUTOFMEMORY, name);
        rec.dims[k] = static_cast<std::uint32_t>(dims[k] + 1);
        total *= rec.dims[k];
        if (total > kArrayMaxBytes) return record(mod::VarStruct, st::OUTOFMEMORY, name);
    }
    if (total == 1 || rec.element_size == 0) return record(mod::VarStruct, st::SINTAXERROR, name);
    const std::uint64_t bytes = total * rec.element_size;
    if (bytes > kArrayMaxBytes) return record(mod::VarStruct, st::OUTOFMEMORY, name);
    rec.count = static_cast<std::uint32_t>(total);
    rec.data = static_cast<char*>(BlockAlloc(mod::VarStruct, static_cast<std::uint32_t>(bytes), 0));
    if (!rec.data) return record(mod::VarStruct, st::OUTOFMEMORY, name);
    if (type == vt::String)
        for (std::uint32_t i = 0; i < rec.count; ++i)
            std::memcpy(rec.data + std::size_t{i} * rec.element_size, initial.data, initial.length);

    const VarRef r = VarFind(name);
    if (r.found()) {
        // Re-declared: the new record replaces the old one, whose data goes.
        ArrayRecord* old = array_record(name);
        char* old_data = old ? old->data : nullptr;
        Status c = st::OK;
        if (!TablePut(tbl::Arrays, r.number, &rec, sizeof rec, &c)) {
            (void)BlockFree(mod::VarStruct, rec.data);
            return record(mod::VarStruct, c, name);
        }
        if (old_data) (void)BlockFree(mod::VarStruct, old_data);
        return st::OK;
    }
    const int list = name_list(vt::Array);
    const std::uint16_t old_length = StoreGet(lists::VarNames, static_cast<std::uint16_t>(list)).length;
    std::uint16_t n = 0;
    Status c = create_name(list, name, &n);
    if (!c && !TablePut(tbl::Arrays, n, &rec, sizeof rec, &c)) cut_names(list, old_length);
    if (c) {
        (void)BlockFree(mod::VarStruct, rec.data);
        return record(mod::VarStruct, c, name);
    }
    return st::OK;
}

const ArrayRecord* ArrayFind(StrDesc name) { return StrCheck(name) ? nullptr : array_record(name); }

StrDesc ArrayElement(StrDesc name, std::span<const std::int64_t> indices) {
    ArrayRecord* rec = nullptr;
    Status c = st::OK;
    const char* p = element_at(name, indices, &rec, &c);
    return p ? StrMake(p, rec->element_size) : StrError(c);
}

StrDesc ArrayRead(StrDesc name, std::span<const std::int64_t> indices) {
    ArrayRecord* rec = nullptr;
    Status c = st::OK;
    const char* p = element_at(name, indices, &rec, &c);
    if (!p) return StrError(c);
    AreaGuard guard;
    switch (rec->type) {
        case vt::Integer: {
            std::int16_t v = 0;
            std::memcpy(&v, p, sizeof v);
            return guard.Keep(integer_number(v, name, mod::VarStruct));
        }
        case vt::Number: {
            Num v = 0;
            std::memcpy(&v, p, sizeof v);
            return guard.Keep(NumPush(v));
        }
        default:
            return guard.Keep(StrMake(p, rec->element_size));
    }
}

Status ArrayWrite(StrDesc name, std::span<const std::int64_t> indices, StrDesc value) {
    if (const Status c = StrCheck(value)) return c;
    ArrayRecord* rec = nullptr;
    Status c = st::OK;
    char* p = element_at(name, indices, &rec, &c);
    if (!p) return c;
    switch (rec->type) {
        case vt::Integer: {
            const std::int64_t v = number_integer(value, &c);
            if (c) return record(mod::VarStruct, c, name);
            if (!integer_fits(false, v)) return record(mod::VarStruct, st::DATAOUTBOUND, name);
            const auto bits = static_cast<std::uint16_t>(v);
            std::memcpy(p, &bits, sizeof bits);
            return st::OK;
        }
        case vt::Number: {
            Num v = 0;
            if ((c = NumFromDesc(value, &v))) return record(mod::VarStruct, c, name);
            std::memcpy(p, &v, sizeof v);
            return st::OK;
        }
        default: {
            const std::uint16_t n = std::min(value.length, rec->element_size);
            std::memmove(p, value.data, n);
            std::memset(p + n, ' ', rec->element_size - n);
            return st::OK;
        }
    }
}

Status ArrayAdd(StrDesc name, std::span<const std::int64_t> indices, Num number) {
    ArrayRecord* rec = nullptr;
    Status c = st::OK;
    char* p = element_at(name, indices, &rec, &c);
    if (!p) return c;
    if (rec->type != vt::Number) return record(mod::VarStruct, st::SINTAXERROR, name);
    Num v = 0;
    std::memcpy(&v, p, sizeof v);
    if ((c = NumAdd(v, number, &v))) return record(mod::VarStruct, c, name);
    std::memcpy(p, &v, sizeof v);
    return st::OK;
}

// ------------------------------------------------------ snapshot and restore

VarMark VarSnapshot() {
    VarMark m{};
    for (std::uint16_t k = 0; k < 4; ++k) m.name_length[k] = StoreGet(lists::VarNames, k).length;
    m.count[0] = TableInfo(tbl::Integers);
    m.count[1] = TableInfo(tbl::Numbers);
    m.count[2] = StoreCount(lists::VarStrings);
    m.count[3] = TableInfo(tbl::Arrays);
    return m;
}

void VarRestore(const VarMark& mark) {
    for (int k = 0; k < 4; ++k) cut_names(k, mark.name_length[k]);
    for (std::uint16_t table : {tbl::Integers, tbl::Numbers}) {
        const std::uint16_t keep = mark.count[table == tbl::Integers ? 0 : 1];
        while (TableInfo(table) > keep) (void)TableDelete(table, TableInfo(table) - 1u);
    }
    StoreTruncate(lists::VarStrings, mark.count[2]);
    while (TableInfo(tbl::Arrays) > mark.count[3]) {
        const auto last = static_cast<std::uint16_t>(TableInfo(tbl::Arrays) - 1u);
        const auto* rec = static_cast<const ArrayRecord*>(TableGet(tbl::Arrays, last));
        if (rec->data) (void)BlockFree(mod::VarStruct, rec->data);
        (void)TableDelete(tbl::Arrays, last);
    }
}

}  // namespace mq::lang
