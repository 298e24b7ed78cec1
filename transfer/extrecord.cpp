// External records: the reader of fixed, line and delimited records, the
// cutting of delimited and fixed records, and the export pieces.
#include "transfer/extrecord.h"

#include <algorithm>
#include <cstring>

#include "core/status.h"
#include "data/formats.h"

namespace mq::transfer {

namespace {

// Bytes asked of the source at a time.
constexpr std::size_t kChunk = 1 << 18;
// Consumed bytes are dropped from the buffer's front once this many gather.
constexpr std::size_t kCompactAt = 1 << 20;

// The table is indexed by the RecordProblem value, with an empty text for no problem; the
// static_assert checks there is one text for each value up to Short.
constexpr auto kRecordProblems = std::to_array<std::string_view>({
    "",
    "record longer than 65,534 bytes",
    "quoted value not closed",
    "last record shorter than the record length",
});
static_assert(kRecordProblems.size() == static_cast<std::size_t>(RecordProblem::Short) + 1);

constexpr auto kSplitProblems = std::to_array<std::string_view>({
    "",
    "quoted value not closed",
    "characters after a closing quote",
});
static_assert(kSplitProblems.size() == static_cast<std::size_t>(SplitProblem::TextAfterQuote) + 1);

// Only space and tab count as blanks; line ends do not.
bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view RecordProblemText(RecordProblem p) { return kRecordProblems[static_cast<std::size_t>(p)]; }
std::string_view SplitProblemText(SplitProblem p) { return kSplitProblems[static_cast<std::size_t>(p)]; }

RecordReader::RecordReader(ByteSource source, void* context, RecordKind kind, std::size_t length,
                           std::string_view delimiter)
    : source_(source), context_(context), kind_(kind), length_(length), delimiter_(delimiter) {
    // An empty delimiter becomes a comma, so delimiter_[0] always exists in next_line.
    if (delimiter_.empty()) delimiter_ = ",";
}

bool RecordReader::fill(std::size_t want) {
    // Each pass appends one chunk after the unread bytes and shrinks the buffer back to what was
    // actually read. It stops at `want` unread bytes or at the end; plain end still returns true,
    // so callers check the size themselves.
    while (!eof_ && buffer_.size() - pos_ < want) {
        const std::size_t have = buffer_.size();
        buffer_.resize(have + kChunk);
        const long n = source_(context_, buffer_.data() + have, kChunk);
        buffer_.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
        // A source error also sets eof_, so the source is never asked again.
        if (n < 0) {
            failed_ = true;
            eof_ = true;
            return false;
        }
        if (n == 0) eof_ = true;
    }
    return true;
}

std::size_t RecordReader::line_end(std::size_t at) const {
    // Gives 2 for "\r\n", 1 for "\n" or a lone "\r", 0 otherwise or past the buffered bytes, so
    // callers buffer the byte after a "\r" first.
    if (at >= buffer_.size()) return 0;
    if (buffer_[at] == '\n') return 1;
    if (buffer_[at] != '\r') return 0;
    return at + 1 < buffer_.size() && buffer_[at + 1] == '\n' ? 2 : 1;
}

Status RecordReader::Next(ExtRecord* out) {
    *out = ExtRecord{};
    // Positions inside the buffer are absolute while a record is read, so
    // the consumed front is dropped only between records.
    if (pos_ >= kCompactAt) {
        // Dropping the front only after kCompactAt consumed bytes keeps the move of the remaining
        // bytes rare.
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    if (kind_ == RecordKind::Fixed) return next_fixed(out);
    return next_line(out, kind_ == RecordKind::Delimited);
}

Status RecordReader::next_fixed(ExtRecord* out) {
    // The record length must lie in 1..kMaxRecord; otherwise every call returns 163.
    if (length_ == 0 || length_ > kMaxRecord) return core::st::BADINPUTDATA;
    if (!fill(length_) && failed_) return core::st::FILE_IO;
    const std::size_t available = buffer_.size() - pos_;
    // With nothing left, 1 marks the plain end and 131 follows a source error.
    if (available == 0) return failed_ ? core::st::FILE_IO : 1;
    const std::size_t n = std::min(available, length_);
    const std::string_view bytes(buffer_.data() + pos_, n);
    if (n < length_) {
        // What ends many files: line ends and the end-of-file mark.
        if (bytes.find_first_not_of("\r\n\x1A") == std::string_view::npos) {
            pos_ += n;
            consumed_ += n;
            return 1;
        }
        out->problem = RecordProblem::Short;
    }
    out->bytes = bytes;
    out->raw = bytes;
    // Each fixed record counts as one line.
    out->line = line_++;
    pos_ += n;
    consumed_ += n;
    return 0;
}

// The outer loop repeats only to skip a line holding nothing but the end-of-file mark.
Status RecordReader::next_line(ExtRecord* out, bool quotes) {
    for (;;) {
        if (!fill(1) && failed_) return core::st::FILE_IO;
        if (pos_ >= buffer_.size()) return failed_ ? core::st::FILE_IO : 1;
        const std::size_t start = pos_;
        const std::uint64_t first_line = line_;
        std::size_t at = start;
        std::size_t lines = 0;
        bool in_quote = false;
        bool value_start = true;  // a quote here opens a quoted value
        bool too_long = false;
        std::size_t end_length = 0;
        for (;;) {
            if (at >= buffer_.size()) {
                // fill counts from pos_, so asking for at - pos_ + 1 buffers the byte at `at`;
                // fill appends without moving bytes, so the positions already found stay valid. A
                // source error here drops the partly scanned record.
                if (!fill(at - pos_ + 1)) return core::st::FILE_IO;
                if (at >= buffer_.size()) break;  // the end of the input
            }
            // Checked before each byte, so a record of kMaxRecord + 1 bytes is already too long.
            if (at - start > kMaxRecord) {
                too_long = true;
                break;
            }
            const char c = buffer_[at];
            if (in_quote) {
                if (c == '"') {
                    // The byte after a quote is buffered before looking at it; a quote at the very
                    // end of the input simply closes the value.
                    if (at + 1 >= buffer_.size()) (void)fill(at - pos_ + 2);
                    if (at + 1 < buffer_.size() && buffer_[at + 1] == '"') {
                        at += 2;  // a doubled quote stays inside
                        continue;
                    }
                    in_quote = false;
                } else if (c == '\n') {
                    ++lines;
                } else if (c == '\r') {
                    if (at + 1 >= buffer_.size()) (void)fill(at - pos_ + 2);
                    // Inside quotes "\r\n" counts as one line, at its "\n", and a lone "\r" as
                    // one, so line_ follows the physical lines.
                    if (!(at + 1 < buffer_.size() && buffer_[at + 1] == '\n')) ++lines;
                }
                ++at;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (c == '\r' && at + 1 >= buffer_.size()) (void)fill(at - pos_ + 2);
                // Taking both bytes of "\r\n" keeps the "\n" from starting an empty record.
                end_length = line_end(at);
                break;
            }
            // Only delimited records track quotes; in line records a quote is an ordinary
            // character.
            if (quotes) {
                if (value_start && c == '"') {
                    in_quote = true;
                    value_start = false;
                    ++at;
                    continue;
                }
                if (c == delimiter_[0]) {
                    if (at + delimiter_.size() > buffer_.size()) (void)fill(at - pos_ + delimiter_.size());
                    // A delimiter longer than one byte is compared whole after its first byte
                    // matches; after it a quote opens a value again, even after blanks, as in `a,
                    // "b"`.
                    if (buffer_.compare(at, delimiter_.size(), delimiter_) == 0) {
                        value_start = true;
                        at += delimiter_.size();
                        continue;
                    }
                }
                // Blanks keep value_start; any other character ends it, so in `a"b"` the quotes
                // are plain text.
                if (!blank(c)) value_start = false;
            }
            ++at;
        }
        // A record that is too long, or whose quote is still open at the end of the input, is cut
        // at the first physical line end after its start, ignoring quotes: with `1,"abc` then
        // `2,x`, the first record is `1,"abc` and `2,x` comes back as a record of its own.
        if (too_long || (in_quote && at >= buffer_.size())) {
            // Start again at the first line end after the record's start:
            // a broken record never swallows the records that follow it.
            std::size_t stop = start;
            std::size_t skipped_end = 0;
            for (;;) {
                if (stop >= buffer_.size() && !fill(stop - pos_ + 1)) return core::st::FILE_IO;
                if (stop >= buffer_.size()) break;
                if (buffer_[stop] == '\n' || buffer_[stop] == '\r') {
                    if (buffer_[stop] == '\r' && stop + 1 >= buffer_.size()) (void)fill(stop - pos_ + 2);
                    skipped_end = line_end(stop);
                    break;
                }
                ++stop;
            }
            // TooLong is chosen when that first line alone exceeds kMaxRecord, even if the scan
            // stopped for the quote.
            out->problem = too_long || stop - start > kMaxRecord ? RecordProblem::TooLong : RecordProblem::UnclosedQuote;
            const std::size_t shown = std::min(stop - start, kMaxRecord);
            out->bytes = std::string_view(buffer_.data() + start, shown);
            // bytes is limited to kMaxRecord while raw keeps the whole line with its end, for the
            // reject file.
            out->raw = std::string_view(buffer_.data() + start, stop - start + skipped_end);
            out->line = first_line;
            // Only one line is counted, since the lines after it are read again as new records.
            line_ = first_line + 1;
            consumed_ += stop + skipped_end - pos_;
            pos_ = stop + skipped_end;
            return 0;
        }
        const std::string_view bytes(buffer_.data() + start, at - start);
        out->bytes = bytes;
        // raw includes the line end for the reject file; bytes excludes it.
        out->raw = std::string_view(buffer_.data() + start, at - start + end_length);
        out->line = first_line;
        line_ = first_line + lines + 1;
        consumed_ += at + end_length - pos_;
        pos_ = at + end_length;
        if (bytes.size() == 1 && bytes[0] == kEndOfFileMark) continue;
        return 0;
    }
}

// The values are joined in out->text; ends[i] is where value i ends, and it starts where the one
// before it ends, or at 0. `a,"b""c", d` gives text `ab"c d`, ends 1, 4, 6 and quoted 0, 1, 0. An
// empty record gives one empty value.
void SplitDelimited(std::string_view record, std::string_view delimiter, SplitValues* out) {
    out->text.clear();
    out->ends.clear();
    out->quoted.clear();
    out->problem = SplitProblem::None;
    const std::size_t n = record.size();
    std::size_t at = 0;
    for (;;) {
        // Blanks before a quote belong to nothing; before other text they
        // are part of the value.
        std::size_t first = at;
        while (first < n && blank(record[first]) && record.compare(first, delimiter.size(), delimiter) != 0) ++first;
        if (first < n && record[first] == '"') {
            std::size_t i = first + 1;
            bool closed = false;
            while (i < n) {
                if (record[i] == '"') {
                    if (i + 1 < n && record[i + 1] == '"') {
                        out->text.push_back('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                out->text.push_back(record[i++]);
            }
            out->ends.push_back(static_cast<std::uint32_t>(out->text.size()));
            out->quoted.push_back(1);
            // On a problem the scan stops; the values so far stay, including the end of the
            // unclosed value.
            if (!closed) {
                out->problem = SplitProblem::UnclosedQuote;
                return;
            }
            while (i < n && blank(record[i]) && record.compare(i, delimiter.size(), delimiter) != 0) ++i;
            if (i >= n) return;
            if (record.compare(i, delimiter.size(), delimiter) != 0) {
                out->problem = SplitProblem::TextAfterQuote;
                return;
            }
            at = i + delimiter.size();
            // A delimiter ending the record adds one empty value: "a," gives "a" and "".
            if (at == n) {
                out->ends.push_back(static_cast<std::uint32_t>(out->text.size()));
                out->quoted.push_back(0);
                return;
            }
            continue;
        }
        const std::size_t next = record.find(delimiter, at);
        const std::size_t end = next == std::string_view::npos ? n : next;
        out->text.append(record.substr(at, end - at));
        out->ends.push_back(static_cast<std::uint32_t>(out->text.size()));
        out->quoted.push_back(0);
        if (next == std::string_view::npos) return;
        at = next + delimiter.size();
        if (at == n) {
            out->ends.push_back(static_cast<std::uint32_t>(out->text.size()));
            out->quoted.push_back(0);
            return;
        }
    }
}

// Slices past the end of the record are shortened or empty, and rest gets the bytes after the sum
// of the widths: "ABCDE" with widths 2, 2, 4 gives "AB", "CD", "E" and an empty rest; with width 2
// alone it gives "AB" and the rest "CDE".
void SplitFixed(std::string_view record, const std::vector<std::uint16_t>& widths, std::vector<std::string_view>* out,
                std::string_view* rest) {
    out->clear();
    std::size_t at = 0;
    for (const std::uint16_t w : widths) {
        const std::size_t begin = std::min(at, record.size());
        const std::size_t end = std::min(at + w, record.size());
        out->push_back(record.substr(begin, end - begin));
        at += w;
    }
    *rest = at < record.size() ? record.substr(at) : std::string_view();
}

std::string_view TrimBlanks(std::string_view text) {
    // A text of blanks only gives an empty view.
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

bool IsZeroText(std::string_view text) {
    // True when, after trimming, only zeros, signs and at most one point remain with at least one
    // zero: "-0.00", "+0" and "0." are zero, while "." and "0.0.0" are not.
    bool zero = false;
    bool point = false;
    for (const char c : TrimBlanks(text)) {
        if (c == '0') {
            zero = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c != '-' && c != '+') {
            return false;
        }
    }
    return zero;
}

void AppendQuoted(std::string& out, std::string_view value, char quote) {
    // Each quote character in the value is doubled: `a"b` with '"' gives `"a""b"`.
    out.push_back(quote);
    for (const char c : value) {
        out.push_back(c);
        if (c == quote) out.push_back(quote);
    }
    out.push_back(quote);
}

void AppendPadded(std::string& out, std::string_view value, std::size_t width, bool right) {
    // A value too long for the width keeps its last `width` characters when right-aligned, its
    // first otherwise: "12345" at width 3 gives "345" right and "123" left; "7" gives "  7" right.
    if (value.size() >= width) {
        out.append(value.substr(right ? value.size() - width : 0, width));
        return;
    }
    if (right) out.append(width - value.size(), ' ');
    out.append(value);
    if (!right) out.append(width - value.size(), ' ');
}

std::uint16_t ListWidth(char type, std::uint16_t width) {
    // Dates always take 10 columns; a type with decimals adds those decimals and one more column
    // to the width, capped at 65535: width 8 with 2 decimals gives 11.
    if (data::TypeIsDate(type)) return 10;
    const int decimals = data::TypeDecimals(type);
    if (decimals > 0) return static_cast<std::uint16_t>(std::min(65535, width + decimals + 1));
    return width;
}

}  // namespace mq::transfer
