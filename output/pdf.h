// PDF output: the report's character cells set in Courier over a page
// background picture, and the drawn printer's pages.
//
// This is the one place that talks to the PDF library. A document lives in
// one of 8 slots from open to close. Character-cell documents (PDF
// devices) put each report line at 10 points below the previous one from
// 80 points left and 80 points below the top of an A4 page, over the
// background picture chosen for the print document; reports wider or
// longer than that page turn it and set smaller type so every column
// fits. Drawn documents (the WINPRN printer) lay out the printer's page
// (64 lines, or 36 turned) with fonts chosen by control characters and no
// picture. Every library call is checked: a document with a failed call is
// never saved, and its close reports the failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

inline constexpr int kPdfSlots = 8;
// Item 3 of list 9: the background picture of the current run.
inline constexpr std::uint16_t kBackgroundItem = 3;
inline constexpr std::string_view kDefaultBackground = "pdf_header.png";
// Where the character-cell text starts, and its size and line step, in points.
inline constexpr double kTextLeft = 80;
inline constexpr double kTextTop = 80;
inline constexpr double kTextSize = 10;
inline constexpr double kLineStep = 10;
// A4 in points.
inline constexpr double kA4Width = 595.276;
inline constexpr double kA4Height = 841.89;
// Lines per page of the drawn printer.
inline constexpr int kDrawnLinesPortrait = 64;
inline constexpr int kDrawnLinesLandscape = 36;

// Chooses the background picture for a print document D and stores its
// path in item 3 of list 9 (empty when none): in the default folder,
// "pdf_" + B + "_" + D + ".png" (B the database name, the second comma item
// of environment value 11, trimmed), else "pdf_" + D + ".png", else the
// first "pdf_*.png" whose name, each "@" standing for any one character,
// matches "pdf_" + D + ".png" without case. D is the document's base name.
[[nodiscard]] Status PdfFindBackground(StrDesc document);

// What a document is for.
struct PdfSetup {
    bool drawn = false;      // the drawn printer: no picture, printer fonts
    bool landscape = false;  // drawn: turned pages
    int width = 0;           // the device's columns (0: not set)
    int lines = 0;           // the device's lines per page (0: not set)
};

// Takes a slot and starts the first page. 145 when every slot is in use
// (nothing is created); 164 with "pdf_header.png" when a character-cell
// document has no picture at all; 163 with the path when the picture is
// not a readable PNG; 172 when the library fails.
[[nodiscard]] Status PdfOpen(const PdfSetup& setup, std::uint16_t& slot);

// One piece of the device writer's output at the device's line and column
// before it: text without a line end, or a piece holding one carriage
// return + line feed. Returns the document's sticky status.
[[nodiscard]] Status PdfWrite(std::uint16_t slot, int line, int column, StrDesc piece);

// Ends the document: shows a pending line, saves it to `path` unless an
// earlier call failed (131 with the path when the file cannot be written),
// frees the slot and clears item 3 of list 9. Returns the first failure of
// the document's life.
[[nodiscard]] Status PdfClose(std::uint16_t slot, std::string_view path);

// Frees a slot without saving (a device that failed to open further on).
void PdfAbandon(std::uint16_t slot);

// Slots in use (tests).
[[nodiscard]] int PdfSlotsInUse();

}  // namespace mq::output
