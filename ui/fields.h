// Field definitions: the field record of a screen, the sizes of a field and
// the inline field-definition syntax 'Label':'A30':target:default:assignment
// that menus, messages and dialogs use to describe their inputs.
//
// Reading a field list gives the field records, their labels with their
// positions, the parameter set written after " /" and the name under which
// the screen is registered (screens.h). Errors are recorded in module
// Screens with the failing definition as the detail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strdesc.h"
#include "lang/sysflags.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// Edit orders with a meaning of their own.
inline constexpr std::uint16_t kReadOnly = 0;
inline constexpr std::uint16_t kHidden = 81;

// Field attribute bits.
namespace fattr {
inline constexpr std::uint16_t Raw = 1;          // set unless CLEAR$ clears it
inline constexpr std::uint16_t FileBound = 2;    // bound to a data-file field
inline constexpr std::uint16_t Assign = 4;       // has an ASSIGN$ item
inline constexpr std::uint16_t LookupOnEnter = 8;  // its WINDOWS$ entry is a lookup (kind 1), run on Enter
inline constexpr std::uint16_t OwnFile = 16;     // bound to the screen's own file
inline constexpr std::uint16_t Perform = 32;     // has a PERFORM$ item
inline constexpr std::uint16_t UpdFields = 64;   // has an UPDFIELDS$ item
inline constexpr std::uint16_t CheckBeforeVerb = 128;  // has an ALARM$ item: checked before a verb key leaves it
inline constexpr std::uint16_t Windows = 256;    // has a WINDOWS$ item
inline constexpr std::uint16_t Editable = 512;   // edit order not 0
inline constexpr std::uint16_t Alarm = 1024;     // has an ALARM$ item
}  // namespace fattr

// Where a value lies in a screen's parameter text; length 0 = absent.
struct ItemPlace {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

// One field of a screen. Inside a screen definition the records lie in the
// definition's block, in field-number order.
struct FieldDef {
    Status status = 0;               // 0 valid, else the code of a failed definition
    std::uint16_t row = 0;           // cell position of the input control
    std::uint16_t column = 0;
    std::uint16_t storage = 0;       // bytes in the record buffers
    std::uint16_t input = 0;         // characters the operator may type
    std::uint16_t display = 0;       // width of the control in cells
    std::uint16_t edit_order = 0;    // 0 read-only, 81 hidden, else tab position
    std::uint8_t file = 0;           // bound data file, 0 none
    char type = 0;                   // type letter
    std::uint16_t file_field = 0;    // field of that file
    std::uint16_t attributes = 0;    // fattr:: bits
    ItemPlace fd, assign, alarm, perform, updfields, windows;
    std::uint16_t value_offset = 0;  // start of the value in each record buffer
    Hwnd control = 0;                // the input control once created
};

// Flags of a field list read for a dialog: the fields follow one another on
// one row instead of one field a row.
inline constexpr std::uint16_t kRowLayout = 0x80;

// _COMPAT bits read here: digit widths count integer digits (64); type V
// keeps its letter instead of taking the variable's type (1024).
inline constexpr std::uint16_t kCompatIntegerWidths = lang::compat::DecimalsInWidth;
inline constexpr std::uint16_t kCompatKeepV = lang::compat::KeepTypeV;

// The message whose items name the comparison of a condition label.
inline constexpr int kConditionWordsMessage = 80;

// Sizes of a field of type letter t and width w: the input length (with
// _COMPAT bit 64 a digit type 1-8 adds its decimals and the point), the
// storage size (a date is stored in 8 bytes) and the display width (the
// input length; registration limits it to the layout with DisplayLimit).
// 168 when the input length does not fit 16 bits.
struct FieldSizes {
    std::uint16_t input = 0;
    std::uint16_t storage = 0;
    std::uint16_t display = 0;
    Status status = 0;
};
[[nodiscard]] FieldSizes FieldSizesFor(char type, std::uint32_t width);
// The display width a field at `column` may have in the layout in force:
// max(0, columns - left margin - column), and never more than `wanted`.
[[nodiscard]] std::uint16_t DisplayLimit(std::uint16_t wanted, std::uint16_t column);

// The five parts of one definition, as views into it (quotes kept).
struct FieldParts {
    int count = 0;           // parts written (more than five: type and width unset)
    StrDesc label{}, format{}, target{}, default_value{}, assignment{};
    // /ROW= and /COL= of part 4; the default value is the text before them.
    bool has_row = false, has_column = false;
    std::uint16_t row = 0, column = 0;
};
// Splits one definition (after the ";" rule) into its parts.
[[nodiscard]] FieldParts SplitFieldDef(StrDesc definition);

// The ";" rule: a definition without ":" but with ";" reads every ";" as
// ":". Applied to each comma item of a field list; on the area.
[[nodiscard]] StrDesc NormaliseFieldList(StrDesc list);

// A field list split at the first " /" into fields and parameter set.
struct FieldListText {
    StrDesc fields{};
    StrDesc params{};
};
[[nodiscard]] FieldListText SplitFieldList(StrDesc list);

// A label of a screen: its text and where it is drawn.
struct LabelDef {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::string text;
};

// A screen being built: what a field list or a screen file gives before it
// is registered (screens.h).
struct ScreenSource {
    std::vector<FieldDef> fields;
    std::vector<LabelDef> labels;  // one per field of an inline list
    std::string params;            // the parameter set
    std::string name;              // the registration name
    std::string title;             // a screen file's caption ("" for none)
};

// Reads an inline field list (Algorithms: normalise, split off the
// parameter set, lay the fields out, resolve the labels, build the name).
// 0, or the status of the first definition that cannot be used, recorded in
// Screens with the definition as the detail; `out` then holds the fields
// read before it.
[[nodiscard]] Status ReadFieldList(StrDesc list, std::uint16_t flags, ScreenSource& out);

// Parses one definition into a field record, for a field already placed at
// (row, column); /ROW= and /COL= override the position. `index` is the
// field's number in its list (1-based), which picks the default condition
// word of a one-part reference. The resolved label goes to `label`.
[[nodiscard]] Status ParseFieldDef(StrDesc definition, std::uint16_t index, std::uint16_t row,
                                   std::uint16_t column, FieldDef& field, std::string& label);

// The label of a definition as the layout sees it: the label text after
// any "{row,col}" prefix (resolved as in ParseFieldDef), and the prefix.
struct LabelText {
    std::string text;
    bool placed = false;
    std::uint16_t row = 0, column = 0;
};
[[nodiscard]] LabelText ResolveLabel(StrDesc definition, std::uint16_t index);

// The registration name of a list of labels: each label gives its first
// 8 div n (at least 1) characters until the name has 8.
[[nodiscard]] std::string ScreenNameFromLabels(const std::vector<LabelDef>& labels);

// The default variable of field n: _SCRFn$ for the text letters A, B, C, D
// and F, _SCRFn# for every other letter.
[[nodiscard]] std::string DefaultFieldVariable(std::uint16_t n, char type);

}  // namespace mq::ui
