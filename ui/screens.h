// Screen definitions and their open instances.
//
// A screen definition (ScreenDef, record table 4) holds the fields, the
// name and the parameter set of one loaded screen; an open instance
// (ScreenRun, table 5) holds the values its fields currently have. Both are
// numbered from 0 in the order they were made; the newest instance is
// current unless another is selected, and every field operation works on
// the current one. Definitions come from screen files (LoadScreen) or from
// inline field lists (fields.h, then RegisterScreen). Their memory is one
// block of the block table per definition and per instance, owner Screens.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "lang/sysflags.h"
#include "platform/win/window.h"
#include "ui/fields.h"
#include "ui/keymap.h"

namespace mq::ui {

// The owner of every block of this module.
inline constexpr std::uint16_t kScreensOwner = 20;
// "No such definition or instance", and "the current one".
inline constexpr std::uint16_t kNoScreenDef = 0xFFFF;
inline constexpr std::uint16_t kCurrentRun = 0xFFFF;

// String-store lists used here: list 7's count is kept with a definition,
// focus instructions wait on list 34 for the next focus event.
inline constexpr std::uint16_t kRelUpdateList = core::lists::Relup;
inline constexpr std::uint16_t kFocusList = core::lists::PendingFocus;

// The screen parameters by their catalogue numbers (lang/params.h).
namespace sp {
inline constexpr std::uint16_t MaxIdsAttr = 8;
inline constexpr std::uint16_t ScreenSize = 11, Set = 12, Open = 13, Edit = 14, NoEdit = 15, Write = 16, Doc = 17,
                               DocSets = 18, Help = 19, Saved = 20, Hidden = 21, RelOpt = 22, UnicNdx = 23,
                               AutoNdx = 24, Keymap = 25, ScanDef = 26, ScanWin = 27, ScanSet = 28, VoidMode = 29;
inline constexpr std::uint16_t Bounds = 42, BeginFld = 47;
inline constexpr std::uint16_t Fd = 51, Alarm = 52, Assign = 53, FileDef = 55, Perform = 56, UpdFields = 57,
                               Widths = 58, Types = 59, Windows = 60, Clear = 61, OnConfirm = 62, OnCancel = 63,
                               Ik1 = 65;
inline constexpr std::uint16_t Index = 94;
}  // namespace sp

// Bits of _SCRSTAT read when a screen is loaded (kept as its load bits).
namespace loadbit {
inline constexpr std::uint32_t MainWindow = lang::scrstat::MainWindow;
inline constexpr std::uint32_t BindByName = lang::scrstat::BindByName;
}  // namespace loadbit

// Definition flags.
namespace sflag {
inline constexpr std::uint8_t UniqueIndex = 1;  // UNICNDX% not 0
inline constexpr std::uint8_t AutoIndex = 2;    // AUTONDX% not 0
}  // namespace sflag

// Handler flags of an instance: the handlers are locked.
inline constexpr std::uint16_t kHandlersLocked = 0x80;

// A loaded screen (an entry of record table 4).
struct ScreenDef {
    std::uint16_t use_count;
    std::uint16_t field_count;
    std::uint16_t lines_first, lines_last;  // BOUNDS$ fields, 0 = none
    std::uint16_t initial_field;            // BEGINFLD% - 1, not below 0
    std::uint16_t list7_count;              // list 7's count at registration
    std::uint16_t record_size;              // sum of the storage sizes
    std::uint8_t file;                      // the screen's own data file, 0 none
    std::uint8_t flags;                     // sflag::
    std::uint32_t load_bits;                // _SCRSTAT at load time (loadbit::)
    std::uint8_t keymap;                    // KEYMAP%
    std::uint8_t window_mode;               // what the window layer stored (field controls)
    std::uint16_t name_length;
    std::uint16_t params_length;
    std::uint16_t attr_count;               // MAX_IDS_ATTR%
    char* block;                            // the definition's block (owner 20)
    const char* name;                       // inside the block
    const char* params;                     // inside the block, FD$ completed
    FieldDef* fields;                       // inside the block, field-number order
    std::uint16_t* attrs[2];                // two arrays of attr_count words
    ItemPlace set, ik1, relopt;             // places in the parameter text
};

// Handlers of an instance, installed by its owner (dialogs, record windows).
using ScreenActionFn = Status (*)(ScreenEvent event);
using ScreenKeyFn = ScreenEvent (*)(std::uint8_t mode_before, std::uint8_t mode_after, ScreenEvent event);
using ScreenCloseFn = Status (*)(std::uint8_t event_class);

// An open instance of a screen (an entry of record table 5).
struct ScreenRun {
    std::uint16_t definition;      // its ScreenDef
    std::uint8_t file;             // the definition's data file
    std::uint16_t cell_height, cell_width;
    std::uint16_t current_field;   // 0 none (record windows: 0xFFFF past the last)
    std::uint16_t index;           // INDEX%, default 1
    std::uint16_t line_grid;
    std::uint16_t device_word;
    std::uint16_t aux_word;
    std::uint8_t mode;
    std::uint16_t handler_flags;   // kHandlersLocked; other bits: record windows
    std::uint16_t reserved;        // starts as 0xFFFF
    Hwnd window;                   // the top window when it was opened
    ScreenActionFn action;
    ScreenKeyFn key;
    ScreenCloseFn close;
    char* block;                   // 2 x record size + 2 x file record size (owner 20)
    char* record;                  // current values, each at its value offset
    char* backup;                  // the same layout
    char* file_record;             // the data file's record
    char* file_copy;               // and its copy
    std::uint16_t file_record_size;
};

// Text views of a definition.
[[nodiscard]] StrDesc ScreenDefName(const ScreenDef& def);
[[nodiscard]] StrDesc ScreenDefParams(const ScreenDef& def);
// The text at a place of the parameter text (empty for length 0).
[[nodiscard]] StrDesc ScreenDefItem(const ScreenDef& def, ItemPlace place);

// Definitions and instances by number; null outside the tables. The
// pointers are valid until a table changes (a registration, open or
// release).
[[nodiscard]] ScreenDef* ScreenDefAt(std::uint16_t n);
[[nodiscard]] ScreenRun* ScreenRunAt(std::uint16_t n);
[[nodiscard]] std::uint16_t ScreenDefCount();
[[nodiscard]] std::uint16_t ScreenRunCount();
// The current definition and instance (kNoScreenDef / null when none).
[[nodiscard]] std::uint16_t CurrentScreenDefNumber();
[[nodiscard]] std::uint16_t CurrentScreenRunNumber();
[[nodiscard]] ScreenDef* CurrentScreenDef();
[[nodiscard]] ScreenRun* CurrentScreenRun();

// Builds a definition from a source (fields, parameter set, name) in ten
// steps: FD$ completed with the default variables and written in front of
// the parameter text; OPEN$ files opened; the places of the list items
// located; lines block, initial field, list 7 count, file number, flags,
// keymap (also _KEYMAP) and attribute count; per field its items, WIDTHS$
// and TYPES$, file binding, edit order, attributes, display width and value
// offset. The definition is appended to table 4 with use count 0 and made
// current. 168 when the record size passes 65,535 bytes, the block table's
// status when the block cannot be had; nothing is registered then.
[[nodiscard]] Status RegisterScreen(ScreenSource& source);

// Load flags.
namespace loadflag {
inline constexpr std::uint16_t Silent = 1;  // a missing file is not recorded
}  // namespace loadflag

// Loads screen `page` of the screen file pair `file`.PPN / `file`.PAN
// under `name` (the file name when empty): a definition of that name is
// reused (its labels drawn again), otherwise the files are read and the
// definition registered. The layout is set from SCREENSIZE$ with the
// caller's defaults (0 = the layout in force). The use count grows by one
// and an instance is opened for the top window; a focus instruction is
// pushed on list 34. 164 for a missing screen file (with its name); a line
// that cannot be used stops with 163 (or the dictionary's code) and a
// detail naming the file, screen and line.
[[nodiscard]] Status LoadScreen(StrDesc file, StrDesc name, std::uint16_t page, std::uint16_t columns,
                                std::uint16_t rows, StrDesc focus, std::uint16_t flags = 0);

// Reads screen `page` of a screen file pair into a source (parameters from
// the PPN file, fields, labels and title from the PAN file), drawing
// nothing. The statuses of LoadScreen.
[[nodiscard]] Status ReadScreenFiles(StrDesc file, std::uint16_t page, ScreenSource& out,
                                     std::uint16_t flags = 0);

// The same from the texts of the two files (the names go into the details).
[[nodiscard]] Status ReadScreenText(std::string_view ppn, std::string_view pan, std::uint16_t page,
                                    ScreenSource& out, StrDesc ppn_name, StrDesc pan_name);

// Applies SCREENSIZE$ of a parameter text with the caller's defaults to the
// override layout.
void ApplyScreenSize(StrDesc params, std::uint16_t columns, std::uint16_t rows);

// Opens an instance of the current definition for the top window and makes
// it current: its block of blanks holds the record, its backup and two
// copies of the data file's record. The block table's status on failure.
[[nodiscard]] Status OpenScreenRun();

// Releases an instance (kCurrentRun: the current one): frees its block and
// removes it, lowers its definition's use count (freeing and removing the
// definition at 0) and switches the override layout off with the margins of
// the layout in force set to 0. 177 when there is no such instance.
[[nodiscard]] Status ReleaseScreen(std::uint16_t run = kCurrentRun);

// The screen selection behind ui::SelectScreen (pump.h; the wiring installs
// it as the select_screen service): 0xFFFF only asks;
// another instance first keeps the data file's current record in the
// leaving instance's file copy (unless its handlers are locked), then
// becomes current with its definition, and _KEYMAP follows its keymap.
// Returns the current instance, 0xFFFF when there is none.
[[nodiscard]] std::uint16_t ScreenSelect(std::uint16_t run);

// The window instance `run` was opened for, 0 when there is no such
// instance (the screen_window service).
[[nodiscard]] Hwnd ScreenWindowOf(std::uint16_t run);

// The newest definition with that name, or kNoScreenDef.
[[nodiscard]] std::uint16_t FindScreen(StrDesc name);

// A parameter of the current screen by its catalogue number (params.h):
// item 0 the whole value, n > 0 its n-th comma item; with `expanded` the
// macros of the value are replaced first. On the area.
[[nodiscard]] StrDesc ScreenParam(std::uint16_t number, std::uint16_t item, bool expanded = false);

// A copy of field n of the current screen; outside 1..field count a record
// whose status is 124 (a main-window screen) or 168.
[[nodiscard]] FieldDef FieldAt(std::uint16_t n);
// The record itself, for the window layer that stores its control; null
// outside the screen.
[[nodiscard]] FieldDef* FieldRecord(std::uint16_t n);

// The field numbers of the names of a comma list that are FD$ variables of
// the current screen (exact comparison), in the list's order.
[[nodiscard]] std::vector<std::uint16_t> FieldsByNames(StrDesc names);
// The FD$ variable of field n of the current screen (a view).
[[nodiscard]] StrDesc FieldVariable(std::uint16_t n);

// Releases every instance and definition (exit sequence, tests).
void ScreensReset();

}  // namespace mq::ui
