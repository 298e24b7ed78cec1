// Variables: one global set of named integers, numbers, strings and arrays.
//
// A variable's type is fixed by characters in its name. Names live in four
// comma lists (string list 12: integers, numbers, strings, arrays); a
// variable's number is its position in its list. Values live in table 7
// (16-bit integers), table 8 (numbers), string list 13 (strings) and table 6
// (array records). The first 44 integers are the system variables through
// which the runtime and the application exchange state; other layers read
// them by number (sys::TRACE ...). Errors are recorded in module 4
// (VARNMASSIGN), those of arrays in module 10 (VarStruct).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/hooks.h"
#include "core/strdesc.h"
#include "core/tables.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"

namespace mq::lang {

// Type codes, decided by the first of @ ( $ # found anywhere in the name.
namespace vt {
inline constexpr std::uint16_t None = 0;      // @: not a variable name
inline constexpr std::uint16_t Integer = 2;   // none of the characters
inline constexpr std::uint16_t String = 3;    // $
inline constexpr std::uint16_t Number = 6;    // #
inline constexpr std::uint16_t Array = 16;    // (
}  // namespace vt

// The integer system variables by number.
namespace sys {
inline constexpr std::uint16_t AUXSTAT = 0;
inline constexpr std::uint16_t RELRES = 1;
inline constexpr std::uint16_t CURFIL = 2;
inline constexpr std::uint16_t CUREDFLD = 3;
inline constexpr std::uint16_t DEVHIG = 4;
inline constexpr std::uint16_t DEVWID = 5;
inline constexpr std::uint16_t DEVLIN = 6;
inline constexpr std::uint16_t DEVPOS = 7;
inline constexpr std::uint16_t DEVPAG = 8;
inline constexpr std::uint16_t CURROW = 9;
inline constexpr std::uint16_t STAT = 10;
inline constexpr std::uint16_t LASTKEY = 11;
inline constexpr std::uint16_t SGN = 12;
inline constexpr std::uint16_t UPSTAT = 13;
inline constexpr std::uint16_t IER = 14;
inline constexpr std::uint16_t SYSCOMPAT = 15;
inline constexpr std::uint16_t SQLSTK = 16;
inline constexpr std::uint16_t COUNT = 17;   // low half of the 32-bit counter
inline constexpr std::uint16_t HCOUNT = 18;  // high half
inline constexpr std::uint16_t ADMSTAT = 19;
inline constexpr std::uint16_t COMPAT = 20;
inline constexpr std::uint16_t SCRSTAT = 21;
inline constexpr std::uint16_t LMAX = 22;
inline constexpr std::uint16_t LNUM = 23;
inline constexpr std::uint16_t LLST = 24;
inline constexpr std::uint16_t HNUM = 25;
inline constexpr std::uint16_t SAFE = 26;
inline constexpr std::uint16_t LB = 27;
inline constexpr std::uint16_t AUX = 28;
inline constexpr std::uint16_t KEYMAP = 29;
inline constexpr std::uint16_t SERIAL = 30;
inline constexpr std::uint16_t TRACE = 31;
inline constexpr std::uint16_t PRECIS = 32;
inline constexpr std::uint16_t BYEAR = 33;
inline constexpr std::uint16_t BKYEAR = 34;
inline constexpr std::uint16_t DX = 35;
inline constexpr std::uint16_t INHND = 36;
inline constexpr std::uint16_t OUTHND = 37;
inline constexpr std::uint16_t DATE = 38;
inline constexpr std::uint16_t DOCST = 39;
inline constexpr std::uint16_t WMAXROW = 40;
inline constexpr std::uint16_t USER01 = 41;
inline constexpr std::uint16_t USER02 = 42;
inline constexpr std::uint16_t USER03 = 43;
inline constexpr std::uint16_t kCount = 44;
}  // namespace sys

// The string system variables by number.
namespace sysstr {
inline constexpr std::uint16_t ACUM = 0;
inline constexpr std::uint16_t ACUMX = 1;
inline constexpr std::uint16_t LTEXT = 2;
}  // namespace sysstr

// The system variables as created at start-up, in number order: NAME or
// NAME=default.
inline constexpr std::string_view kSystemIntegers =
    "_AUXSTAT,_RELRES,_CURFIL,_CUREDFLD,_DEVHIG=24,_DEVWID=80,_DEVLIN,_DEVPOS,_DEVPAG,_CURROW,"
    "_STAT,_LASTKEY=4,_SGN,_UPSTAT=1,_IER,_SYSCOMPAT,_SQLSTK,_COUNT,_HCOUNT,_ADMSTAT,_COMPAT,"
    "_SCRSTAT,_LMAX,_LNUM,_LLST,_HNUM,_SAFE,_LB=128,_AUX,_KEYMAP,_SERIAL,_TRACE=1,_PRECIS=2,"
    "_BYEAR=2000,_BKYEAR=80,_DX,_INHND,_OUTHND,_DATE,_DOCST,_WMAXROW,_USER01,_USER02,_USER03";
inline constexpr std::string_view kSystemStrings = "_ACUM$,_ACUMX$,_LTEXT$";

// The screen-field hook, installed in hook slot 0 by the screen layer. It is
// offered every variable name that begins with an underscore, before the
// variable itself:
//   hook(names, fieldmode::Read)   -> the field's value as text;
//   hook(names, fieldmode::Assign) -> stores the value on top of the string
//     area (pushed by VarAssign, in the variable's representation: bytes for
//     strings, the 8-byte number descriptor otherwise) into the field and
//     returns it, or the error descriptor of the failed store.
// `names` is a comma list of candidate names (VarRead and VarAssign pass
// one). The error descriptor 163 (BADINPUTDATA) means "not a screen field";
// the name is then treated as an ordinary variable.
namespace fieldmode {
inline constexpr std::uint16_t Read = 0;
inline constexpr std::uint16_t ReadBackup = 2;
inline constexpr std::uint16_t Assign = 5;
}  // namespace fieldmode
using ScreenFieldHook = core::ScreenFieldFn;

// Creates the system variables with their defaults (after the core).
[[nodiscard]] Status VarsInit();
// Frees the data blocks of the arrays and their table (exit sequence,
// before the core's own shutdown).
void VarsShutdown();

// The type code of a name (vt::).
[[nodiscard]] std::uint16_t VarType(StrDesc name);

// A variable's type and number; number kNone when it does not exist.
struct VarRef {
    std::uint16_t type = vt::None;
    std::uint16_t number = core::kNone;
    [[nodiscard]] bool found() const { return number != core::kNone; }
};
[[nodiscard]] VarRef VarFind(StrDesc name);

// Direct access by number for the expression programs, which look a name up
// once and then use its number while the name lists are unchanged.
//
// A name's number remembered with the stamp of the name lists it was looked
// up at: any change of the lists (a new variable, a restore) makes it stale.
struct VarSlotCache {
    std::uint64_t stamp = ~std::uint64_t{0};
    std::uint16_t number = core::kNone;
};
// The number of `name` in the list of `type` (vt::Integer, Number or
// String), looked up again only when the lists changed since `cache` was
// filled; kNone when the variable does not exist.
[[nodiscard]] std::uint16_t VarNumberCached(std::uint16_t type, StrDesc name, VarSlotCache& cache);
// The range an integer variable holds: 16 bits, signed or unsigned (flag
// words use all 16). The counter _COUNT holds 32 bits (CounterSet).
inline constexpr std::int64_t kIntegerMin = INT16_MIN;
inline constexpr std::int64_t kIntegerMax = UINT16_MAX;

// The stored values of existing variables by number: an integer (the 32-bit
// counter for _COUNT), a number, and a string as a view into the store that
// the next change of a string variable may move.
[[nodiscard]] std::int64_t VarIntegerAt(std::uint16_t n);
[[nodiscard]] Num VarNumberAt(std::uint16_t n);
[[nodiscard]] StrDesc VarStringAt(std::uint16_t n);
// Store into existing variables by number, without the screen-field hook;
// `name` is the variable's name for the error detail. The results and the
// errors recorded are those of VarAssign for the same existing variable
// (168 when an integer does not fit, with nothing changed).
[[nodiscard]] Status VarSetIntegerAt(std::uint16_t n, StrDesc name, std::int64_t value);
[[nodiscard]] Status VarSetNumberAt(std::uint16_t n, StrDesc name, Num value);
[[nodiscard]] Status VarSetStringAt(std::uint16_t n, StrDesc name, StrDesc value);

// Where the values of the integer and number variables lie, for code that
// reads and writes variables by number many times between changes of the
// variable set (the expression runner). The view keeps the rules of those
// values: an integer holds kIntegerMin..kIntegerMax, and _COUNT is never
// read or written in place, since its value spans _COUNT and _HCOUNT.
//
// Places move when a table grows, numbers change when a variable is made or
// dropped, and every number's scale changes with _PRECIS. Refresh takes all
// three again, and Epoch() changes whenever one of them did, so what a
// caller worked out from the view (a slot, a literal at the precision) is
// valid while the epoch lasts. Only code that may run anything (a call, an
// assignment through VarAssign) can change them: refresh after it.
//
// The accessors are forced inline: the runner's numeric loop is made of
// them, and an out-of-line call per variable read costs it a quarter of its
// speed.
class VarSlotView {
public:
    void Refresh();
    [[nodiscard]] std::uint64_t Epoch() const { return epoch_; }
    [[nodiscard]] int Precision() const { return precision_; }
    // 10 to the power of Precision().
    [[nodiscard]] Num Scale() const { return scale_; }

    // The number of variable `name` of `type` (vt::Integer, Number or
    // String), or kNone, through its cache: looked up only when the name
    // lists changed since the cache was filled.
    [[gnu::always_inline]] [[nodiscard]] std::uint16_t Find(std::uint16_t type, StrDesc name,
                                                            VarSlotCache& cache) const {
        return cache.stamp == names_ ? cache.number : VarNumberCached(type, name, cache);
    }

    // Whether integer n is read and written in place: it lies in the table
    // and is not the counter.
    [[gnu::always_inline]] [[nodiscard]] bool HasInteger(std::uint16_t n) const {
        return n < integer_count_ && n != sys::COUNT;
    }
    // The value of integer n, which HasInteger(n).
    [[gnu::always_inline]] [[nodiscard]] std::int16_t Integer(std::uint16_t n) const {
        std::int16_t x = 0;
        std::memcpy(&x, integers_ + std::size_t{n} * 2, sizeof x);
        return x;
    }
    // The value of existing integer n, in place or not (the counter as 32 bits).
    [[gnu::always_inline]] [[nodiscard]] std::int64_t ReadInteger(std::uint16_t n) const {
        return HasInteger(n) ? std::int64_t{Integer(n)} : VarIntegerAt(n);
    }
    // Stores v into integer n in place. False, with nothing changed, when n
    // is not HasInteger(n) or v is outside the range; VarSetIntegerAt then
    // gives the result and the error.
    [[gnu::always_inline]] [[nodiscard]] bool SetInteger(std::uint16_t n, std::int64_t v) const {
        if (!HasInteger(n) || v < kIntegerMin || v > kIntegerMax) return false;
        const auto bits = static_cast<std::uint16_t>(v);
        std::memcpy(integers_ + std::size_t{n} * 2, &bits, sizeof bits);
        return true;
    }

    // Whether number n lies in its table.
    [[gnu::always_inline]] [[nodiscard]] bool HasNumber(std::uint16_t n) const { return n < number_count_; }
    // The value of number n, which HasNumber(n).
    [[gnu::always_inline]] [[nodiscard]] Num Number(std::uint16_t n) const {
        Num x = 0;
        std::memcpy(&x, numbers_ + std::size_t{n} * 8, sizeof x);
        return x;
    }
    // The value of existing number n, in place or not.
    [[gnu::always_inline]] [[nodiscard]] Num ReadNumber(std::uint16_t n) const {
        return HasNumber(n) ? Number(n) : VarNumberAt(n);
    }
    // Stores v into number n in place; false, with nothing changed, when n
    // is not HasNumber(n) (VarSetNumberAt then stores it).
    [[gnu::always_inline]] [[nodiscard]] bool SetNumber(std::uint16_t n, Num v) const {
        if (!HasNumber(n)) return false;
        std::memcpy(numbers_ + std::size_t{n} * 8, &v, sizeof v);
        return true;
    }

private:
    int precision_ = 0;
    Num scale_ = 1;
    std::uint64_t names_ = 0;                  // stamp of the name lists
    std::uint64_t tables_ = ~std::uint64_t{0};  // core::TablesMoved() of the places below
    unsigned char* integers_ = nullptr;        // 2 bytes per integer
    std::uint16_t integer_count_ = 0;
    unsigned char* numbers_ = nullptr;         // 8 bytes per number
    std::uint16_t number_count_ = 0;
    std::uint64_t epoch_ = 1;
};

// The value of a variable pushed on the string area: a string's bytes; an
// integer or number as the 8-byte number descriptor. An absent variable
// reads as the empty string or 0 and is not created. .lf$ .tab$ .pchr$
// .null$ read as their constants. Underscore names are first offered to
// the screen-field hook. Errors: 147 for a name of no readable type, 168
// when an integer does not fit a number at the current precision.
[[nodiscard]] StrDesc VarRead(StrDesc name);

// A text in the representation of a type, pushed on the area: an integer's
// value (yes words give 1, decimals are cut) or a number, as a number
// descriptor; a string as the text itself. 147 for another type, 168 for a
// number too large.
[[nodiscard]] StrDesc VarConvert(std::uint16_t type, StrDesc text);

// Assigns a value in the variable's representation (VarConvert a text
// first), creating the variable when absent. An integer variable takes a
// number descriptor rounded half away from zero and holds -32768..65535
// (as 16 bits; _COUNT takes a 32-bit value into _COUNT and _HCOUNT); a
// number variable takes a number descriptor (empty = 0); a string variable
// takes the bytes. Errors, with nothing changed: 147 for a name of another
// type, 128 for a value that is not a number descriptor, 168 for an integer
// out of range, 157 when the variable cannot be created (a full store or a
// name with a comma or quote), 159 when the store cannot hold a string.
[[nodiscard]] Status VarAssign(StrDesc name, StrDesc value);

// The current _PRECIS, clamped to 0..18: the scale of every number.
[[nodiscard]] int Precision();

namespace detail {
// Where the integer values lie, valid while core::TablesMoved() equals
// `moved`: the system variables are read on every statement and every
// number, so reading one is a load, not a call.
struct IntegerView {
    std::uint64_t moved = ~std::uint64_t{0};
    const unsigned char* base = nullptr;
    std::uint16_t count = 0;
};
extern IntegerView g_integers;
void RefreshIntegers();
}  // namespace detail

// Integer variables by number (the system variables: sys::). A variable
// never written reads 0. SysSet stores the low 16 bits of `value`.
[[nodiscard]] inline std::int16_t SysGet(std::uint16_t n) {
    if (detail::g_integers.moved != core::TablesMoved()) detail::RefreshIntegers();
    if (n >= detail::g_integers.count) return 0;
    std::int16_t v = 0;
    std::memcpy(&v, detail::g_integers.base + std::size_t{n} * 2, sizeof v);
    return v;
}
Status SysSet(std::uint16_t n, std::int32_t value);
// Sets (on) or clears the bits; true when any of them is set afterwards.
bool SysSetBits(std::uint16_t n, std::uint16_t bits, bool on);
// True when any of the bits is set.
[[nodiscard]] inline bool SysTestBits(std::uint16_t n, std::uint16_t bits) {
    return (static_cast<std::uint16_t>(SysGet(n)) & bits) != 0;
}

// The 32-bit counter: _COUNT + _HCOUNT x 65,536.
[[nodiscard]] std::uint32_t CounterGet();
void CounterSet(std::uint32_t value);

// Gives each file structure i (1-based, in order) an integer variable named
// after its file name in lower case, holding i. Names that cannot be
// integer variables are skipped; the first failure is returned.
[[nodiscard]] Status VarRegisterFiles(std::span<const StrDesc> names);

// Arrays. A name ends in "(" and the rest gives the element type: A( is an
// integer array, N#( a number array, T$( a string array.
inline constexpr std::uint16_t kArrayMaxDims = 4;
// The data block of one array is limited to 64 MiB.
inline constexpr std::uint32_t kArrayMaxBytes = 64u << 20;

// The record of an array (an entry of table 6).
struct ArrayRecord {
    std::uint16_t type;                    // element type: vt::Integer, Number or String
    std::uint16_t element_size;            // 2, 8, or the initial string's length
    std::uint32_t count;                   // elements in all
    std::uint32_t dims[kArrayMaxDims];     // elements per dimension; 0 = unused
    char* data;                            // block of owner 10, row-major
};

// Declares (or re-declares) an array: a dimension n has n + 1 elements;
// every element starts as 0, or as `initial` for strings, whose length is
// the element size. Errors: 149 for more than 4 dimensions or a negative
// one, 147 for a name that is not an array of integers, numbers or strings,
// a total of one element or an element size of 0, 145 when the data would
// exceed kArrayMaxBytes or no block can be had, 157 when the name cannot be
// stored.
[[nodiscard]] Status ArrayDeclare(StrDesc name, std::span<const std::int64_t> dims, StrDesc initial);
// The record of a declared array, or null. Valid until arrays change.
[[nodiscard]] const ArrayRecord* ArrayFind(StrDesc name);
// A view of an element's bytes, valid until the array is re-declared or
// dropped. 168 when the array does not exist, the number of indices differs
// from its dimensions, or an index is outside 0..n.
[[nodiscard]] StrDesc ArrayElement(StrDesc name, std::span<const std::int64_t> indices);
// The element's value pushed on the area, as VarRead gives it.
[[nodiscard]] StrDesc ArrayRead(StrDesc name, std::span<const std::int64_t> indices);
// Writes an element: a number descriptor into an integer (rounded,
// -32768..65535) or number element; a string is cut to the element size
// or padded with blanks.
[[nodiscard]] Status ArrayWrite(StrDesc name, std::span<const std::int64_t> indices, StrDesc value);
// Adds to a number element; 147 for another element type, 168 on overflow.
[[nodiscard]] Status ArrayAdd(StrDesc name, std::span<const std::int64_t> indices, Num number);

// The sizes of the variable set: the byte lengths of the four name lists and
// the counts of the four value stores (integers, numbers, strings, arrays).
struct VarMark {
    std::uint16_t name_length[4];
    std::uint16_t count[4];
};
[[nodiscard]] VarMark VarSnapshot();
// Drops every variable created after the snapshot (freeing array blocks);
// variables that existed keep their current values.
void VarRestore(const VarMark& mark);

}  // namespace mq::lang
