// Field values of the current screen: reading and storing them, the text
// operations with their flag bits, refreshing, propagation to dependent
// fields, alarms, the screen-field hook that lets FD$ names act as
// variables, and the record-buffer backup of SCRBACK.
//
// Values are kept in the instance's record buffer in their internal form
// (data/formats.h), each at its field's value offset and storage size.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "ui/fields.h"

namespace mq::ui {

// Flag bits of GetFieldText and SetFieldText.
namespace ftext {
inline constexpr std::uint16_t Raw = 0x001;        // get: no foreign file reads; set: raw store
inline constexpr std::uint16_t FromFile = 0x002;   // get: fields of the current file from its record
inline constexpr std::uint16_t Computed = 0x004;   // get: ASSIGN$ fields computed
inline constexpr std::uint16_t ToFile = 0x010;     // set: own-file fields also into the file's record
inline constexpr std::uint16_t Perform = 0x020;    // set: run PERFORM$ after a change
inline constexpr std::uint16_t Update = 0x040;     // set: recompute the UPDFIELDS$ closure
inline constexpr std::uint16_t Always = 0x080;     // set: store even without a change
inline constexpr std::uint16_t Backup = 0x200;     // get: the backup buffer's value
// Reads file and computed fields and writes back with propagation.
inline constexpr std::uint16_t Display = 118;
// The same without reading the file.
inline constexpr std::uint16_t Recompute = 116;
// Clears: the empty text read is stored.
inline constexpr std::uint16_t Clear = 1;
}  // namespace ftext

// The message appended to the error detail when a field's computed or file
// value fails: "Bad params for screen field %s\r\n (%s)".
inline constexpr int kBadFieldParamsMessage = 17;

// Which buffer FieldValue reads.
enum class FieldBuffer : std::uint8_t { Record, Backup };

// The stored value of field n (storage size, internal form), a view into
// the instance's buffer; the error descriptor of the field's status for a
// field outside the screen or without an instance.
[[nodiscard]] StrDesc FieldValue(std::uint16_t n, FieldBuffer buffer = FieldBuffer::Record);

// Fits a text to field n's storage size by its type and writes it into the
// record buffer. 168 (the record unchanged) when it does not fit.
[[nodiscard]] Status StoreFieldValue(std::uint16_t n, StrDesc text);

// The text of field n by the flag bits (ftext::). An error appends message
// 0017 with the field number and the ASSIGN$ expression to the detail.
[[nodiscard]] StrDesc GetFieldText(std::uint16_t flags, std::uint16_t n);

// Sets field n from a text by the flag bits: converted (unless raw), shown
// in its control, stored when it changed (or with Always), written to the
// file's record (ToFile) and propagated (Perform, Update). The conversion's
// 168 leaves the field as it was.
[[nodiscard]] Status SetFieldText(std::uint16_t flags, std::uint16_t n, StrDesc text);

// SetFieldText(flags, f, GetFieldText(flags, f)) for each field in turn,
// stopping at the first failure.
[[nodiscard]] Status RefreshFields(std::uint16_t flags, const std::uint16_t* fields, std::uint16_t count);
// The same for fields first..last (last 0xFFFF = to the end).
[[nodiscard]] Status RefreshRange(std::uint16_t flags, std::uint16_t first, std::uint16_t last);
// "Field operation N" of the record windows: every field refreshed with N.
[[nodiscard]] Status FieldOperation(std::uint16_t flags);

// Propagation after field n changed: PERFORM$, then with Update the
// UPDFIELDS$ fields and their closure.
[[nodiscard]] Status PropagateField(std::uint16_t flags, std::uint16_t n);

// ALARM$ item n as a condition: 0, 126 with the item's leading name as the
// detail when false, or the evaluation's error.
[[nodiscard]] Status CheckAlarm(std::uint16_t n);

// Reads field n's control text into the field (input converted to the
// internal form, then SetFieldText 118). Nothing for a field without a
// control. A conversion error of 128 or more is returned.
[[nodiscard]] Status ReadFieldControl(std::uint16_t n);

// The whole-screen check: ReadFieldControl and CheckAlarm on every editable
// field in field order. 0, or the first failure with `failed` set to its
// field.
[[nodiscard]] Status CheckScreenFields(std::uint16_t* failed = nullptr);

// Hook slot 0: FD$ names of the current screen read and written as
// variables (lang/variables.h, fieldmode). 163 for a name that is no field.
[[nodiscard]] StrDesc ScreenFieldHook(StrDesc names, std::uint16_t mode);

// SCRBACK=v: saving the record buffer into the string variable v (a dialog
// confirmed with it as ON_CONFIRM$), and loading v back into the backup
// buffer when it is not longer than the record (the record windows). Other
// texts are ignored (0).
[[nodiscard]] Status ScrBackSave(StrDesc instruction);
[[nodiscard]] Status ScrBackLoad(StrDesc instruction);

}  // namespace mq::ui
