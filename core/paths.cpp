// Paths: joining, splitting, resolving, case-insensitive lookup, folders.
//
// The text operations work on std::string copies with `/` separators and
// push their result on the string area; the file-system operations go
// through PathLocate so that names written in any case find their file.
#include "core/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <filesystem>

#include "core/environ.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::core {
namespace {

// Fourteen types, numbered 1 to 14 by FileTypeExtension and PathWithType. DAT appears at both 4
// and 5.
constexpr std::string_view kFileTypes = "PPN,PAN,STP,DAT,DAT,PDC,PRX,KWA,PMT,PDF,TXT,PDI,HLP,CFG";
// The leading empty item makes index 0 give an empty extension.
constexpr std::string_view kWorkTypes = ",FD,DIR,NDX,TMP,TXT";

// The lower-case forms, reached by adding 128 to the index in WorkExtension.
constexpr std::array<std::string_view, 6> kWorkLower = {"", "fd", "dir", "ndx", "tmp", "txt"};
static_assert(kWorkLower.size() == 6);

std::string slashes(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// True for a letter followed by a colon, such as "C:" or "c:x".
bool has_drive(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// A std::string pushed on the area; 146 beyond 65,535 bytes.
StrDesc push(const std::string& s) {
    // A failed area push comes back as an error descriptor carrying the area's status.
    if (s.size() > kNone) return StrError(st::STRINGTOOLONG);
    if (const Status c = AreaPush(StrMake(s.data(), static_cast<std::uint16_t>(s.size()))))
        return StrError(c);
    return AreaTop();
}

// As push, refusing a path that reaches the length limit.
StrDesc push_path(const std::string& s) {
    // A path equal to kPathLimit is refused as well as a longer one.
    if (s.size() >= kPathLimit) return StrError(st::BADINPUTDATA);
    return push(s);
}

// An empty folder gives the name alone. A slash is added only when neither side already has one at
// the join.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || (!name.empty() && name.front() == '/')) return folder + name;
    return folder + "/" + name;
}

// The last folder of a path removed; the root and a drive stay.
std::string drop_last_folder(std::string b) {
    const std::size_t keep = has_drive(b) ? 2 : 0;
    while (b.size() > keep + 1 && b.back() == '/') b.pop_back();
    const std::size_t slash = b.rfind('/');
    if (slash == std::string::npos || slash < keep) return b.substr(0, keep);
    if (slash == keep) return b.substr(0, keep + 1);  // "/" or "C:/"
    return b.substr(0, slash);
}

bool exists(const std::string& p) {
    struct stat sb {};
    // Uses lstat, so a symbolic link whose target is missing still counts as existing.
    return ::lstat(p.c_str(), &sb) == 0;
}

// The entry of `folder` equal to `name` without case, the first in byte
// order when several are; empty when none is.
std::string match_entry(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        // When several names match, such as "Data" and "DATA", the smallest in byte order ("DATA")
        // is kept. The result then does not depend on readdir's order.
        if (best.empty() || best > e->d_name) best = e->d_name;
    }
    ::closedir(dir);
    return best;
}

// Tries the exact path first. Otherwise it walks the components, keeping those that exist as
// written and replacing others with their case-insensitive match. Empty components from "//" are
// dropped. With "/data/rep.PPN" on disk, "/Data/REP.ppn" gives "/data/rep.PPN".
std::string locate(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    std::string cur;
    std::size_t at = 0;
    if (path.front() == '/') {
        cur = "/";
        at = 1;
    }
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string comp = path.substr(at, end - at);
        if (!comp.empty()) {
            const std::string exact = join(cur, comp);
            if (comp == "." || comp == ".." || exists(exact)) {
                cur = exact;
            } else {
                const std::string found = match_entry(cur, comp);
                if (found.empty()) {
                    // Nothing matches: the rest stays as written.
                    return join(cur, path.substr(at));
                }
                cur = join(cur, found);
            }
        }
        if (end == path.size()) break;
        // With a trailing separator, the next pass finds an empty component and stops, so "dir/"
        // stays "dir/".
        if (end + 1 == path.size()) cur += '/';  // keep a trailing separator
        at = end + 1;
    }
    return cur;
}

// A name made of the process number, a counter and the clock, with no full
// stop: the shape the temporary names need.
std::string generated_name() {
    // The counter rises on every call, so names made in the same second still differ. The result
    // is "mq" followed by nine hex digits.
    static unsigned counter = 0;
    ++counter;
    const unsigned long mix = (static_cast<unsigned long>(::getpid()) << 12) ^
                              static_cast<unsigned long>(std::time(nullptr) & 0xFFFFF) ^ (counter * 2654435761u);
    char buf[32];
    std::snprintf(buf, sizeof buf, "mq%06lx%03x", mix & 0xFFFFFF, counter & 0xFFF);
    return buf;
}

StrDesc temp_in(const std::string& folder, StrDesc extension) {
    if (const Status c = StrCheck(extension)) return StrError(c);
    std::string name = generated_name();
    const std::string ext = slashes(extension.view());
    // "txt" and ".txt" both give "name.txt"; an empty extension adds none.
    if (!ext.empty()) name += ext.front() == '.' ? ext : "." + ext;
    const std::string path = join(folder, name);
    if (path.size() >= kPathLimit) return StrError(FileFail(st::BADINPUTDATA, Lit(path)));
    // A file already at the generated path is removed, so the returned name starts with no file
    // behind it.
    if (exists(path)) (void)std::remove(path.c_str());
    return push(path);
}

}  // namespace

Status FileFail(Status code, StrDesc detail, bool silent) {
    // Returns code unchanged in every case. It raises the status and records the detail only when
    // the call is not silent, the code is 128 or above, and no earlier status is pending, so the
    // first failure's detail is the one kept.
    if (silent || code < 128 || LastStatus() != 0) return code;
    (void)Raise(mod::Streams, code);
    (void)SetErrorDetail(code, StrCheck(detail) ? Lit("") : detail);
    return code;
}

StrDesc FileTypeList() { return Lit(kFileTypes); }

// For example, 1 gives "PPN"; values outside 1 to 14 give "".
StrDesc FileTypeExtension(int index) {
    if (index < 1 || index > 14) return Lit("");
    return ListItem(Lit(kFileTypes), ',', index);
}

StrDesc WorkExtension(int index) {
    // For example, 2 gives "DIR" and 130 gives "dir"; 0 and 128 both give "".
    const bool lower = index >= 128;
    const int i = lower ? index - 128 : index;
    if (i < 0 || i >= static_cast<int>(kWorkLower.size())) return Lit("");
    return lower ? Lit(kWorkLower[static_cast<std::size_t>(i)]) : ListItem(Lit(kWorkTypes), ',', i + 1);
}

Status PathCheck(StrDesc name) {
    if (const Status c = StrCheck(name)) return c;
    if (name.length >= kPathLimit) return st::BADINPUTDATA;
    // A NUL byte would cut the name short at the system call: refuse it.
    if (name.length && std::memchr(name.data, 0, name.length)) return st::BADINPUTDATA;
    return st::OK;
}

StrDesc PathSlashes(StrDesc path) {
    if (StrCheck(path)) return path;
    return push(slashes(path.view()));
}

StrDesc PathJoin(StrDesc folder, StrDesc name) {
    if (StrCheck(folder)) return folder;
    if (StrCheck(name)) return name;
    return push_path(join(slashes(folder.view()), slashes(name.view())));
}

bool PathHasFolder(StrDesc path) {
    if (StrCheck(path)) return false;
    const std::string_view v = path.view();
    return has_drive(v) || v.find_first_of("/\\") != std::string_view::npos;
}

// Splits the path into drive, folder, name before the last dot and extension after it, then joins
// the parts requested in the bit mask. "C:/a/b.c.txt" splits into "C:", "/a", "b.c" and "txt".
// Drive|Folder|Name gives "C:/a/b.c".
StrDesc PathPart(StrDesc path, int parts) {
    if (StrCheck(path)) return path;
    const std::string s = slashes(path.view());
    const std::size_t drive_len = has_drive(s) ? 2 : 0;
    const std::string rest = s.substr(drive_len);
    const std::size_t slash = rest.rfind('/');
    std::string folder;
    // A file directly under the root keeps "/" as its folder.
    if (slash != std::string::npos) folder = slash == 0 ? "/" : rest.substr(0, slash);
    const std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);

    std::string out;
    if (parts & part::Drive) out += s.substr(0, drive_len);
    if (parts & part::Folder) out += folder;
    if (parts & part::Name) {
        // Adds the separator only when the folder lacks one, so the root "/" is not doubled.
        if ((parts & part::Folder) && !folder.empty() && out.back() != '/') out += '/';
        out += name;
    }
    if (parts & part::Extension) {
        // With other parts, the extension gets its dot, and only if the name had one. Asked for
        // alone, it comes back without the dot.
        if (parts != part::Extension) {
            if (dot != std::string::npos) out += "." + ext;
        } else {
            out += ext;
        }
    }
    return push(out);
}

StrDesc PathWithType(StrDesc name, int index) {
    if (StrCheck(name)) return name;
    if (index < 1 || index > 14) return StrError(st::BADINPUTDATA);
    // Always appends, even after an existing extension: "rep.x" with 1 gives "rep.x.PPN".
    return push_path(slashes(name.view()) + "." + std::string(FileTypeExtension(index).view()));
}

StrDesc PathResolve(StrDesc base, StrDesc relative) {
    if (StrCheck(base)) return base;
    if (StrCheck(relative)) return relative;
    std::string b = slashes(base.view());
    std::string r = slashes(relative.view());
    // Each leading "../" drops one folder from base. Base "/a/b/c" with "../../x" gives "/a/x".
    for (;;) {
        if (r.rfind("../", 0) == 0) {
            r.erase(0, 3);
        } else if (r == "..") {
            r.clear();
        } else {
            break;
        }
        b = drop_last_folder(b);
    }
    std::string joined = r.empty() ? b : join(b, r);
    // Erasing two of the three characters leaves one slash, so "a/./b" becomes "a/b".
    for (std::size_t p; (p = joined.find("/./")) != std::string::npos;) joined.erase(p, 2);
    return push_path(joined);
}

StrDesc PathLocate(StrDesc name) {
    if (const Status c = PathCheck(name)) return StrError(c);
    return push(locate(slashes(name.view())));
}

bool PathExists(StrDesc name) {
    if (PathCheck(name)) return false;
    // An invalid name gives false rather than an error.
    return exists(locate(slashes(name.view())));
}

Status FolderCreate(StrDesc path) {
    if (const Status c = PathCheck(path)) return FileFail(c, path);
    const std::string s = slashes(path.view());
    // A bare name with no separator is refused.
    if (s.find('/') == std::string::npos) return FileFail(st::BADINPUTDATA, path);
    const std::string where = locate(s);
    std::error_code ec;
    std::filesystem::create_directories(where, ec);
    // Parents are created as needed. An existing directory counts as success, but an existing file
    // at the path fails.
    if (ec || !std::filesystem::is_directory(where, ec)) return FileFail(st::FILE_IO, path);
    return st::OK;
}

StrDesc TempName(StrDesc extension) {
    AreaGuard guard;
    // Creates the temporary name in the current folder.
    const StrDesc here = CurrentFolder();
    if (StrCheck(here)) return here;
    const std::string folder(here.view());
    return guard.Keep(temp_in(folder, extension));
}

StrDesc TempPath(StrDesc extension) {
    AreaGuard guard;
    // Uses TEMP first, then TMPDIR, then /tmp.
    std::string folder(EnvGet(Lit("TEMP")).view());
    if (folder.empty()) folder = std::string(EnvGet(Lit("TMPDIR")).view());
    if (folder.empty()) folder = "/tmp";
    return guard.Keep(temp_in(slashes(folder), extension));
}

StrDesc CurrentFolder() {
    char buf[4096];
    // A current folder longer than the 4096-byte buffer makes getcwd fail, which is reported as
    // FILE_IO.
    if (!::getcwd(buf, sizeof buf)) return StrError(FileFail(st::FILE_IO, Lit(".")));
    return push(buf);
}

Status ChangeFolder(StrDesc path) {
    if (const Status c = PathCheck(path)) return FileFail(c, path);
    // Goes through locate, so a folder written in the wrong case is still entered.
    const std::string where = locate(slashes(path.view()));
    if (where.empty() || ::chdir(where.c_str()) != 0) return FileFail(st::FILE_NOT_FOUND, path);
    return st::OK;
}

}  // namespace mq::core
