// Output files of the devices: buffered appends with a sticky error, files
// replaced through a rename, configuration files found in the default folder.
#include "output/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/environ.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"

namespace mq::output {
namespace {

// Buffered bytes are written once they reach 64 KiB. The rest is written by OutFileClose.
constexpr std::size_t kFlushAt = 64 * 1024;

// Short writes are continued and EINTR is retried. Any other write error ends with false.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Once an error is set nothing more is written. The buffer is cleared either way, so it cannot
// keep growing.
void Flush(OutFile& f) {
    if (f.error || f.buffer.empty()) return;
    if (!WriteAll(f.fd, f.buffer.data(), f.buffer.size())) f.error = core::st::FILE_IO;
    f.written += f.buffer.size();
    f.buffer.clear();
}

Status Fail(Status code, const std::string& path) {
    return core::FileFail(code, View(path));
}

}  // namespace

// The record is reset, so a reused OutFile drops its old buffer and error. Replace does not use
// the flags. mkstemp creates the temporary file exclusively with mode 0600, which fchmod then
// widens to 0644.
Status OutFileOpen(OutFile& f, std::string_view path, OutMode mode) {
    f = OutFile{};
    f.mode = mode;
    f.path = std::string(path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    std::string target = f.path;
    if (mode == OutMode::Append) flags |= O_APPEND;
    if (mode == OutMode::Truncate) flags |= O_TRUNC;
    if (mode == OutMode::Replace) {
        // The temporary file lies beside the target so that the rename stays
        // on one file system.
        target = f.path + ".XXXXXX";
        const int fd = ::mkstemp(target.data());
        // A failed temporary file is reported as 164 with the target path as detail.
        if (fd < 0) return Fail(core::st::FILE_NOT_FOUND, f.path);
        ::fchmod(fd, 0644);
        f.fd = fd;
        f.temp = target;
        return core::st::OK;
    }
    f.fd = ::open(target.c_str(), flags, 0644);
    if (f.fd < 0) return Fail(core::st::FILE_NOT_FOUND, f.path);
    return core::st::OK;
}

void OutFileWrite(OutFile& f, std::string_view bytes) {
    if (f.error || f.fd < 0) return;
    f.buffer.append(bytes);
    if (f.buffer.size() >= kFlushAt) Flush(f);
}

// The buffer is flushed before close so its bytes are written and counted. A close error is kept
// only when no earlier error exists. The rename happens only without an error, so a failed write
// never replaces the old file.
Status OutFileClose(OutFile& f) {
    if (f.fd < 0) return core::st::OK;
    Flush(f);
    if (::close(f.fd) != 0 && !f.error) f.error = core::st::FILE_IO;
    f.fd = -1;
    if (f.mode == OutMode::Replace) {
        if (!f.error && std::rename(f.temp.c_str(), f.path.c_str()) != 0) f.error = core::st::FILE_IO;
        if (f.error) (void)std::remove(f.temp.c_str());
    }
    return f.error ? Fail(f.error, f.path) : core::st::OK;
}

// The unflushed buffer is dropped. A Truncate or Append file keeps whatever was already flushed.
void OutFileAbandon(OutFile& f) {
    if (f.fd < 0) return;
    (void)::close(f.fd);
    f.fd = -1;
    if (f.mode == OutMode::Replace) (void)std::remove(f.temp.c_str());
}

// Codes below 128 are returned without being recorded. A code is recorded only while no earlier
// error is pending, so the first error of a chain stays in place.
Status DeviceFail(Status code, std::string_view detail) {
    if (code < 128 || core::LastStatus() != 0) return code;
    (void)core::Raise(core::mod::Devices, code);
    return core::SetErrorDetail(code, View(detail));
}

std::string InDefaultFolder(std::string_view name) {
    core::AreaGuard guard;
    const StrDesc joined = core::PathJoin(core::AppFolder(core::folder::Default), View(name));
    // When the join fails, the bare name is returned.
    return joined.ok() ? std::string(joined.view()) : std::string(name);
}

std::string LocateFile(std::string_view name) {
    core::AreaGuard guard;
    if (name.empty()) return {};
    // A name that has a folder part is never looked for in the default folder.
    if (core::PathExists(View(name))) return std::string(core::PathLocate(View(name)).view());
    if (core::PathHasFolder(View(name))) return {};
    const std::string in_default = InDefaultFolder(name);
    if (core::PathExists(View(in_default))) return std::string(core::PathLocate(View(in_default)).view());
    return {};
}

// Reaching end of file sets failbit, not badbit, so only a real read error returns false.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace mq::output
