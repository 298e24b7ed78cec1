// The external file, the work file and the reject file of transactions.
#include "transfer/internal/common.h"
#include "transfer/extfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/environ.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::transfer {

namespace {

using namespace mq::core;

// Buffer of the external and work files.
constexpr std::size_t kBuffer = 1 << 18;

// Gives a stream a buffer of kBuffer bytes (held in `buffer` until the
// stream is closed): the C library ignores the size asked for without one.
void big_buffer(std::FILE* file, std::unique_ptr<char[]>& buffer) {
    // The buffer is allocated once per object and reused when the object opens another file,
    // because the stream uses it until it is closed; setvbuf has to come before the first read or
    // write on the stream.
    if (!buffer) buffer = std::make_unique<char[]>(kBuffer);
    (void)std::setvbuf(file, buffer.get(), _IOFBF, kBuffer);
}


// Builds the detail "path: what", or just the path when `what` is empty, raises `code` in module
// Streams and returns what SetErrorDetail gives for that code and detail.
Status stream_fail(Status code, const std::string& path, std::string_view what) {
    AreaGuard guard;
    std::string detail = path;
    if (!what.empty()) detail += ": " + std::string(what);
    (void)Raise(mod::Streams, code);
    return SetErrorDetail(code, internal::Desc(detail));
}

// Callers call this right after the failing call, before anything else can change errno.
std::string errno_text() { return std::strerror(errno); }

}  // namespace

ExtStream StandardStreamOf(StrDesc target) {
    // The target is trimmed first, so " STDOUT " names standard output; any other text gives None.
    const std::string_view t = StrTrim(target).view();
    if (AsciiEqualsNoCase(t, "stdin") || AsciiEqualsNoCase(t, "pipe")) return ExtStream::Input;
    if (AsciiEqualsNoCase(t, "stdout")) return ExtStream::Output;
    if (AsciiEqualsNoCase(t, "stderr")) return ExtStream::Error;
    return ExtStream::None;
}

// The status of the closing flush is dropped here, so a caller that must know whether the last
// bytes reached the file calls Close itself.
ExtFile::~ExtFile() { (void)Close(); }

Status ExtFile::Open(StrDesc target, StrDesc folder, ExtAccess access) {
    (void)Close();
    // The flags and size are reset after closing any earlier stream, so nothing from a previous
    // open is reported for this one.
    created_ = had_bytes_ = false;
    size_ = 0;
    if (const Status c = StrCheck(target)) return c;
    stream_ = StandardStreamOf(target);
    if (stream_ != ExtStream::None) {
        // Standard streams take no placeholders and no folder; the trimmed target itself becomes
        // the path.
        path_ = std::string(StrTrim(target).view());
        const bool reading = access == ExtAccess::Read;
        // Only Input may be read and only Output or Error written; stream_ is cleared before
        // failing so the object does not claim to be standard while nothing is open.
        if (reading != (stream_ == ExtStream::Input)) {
            const ExtStream s = stream_;
            stream_ = ExtStream::None;
            return stream_fail(st::BADINPUTDATA, path_, s == ExtStream::Input ? "cannot be written" : "cannot be read");
        }
        // The process's own streams are borrowed, not opened, and keep their own buffering; Close
        // only flushes them.
        file_ = stream_ == ExtStream::Input ? stdin : stream_ == ExtStream::Output ? stdout : stderr;
        return 0;
    }
    AreaGuard guard;
    StrDesc name = ExpandPlaceholders(StrTrim(target));
    if (const Status c = StrCheck(name)) return c;
    // A folder is joined only when the expanded name has none of its own: "x.csv" goes into
    // `folder`, "a/x.csv" keeps its folder.
    if (!folder.empty() && !PathHasFolder(name)) name = PathJoin(ExpandPlaceholders(folder), name);
    const StrDesc located = PathLocate(name);
    // A failure to locate is reported against the name as it was before location.
    if (const Status c = StrCheck(located)) return stream_fail(c, std::string(name.view()), "");
    path_ = std::string(located.view());
    struct stat sb {};
    const bool exists = ::stat(path_.c_str(), &sb) == 0;
    // A folder is refused with 138 whatever the access.
    if (exists && S_ISDIR(sb.st_mode)) return stream_fail(st::DISKOPENERROR, path_, "is a folder");
    if (access == ExtAccess::Read && !exists) return stream_fail(st::FILE_NOT_FOUND, path_, "");
    // had_bytes_ is set only when appending to an existing non-empty file; created_ when appending
    // or creating where nothing existed. Create opens with "wb", which empties an existing file.
    had_bytes_ = access == ExtAccess::Append && exists && sb.st_size > 0;
    created_ = access != ExtAccess::Read && !exists;
    const char* mode = access == ExtAccess::Read ? "rb" : access == ExtAccess::Append ? "ab" : "wb";
    file_ = std::fopen(path_.c_str(), mode);
    if (!file_) return stream_fail(st::DISKOPENERROR, path_, errno_text());
    big_buffer(file_, buffer_);
    // Only regular files get a size, so a named pipe or device opened for reading reports 0.
    if (access == ExtAccess::Read && S_ISREG(sb.st_mode)) size_ = static_cast<std::uint64_t>(sb.st_size);
    return 0;
}

long ExtFile::Read(char* buffer, std::size_t capacity) {
    if (!file_) return -1;
    const std::size_t n = std::fread(buffer, 1, capacity, file_);
    // A short count without an error is returned as is; only a zero count with the error flag set
    // becomes -1.
    if (n == 0 && std::ferror(file_)) return -1;
    return static_cast<long>(n);
}

long ExtFile::Source(void* context, char* buffer, std::size_t capacity) {
    // Context must be the ExtFile itself.
    return static_cast<ExtFile*>(context)->Read(buffer, capacity);
}

Status ExtFile::Write(std::string_view bytes) {
    if (!file_) return stream_fail(st::DISKWRITERROR, path_, "not open");
    // An empty write succeeds without touching the stream once the file is open.
    if (bytes.empty()) return 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return stream_fail(st::DISKWRITERROR, path_, "short write: " + errno_text());
    return 0;
}

Status ExtFile::Close() {
    if (!file_) return 0;
    Status status = 0;
    // A flush failure, or an error flag left by an earlier write, gives 137; a later fclose
    // failure is reported only when nothing failed before, so the first failure keeps its detail.
    if (std::fflush(file_) != 0 || std::ferror(file_)) status = stream_fail(st::DISKWRITERROR, path_, "short write: " + errno_text());
    if (stream_ == ExtStream::None) {
        if (std::fclose(file_) != 0 && status == 0) status = stream_fail(st::DISKWRITERROR, path_, errno_text());
    } else {
        // Standard streams stay open with their error flags cleared, so their later use starts
        // clean.
        std::clearerr(file_);
    }
    // path_ is kept, so Path still names the last file after closing.
    file_ = nullptr;
    stream_ = ExtStream::None;
    return status;
}

// Destruction deletes the file as well as closing it.
WorkFile::~WorkFile() { Remove(); }

Status WorkFile::Create(StrDesc model) {
    Remove();
    if (const Status c = StrCheck(model)) return c;
    AreaGuard guard;
    // The model's extension (TMP) goes after the unique part.
    std::string stem(model.view());
    std::string extension;
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t dot = stem.find_last_of('.');
    // The extension is taken only from a dot after the last slash: "/d/ORDERS.TMP" gives the
    // pattern "/d/ORDERS-XXXXXX.TMP", while "/d.x/ORDERS" gets no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    std::string pattern = stem + "-XXXXXX" + extension;
    // mkstemps replaces the six X with a unique part, keeps the extension's bytes as a suffix, and
    // creates and opens the file itself.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size()));
    if (fd < 0) return stream_fail(st::DISKOPENERROR, pattern, errno_text());
    file_ = ::fdopen(fd, "w+b");
    // When no stream can be made, the descriptor is closed and the file just created is removed,
    // so nothing is left behind.
    if (!file_) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return stream_fail(st::DISKOPENERROR, pattern, errno_text());
    }
    // path_ is set only on success, so Remove unlinks only a file this object created.
    path_ = pattern;
    big_buffer(file_, buffer_);
    return 0;
}

Status WorkFile::Append(std::string_view bytes) {
    if (!file_) return stream_fail(st::DISKWRITERROR, path_, "not open");
    // Unlike ExtFile::Write there is no early return for empty bytes; writing zero bytes still
    // compares equal and succeeds.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return stream_fail(st::DISKWRITERROR, path_, "short write: " + errno_text());
    return 0;
}

Status WorkFile::Rewind() {
    // Must be called between the last Append and the first ReadExact; the flush puts every
    // appended entry into the file before reading starts.
    if (!file_) return stream_fail(st::DISKWRITERROR, path_, "not open");
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        return stream_fail(st::DISKWRITERROR, path_, "short write: " + errno_text());
    return 0;
}

Status WorkFile::ReadExact(char* buffer, std::size_t length) {
    // With no open file this returns 131 without raising anything.
    if (!file_) return st::FILE_IO;
    const std::size_t n = std::fread(buffer, 1, length, file_);
    if (n == length) return 0;
    // 1 comes only when nothing at all was read at the end; a partial entry at the end counts as a
    // short read.
    if (n == 0 && std::feof(file_)) return 1;
    return stream_fail(st::FILE_IO, path_, "short read");
}

void WorkFile::Remove() {
    // With no file and no path this does nothing, so it may be called again; a failed unlink is
    // ignored.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

// The reject file and log are closed but stay on disk.
RejectFile::~RejectFile() { (void)Close(); }

void RejectFile::Prepare(const std::string& input, std::string_view header, bool lines) {
    (void)Close();
    // The count is reset and the old files are deleted here, so a run that refuses nothing leaves
    // no reject files behind.
    count_ = 0;
    lines_ = lines;
    header_ = std::string(header);
    const bool standard = StandardStreamOf(internal::Desc(input)) != ExtStream::None;
    // Any standard stream uses the stem "stdin" without a folder, so its files go to the current
    // folder; "/in/x.csv" gives "/in/x.rejects.csv" and "/in/x.rejects.log", "data" gives
    // "data.rejects".
    std::string stem = standard ? std::string("stdin") : input;
    std::string extension;
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t dot = stem.find_last_of('.');
    if (!standard && dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    path_ = stem + ".rejects" + extension;
    log_path_ = stem + ".rejects.log";
    ::unlink(path_.c_str());
    ::unlink(log_path_.c_str());
}

Status RejectFile::Add(std::uint64_t line, std::string_view raw, std::string_view reason) {
    // Both files are opened at the first refusal; when either fails, the error names the reject
    // file if it did not open, else the log. The header goes in once, right after opening.
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "wb");
        log_ = std::fopen(log_path_.c_str(), "wb");
        if (!file_ || !log_) return stream_fail(st::DISKWRITERROR, file_ ? log_path_ : path_, errno_text());
        if (!header_.empty() && std::fwrite(header_.data(), 1, header_.size(), file_) != header_.size())
            return stream_fail(st::DISKWRITERROR, path_, "short write");
    }
    // The count rises before the writes, so a refusal whose write fails is still counted.
    ++count_;
    bool ok = std::fwrite(raw.data(), 1, raw.size(), file_) == raw.size();
    // A last line without its end gets one, so the next refusal starts a line.
    if (ok && lines_ && (raw.empty() || (raw.back() != '\n' && raw.back() != '\r')))
        ok = std::fwrite("\r\n", 1, 2, file_) == 2;
    const std::string entry = "Line " + std::to_string(line) + ": " + std::string(reason) + "\r\n";
    ok = ok && std::fwrite(entry.data(), 1, entry.size(), log_) == entry.size();
    if (!ok) return stream_fail(st::DISKWRITERROR, path_, "short write");
    return 0;
}

void RejectFile::Note(std::string_view text) {
    // Before the first Add has opened the log, notes are dropped; write failures are ignored.
    if (!log_) return;
    const std::string line = std::string(text) + "\r\n";
    (void)std::fwrite(line.data(), 1, line.size(), log_);
}

Status RejectFile::Close() {
    Status status = 0;
    // Both files are closed even when the first fails; the first failure is reported, always with
    // the reject file's path as detail.
    for (std::FILE** f : {&file_, &log_}) {
        if (!*f) continue;
        if (std::fclose(*f) != 0 && status == 0) status = stream_fail(st::DISKWRITERROR, path_, errno_text());
        *f = nullptr;
    }
    return status;
}

}  // namespace mq::transfer
