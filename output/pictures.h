// Pictures of print-document sections and the report accumulators.
//
// A section's text is its picture: the value printed in the section is laid
// into it and takes exactly its width. Masks with "\", "?", "#" and "0"
// lay text and numbers as field masks do; a picture holding ",." is a
// number with grouping and a fixed count of decimals; a picture without
// any placeholder is a plain width. Numbers printed in a section of a line
// with TOTALBASE% are also added to the accumulators, the elements of the
// number array _#( that the built-in _# reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "lang/numbers.h"

namespace mq::output {

using core::Status;
using core::StrDesc;
using lang::Num;

// The marker of numeric pictures and the accumulator array.
inline constexpr std::string_view kNumericMarker = ",.";
inline constexpr std::string_view kAccumulators = "_#(";

// How a picture lays a value, worked out once per section.
enum class PictureKind : std::uint8_t {
    Width,    // no placeholder: the value in the width (numbers to the right)
    Text,     // only "\" placeholders (blanks between two "\" count): text from the left
    Mask,     // any other mask: laid as a field mask
    Numeric,  // ",." pictures: a grouped number with fixed decimals
};

struct Picture {
    std::string text;  // the picture as written
    PictureKind kind = PictureKind::Width;
    int decimals = -1;  // Numeric: the decimals written after ",.", -1 for _DX
    std::string mask;   // Numeric: the mask built for the width and decimals
    bool number_mask = false;  // Mask: its first placeholder is "#" or "0"
    bool text_places = false;  // Mask: it has "\" or "?" too
    // The locale's separators when the picture was read.
    char decimal = '.';
    char thousands = ',';
};

// Reads a section's text into a picture (with the locale's separators of
// the moment: a run reads its pictures once).
[[nodiscard]] Picture PictureRead(std::string_view text);

// A section's value: nothing (blanks), a number, or a text.
struct SectionValue {
    enum class Kind : std::uint8_t { None, Number, Text } kind = Kind::None;
    Num number = 0;         // at the current _PRECIS
    std::string_view text;  // Text: the bytes (a view the caller keeps valid)
};

// Appends the value laid into the picture to `out`: always exactly the
// picture's width. Nothing (or an empty text) gives blanks; a number too
// wide for its picture gives asterisks, never a cut number. Numeric
// pictures take their decimals from the picture, else from _DX, else from
// _PRECIS; a text that is not a number goes into them as text.
void PictureFill(const Picture& picture, const SectionValue& value, std::string& out);

// Adds a number to accumulator `index` (an element of _#(). A missing
// array is declared, and one too small is declared again with its values
// kept, so a total never falls outside it. 0, or 168 on an overflow or an
// index below 0 or above kMaxAccumulator.
inline constexpr std::int64_t kMaxAccumulator = 9999;
[[nodiscard]] Status AccumulatorAdd(std::int64_t index, Num number);

}  // namespace mq::output
