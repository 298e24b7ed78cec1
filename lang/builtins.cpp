// Built-in functions: the name list, the calling convention and the functions.
//
// CallFunction evaluates the argument text by the function's mode, checks
// the count, pushes the values on list 35 (cut back afterwards) and runs the
// function, which reads its arguments with defaults through Args. Results
// are left on the string area: a number as its 8-byte descriptor (status 0),
// a string as its bytes (status 1).
#include "lang/builtins.h"

#include <array>
#include <ctime>
#include <string>

#include "core/blocks.h"
#include "core/environ.h"
#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/macros.h"
#include "lang/numbers.h"
#include "lang/services.h"
#include "lang/sortarea.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// How CallFunction hands over the argument text. All evaluates every argument. Four evaluates the
// first four and passes the text after the fourth separator unevaluated, as a fifth string. First
// hands the raw text to f_exp or f_chk, which evaluate their first expression themselves. None
// hands it to f_acum, f_flds or f_sqlchild, which parse it themselves.
enum class Mode : std::uint8_t { All, None, First, Four };

// The stream slots FILESEL opened and has not closed: the ones still open
// at the end are closed then (FileSelStreamsClose).
std::uint64_t g_opened = 0;
// Each slot must fit one bit of the 64-bit mask, since shifting 1 by 64 or more is undefined.
static_assert(kStreamSlots <= 64);

// Sets both the size of Args::v and the cap passed to EvaluateArgs.
constexpr std::uint16_t kMaxArgs = 16;

// Several service fields (formats, config, file_gate, field_text, option_lookup) may be null; the
// functions below check them and mostly answer FEATUREREMOVED when one is absent.
const Services& services() { return InstalledServices(); }

// Records an error of the function with its name and "()" as the detail.
Status fail(std::uint16_t number, Status code);

// Declared ahead because f_forward and f_filesel both take Args before its body is shown.
struct Args;
// A function whose work belongs to a later layer: its registration, or 148.
Status f_forward(std::uint16_t number, const Args& a);

// The evaluated arguments of one call and their defaults.
struct Args {
    // The function number; fail uses it to pick the name for the error detail.
    std::uint16_t number = 0;
    // How many entries of v EvaluateArgs filled, plus one when CallFunction appends the
    // unevaluated fifth argument of a Four function.
    std::uint16_t count = 0;
    ArgValue v[kMaxArgs]{};

    // An index past count and an empty string both count as not given, so the default applies. For
    // example, FN$MIDS with "" as its start takes start 1.
    [[nodiscard]] bool given(std::uint16_t i) const {
        return i < count && !(v[i].kind == ev::String && v[i].value.empty());
    }
    [[nodiscard]] bool is_number(std::uint16_t i) const { return given(i) && v[i].kind == ev::Number; }
    // A string argument; a number gives 128.
    Status str(std::uint16_t i, StrDesc def, StrDesc* out) const {
        // When not given, the default is returned without any type check, so a missing argument
        // never gives 128.
        if (!given(i)) {
            *out = def;
            return st::OK;
        }
        // Only a string is accepted; a number argument is recorded through fail as TYPE_MISMATCH.
        if (v[i].kind != ev::String) return fail(number, st::TYPE_MISMATCH);
        *out = v[i].value;
        return st::OK;
    }
    // A string, or a number as its text.
    [[nodiscard]] StrDesc text(std::uint16_t i, StrDesc def = Lit("")) const {
        if (!given(i)) return def;
        if (v[i].kind == ev::String) return v[i].value;
        // A number argument is turned into text at the current precision.
        Num n = 0;
        (void)NumFromDesc(v[i].value, &n);
        const StrDesc t = NumToText(n, Precision());
        // NumToText succeeding with the empty text is shown as "0"; its error descriptor is still
        // returned unchanged.
        return t.ok() && t.empty() ? Lit("0") : t;
    }
    // A number; a string argument is read as number text.
    Status num(std::uint16_t i, Num def, Num* out) const {
        if (!given(i)) {
            *out = def;
            return st::OK;
        }
        // A string argument is read as number text at the current precision; any conversion status
        // is recorded through fail with this function's name.
        const Status c = v[i].kind == ev::Number ? NumFromDesc(v[i].value, out)
                                                 : NumFromText(v[i].value, Precision(), out);
        return c ? fail(number, c) : st::OK;
    }
    // An integer (rounded half away from zero).
    Status integer(std::uint16_t i, std::int64_t def, std::int64_t* out) const {
        if (!given(i)) {
            *out = def;
            return st::OK;
        }
        // Goes through num, so a string such as "3.6" is read as a number first and then rounded
        // by NumToInteger.
        Num n = 0;
        if (const Status c = num(i, 0, &n)) return c;
        *out = NumToInteger(n, Precision());
        return st::OK;
    }
};

Status fail(std::uint16_t number, Status code) {
    // Codes that are not errors are returned untouched, without raising or setting any detail.
    if (!IsError(code)) return code;
    // Whether no status was pending before this raise; SetErrorDetail receives the negation, so
    // its flag is true when an earlier status was already recorded.
    const bool first = LastStatus() == 0;
    (void)Raise(mod::ExpExec, code);
    // The guard releases the looked-up name and the concatenation once the detail is set.
    AreaGuard guard;
    const StrDesc name = ListItem(Lit(kFunctionList), ',', number);
    (void)SetErrorDetail(code, StrConcat(name, Lit("()")), !first);
    return code;
}

// Pushes with no guard, for functions that left nothing else on the area. The status returned is
// the result kind ev::Number, or OUTOFMEMORY.
Status push_number(Num n) { return StrCheck(NumPush(n)) ? st::OUTOFMEMORY : ev::Number; }
Status push_integer(std::int64_t i) {
    Num n = 0;
    if (const Status c = NumFromInteger(i, Precision(), &n)) return c;
    return push_number(n);
}
// Keeps the pushed number when the guard releases the scratch work above its mark, so only the
// result survives.
Status keep_number(AreaGuard& g, Num n) { return StrCheck(g.Keep(NumPush(n))) ? st::OUTOFMEMORY : ev::Number; }
Status keep_integer(AreaGuard& g, std::int64_t i) {
    Num n = 0;
    if (const Status c = NumFromInteger(i, Precision(), &n)) return c;
    return keep_number(g, n);
}
// An error descriptor passes its own status on before anything is kept.
Status keep_string(AreaGuard& g, StrDesc s) {
    if (const Status c = StrCheck(s)) return c;
    return StrCheck(g.Keep(s)) ? st::OUTOFMEMORY : ev::String;
}
// The error status of s wins; otherwise s is pushed as the newest area value and the kind
// ev::String is returned.
Status push_string(StrDesc s) {
    if (const Status c = StrCheck(s)) return c;
    return AreaPush(s) ? st::OUTOFMEMORY : ev::String;
}

// Splits a raw argument text at top-level ";" (outside quotes and
// parentheses) into at most `max` parts.
std::uint16_t split_raw(StrDesc raw, StrDesc* parts, std::uint16_t max) {
    std::uint16_t n = 0;
    std::uint32_t b = 0;
    int depth = 0;
    // Runs one step past the end with a virtual ";" so the last part is closed like the others.
    for (std::uint32_t i = 0; i <= raw.length; ++i) {
        const char c = i < raw.length ? raw.data[i] : ';';
        // A quoted stretch is skipped whole. An unclosed quote runs to the end, where the virtual
        // ";" still closes the part.
        if (i < raw.length && (c == '\'' || c == '"')) {
            std::uint32_t j = i + 1;
            while (j < raw.length && raw.data[j] != c) ++j;
            i = j < raw.length ? j : raw.length - 1u;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // The depth may go negative on a stray ")"; a ";" still splits there. For example,
        // "a;(b;c);'d;e'" gives the three parts a, (b;c) and 'd;e'.
        if (c == ';' && depth <= 0) {
            // max + 1 tells the caller there were too many parts, without writing past parts.
            if (n >= max) return static_cast<std::uint16_t>(max + 1);
            parts[n++] = StrTrim(StrMake(raw.data + b, static_cast<std::uint16_t>(i - b)));
            b = i + 1;
        }
    }
    // An empty or blank raw text yields one empty part and is reported as no argument at all. "a;"
    // still gives two parts, the second empty.
    if (n == 1 && parts[0].empty()) return 0;
    return n;
}

// Splits a raw argument text after its fourth top-level ";" or "," (outside
// quotes and parentheses): `head` the four arguments, `rest` the trimmed
// text after them (empty when there are at most four).
void split_after_four(StrDesc raw, StrDesc* head, StrDesc* rest) {
    *head = raw;
    *rest = StrDesc{"", 0};
    // Both ";" and "," count here. For example, "a,b;c,d,rest text" gives head "a,b;c,d" and rest
    // "rest text".
    int depth = 0, separators = 0;
    for (std::uint32_t i = 0; i < raw.length; ++i) {
        const char c = raw.data[i];
        if (c == '\'' || c == '"') {
            std::uint32_t j = i + 1;
            while (j < raw.length && raw.data[j] != c) ++j;
            i = j < raw.length ? j : raw.length - 1u;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // The fourth separator itself belongs to neither head nor rest.
        if ((c == ';' || c == ',') && depth <= 0 && ++separators == 4) {
            *head = StrMake(raw.data, static_cast<std::uint16_t>(i));
            *rest = StrTrim(StrMake(raw.data + i + 1, static_cast<std::uint16_t>(raw.length - i - 1)));
            return;
        }
    }
}

// A part written in one pair of parentheses, without them.
StrDesc unwrap(StrDesc part) {
    // Only the first and last characters are checked, and one pair is stripped.
    if (part.length >= 2 && part.data[0] == '(' && part.data[part.length - 1] == ')')
        return StrSub(part, 1, static_cast<std::uint16_t>(part.length - 2));
    return part;
}

// The position just after the first expression of a raw text (its end when
// there is one expression); tokens are read, not evaluated.
Status skip_expression(StrDesc raw, std::uint16_t from, std::uint16_t* end) {
    // Tokens are read from `from`; the first token whose op is op::None ends the expression, and
    // so does the end of the text.
    std::uint32_t pos = from;
    while (true) {
        const Token t = NextToken(raw, static_cast<std::uint16_t>(pos));
        // A tokenizer error is returned before end is written.
        if (t.status) return t.status;
        pos = t.next;
        if (t.op == op::None || pos >= raw.length) break;
    }
    *end = static_cast<std::uint16_t>(pos > raw.length ? raw.length : pos);
    return st::OK;
}

// The evaluated value stays on the area; callers release it with their own guards.
Status value_of(StrDesc text, Num* n, bool* is_string) {
    const Status c = Evaluate(text);
    if (c == ev::String) {
        *is_string = true;
        // A string result is read as number text, and is_string tells the caller; FN$FLDS refuses
        // it, FN#ACUM accepts it.
        return NumFromText(AreaTop(), Precision(), n);
    }
    *is_string = false;
    // Any status other than the two result kinds (a failure or a warning) is returned unconverted,
    // with n untouched.
    if (c != ev::Number) return c;
    return NumFromDesc(AreaTop(), n);
}

// ------------------------------------------------------------ functions

Status f_acc(const Args& a) {
    // _#: accumulators in the number array _#(.
    AreaGuard guard;
    // The accumulators live in the number array named "_#(" as written.
    const StrDesc array = Lit("_#(");
    // "CLS" in any letter case zeroes accumulators. from defaults to 0 and count to the record's
    // count, bounded by the first dimension. For example, ("CLS";2;3) zeroes entries 2, 3 and 4
    // when the first dimension is above 4.
    if (a.given(0) && a.v[0].kind == ev::String && StrEquals(StrCase(a.v[0].value, true), Lit("CLS"))) {
        const ArrayRecord* rec = ArrayFind(array);
        // With no array there is nothing to clear or read, and the result is 0.
        if (!rec) return keep_integer(guard, 0);
        std::int64_t from = 0, count = 0;
        if (const Status c = a.integer(1, 0, &from)) return c;
        if (const Status c = a.integer(2, rec->count, &count)) return c;
        for (std::int64_t i = from; i < from + count && i < rec->dims[0]; ++i) {
            const std::int64_t idx[1] = {i};
            // Negative indices from a negative `from` are skipped rather than written.
            if (i >= 0) (void)ArrayWrite(array, idx, NumPush(0));
        }
        return keep_integer(guard, 0);
    }
    std::int64_t n = 0, offset = 0;
    if (a.given(0) && a.v[0].kind == ev::String) {
        // A string selects an accumulator by its position in the comma list _ACUMX$, less one.
        const int pos = ListIndexOf(VarRead(Lit("_ACUMX$")), a.v[0].value, ',');
        n = pos - 1;
    } else if (const Status c = a.integer(0, 0, &n)) {
        return c;
    }
    if (const Status c = a.integer(1, 0, &offset)) return c;
    if (!ArrayFind(array)) return keep_integer(guard, 0);
    // The index read is the selected accumulator plus the second argument's offset.
    const std::int64_t idx[1] = {n + offset};
    const StrDesc v = ArrayRead(array, idx);
    if (const Status c = StrCheck(v)) return c;
    Num value = 0;
    (void)NumFromDesc(v, &value);
    return guard.Keep(NumPush(value)).ok() ? ev::Number : st::OUTOFMEMORY;
}

// The name of a disk file from an argument: %NAME% placeholders replaced.
Status file_name(const Args& a, std::uint16_t i, StrDesc* out) {
    StrDesc name{};
    if (const Status c = a.str(i, Lit(""), &name)) return c;
    // An empty or missing name is refused before any expansion.
    if (name.empty()) return fail(a.number, st::BADINPUTDATA);
    *out = ExpandPlaceholders(name);
    if (const Status c = StrCheck(*out)) return fail(a.number, c);
    if (services().file_gate) {
        // The gate is told about writing for WRITE, and for FILESEL when a mode argument is
        // present, which is the opening form; kNone is passed as the slot because the file is
        // named.
        const bool write = a.number == fn::Write || (a.number == fn::FileSel && a.count >= 2);
        if (const Status c = services().file_gate(*out, kNone, write); IsError(c)) return fail(a.number, c);
    }
    return st::OK;
}

// A stream number argument: 151 outside the stream table.
Status stream_slot(const Args& a, std::uint16_t i, std::uint16_t* slot) {
    std::int64_t n = 0;
    if (const Status c = a.integer(i, 0, &n)) return c;
    // The slot must index the stream table; anything else is 151.
    if (n < 0 || n >= kStreamSlots) return fail(a.number, st::BADFILENUMBER);
    *slot = static_cast<std::uint16_t>(n);
    if (services().file_gate) {
        // Checked by slot with an empty name; only WRITE asks for write access.
        if (const Status c = services().file_gate(Lit(""), *slot, a.number == fn::Write); IsError(c))
            return fail(a.number, c);
    }
    return st::OK;
}

// FN#FLEN: the records of a file structure (registration), else the size of
// the disk file. Without the structure layer a name that is no disk file may
// still be a structure, so it answers 148 rather than "not found".
Status f_flen(const Args& a) {
    StrDesc given{};
    // Read only to enforce the type, so a number argument gives 128 before anything else.
    if (const Status c = a.str(0, Lit(""), &given)) return c;
    if (ForwardFn* f = services().functions[fn::FLen]) {
        // The registered handler answers first; only its BADINPUTDATA falls through to the
        // disk-file size.
        const Status c = f(fn::FLen, a.v, a.count);
        if (c != st::BADINPUTDATA) return c;
    }
    AreaGuard guard;
    StrDesc name{};
    if (const Status c = file_name(a, 0, &name)) return c;
    std::uint32_t size = 0;
    // A missing file gives FILE_NOT_FOUND when the structure layer is present, else FEATUREREMOVED
    // as the comment above says.
    if (FileExists(name) != st::OK) return fail(fn::FLen, services().functions[fn::FLen] ? st::FILE_NOT_FOUND : st::FEATUREREMOVED);
    if (const Status c = FileSize(name, size)) return fail(fn::FLen, c);
    return keep_integer(guard, size);
}

// READ$: a whole file (or a part) by name; from a stream the next line, or
// `length` bytes at `position` (the current position when empty).
Status f_read(const Args& a) {
    AreaGuard guard;
    std::int64_t position = 0, length = -1;
    // length is read first because both forms use it; -1 stands for not given.
    if (const Status c = a.integer(2, -1, &length)) return c;
    if (a.is_number(0)) {
        std::uint16_t slot = 0;
        if (const Status c = stream_slot(a, 0, &slot)) return c;
        // Without a length the stream form reads the next line and ignores the position.
        if (!a.given(2)) {
            const StrDesc line = StreamReadLine(slot);
            if (const Status c = StrCheck(line)) return fail(fn::Read, c);
            return keep_string(guard, line);
        }
        if (const Status c = a.integer(1, -1, &position)) return c;
        // A position of -1 means the current position. length must be below kNone to fit in 16
        // bits, and a stream read needs a length of at least 0.
        if (position < -1 || position > kMaxOffset || length < 0 || length >= kNone)
            return fail(fn::Read, st::BADINPUTDATA);
        const auto n = static_cast<std::uint16_t>(length);
        // Free space is checked before allocating, so a read too large for the area fails with
        // OUTOFMEMORY without allocating.
        if (n > AreaFreeSpace()) return fail(fn::Read, st::OUTOFMEMORY);
        StrDesc out{};
        // A zero length allocates nothing and reads nothing, yet still checks the slot through
        // stream_slot.
        char* p = n ? AreaNew(n, out) : nullptr;
        if (n && !p) return fail(fn::Read, st::OUTOFMEMORY);
        const std::uint32_t at = position < 0 ? kAtCurrent : static_cast<std::uint32_t>(position);
        const std::uint16_t got = n ? StreamRead(slot, at, n, p, n) : 0;
        // kNone from StreamRead is a failure: BADFILENUMBER when the slot is not open, otherwise
        // DISK_IO.
        if (got == kNone) return fail(fn::Read, StreamIsOpen(slot) ? st::DISK_IO : st::BADFILENUMBER);
        if (!n) return keep_string(guard, Lit(""));
        // The result is shortened to the byte count StreamRead returned.
        out.length = got;
        return keep_string(guard, out);
    }
    if (const Status c = a.integer(1, 0, &position)) return c;
    // The file form needs a position of at least 0; a length of -1 or below kNone is accepted.
    if (position < 0 || position > kMaxOffset || length < -1) return fail(fn::Read, st::BADINPUTDATA);
    StrDesc name{};
    if (const Status c = file_name(a, 0, &name)) return c;
    // A negative length, or one not below kNone, reads kLine bytes.
    const std::uint16_t n = length < 0 || length >= kNone ? kLine : static_cast<std::uint16_t>(length);
    const StrDesc r = FileRead(name, static_cast<std::uint32_t>(position), n);
    if (const Status c = StrCheck(r)) return fail(fn::Read, c);
    return keep_string(guard, r);
}

// WRITE: text to a stream at a position, or to a named file at a position;
// -1 is the end, and for files -3 rewrites the file and -2 merges the
// text's NAME=value items into a configuration file. The status is the
// result.
Status f_write(const Args& a) {
    AreaGuard guard;
    std::int64_t position = 0;
    // The default -1 writes at the end.
    if (const Status c = a.integer(1, -1, &position)) return c;
    // A number argument is written as its text.
    const StrDesc text = a.text(2);
    Status c = st::OK;
    if (a.is_number(0)) {
        std::uint16_t slot = 0;
        if (const Status e = stream_slot(a, 0, &slot)) return e;
        if (position < -1 || position > kMaxOffset) return fail(fn::Write, st::BADINPUTDATA);
        c = StreamWrite(slot, position < 0 ? kAtEnd : static_cast<std::uint32_t>(position), text);
        // kNone from StreamWrite is reported as FILE_IO.
        if (c == kNone) c = st::FILE_IO;
    } else {
        StrDesc name{};
        if (const Status e = file_name(a, 0, &name)) return e;
        // -2 is tested before the range check, which would otherwise refuse it; the merge needs
        // the config service.
        if (position == -2) {
            if (!services().config) return fail(fn::Write, st::FEATUREREMOVED);
            c = services().config->merge(name, text);
        } else if (position < -3 || position > kMaxOffset) {
            return fail(fn::Write, st::BADINPUTDATA);
        } else {
            // -3 maps to kReplace, -1 to kAtEnd; any other value in range is an absolute offset.
            const std::uint32_t at = position == -3 ? kReplace : position == -1 ? kAtEnd
                                                                               : static_cast<std::uint32_t>(position);
            c = FileWrite(name, at, text);
        }
    }
    if (IsError(c)) return fail(fn::Write, c);
    // A status that is not an error (0, or a warning) becomes the integer result.
    return keep_integer(guard, c);
}

// FILESEL on streams: a number closes that stream, a name with a mode opens
// it; one text is a selection of file structures (registration).
Status f_filesel(const Args& a) {
    // Forwarded before the guard: the forwarded value must outlive this call.
    if (!a.is_number(0) && a.count < 2) return f_forward(fn::FileSel, a);
    AreaGuard guard;
    // A number closes that stream. Its bit is cleared even when closing fails, so
    // FileSelStreamsClose will not retry the slot.
    if (a.is_number(0)) {
        std::uint16_t slot = 0;
        if (const Status c = stream_slot(a, 0, &slot)) return c;
        const Status c = StreamClose(slot);
        g_opened &= ~(std::uint64_t{1} << slot);
        if (IsError(c)) return fail(fn::FileSel, c);
        return keep_integer(guard, c);
    }
    std::int64_t mode = 1;
    // The mode defaults to 1 and must fit in 16 bits before StreamOpen receives it.
    if (const Status c = a.integer(1, 1, &mode)) return c;
    if (mode < 0 || mode > 0xFFFF) return fail(fn::FileSel, st::BADINPUTDATA);
    StrDesc name{};
    if (const Status c = file_name(a, 0, &name)) return c;
    const std::uint16_t slot = StreamOpen(name, static_cast<std::uint16_t>(mode));
    // StreamOpen returns either a slot or a failure status; the failure value itself becomes the
    // recorded code.
    if (StreamFailed(slot)) return fail(fn::FileSel, slot);
    // Slots below kFirstFileSlot are not tracked, so FileSelStreamsClose never closes them.
    if (slot >= kFirstFileSlot) g_opened |= std::uint64_t{1} << slot;
    return keep_integer(guard, slot);
}

// A number is measured by its text from Args::text, not by its 8-byte descriptor.
Status f_slen(const Args& a) { return push_integer(a.text(0).length); }

Status f_parm(const Args& a) {
    AreaGuard guard;
    StrDesc list{};
    if (const Status c = a.str(0, Lit(""), &list)) return c;
    // One argument counts the items of the comma list.
    if (a.count <= 1) return keep_integer(guard, ListCount(list, ','));
    // A number as the third argument turns the call into a range test of the second argument
    // against the list.
    if (a.count >= 3 && a.is_number(2)) {
        std::int64_t v = 0;
        if (const Status c = a.integer(1, 0, &v)) return c;
        return keep_integer(guard, ListInRanges(list, v));
    }
    // Otherwise the call finds the second argument's position in the list; with a third list, the
    // item at that same position there is normalised and read as a number.
    const int pos = ListIndexOf(list, a.text(1), ',');
    if (a.count < 3) return keep_integer(guard, pos);
    StrDesc list2{};
    if (const Status c = a.str(2, Lit(""), &list2)) return c;
    Num n = 0;
    if (const Status c = NumFromText(Normalise(ListItem(list2, ',', pos)), Precision(), &n))
        return fail(fn::Parm, c);
    return keep_number(guard, n);
}

Status f_valn(const Args& a) {
    const StrDesc text = a.text(0);
    StrDesc kind_text{};
    if (const Status c = a.str(1, Lit("N"), &kind_text)) return c;
    // Only the first letter counts, uppercased by clearing bit 0x20. N reads number text; D, M, Y
    // and V go through the date service.
    const char k = kind_text.empty() ? 'N' : static_cast<char>(kind_text.at(0) & ~0x20);
    if (k == 'N') {
        Num n = 0;
        if (const Status c = NumFromText(text, Precision(), &n)) return fail(fn::ValN, c);
        return push_number(n);
    }
    if (k != 'D' && k != 'M' && k != 'Y' && k != 'V') return fail(fn::ValN, st::SINTAXERROR);
    if (!services().formats) return fail(fn::ValN, st::FEATUREREMOVED);
    AreaGuard guard;
    const StrDesc date = services().formats->date_parse(text);
    std::int64_t d = 0;
    // A date that does not parse to an integer counts as 0.
    if (TextToInteger(date, &d)) d = 0;
    const int unit = services().formats->date_unit(k);
    std::int64_t r = 0;
    // A third argument adds to the date in the chosen unit (a string is parsed as a date first);
    // without one, that unit's part of the date is returned.
    if (a.given(2)) {
        std::int64_t extra = 0;
        if (a.v[2].kind == ev::String) {
            if (TextToInteger(services().formats->date_parse(a.v[2].value), &extra)) extra = 0;
        } else if (const Status c = a.integer(2, 0, &extra)) {
            return c;
        }
        r = services().formats->date_add(static_cast<std::int32_t>(d), static_cast<std::int32_t>(extra), unit);
    } else {
        r = services().formats->date_part(static_cast<std::int32_t>(d), unit);
    }
    return keep_integer(guard, r);
}

// FN#ACUM: the counting form (four parts) and the conditional form.
Status f_acum(StrDesc raw) {
    StrDesc p[4];
    const std::uint16_t n = split_raw(raw, p, 4);
    // Three parts select the conditional form and four the counting form; other counts, including
    // too many (split_raw's max + 1), are syntax errors.
    if (n < 3 || n > 4) return fail(fn::Acum, st::SINTAXERROR);
    for (StrDesc& part : p) part = unwrap(part);
    // Caps the additions of either form at 100000 and reports LOOP_FAILURE beyond that, so a
    // condition that stays true cannot loop forever.
    constexpr long kMaxRounds = 100000;
    Num sum = 0;
    long rounds = 0;
    const auto add = [&]() -> Status {
        // Each addition releases its evaluated value; only the local sum carries over.
        AreaGuard guard;
        Num v = 0;
        bool s = false;
        // Failures pass through; any other non-zero status from the evaluation is recorded against
        // FN#ACUM.
        if (const Status c = value_of(p[0], &v, &s)) return IsFailure(c) ? c : fail(fn::Acum, c);
        if (const Status c = NumAdd(sum, v, &sum)) return fail(fn::Acum, c);
        if (++rounds > kMaxRounds) return fail(fn::Acum, st::LOOP_FAILURE);
        return st::OK;
    };
    if (n == 4) {
        AreaGuard guard;
        // The counting variable must be an integer variable named by the second part.
        if (VarType(p[1]) != vt::Integer || p[1].empty()) return fail(fn::Acum, st::SINTAXERROR);
        Num limit_n = 0;
        bool s = false;
        if (const Status c = value_of(p[3], &limit_n, &s)) return c;
        const std::int64_t limit = NumToInteger(limit_n, Precision());
        // The counter starts by executing "var=start" with the third part as written.
        if (const Status c = Execute(StrConcat(StrConcat(p[1], Lit("=")), p[2]))) return c;
        while (true) {
            AreaGuard step;
            Num v = 0;
            // The counter is reread every round, so the summed expression may itself change it; an
            // unreadable value ends the loop.
            if (NumFromDesc(VarRead(p[1]), &v)) break;
            if (NumToInteger(v, Precision()) > limit) break;
            if (const Status c = add()) return c;
            Num next = 0;
            // Pow10(Precision()) is 1 in the fixed-point Num, so the counter steps by one until it
            // passes the limit.
            if (NumAdd(v, Pow10(Precision()), &next)) break;
            if (const Status c = VarAssign(p[1], NumPush(next))) return c;
        }
        return keep_number(guard, sum);
    }
    // An empty third part repeats the first condition after each addition.
    const StrDesc again = p[2].empty() ? p[1] : p[2];
    // EvaluateCondition answers 1 for true and 0 for false; anything above 1 is a status that ends
    // the call.
    Status c = EvaluateCondition(p[1]);
    if (c > 1) return c;
    while (c == 1) {
        if (const Status e = add()) return e;
        c = EvaluateCondition(again);
        if (c > 1) return c;
    }
    return push_number(sum);
}

// CHK# and CHK$: the first expression chooses which of the others runs.
Status f_chk(std::uint16_t number, StrDesc raw, bool want_string) {
    AreaGuard guard;
    std::uint16_t end = 0;
    // The first expression is found by tokens only, so nothing is evaluated twice.
    if (const Status c = skip_expression(raw, 0, &end)) return fail(number, c);
    Num cond = 0;
    bool s = false;
    if (const Status c = value_of(StrSub(raw, 0, end), &cond, &s)) return c;
    std::uint16_t a_end = end;
    if (const Status c = skip_expression(raw, end, &a_end)) return fail(number, c);
    // A non-zero condition picks the second expression; zero picks all the text after it.
    const StrDesc chosen = cond != 0 ? StrSub(raw, end, static_cast<std::uint16_t>(a_end - end))
                                     : StrSub(raw, a_end);
    // An empty branch gives the empty text or 0 without evaluating anything.
    if (StrTrim(chosen).empty()) return want_string ? keep_string(guard, Lit("")) : keep_number(guard, 0);
    const Status c = Evaluate(chosen);
    if (IsFailure(c)) return c;
    // A branch of the wrong kind answers TYPE_WARNING instead of converting.
    if ((c == ev::String) != want_string) return st::TYPE_WARNING;
    return guard.Keep(AreaTop()).ok() ? c : st::OUTOFMEMORY;
}

Status f_chng(const Args& a) {
    AreaGuard guard;
    StrDesc text{}, mode{};
    if (const Status c = a.str(0, Lit(""), &text)) return c;
    if (const Status c = a.str(1, Lit(""), &mode)) return c;
    // Mode names match in any letter case.
    const std::string_view m = StrCase(mode, true).view();
    StrDesc r{};
    if (m == "UCASE") r = StrCase(text, true);
    else if (m == "LCASE") r = StrCase(text, false);
    else if (m == "CLEAN") r = CollapseRuns(text, ' ');
    else if (m == "FILTER" && a.count == 3) r = StrRemove(text, a.text(2));
    else if (m == "FILTER" && a.count >= 4) r = StrReplaceTokens(text, a.text(2), a.text(3));
    else {
        // Any other mode is the text to search for, replaced by the third argument; a number 1 as
        // the fourth argument is passed on as StrReplace's flag.
        std::int64_t flag = 0;
        if (a.is_number(3)) {
            if (const Status c = a.integer(3, 0, &flag)) return c;
        }
        r = StrReplace(text, mode, a.text(2), flag == 1);
    }
    if (const Status c = StrCheck(r)) return fail(fn::Chng, c);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_chrs(const Args& a) {
    AreaGuard guard;
    std::int64_t count = 1;
    if (const Status c = a.integer(1, 1, &count)) return c;
    // The count must lie from 0 to kNone.
    if (count < 0 || count > kNone) return fail(fn::Chrs, st::DATAOUTBOUND);
    StrDesc unit = a.text(0);
    if (a.is_number(0)) {
        std::int64_t code = 0;
        if (const Status c = a.integer(0, 0, &code)) return c;
        // A number gives one character from the low byte of its code; for example, 321 gives the
        // character with code 65.
        unit = StrChar(static_cast<char>(code & 0xFF));
    }
    // The product is taken in 64 bits so the size check itself cannot wrap before StrRepeat runs.
    if (static_cast<std::uint64_t>(unit.length) * static_cast<std::uint64_t>(count) > kNone)
        return fail(fn::Chrs, st::STRINGTOOLONG);
    const StrDesc r = StrRepeat(unit, static_cast<std::uint16_t>(count));
    if (const Status c = StrCheck(r)) return fail(fn::Chrs, c);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

// The date (YYYYMMDD) or time (HHMMSS) of a file's last modification.
StrDesc modified(const Args& a, int part) {
    StrDesc name{};
    // Errors travel as an error descriptor carrying the status, for StrCheck in the caller.
    if (const Status c = file_name(a, 0, &name)) return StrError(c);
    const StrDesc r = FileTime(name, ftime::Modification, part);
    if (const Status c = StrCheck(r)) return StrError(fail(a.number, c));
    return r;
}

Status f_date(const Args& a) {
    if (!services().formats) return fail(fn::Date, st::FEATUREREMOVED);
    AreaGuard guard;
    std::int64_t mode = 0;
    if (const Status c = a.integer(1, 0, &mode)) return c;
    StrDesc date = a.text(0);
    // Bit 128 shows the modification date of the file named by the first argument; the low seven
    // bits are the display mode.
    if (mode & 128) {
        date = modified(a, ftime::Date);
        if (const Status c = StrCheck(date)) return c;
    } else if (!a.given(0)) {
        // Without a date, today's date from the format service is written as eight zero-padded
        // digits.
        char buf[40];
        std::snprintf(buf, sizeof buf, "%08d", static_cast<int>(services().formats->date_today()));
        date = StrCopy(StrFromZ(buf));
    } else if (StrFindAny(date, 0, Lit("-./")) != kNone) {
        date = services().formats->date_parse(date);
        // The parse gives the empty text for an invalid date, which the
        // display would take for today: show it as the invalid date it is
        // (00000000 is no day of any calendar), as without separators.
        if (date.ok() && date.empty()) date = Lit("00000000");
    }
    const StrDesc r = services().formats->date_display(date, static_cast<int>(mode & 127));
    if (const Status c = StrCheck(r)) return fail(fn::Date, c);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

// TIME$: mode 0 HHMMSS, 1 HH:MM:SS, 2 HH:MM; a given time text is shown in
// the mode after its digits are taken as HHMMSS.
Status f_time(const Args& a) {
    AreaGuard guard;
    std::int64_t mode = 0;
    if (const Status c = a.integer(1, 0, &mode)) return c;
    int h = 0, m = 0, s = 0;
    std::string digits;
    // Bit 128 takes the modification time of the file named by the first argument.
    if (mode & 128) {
        const StrDesc t = modified(a, ftime::Time);
        if (const Status c = StrCheck(t)) return c;
        digits = t.view();
    } else if (a.given(0)) {
        // Only the digits of a given time are kept, so "12:34" becomes "1234".
        for (const char c : a.text(0).view())
            if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (!(mode & 128) && !a.given(0)) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        h = tm.tm_hour;
        m = tm.tm_min;
        s = tm.tm_sec;
    } else {
        // Padding on the right fills missing seconds and minutes: "1234" becomes "123400", giving
        // 12, 34 and 00; digits past six are ignored.
        digits.resize(6, '0');
        h = std::stoi(digits.substr(0, 2));
        m = std::stoi(digits.substr(2, 2));
        s = std::stoi(digits.substr(4, 2));
    }
    char buf[40];
    // Modes other than 1 and 2 in the low seven bits give HHMMSS.
    switch (mode & 127) {
        case 1: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s); break;
        case 2: std::snprintf(buf, sizeof buf, "%02d:%02d", h, m); break;
        default: std::snprintf(buf, sizeof buf, "%02d%02d%02d", h, m, s); break;
    }
    return guard.Keep(StrFromZ(buf)).ok() ? ev::String : st::OUTOFMEMORY;
}

// FN$FLDS: the text form of a field reference in a presentation format
// (default 1), or of an element, call, screen field or variable.
Status f_flds(StrDesc raw) {
    AreaGuard guard;
    StrDesc p[2];
    const std::uint16_t n = split_raw(raw, p, 2);
    // The raw text takes one or two ";"-separated parts.
    if (n < 1 || n > 2) return fail(fn::Flds, st::SINTAXERROR);
    std::int64_t format = 1;
    if (n == 2 && !p[1].empty()) {
        Num f = 0;
        bool is_string = false;
        if (const Status c = value_of(p[1], &f, &is_string)) return IsFailure(c) ? c : fail(fn::Flds, c);
        if (is_string) return fail(fn::Flds, st::TYPE_MISMATCH);
        format = NumToInteger(f, Precision());
        // The evaluated format value is released at once, since only its integer is kept.
        AreaRelease(guard.mark());
    }
    const Token t = NextToken(p[0], 0);
    // A field form needs a lone field token with nothing after it.
    const bool field = t.status == st::OK && (t.kinds & kind::Field) && t.op == op::None && t.at_end();
    if (field && services().field_text) {
        const Status c = services().field_text(t.operand(), format);
        if (IsFailure(c)) return fail(fn::Flds, c);
        // The field service must leave a string; any other kind is an internal error.
        if (c != ev::String) return fail(fn::Flds, st::INTERNALERROR);
        return guard.Keep(AreaTop()).ok() ? ev::String : st::OUTOFMEMORY;
    }
    // Without the service a field reference is only accepted with format 0, and then falls through
    // to plain evaluation.
    if (field && format != 0) return fail(fn::Flds, st::FEATUREREMOVED);
    const StrDesc r = EvaluateText(p[0]);
    if (!r.ok()) return StrCheck(r);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_mask(const Args& a) {
    if (!services().formats) return fail(fn::Mask, st::FEATUREREMOVED);
    AreaGuard guard;
    StrDesc mask{};
    if (const Status c = a.str(0, Lit(""), &mask)) return c;
    const StrDesc r = services().formats->mask_apply(mask, a.text(1));
    if (const Status c = StrCheck(r)) return fail(fn::Mask, c);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_mids(const Args& a) {
    StrDesc text{};
    if (const Status c = a.str(0, Lit(""), &text)) return c;
    // The start is 1-based; the length defaults to kNone, meaning up to the end.
    std::int64_t start = 1, length = kNone;
    if (const Status c = a.integer(1, 1, &start)) return c;
    if (const Status c = a.integer(2, kNone, &length)) return c;
    if (length < 0) length = 0;
    // A start past any possible length gives the empty text.
    if (start > kNone) return push_string(Lit(""));
    if (start < -static_cast<std::int64_t>(kNone)) start = 1;
    // A positive start becomes 0-based; zero and negative starts go to StrSub unchanged. For
    // example, ("ABCDEF";2;3) takes StrSub(text, 1, 3), "BCD".
    const int from = start > 0 ? static_cast<int>(start - 1) : static_cast<int>(start);
    return push_string(StrSub(text, from, static_cast<std::uint16_t>(length > kNone ? kNone : length)));
}

Status f_sparm(const Args& a) {
    StrDesc list{};
    if (const Status c = a.str(0, Lit(""), &list)) return c;
    std::int64_t n = 1, sep = ',';
    if (const Status c = a.integer(1, 1, &n)) return c;
    // The separator is the first character of a string third argument, or a character code from a
    // number; it defaults to ",".
    if (a.given(2) && a.v[2].kind == ev::String) sep = a.v[2].value.at(0);
    else if (const Status c = a.integer(2, ',', &sep)) return c;
    // An item number beyond ±65536 becomes 0 before it is narrowed to int.
    if (n > 65536 || n < -65536) n = 0;
    return push_string(ListItem(list, static_cast<char>(sep & 0xFF), static_cast<int>(n)));
}

Status f_trim(const Args& a) {
    AreaGuard guard;
    StrDesc mode{};
    if (const Status c = a.str(1, Lit("BOTHTRIM"), &mode)) return c;
    const std::string_view m = StrCase(mode, true).view();
    const StrDesc text = a.text(0);
    StrDesc r{};
    // The modes map to StrTrim's codes 1 (left), 2 (right) and 3 (both); FIT normalises instead,
    // and any other name is a syntax error.
    if (m == "LEFTTRIM") r = StrTrim(text, 1);
    else if (m == "RIGHTRIM") r = StrTrim(text, 2);
    else if (m == "BOTHTRIM") r = StrTrim(text, 3);
    else if (m == "FIT") r = Normalise(text);
    else return fail(fn::Trim, st::SINTAXERROR);
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_envelop(const Args& a) {
    // Only the first character of the second argument is used; when it is missing or empty, the
    // apostrophe is used.
    const StrDesc ch = a.text(1, Lit("'"));
    return push_string(StrWrap(a.text(0), ch.empty() ? '\'' : ch.data[0]));
}

Status f_exec(const Args& a) {
    StrDesc name{}, label{};
    if (const Status c = a.str(0, Lit(""), &name)) return c;
    if (const Status c = a.str(1, Lit(""), &label)) return c;
    // A name with a "." and no label runs as a configuration file, gated as a read, and gives the
    // empty text.
    const bool config = label.empty() && StrFindChar(name, 0, '.') != kNone;
    if (config) {
        if (!services().config) return fail(fn::Exec, st::FEATUREREMOVED);
        if (services().file_gate) {
            if (const Status c = services().file_gate(name, kNone, false); IsError(c)) return fail(fn::Exec, c);
        }
        if (const Status c = services().config->run(name, 1); IsError(c)) return fail(fn::Exec, c);
        return push_string(Lit(""));
    }
    core::InterpreterFn* run = hook::Interpreter.Get();
    if (!run) {
        // Raised directly with "EXEC$()" as the detail, in the same way fail does for listed
        // names.
        const bool first = LastStatus() == 0;
        (void)Raise(mod::ExpExec, st::FEATUREREMOVED);
        return SetErrorDetail(st::FEATUREREMOVED, Lit("EXEC$()"), !first);
    }
    // The exchange list's size is taken before the run, so only a value the run pushes counts as
    // its result.
    const std::uint16_t before = StoreCount(lists::Exchange);
    // Statuses from the run that are not failures are ignored.
    if (const Status c = run(label, name, 2)) {
        if (IsFailure(c)) return c;
    }
    if (StoreCount(lists::Exchange) <= before) return push_string(Lit(""));
    const StrDesc r = StorePopCopy(lists::Exchange);
    return StrCheck(r) ? StrCheck(r) : ev::String;
}

Status f_macro(const Args& a) {
    AreaGuard guard;
    StrDesc text{};
    if (const Status c = a.str(0, Lit(""), &text)) return c;
    std::int64_t flags = 0;
    if (const Status c = a.integer(1, 0, &flags)) return c;
    // Bit 4 expands with the third argument through ExpandMacrosWith; otherwise the low eight bits
    // are ExpandMacros' mode.
    const StrDesc r = (flags & 4) ? ExpandMacrosWith(text, a.text(2))
                                  : ExpandMacros(text, static_cast<std::uint16_t>(flags & 255));
    if (!r.ok()) return StrCheck(r);
    // Bit 8 evaluates the expanded text and returns the text of the result.
    if (flags & 8) {
        const StrDesc v = EvaluateText(r);
        if (!v.ok()) return StrCheck(v);
        return guard.Keep(v).ok() ? ev::String : st::OUTOFMEMORY;
    }
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_envron(const Args& a) {
    std::int64_t n = 0;
    if (const Status c = a.integer(1, 0, &n)) return c;
    // A second argument above 1 returns the environment value with that number, or the empty text
    // when it is not below kNone.
    if (n > 1) return push_string(n < kNone ? EnvValue(static_cast<std::uint16_t>(n)) : Lit(""));
    AreaGuard guard;
    // Otherwise the first argument is looked up as an option; a found option leaves its value on
    // the area top.
    if (OptionLookupFn* options = services().option_lookup; options && options(a.text(0)) == st::OK) return guard.Keep(AreaTop()).ok() ? ev::String : st::OUTOFMEMORY;
    return keep_string(guard, Lit(""));
}

Status f_store(const Args& a) {
    std::int64_t list = lists::Exchange, item = 0;
    if (const Status c = a.integer(0, lists::Exchange, &list)) return c;
    if (const Status c = a.integer(1, 0, &item)) return c;
    // The list number must lie below kStoreLists.
    if (list < 0 || list >= kStoreLists) return fail(fn::Store, st::STROUTBOUND);
    const auto l = static_cast<std::uint16_t>(list);
    // A negative item pops -item values, but only from lists below kFirstQueue; the last pop's
    // status is the integer result, and popping stops at the first non-zero status.
    if (item < 0) {
        if (l >= lists::kFirstQueue) return fail(fn::Store, st::STROUTBOUND);
        Status c = st::OK;
        for (std::int64_t i = 0; i < -item && c == st::OK; ++i) c = StorePop(l);
        return push_integer(c);
    }
    if (item > kNone) return fail(fn::Store, st::STROUTBOUND);
    if (a.count >= 3) {
        AreaGuard guard;
        const StrDesc value = StrCopy(a.text(2));
        // Lists from 30 up are used as stacks, pushed and read at the top with the item ignored;
        // lower lists are set and read by item.
        const Status c = l >= 30 ? StorePush(l, value) : StoreSet(l, static_cast<std::uint16_t>(item), value);
        if (c) return fail(fn::Store, c);
    }
    // The read follows any write, so a three-argument call returns the value just stored.
    AreaGuard guard;
    const StrDesc r = StrCopy(l >= 30 ? StoreTop(l) : StoreGet(l, static_cast<std::uint16_t>(item)));
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_exp(StrDesc raw) {
    AreaGuard guard;
    std::uint16_t end = 0;
    if (const Status c = skip_expression(raw, 0, &end)) return fail(fn::Exp, c);
    const Status c = Evaluate(StrSub(raw, 0, end));
    if (IsFailure(c)) return c;
    // A number result is turned into its text by evaluating the first expression again as text.
    StrDesc r = c == ev::String ? AreaTop() : EvaluateText(StrSub(raw, 0, end));
    std::uint16_t pos = end;
    // Each following expression is taken as written. The k-th one replaces every "$k_" marker in
    // the result, up to 99, with a trailing ";" or "," dropped.
    for (int k = 1; pos < raw.length && k <= 99; ++k) {
        std::uint16_t next = pos;
        if (const Status e = skip_expression(raw, pos, &next)) return fail(fn::Exp, e);
        StrDesc piece = StrTrim(StrSub(raw, pos, static_cast<std::uint16_t>(next - pos)));
        if (!piece.empty() && (piece.data[piece.length - 1] == ';' || piece.data[piece.length - 1] == ','))
            piece = StrTrim(StrSub(piece, 0, static_cast<std::uint16_t>(piece.length - 1)));
        char marker[8];
        // "$99_" and its terminator fit the 8-byte buffer.
        std::snprintf(marker, sizeof marker, "$%d_", k);
        r = StrReplace(r, StrFromZ(marker), piece);
        if (const Status e = StrCheck(r)) return fail(fn::Exp, e);
        pos = next;
    }
    return guard.Keep(r).ok() ? ev::String : st::OUTOFMEMORY;
}

Status f_sqlchild(StrDesc raw) {
    const std::int16_t stk = SysGet(sys::SQLSTK);
    // Nesting is limited to seven levels on the SQLSTK counter.
    if (stk >= 7) return fail(fn::SqlChild, st::STROUTBOUND);
    const std::int16_t row = SysGet(sys::CURROW);
    const std::int16_t ier = SysGet(sys::IER);
    (void)SysSet(sys::SQLSTK, stk + 1);
    (void)SysSet(sys::CURROW, 0);
    AreaGuard guard;
    const Status c = Evaluate(raw);
    (void)SysSet(sys::SQLSTK, stk);
    (void)SysSet(sys::CURROW, row);
    (void)SysSet(sys::IER, ier);
    if (IsFailure(c)) return c;
    // The child's value is discarded; the function always answers 0 on success.
    AreaRelease(guard.mark());
    return keep_integer(guard, 0);
}

Status f_forward(std::uint16_t number, const Args& a) {
    // A registered handler receives the evaluated values; without one the call fails with
    // FEATUREREMOVED.
    if (ForwardFn* f = services().functions[number]) return f(number, a.v, a.count);
    return fail(number, st::FEATUREREMOVED);
}

// The calling table: mode, argument count range.
struct Entry {
    // How the argument text is handled, and the argument count range checked after evaluation.
    Mode mode;
    std::uint8_t min;
    std::uint8_t max;
};
// Indexed by function number minus one, so the order must match the comma list of names.
constexpr auto kEntries = std::to_array<Entry>({
    {Mode::All, 1, 3},    // _#
    {Mode::All, 1, 1},    // FN#FLEN
    {Mode::All, 1, 1},    // FN#SLEN
    {Mode::All, 1, 3},    // FN#PARM
    {Mode::All, 1, 3},    // FN#VALN
    {Mode::None, 0, 0},   // FN#ACUM
    {Mode::First, 0, 0},  // CHK#
    {Mode::All, 1, 4},    // FILEFIND
    {Mode::Four, 3, 5},   // FILEREL
    {Mode::All, 0, 2},    // FILELOCATE
    {Mode::All, 1, 2},    // FILESEL
    {Mode::All, 2, 4},    // FN$CHNG
    {Mode::All, 1, 2},    // FN$CHRS
    {Mode::All, 0, 2},    // FN$DATE
    {Mode::None, 0, 0},   // FN$FLDS
    {Mode::All, 2, 3},    // FN$MASK
    {Mode::All, 2, 3},    // FN$MIDS
    {Mode::All, 1, 3},    // FN$PARM
    {Mode::All, 1, 2},    // FN$TRIM
    {Mode::All, 1, 2},    // ENVELOP$
    {Mode::First, 0, 0},  // CHK$
    {Mode::All, 1, 4},    // SORT$
    {Mode::All, 1, 2},    // EXEC$
    {Mode::All, 1, 3},    // READ$
    {Mode::All, 3, 3},    // WRITE
    {Mode::All, 1, 3},    // MACRO$
    {Mode::All, 1, 2},    // ENVRON$
    {Mode::All, 0, 3},    // _$
    {Mode::All, 0, 4},    // KEY$
    {Mode::All, 0, 2},    // TIME$
    {Mode::All, 0, 1},    // IER
    {Mode::First, 0, 0},  // EXP$
    {Mode::None, 0, 0},   // SQLCHILD
});
static_assert(kEntries.size() == kFunctionCount, "one calling entry per built-in function");

// Only Mode::All and Mode::Four functions reach here. Every number without its own case, including
// those whose handlers live in later layers, goes to f_forward.
Status dispatch(std::uint16_t number, const Args& a) {
    switch (number) {
        case fn::Acc: return f_acc(a);
        case fn::FLen: return f_flen(a);
        case fn::SLen: return f_slen(a);
        case fn::Parm: return f_parm(a);
        case fn::ValN: return f_valn(a);
        case fn::Chng: return f_chng(a);
        case fn::Chrs: return f_chrs(a);
        case fn::Date: return f_date(a);
        case fn::Mask: return f_mask(a);
        case fn::Mids: return f_mids(a);
        case fn::SParm: return f_sparm(a);
        case fn::Trim: return f_trim(a);
        case fn::Envelop: return f_envelop(a);
        case fn::Sort: return SortFunction(a.v, a.count);
        case fn::FileSel: return f_filesel(a);
        case fn::Exec: return f_exec(a);
        case fn::Read: return f_read(a);
        case fn::Write: return f_write(a);
        case fn::Macro: return f_macro(a);
        case fn::Envron: return f_envron(a);
        case fn::Store: return f_store(a);
        case fn::Time: return f_time(a);
        default: return f_forward(number, a);  // records, structures, streams
    }
}

// Stores the list with NUL separators as environment value 8, once.
void store_function_names() {
    // A non-empty value means the list was already stored, so each session stores it at most once.
    if (!EnvValue(env::FunctionNames).empty()) return;
    AreaGuard guard;
    // Commas become NUL bytes, so each name ends with a NUL in the stored value.
    const StrDesc names = StrTranslate(Lit(kFunctionList), Lit(","), StrMake("\0", 1));
    if (names.ok()) (void)SetEnvValue(env::FunctionNames, names);
}

}  // namespace

std::uint16_t FunctionNumber(StrDesc name) {
    // Longer names cannot match and would overflow the 16-byte buffer, so they answer 0 at once.
    if (StrCheck(name) || name.empty() || name.length > 16) return 0;
    if (StoreExists()) store_function_names();
    char upper[16];
    for (std::uint16_t i = 0; i < name.length; ++i) upper[i] = AsciiUpper(name.data[i]);
    const std::string_view exact = name.view();
    const std::string_view up(upper, name.length);
    std::uint16_t number = 1;
    std::uint16_t found_upper = 0;
    // Numbers count items from 1. The loop ends when b passes the end after the last item.
    for (std::size_t b = 0; b <= kFunctionList.size(); ++number) {
        std::size_t e = kFunctionList.find(',', b);
        if (e == std::string_view::npos) e = kFunctionList.size();
        const std::string_view item = kFunctionList.substr(b, e - b);
        // An exact match wins at once. Otherwise the first item equal to the uppercased name is
        // used, so "chk#" finds "CHK#"; 0 means no match.
        if (item == exact) return number;
        if (!found_upper && item == up) found_upper = number;
        b = e + 1;
    }
    return found_upper;
}

Status CallFunction(std::uint16_t number, StrDesc args) {
    // Number 0 and numbers beyond the table are syntax errors before any entry is read.
    if (number == 0 || number > kFunctionCount) return fail(0, st::SINTAXERROR);
    // The name list is stored when a name is looked up; a call from a cached
    // token looks up nothing, so it stores the list too.
    if (StoreExists()) store_function_names();
    // DepthScope guards nested calls; its status is returned when the nesting is too deep.
    const DepthScope depth;
    if (depth.status()) return depth.status();
    const Entry& e = kEntries[number - 1u];
    // The area mark and the argument stack's size are taken before anything is evaluated, so both
    // can be cut back whatever happens.
    const std::uint16_t mark = AreaMark();
    const std::uint16_t stack = StoreCount(lists::ArgStack);
    Status result = st::OK;
    switch (e.mode) {
        case Mode::None:
            result = number == fn::Acum ? f_acum(args) : number == fn::Flds ? f_flds(args) : f_sqlchild(args);
            break;
        case Mode::First:
            result = number == fn::Exp ? f_exp(args) : f_chk(number, args, number == fn::ChkString);
            break;
        case Mode::All:
        case Mode::Four: {
            Args a;
            a.number = number;
            StrDesc evaluated = args, raw_rest{"", 0};
            if (e.mode == Mode::Four) split_after_four(args, &evaluated, &raw_rest);
            result = EvaluateArgs(evaluated, kMaxArgs, a.v, &a.count);
            // Text past the fourth separator is only accepted when exactly four arguments came
            // before it.
            if (result == st::OK && e.mode == Mode::Four && !raw_rest.empty()) {
                // The text past the fourth argument is passed as written.
                if (a.count != 4) result = fail(number, st::SINTAXERROR);
                else a.v[a.count++] = ArgValue{ev::String, raw_rest};
            }
            // The count is checked against the table after any fifth argument has been appended.
            if (result == st::OK && (a.count < e.min || a.count > e.max)) result = fail(number, st::SINTAXERROR);
            // The argument values are pushed on the argument stack in order; a failed push stops
            // the call before dispatch.
            for (std::uint16_t i = 0; result == st::OK && i < a.count; ++i)
                if (const Status c = StorePush(lists::ArgStack, a.v[i].value)) result = fail(number, c);
            if (result == st::OK) result = dispatch(number, a);
            break;
        }
    }
    // The argument stack returns to its earlier size on every path.
    StoreTruncate(lists::ArgStack, stack);
    // A result that is neither kind drops everything above the mark. Failures pass through
    // unchanged, and any other status is recorded as an internal error.
    if (result != ev::Number && result != ev::String) {
        AreaRelease(mark);
        return !IsFailure(result) ? fail(number, st::INTERNALERROR) : result;
    }
    // Only the value stays: it is the newest allocation above the mark.
    if (!StrCheck(AreaKeep(mark, AreaTop()))) return result;
    return st::OUTOFMEMORY;
}

void FileSelStreamsClose() {
    // Only tracked file slots are closed; the mask is cleared afterwards even for slots whose
    // close failed.
    for (std::uint16_t slot = kFirstFileSlot; slot < kStreamSlots; ++slot)
        if ((g_opened >> slot) & 1) (void)StreamClose(slot);
    g_opened = 0;
}

}  // namespace mq::lang
