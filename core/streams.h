// Streams and whole files: the 40-slot stream table, line reading, file finds.
//
// Every file the runtime opens goes through the stream table; slots 0-2 are
// standard input, output and error and never close. Whole-file operations
// read and write through it and return their text on the string area.
// Definition files are loaded line by line into a string-store list,
// filtered by the numeric class at the start of each line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kStreamSlots = 40;
inline constexpr std::uint16_t kFirstFileSlot = 3;

// Open flags, combined by adding them.
namespace oflag {
inline constexpr std::uint16_t Read = 0;
inline constexpr std::uint16_t Write = 2;     // create or truncate
inline constexpr std::uint16_t Append = 4;
inline constexpr std::uint16_t NoUpdate = 8;  // no "+" mode, never create
inline constexpr std::uint16_t Silent = 128;  // failures are not recorded
// A definition file, read as its author wrote it: see DecodeDefinitionText.
// Only with NoUpdate; a decoding failure is recorded even when Silent.
inline constexpr std::uint16_t Definition = 0x4000;
}  // namespace oflag

// Special positions: the current position (reads) or the end (writes), and
// "replace the file" for FileWrite. Positions are 32-bit offsets, so the
// special ones lie above every offset a caller may give (65534 and 65535
// are plain offsets: files are larger than 64 KB).
inline constexpr std::uint32_t kAtCurrent = 0xFFFFFFFF;
inline constexpr std::uint32_t kAtEnd = 0xFFFFFFFF;
inline constexpr std::uint32_t kReplace = 0xFFFFFFFE;
// Offsets run below the special positions.
inline constexpr std::uint32_t kMaxOffset = kReplace - 1;
// A UTF-8 byte-order mark: dropped from the start of a definition text
// (DecodeDefinitionText) and of a file read as lines (StreamReadLine, a
// line read by StreamRead); reads of bytes keep it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Length 65535 asks StreamRead for one line and FileRead for the rest.
inline constexpr std::uint16_t kLine = 65535;

// Opens a file and returns its slot (3..39), or a status of 128 or more:
// 163 for a name of 384 characters or more, 168 when no slot is free, 164
// when the file cannot be opened. Without NoUpdate the file is opened for
// update and created first when missing. "CON" gives slot 1 when the low
// five flag bits are exactly Write, else slot 0. Failures are recorded in
// Streams with the name as detail unless Silent is set. A name that does not
// exist as written is looked up without case (PathLocate).
[[nodiscard]] std::uint16_t StreamOpen(StrDesc name, std::uint16_t flags);
// The text of a definition file as the runtime reads it. Authors write
// UTF-8: a text that is valid UTF-8 and holds a multi-byte sequence is
// converted to Windows-1252, once, here; any other text is 1252 already and
// stays as it is. A byte-order mark at the start is dropped first. A
// character 1252 lacks gives 163, recorded in Streams (unless `silent`)
// with the file's name, the line number and the character as detail
// (`text` is then otherwise unchanged).
[[nodiscard]] Status DecodeDefinitionText(StrDesc name, std::string& text, bool silent = false);

// True for a StreamOpen result that is a status, not a slot.
[[nodiscard]] constexpr bool StreamFailed(std::uint16_t r) { return r >= kStreamSlots; }

// Closes slots 3..39 (0 when closed, 151 for a slot that is not open);
// slots 0-2 stay open and give 0.
Status StreamClose(std::uint16_t slot);

// Reads at `position` (kAtCurrent: where the stream is) into buffer[0..capacity).
// A length of kLine reads one line (terminator CR LF, LF or CR, not
// stored; a line holding only the byte 26 is skipped) and returns 65535 at
// the end of the file; a line longer than the buffer is returned in pieces.
// Otherwise reads up to `length` bytes and returns the count. 65535 for a
// bad slot (151 recorded) or a failed seek.
[[nodiscard]] std::uint16_t StreamRead(std::uint16_t slot, std::uint32_t position, std::uint16_t length,
                                       char* buffer, std::uint16_t capacity);

// The next line on the string area, without its terminator; the error
// descriptor 130 at the end of the file. A line longer than the area's free
// space comes in pieces.
[[nodiscard]] StrDesc StreamReadLine(std::uint16_t slot);

// Writes the text at `position` (kAtEnd: at the end of the file). 0, or
// 65535 when not every byte was written, 151 for a bad slot.
[[nodiscard]] Status StreamWrite(std::uint16_t slot, std::uint32_t position, StrDesc text);

// 0, or 130 when the position lies beyond the end or the seek fails.
[[nodiscard]] Status StreamSeek(std::uint16_t slot, std::uint32_t position);
[[nodiscard]] std::uint32_t StreamTell(std::uint16_t slot);
// The file's size; 65535 for the console slots and bad slots.
[[nodiscard]] std::uint32_t StreamSize(std::uint16_t slot);
[[nodiscard]] bool StreamAtEnd(std::uint16_t slot);
// True when the slot holds an open stream.
[[nodiscard]] bool StreamIsOpen(std::uint16_t slot);

// Closes every file slot still open; returns how many there were. Part of
// the exit sequence, which counts them as leaks.
std::uint16_t StreamsShutdown();

// Bytes from `position` (length kLine: to the end) on the area. 164 when the
// file cannot be opened, 145 when the area has less free space than
// needed, 146 for more than 65,535 bytes; recorded unless `silent`.
[[nodiscard]] StrDesc FileRead(StrDesc name, std::uint32_t position, std::uint16_t length,
                               bool silent = false);
// The whole definition file (DecodeDefinitionText) with every CR LF pair,
// then every remaining LF, replaced by the separator. On the area; 146
// beyond 65,535 bytes.
[[nodiscard]] StrDesc FileReadJoined(StrDesc name, StrDesc separator);
// Opens for update (creating the file), writes at `position` (kAtEnd
// appends; kReplace writes a new file that then replaces the old one, so a
// failure midway leaves the old file whole; the old permissions are kept) and
// closes. 0, 131 for an incomplete write, or the open's status.
[[nodiscard]] Status FileWrite(StrDesc name, std::uint32_t position, StrDesc text);
// 0 and the size, or 164.
[[nodiscard]] Status FileSize(StrDesc name, std::uint32_t& size);
// 0, or 164 when there is no such file.
[[nodiscard]] Status FileDelete(StrDesc name);
// 0, 164 when `from` does not exist, 131 when it cannot be renamed.
[[nodiscard]] Status FileRename(StrDesc from, StrDesc to);
// 0 when the file or folder exists, 164 when not.
[[nodiscard]] Status FileExists(StrDesc name);

// Which time FileTime reports, and in which form.
namespace ftime {
inline constexpr int Creation = 1;
inline constexpr int Access = 2;
inline constexpr int Modification = 3;
inline constexpr int Date = 1;  // YYYYMMDD
inline constexpr int Time = 2;  // HHMMSS
}  // namespace ftime
// A file's creation, access or modification date or time in local time, on
// the area; 164 when the file does not exist, 163 for a bad `which` or `part`.
[[nodiscard]] StrDesc FileTime(StrDesc name, int which, int part);

// The names (without folder) of the files matching a pattern with * and ?
// wildcards in its name part, compared without case, in byte order and
// separated by NUL bytes. 164 when none matches.
[[nodiscard]] StrDesc FileFind(StrDesc pattern);
// The first existing path among the name itself and the name joined to each
// folder of a comma list; the empty string when none exists. On the area.
[[nodiscard]] StrDesc FileFindIn(StrDesc folders, StrDesc name);

// Line kinds of classed files: where the class field is and where the data
// starts (see the table in streams.cpp).
inline constexpr int kLineKinds = 7;
// The class of one line and its data part, for kind `kind`.
struct ClassedLine {
    int line_class = 0;
    StrDesc data{};
};
[[nodiscard]] ClassedLine ClassifyLine(StrDesc line, int kind);

// Pushes the data part of every line of the file whose class equals
// `line_class` onto string-store list `list`, and returns how many. The file
// is a definition file (DecodeDefinitionText), opened read-only and silently
// (a decoding failure is recorded); when that fails and the name has no
// folder, it is tried in the default folder. 65535 when it cannot be opened
// or the list is full (the lines pushed by this call are removed again).
[[nodiscard]] std::uint16_t FileLinesLoad(StrDesc name, int kind, int line_class, std::uint16_t list);

// The first n lines of the line queue (list 37) joined with the separator,
// each taken line removed. On the area; 153 (nothing removed) when the
// result would exceed 65,535 bytes.
[[nodiscard]] StrDesc FileLinesJoin(std::uint16_t n, StrDesc separator);

}  // namespace mq::core
