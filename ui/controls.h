// Controls of screen windows: labels and statics placed in cells, control
// texts and fonts, the edit, push-button and check-box subclasses that turn
// keys into screen events (with scanner input), and the bitmap statics.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// The text of a control, at most `maximum` characters (0xFFFF = 384),
// trimmed, on the string area. The error descriptor 163 for a null control
// or when the area is full.
[[nodiscard]] StrDesc GetControlText(Hwnd control, std::uint16_t maximum);

// A right-aligned static label at a row and column, control number
// 4000 + column + row x layout columns (an existing control with that number
// is destroyed first), with the created font. Returns the label or 0.
Hwnd CreateLabel(Hwnd window, std::uint16_t row, std::uint16_t column, StrDesc text);
// A plain static child in pixels, without control number.
Hwnd CreateStatic(Hwnd window, int y, int x, int width, int height, StrDesc text);

// Fonts as WM_SETFONT values.
inline constexpr std::uintptr_t kSystemFont = 1;
inline constexpr std::uintptr_t kCreatedFont = 2;
inline constexpr std::uintptr_t kOemFixedFont = 3;
// which 0 = the system font, 2 = the font of the current font entry (the
// OEM fixed font without one); any other value fails with 163.
[[nodiscard]] Status SetControlFont(Hwnd control, int which);

// Subclass types.
inline constexpr int kSubclassEdit = 1;
inline constexpr int kSubclassButton = 2;
inline constexpr int kSubclassCheckBox = 3;
// Installs a subclass (nothing when _COMPAT has bit value 512 set). The
// control's previous procedure is saved once per type. A control that
// already runs the subclass keeps it. 163 for an unknown type or a dead
// control.
Status SubclassControl(Hwnd control, int type);

// The scanner buffer: 19 characters and the terminating byte.
inline constexpr int kScannerBufferSize = 20;
// The characters collected so far (tests).
[[nodiscard]] std::string_view ScannerBuffer();
// The list that receives completed scanner input.
inline constexpr std::uint16_t kScannerList = core::lists::Exchange;

// Bitmaps: a sunken image static with control number 0xFFFF at (3, 3) with
// the owner's client size less 6 pixels. The terminal shows no image: the
// logo (resource 102) shows the application's name (the part of its name
// after the colon), a bitmap file a placeholder. Only the first image set in
// a run is shown; later statics stay empty. 163 for a missing window or
// image.
inline constexpr int kLogoResource = 102;
inline constexpr int kLogoControl = 0xFFFF;
Status ShowBitmapResource(Hwnd window, int resource, int x, int y, int width, int height);
Status ShowBitmapFile(Hwnd window, StrDesc file_name);

// Clears the saved procedures, the scanner buffer and the bitmap flag.
void ControlsReset();

}  // namespace mq::ui
