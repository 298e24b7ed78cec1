// External records of transactions: reading fixed, line and delimited
// records from a byte stream, cutting delimited records into values, and
// the pieces the export line formats are made of.
//
// Nothing here knows files or the dictionary: a reader takes bytes from a
// source function and hands out records as views into its buffer, so the
// same code reads files, pipes and standard input, and the fuzz targets
// drive it from memory. Records that cannot be read as their format says
// come back with a problem instead of being cut or dropped, so the caller
// can refuse them one by one and go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strdesc.h"

namespace mq::transfer {

using core::Status;

// The longest record a reader hands out: a record is one text of the runtime.
inline constexpr std::size_t kMaxRecord = 65534;
// The byte that ends an import when a record starts with it.
inline constexpr char kEscape = 27;
// A line holding only this byte (an old end-of-file mark) is skipped.
inline constexpr char kEndOfFileMark = 26;

enum class RecordKind : std::uint8_t {
    Fixed,      // `length` bytes each, nothing between them
    Line,       // text lines ending in CR LF, LF or CR
    Delimited,  // lines, except that line ends inside double quotes are data
};

// Why a record could not be read as its format says.
enum class RecordProblem : std::uint8_t {
    None,
    TooLong,        // longer than kMaxRecord; the rest of its line was skipped
    UnclosedQuote,  // a quoted value not closed before the end of the input
    Short,          // the last fixed record is shorter than the record length
};
[[nodiscard]] std::string_view RecordProblemText(RecordProblem p);

struct ExtRecord {
    std::string_view bytes;     // the record without its line end
    std::string_view raw;       // as read, line end included (for the reject file)
    std::uint64_t line = 0;     // its first line (fixed records: its number), from 1
    RecordProblem problem = RecordProblem::None;
};

// Where a reader takes its bytes from: fills up to `capacity` bytes and
// returns how many (0 at the end), or -1 on a read error.
using ByteSource = long (*)(void* context, char* buffer, std::size_t capacity);

class RecordReader {
public:
    // `length` is the fixed record length, `delimiter` the value delimiter
    // of delimited records (a quote opens a value only right after it or
    // at the start of the record, blanks between them allowed).
    RecordReader(ByteSource source, void* context, RecordKind kind, std::size_t length,
                 std::string_view delimiter = ",");

    // The next record: 0 with `out` filled, 1 at the end of the input,
    // 131 (FILE_IO) when the source failed. The views stay valid until the
    // next call.
    [[nodiscard]] Status Next(ExtRecord* out);
    // Bytes taken from the source so far, for progress.
    [[nodiscard]] std::uint64_t Consumed() const { return consumed_; }

private:
    // Makes at least `want` bytes after pos_ available when the source has
    // them; false only on a read error.
    bool fill(std::size_t want);
    // The length of the line end at `at` (0 when none): CR LF, LF or CR.
    [[nodiscard]] std::size_t line_end(std::size_t at) const;
    Status next_fixed(ExtRecord* out);
    Status next_line(ExtRecord* out, bool quotes);

    ByteSource source_;
    void* context_;
    RecordKind kind_;
    std::size_t length_;
    std::string delimiter_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t consumed_ = 0;
};

// The values of a delimited record, cut at the delimiter. A value may be
// enclosed in double quotes (blanks around them are dropped), inside which
// the delimiter and line ends are data and a doubled quote stands for one;
// a quote anywhere else is an ordinary character. The values are kept in
// one text, so a record costs no allocation once the buffers have grown.
enum class SplitProblem : std::uint8_t { None, UnclosedQuote, TextAfterQuote };
[[nodiscard]] std::string_view SplitProblemText(SplitProblem p);

struct SplitValues {
    std::string text;                  // the values one after another
    std::vector<std::uint32_t> ends;   // where each ends in `text`
    std::vector<std::uint8_t> quoted;  // 1 when the value was in quotes
    SplitProblem problem = SplitProblem::None;

    [[nodiscard]] std::size_t size() const { return ends.size(); }
    [[nodiscard]] std::string_view at(std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
};
// Cuts `record` at `delimiter` (not empty) into `out`.
void SplitDelimited(std::string_view record, std::string_view delimiter, SplitValues* out);

// The record cut into consecutive pieces of the given widths; a piece past
// the end of the record is empty, one that the end cuts is shorter. The
// bytes beyond the last width are returned in `rest`.
void SplitFixed(std::string_view record, const std::vector<std::uint16_t>& widths,
                std::vector<std::string_view>* out, std::string_view* rest);

// Pieces of the export formats -----------------------------------------

// The text without blanks and tabs at either end.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);
// True when the text reads as the number zero (blanks, signs, zeros and
// one point only, at least one zero).
[[nodiscard]] bool IsZeroText(std::string_view text);
// Appends the value enclosed in `quote`, every `quote` inside it doubled.
void AppendQuoted(std::string& out, std::string_view value, char quote);
// Appends the value padded with blanks or cut to `width`; numbers
// (`right`) are aligned to the right.
void AppendPadded(std::string& out, std::string_view value, std::size_t width, bool right);

// The width a field of the type and width takes in a readable list: dates
// their long form (10), numbers with decimals their width plus the
// decimals plus one, every other field its own width.
[[nodiscard]] std::uint16_t ListWidth(char type, std::uint16_t width);

}  // namespace mq::transfer
