// The font file KWFONT.PPN: its first line chooses the screen font at
// start-up; the FontSet verb lets the operator put another line first.
//
// A line is "height;width;BOLD;face" (the third item bold when it holds the
// word BOLD). The choice takes effect at the next start.
#pragma once

#include "core/strdesc.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;

inline constexpr const char* kFontFile = "KWFONT.PPN";
// Faces of this many characters or more are not used.
inline constexpr int kFaceLimit = 32;

// Reads the font file (as named, else in the default folder) and pushes the
// font of its first line on the font stack. 164 when there is no font file
// (nothing pushed), 163 for a first line without a height.
[[nodiscard]] Status FontFileLoad(StrDesc file = core::Lit(kFontFile));

// Offers the font file's lines in a selection list titled "Font" and
// rewrites the file with the chosen line first and the others after it in
// their order (replacing the file whole). 0 also when nothing was chosen;
// 164 when there is no font file; the write's status.
[[nodiscard]] Status FontSet(StrDesc file = core::Lit(kFontFile));

}  // namespace mq::ui
