// Output files of the devices: a buffered writer over a file descriptor
// with a sticky error, files replaced through a temporary file and a
// rename, and the lookup of configuration files in the default folder.
//
// Device output goes to files, printer device nodes and pipes alike, which
// cannot all seek, so the devices write through this writer instead of the
// stream table's slots: it appends only, buffers, and reports a failed
// write or close once, at the end, so that output that never reached its
// file is never reported as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

// How OutFileOpen opens its target.
enum class OutMode : std::uint8_t {
    Truncate,  // create or empty the file (printer ports and their files)
    Append,    // create or write after what is there (.LOG and .OUT files)
    Replace,   // write a temporary file beside it, renamed over it at close
};

struct OutFile {
    int fd = -1;
    OutMode mode = OutMode::Truncate;
    std::string path;  // the target
    std::string temp;  // Replace: the file being written
    std::string buffer;
    Status error = 0;  // sticky: the first failure
    std::uint64_t written = 0;
};

// Opens the target. 0, or 164 (recorded in Streams with the path) when it
// cannot be opened or, for Replace, its temporary file cannot be made.
[[nodiscard]] Status OutFileOpen(OutFile& f, std::string_view path, OutMode mode);
// Appends bytes; a failure is kept in `error` and later writes do nothing.
void OutFileWrite(OutFile& f, std::string_view bytes);
// Flushes, closes and (Replace) renames into place. Returns the sticky
// error or the failure of this step (131 with the path as detail); after
// an error a Replace target keeps its old contents and the temporary file
// is removed. Closing a closed writer returns 0.
[[nodiscard]] Status OutFileClose(OutFile& f);
// Closes without keeping anything: a Replace target keeps its contents.
void OutFileAbandon(OutFile& f);

// The path of a configuration or picture file: the name as written when it
// exists (found without case), else the name in the default folder when it
// exists there; empty when neither does.
[[nodiscard]] std::string LocateFile(std::string_view name);
// The default folder joined with a name.
[[nodiscard]] std::string InDefaultFolder(std::string_view name);
// A whole file's bytes; false when it cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes);

// Records `code` in module Devices with the detail when the last-error
// register is empty (the first error of a chain is kept); returns the code.
Status DeviceFail(Status code, std::string_view detail);

// A view of a std::string as a descriptor (cut at 65,535 bytes).
[[nodiscard]] inline StrDesc View(std::string_view s) { return core::Lit(s); }

}  // namespace mq::output
