// The files of a transaction: the external file (or a standard stream),
// the work file an import fills before it applies anything, and the reject
// file with its companion log.
//
// Bulk transfers write hundreds of thousands of lines, so these files are
// buffered streams of their own instead of the stream table's slots, which
// flush every write. Names are looked up like every name of the runtime
// (placeholders replaced, found without case). Failures are recorded in
// module Streams with the file's name as detail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// How the external file is opened.
enum class ExtAccess : std::uint8_t { Read, Append, Create };

// The standard stream a target names, if any: "stdin" and "pipe" standard
// input, "stdout" standard output, "stderr" standard error (any case).
enum class ExtStream : std::uint8_t { None, Input, Output, Error };
[[nodiscard]] ExtStream StandardStreamOf(StrDesc target);

class ExtFile {
public:
    ExtFile() = default;
    ~ExtFile();
    ExtFile(const ExtFile&) = delete;
    ExtFile& operator=(const ExtFile&) = delete;

    // Opens `target` (placeholders replaced; joined to `folder` when that
    // is not empty and the target names no standard stream). 164 when a
    // file to read does not exist, 138 (DISKOPENERROR) when it cannot be
    // opened or created, 163 for a standard stream used the wrong way
    // (reading standard output, writing standard input).
    [[nodiscard]] Status Open(StrDesc target, StrDesc folder, ExtAccess access);
    // Reads up to `capacity` bytes: the count, 0 at the end, -1 on an error.
    [[nodiscard]] long Read(char* buffer, std::size_t capacity);
    // Writes all the bytes; 137 (DISKWRITERROR, the path and "short write"
    // as detail) when fewer were written.
    [[nodiscard]] Status Write(std::string_view bytes);
    // Flushes and closes (standard streams are only flushed); 137 when the
    // last bytes could not be written.
    [[nodiscard]] Status Close();

    [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
    [[nodiscard]] bool IsStandard() const { return stream_ != ExtStream::None; }
    // The path as opened ("stdin" ... for the standard streams).
    [[nodiscard]] const std::string& Path() const { return path_; }
    // The size of a file opened for reading when it was opened; 0 for
    // streams and pipes.
    [[nodiscard]] std::uint64_t Size() const { return size_; }
    // True when a file opened for appending already held bytes.
    [[nodiscard]] bool HadBytes() const { return had_bytes_; }
    // True when opening for writing made a new file.
    [[nodiscard]] bool Created() const { return created_; }

    // A ByteSource over an ExtFile (the context).
    static long Source(void* context, char* buffer, std::size_t capacity);

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer while it is open
    ExtStream stream_ = ExtStream::None;
    std::string path_;
    std::uint64_t size_ = 0;
    bool had_bytes_ = false;
    bool created_ = false;
};

// The work file of an import: fixed-size entries written one after the
// other, then read back in order. It is created with a name of its own in
// the data file's folder, "<FILE>-XXXXXX.TMP", so two imports never share
// one, and deleted when closed.
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Creates the file beside `model` (a path whose name is used as the
    // stem). 138 when it cannot be created.
    [[nodiscard]] Status Create(StrDesc model);
    [[nodiscard]] Status Append(std::string_view bytes);
    // Ends the writing and goes back to the start for reading.
    [[nodiscard]] Status Rewind();
    // Reads exactly `length` bytes: 0, 1 at the end, 131 (FILE_IO) for a
    // short read.
    [[nodiscard]] Status ReadExact(char* buffer, std::size_t length);
    // Closes and deletes the file.
    void Remove();
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer while it is open
    std::string path_;
};

// The records an import refuses: the reject file beside the input takes
// them as they were read (so it can be mended and imported again as it
// is) and the companion log names the line, the reason and the value.
// Both are made at the first refusal; those of an earlier run of the same
// input are deleted when the import starts.
class RejectFile {
public:
    RejectFile() = default;
    ~RejectFile();
    RejectFile(const RejectFile&) = delete;
    RejectFile& operator=(const RejectFile&) = delete;

    // Names the files for an input path ("x.csv": "x.rejects.csv" and
    // "x.rejects.log"; standard input: "stdin.rejects" in the current
    // folder) and deletes what an earlier run left there. `header` is
    // written first into the reject file (the lines the import skipped);
    // with `lines` every refused record ends with a line end.
    void Prepare(const std::string& input, std::string_view header, bool lines);
    // Records one refused record. 137 when the files cannot be written.
    [[nodiscard]] Status Add(std::uint64_t line, std::string_view raw, std::string_view reason);
    // Adds a line to the log (when it exists).
    void Note(std::string_view text);
    // Closes both files. 137 when the last bytes could not be written.
    [[nodiscard]] Status Close();

    [[nodiscard]] std::uint64_t Count() const { return count_; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] const std::string& LogPath() const { return log_path_; }

private:
    std::FILE* file_ = nullptr;
    std::FILE* log_ = nullptr;
    std::string path_;
    std::string log_path_;
    std::string header_;
    bool lines_ = true;
    std::uint64_t count_ = 0;
};

}  // namespace mq::transfer
