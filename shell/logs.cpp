// The application log: log lines, error blocks and the start-up trace switch.
//
// Every write opens the file, appends and closes it again, so the log is
// complete on disk whatever happens to the process afterwards and several
// instances of the program can share one log file.
#include "shell/logs.h"

#include <ctime>
#include <string>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/environ.h"
#include "data/dates.h"
#include "lang/variables.h"
#include "shell/help.h"

namespace mq::shell {
namespace {

using namespace mq::core;

constexpr std::string_view kBlockHead = "*****************************\r\n Date:%s - Time:%s - User:%s\r\n";
constexpr std::string_view kBlockTail = "\r\n**********************\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// The about box the trace switch keeps until the display is up.
bool g_about_pending = false;

// The text a log entry shows for `text`: itself, or "Error #<code>" for an
// error descriptor. On the area.
StrDesc entry_text(StrDesc text) {
    if (const Status c = StrCheck(text)) return StrFormat(32, Lit("Error #%u"), {unsigned{c}});
    return text;
}

// Appends the pieces to the file in one open. 0, or 164 recorded in Streams
// with the path as detail when the file cannot be opened.
Status append_pieces(StrDesc path, std::initializer_list<StrDesc> pieces) {
    const std::uint16_t slot = StreamOpen(path, oflag::Read + oflag::Silent);
    if (StreamFailed(slot)) return FileFail(st::FILE_NOT_FOUND, path);
    Status status = st::OK;
    for (const StrDesc piece : pieces) {
        if (StrCheck(piece) || piece.empty()) continue;
        if (StreamWrite(slot, kAtEnd, piece) != st::OK) status = st::FILE_IO;
    }
    (void)StreamClose(slot);
    return status == st::OK ? st::OK : FileFail(status, path);
}

// The current local time as HH:MM:SS. On the area.
StrDesc time_now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return StrCopy(Lit("00:00:00"));
    return StrFormat(16, Lit("%02d:%02d:%02d"), {local.tm_hour, local.tm_min, local.tm_sec});
}

// The database user name: the third item of the connection values.
StrDesc user_name() { return Normalise(ListItem(EnvValue(env::Connection), ',', 3)); }

// The database layer's trace lines go to the log at their level.
}  // namespace

StrDesc LogPath() {
    AreaGuard guard;
    const StrDesc stored = StoreGet(lists::Messages, msgitem::LogPath);
    if (stored.ok() && !stored.empty()) return guard.Keep(StrCopy(stored));
    return guard.Keep(StrConcat(core::AppPrefix(), Lit("log.txt")));
}

Status LogRestart(StrDesc path) {
    if (const Status c = StrCheck(path)) return c;
    AreaGuard guard;
    // A copy: the path may be a view into the store that StoreSet moves.
    const StrDesc copy = StrCopy(path);
    if (const Status c = StoreSet(lists::Messages, msgitem::LogPath, copy)) return c;
    (void)FileDelete(copy);
    return st::OK;
}

void LogLine(StrDesc text, int level_mask) {
    const int levels = lang::SysGet(lang::sys::TRACE) & 0xFF;
    if ((level_mask & levels) == 0) return;
    AreaGuard guard;
    (void)append_pieces(LogPath(), {entry_text(text), Lit(kLineEnd)});
}

Status LogErrorBlock(StrDesc text, StrDesc path) {
    AreaGuard guard;
    const StrDesc file = (path.ok() && !path.empty()) ? path : LogPath();
    if (const Status c = StrCheck(file)) return c;
    const StrDesc date = data::DateDisplay(data::DateText(data::DateFromInt(data::DateToday())), 2);
    const StrDesc head = StrFormat(kNone, Lit(kBlockHead), {date, time_now_text(), user_name()});
    if (const Status c = StrCheck(head)) return c;
    return append_pieces(file, {head, entry_text(text), Lit(kBlockTail)});
}

Status TraceSwitch(bool about_later) {
    const auto trace = static_cast<std::uint16_t>(lang::SysGet(lang::sys::TRACE));
    if ((trace & 256) == 0 || (trace & 1) == 0) return st::OK;
    AreaGuard guard;
    if ((trace & 16) == 0) {
        g_about_pending = about_later;
        if (!about_later) ShowAbout(AboutPrecisionText());
        return st::OK;
    }
    (void)LogRestart(Lit("log.txt"));
    LogLine(EnvValue(env::Language), 1);
    return st::UNNAMED;
}

void ShowPendingAbout() {
    if (!g_about_pending) return;
    g_about_pending = false;
    AreaGuard guard;
    ShowAbout(AboutPrecisionText());
}

}  // namespace mq::shell
