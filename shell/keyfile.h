// The headless driver of the real program: --keys FILE gives the operator's
// input, --screen-dump FILE receives the screens.
//
// The key file holds one item a line:
//   text              typed as it stands (UTF-8 is converted to the runtime's
//                     code page); "text" in double quotes is always text, so
//                     "Enter" types the word
//   Enter Tab Esc Backspace Space Ins Del Home End PgUp PgDn Up Down Left
//   Right F1 ... F12  a named key, optionally with Shift+, Ctrl+ and Alt+ in
//                     front (Shift+Tab, Ctrl+End, Alt+F)
//   click ROW,COL     a left click at a cell (rclick: right, dclick: double);
//                     rows and columns count from 1, as in the dump
//   dump              the screen as it is once the keys before took effect
//   # ...             a comment; empty lines are skipped
// Every dump (and the screen when the key file ends) is appended to the
// dump file after a separator line. When the key file ends the run goes on
// as if no input could come any more: windows close and the program ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;

// One item of a key file.
struct KeyItem {
    enum class Kind { Text, Key, Click, Dump } kind = Kind::Text;
    std::string text;      // Text: Windows-1252 bytes
    unsigned vk = 0;       // Key
    unsigned mods = 0;
    int row = 0, col = 0;  // Click: 0-based cell
    int button = 1;
    bool double_click = false;
    int line = 0;          // the line of the key file
};

// Reads a key file's text into items. 163 with `error` naming the line
// ("line N: ...") for a line that starts like a key or a click and is
// not one.
[[nodiscard]] Status ParseKeyFile(std::string_view text, std::vector<KeyItem>& items, std::string& error);

// Takes "--keys FILE" and "--screen-dump FILE" out of argv (they are no
// /OPTION: the next argument is a path, taken as it is, relative to the
// folder the program started in) and returns the new argc. A flag without
// its path is kept for DriverStart to report.
int TakeDriverOptions(int argc, char** argv);
// True when either option was given.
[[nodiscard]] bool DriverWanted();
// Reads the key file and installs the headless input source. 158 for a
// flag without its path, 164 for a key file that cannot be read, 163 for a
// bad line, 131 for a dump file that cannot be written; the detail names
// the file (and the line).
[[nodiscard]] Status DriverStart();
// Writes the screen at exit when the key file's end did not already; then
// forgets the options.
void DriverFinish();

}  // namespace mq::shell
