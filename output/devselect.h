// The device selection's rules, apart from its window: which of its six
// controls each device enables, and the device text built from the
// choices. The dialog itself (message 0082) needs the Accept dialogs and
// the save-file dialog of the window layer and plugs in on these rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;

inline constexpr std::string_view kSpeeds = "9600,4800,2400,1200";
inline constexpr std::string_view kLineSettings = "'N,8,1','N,7,1','O,8,1','O,7,1','N,8,2','N,7,2','O,8,2','O,7,2'";
// Item 5 of list 9 holds the chosen specification (empty: cancelled).
inline constexpr std::uint16_t kSelectionItem = 5;

// Control bits: 1 speed, 2 line settings, 4 lines, 8 width, 16 step, 32 view.
namespace selmask {
inline constexpr std::uint16_t Speed = 1, Settings = 2, Lines = 4, Width = 8, Step = 16, View = 32;
}  // namespace selmask

// The controls a device enables: CON and LPT1-LPT6 0x1C, PDF and TXT 0x3C,
// COM1: and COM2: 0x1F, DEV, WINPRN and any other name 0.
[[nodiscard]] std::uint16_t SelectionMask(std::string_view device);

// The choices of the dialog.
struct Selection {
    std::string device;    // an item of kDeviceNames
    std::string speed;     // serial
    std::string settings;  // serial, as listed: "N,8,1"
    std::string file;      // PDF and TXT: the file chosen (or a temporary one)
    std::string lines, width, step, view;
};

// The specification: the device name (the file for PDF and TXT; the
// speed and line settings after a serial name), then " /LP:", " /WD:",
// " /ST:", " /VW:" with each value that is not empty, for the controls the
// device enables. Stored in list 9 item 5. 163 for an empty device (the
// dialog shows message 0084 then).
[[nodiscard]] Status SelectionBuild(const Selection& s, std::string& spec);

}  // namespace mq::output
