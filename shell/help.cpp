// The about box, help files and help topics.
//
// Help topics are read straight from the file, one classed line at a time,
// so a large help file costs no string-store items; only the chosen topic's
// lines are kept.
#include "shell/help.h"

#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "core/environ.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/text.h"
#include "shell/programs.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// The fixed values of the about box.
constexpr std::string_view kAboutYear = "2017";
constexpr std::string_view kAboutVersion = "2.20";
constexpr std::string_view kAboutPlatform = "linux";
constexpr std::string_view kAboutBuild = "1700";

// The running program's path, from the process's own link.
std::string program_path() {
    // readlink does not add a terminating NUL, so the string is built from the returned length,
    // and the buffer's last byte is never filled. A failed read (-1) or an empty link gives an
    // empty path, which the about box then shows as empty.
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// The first existing path among `name` in each of the two help folders;
// empty when none exists. On the area.
StrDesc find_in_help_folders(StrDesc name) {
    // Only the value handed to guard.Keep is meant to outlive this guard; the joined and located
    // paths made along the way are scratch.
    AreaGuard guard;
    const bool absolute = name.length > 0 && (name.data[0] == '/' || name.data[0] == '\\');
    const std::array<StrDesc, 2> folders = {EnvValue(env::DefaultFolder), EnvValue(env::HelpFolder)};
    for (const StrDesc folder : folders) {
        const StrDesc candidate = (absolute || folder.empty()) ? name : PathJoin(folder, name);
        // A join that failed (an error descriptor) or a path that does not exist moves on to the
        // next folder instead of ending the search.
        if (StrCheck(candidate) || !PathExists(candidate)) continue;
        StrDesc found = PathLocate(candidate);
        if (StrCheck(found)) continue;
        // A located name without a folder part is joined to the current folder, so the caller gets
        // a path that carries its folder.
        if (!PathHasFolder(found)) found = PathJoin(CurrentFolder(), found);
        return guard.Keep(found);
    }
    // Empty, not an error, means not found; HelpPath and HelpIndex test for empty to try their
    // next choice.
    return guard.Keep(Lit(""));
}

}  // namespace

std::string UrlEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The text is converted from code page 1252 to UTF-8 first, so a non-ASCII character becomes
    // several escaped bytes: é (0xE9) becomes C3 A9, written %C3%A9.
    const std::string utf8 = platform::Cp1252ToUtf8(text);
    std::string out;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble goes first, then the low one. A blank, 0x20, gives kHex[2] and
            // kHex[0], so %20.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

StrDesc AboutPrecisionText() {
    // The current value of the _PRECIS system variable, formatted in decimal.
    return StrFormat(16, Lit("%d"), {int{lang::SysGet(lang::sys::PRECIS)}});
}

void ShowAbout(StrDesc text) {
    AreaGuard guard;
    const std::string program = program_path();
    // A text argument that is an error descriptor is replaced by an empty string so the box still
    // appears; if the whole format fails, message 76 itself is shown unformatted.
    const StrDesc shown = StrFormat(kNone, Msg(76),
                                    {Lit(kAboutYear), EnvValue(env::AppDescrip), Lit(kAboutVersion),
                                     Lit(kAboutPlatform), EnvValue(env::Language), StrCheck(text) ? Lit("") : text,
                                     Lit(kAboutBuild), Lit(program), AppFolder(folder::Default),
                                     AppFolder(folder::Data)});
    (void)ShowMessage(StrCheck(shown) ? Msg(76) : shown, Msg(75), box::Info);
}

StrDesc HelpPath(StrDesc name) {
    // An error descriptor passed in is returned as it is, so a failed string can be handed on and
    // tested once by the caller.
    if (StrCheck(name)) return name;
    AreaGuard guard;
    const StrDesc file = name.empty() ? StrConcat(core::AppPrefix(), Lit("HELP.HLP")) : name;
    if (const Status c = StrCheck(file)) return StrError(c);
    StrDesc found = find_in_help_folders(file);
    // The language name is tried only when both folders failed under the plain name and
    // LocalizedName gives a different name, so the same search is not run twice. An error from the
    // first search skips this and is returned.
    if (found.ok() && found.empty()) {
        const StrDesc localized = LocalizedName(file, EnvValue(env::Language));
        if (localized.ok() && !StrEquals(localized, file)) found = find_in_help_folders(localized);
    }
    return guard.Keep(found);
}

Status HelpTopicText(StrDesc name, int topic, StrDesc* title, StrDesc* text) {
    if (const Status c = StrCheck(name)) return c;
    AreaGuard guard;
    const auto absent = [&]() {
        const StrDesc detail = StrFormat(kNone, Lit("%s,%d"), {name, topic});
        return FileFail(st::FILE_NOT_FOUND, StrCheck(detail) ? name : detail);
    };
    const StrDesc path = HelpPath(name);
    // A negative topic, a path that failed and a file not found all give the same not-found
    // status, with name,topic as detail, for example MYHELP.HLP,12.
    if (StrCheck(path) || path.empty() || topic < 0) return absent();
    const std::uint16_t slot = StreamOpen(path, oflag::NoUpdate + oflag::Silent + oflag::Definition);
    // A file that cannot be opened is reported the same way as one that is missing.
    if (StreamFailed(slot)) return absent();
    std::string head;
    std::string body;
    bool found = false;
    bool first_body = true;
    Status status = st::OK;
    for (;;) {
        // Each line gets its own guard, so its storage is released before the next read. What must
        // survive is copied into head and body, which are std::string and outlive the guard.
        AreaGuard line_guard;
        const StrDesc line = StreamReadLine(slot);
        if (StrCheck(line)) break;
        const ClassedLine cl = ClassifyLine(line, kHelpLineKind);
        // Lines of other topics are skipped without stopping, so a topic's lines need not be next
        // to each other in the file.
        if (cl.line_class != topic) continue;
        if (!found) {
            head.assign(cl.data.view());
            found = true;
            continue;
        }
        // CR LF goes between body lines, not after the last: lines a, b, c give a\r\nb\r\nc.
        if (!first_body) body.append("\r\n");
        first_body = false;
        body.append(cl.data.view());
        // This is checked after each append. Once the body no longer fits a string descriptor,
        // reading stops, and the status is later recorded against the path.
        if (body.size() > kNone) {
            status = st::STRINGTOOLONG;
            break;
        }
    }
    (void)StreamClose(slot);
    // The stream is closed before any status is returned, so every path after a successful open
    // releases its slot.
    if (status != st::OK) return FileFail(status, path);
    if (!found) return absent();
    // The results enter the string store only now, once, from the gathered std::strings; a failed
    // copy is reported as out of memory.
    StrDesc t = StrCopy(Lit(head));
    StrDesc b = StrCopy(Lit(body));
    if (StrCheck(t) || StrCheck(b)) return FileFail(st::OUTOFMEMORY, path);
    // Both results are kept past the guard together. The outputs are written only after that
    // succeeds, so on any failure *title and *text are left unchanged.
    if (const Status c = guard.KeepMany({&t, &b})) return c;
    *title = t;
    *text = b;
    return st::OK;
}

Status HelpTopic(StrDesc name, int topic) {
    AreaGuard guard;
    // title and text live on this call's area and are dropped with the guard once the box has been
    // shown.
    StrDesc title{};
    StrDesc text{};
    if (const Status c = HelpTopicText(name, topic, &title, &text)) return c;
    (void)ShowMessage(text, title, box::Info);
    return st::OK;
}

Status HelpIndex(StrDesc prefix) {
    if (const Status c = StrCheck(prefix)) return c;
    AreaGuard guard;
    const StrDesc own = StrConcat(prefix, Lit("index.html"));
    if (const Status c = StrCheck(own)) return c;
    // Each later step runs only when the one before found nothing without error; an error from any
    // step is returned at the StrCheck below.
    StrDesc found = HelpPath(own);
    if (found.ok() && found.empty()) found = HelpPath(Lit("index.html"));
    if (found.ok() && found.empty()) {
        // The last search: the current folder, then the documents folder.
        found = FileFindIn(AppFolder(folder::Docs), Lit("index.html"));
        if (found.ok() && !found.empty() && !PathHasFolder(found)) found = PathJoin(CurrentFolder(), found);
    }
    if (const Status c = StrCheck(found)) return c;
    // Not finding an index is not an error: the name looked for is shown, and success is returned.
    if (found.empty()) {
        (void)ShowMessage(StrJoin(Msg(72), Lit("\r\n"), own), Msg(71), box::Info);
        return st::OK;
    }
    // The path is wrapped in double quotes so that a path with blanks reaches the viewer as one
    // argument.
    return ViewerRun(2, StrWrap(found, '"'));
}

Status HelpVerb(StrDesc argument) {
    if (const Status c = StrCheck(argument)) return c;
    AreaGuard guard;
    // Any non-blank argument, whatever it says, opens the about box.
    if (!StrTrim(argument).empty()) {
        ShowAbout(AboutPrecisionText());
        return st::OK;
    }
    const StrDesc name = EnvValue(env::AppName);
    const std::uint16_t colon = StrFindChar(name, 0, ':');
    // This is the part after the first colon, trimmed: the name "Sales: Stock Control" gives
    // "Stock Control". Without a colon (kNone from StrFindChar) it is empty, and the index is used
    // instead.
    const StrDesc part = colon == kNone ? Lit("") : StrTrim(StrSub(name, colon + 1));
    const std::string address = HelpAddress();
    if (!address.empty() && part.ok() && !part.empty()) {
        const std::string page = address + UrlEscape(part.view());
        // Two bytes are left for the quotes StrWrap adds, so the wrapped page still fits a
        // descriptor.
        if (page.size() > kNone - 2) return FileFail(st::STRINGTOOLONG, Lit(address));
        return ViewerRun(2, StrWrap(Lit(page), '"'));
    }
    return HelpIndex(core::AppPrefix());
}

}  // namespace mq::shell
