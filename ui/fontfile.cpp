// The font file KWFONT.PPN and the FontSet verb.
#include "ui/fontfile.h"

#include <string>
#include <vector>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "ui/choose.h"
#include "ui/geometry.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

// The font file's path: as named, else in the default folder; empty when
// neither exists.
std::string font_path(StrDesc file) {
    // The guard scopes the string-area results of the path calls; the found path is copied into a
    // std::string so it is still valid after the guard ends.
    core::AreaGuard guard;
    if (core::PathExists(file)) return std::string(core::PathLocate(file).view());
    // A name that already carries a folder is looked for only where it names and is never tried in
    // the default folder.
    if (core::PathHasFolder(file)) return {};
    const StrDesc there = core::PathJoin(core::EnvValue(core::env::DefaultFolder), file);
    // A failed join is not tried as a path, so the result is then empty.
    if (there.ok() && core::PathExists(there)) return std::string(core::PathLocate(there).view());
    return {};
}

// The length is clamped to 65534 so it fits the descriptor's 16-bit length.
StrDesc view(const std::string& s) { return core::StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 65534))); }

// The file's lines that hold anything.
Status font_lines(StrDesc file, std::string& path, std::vector<std::string>& lines) {
    path = font_path(file);
    if (path.empty()) return core::FileFail(core::st::FILE_NOT_FOUND, file);
    core::AreaGuard guard;
    // The whole file is read as one text with its lines joined by newlines, then split here again.
    const StrDesc text = core::FileReadJoined(view(path), core::Lit("\n"));
    if (const Status c = core::StrCheck(text)) return c;
    std::string_view rest = text.view();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        // The last line may have no newline; npos then consumes the rest.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines of only spaces and tabs are dropped, so "first line" means the first line holding
        // anything, e.g. "\r\n12;8;BOLD;Arial\r\n" gives one line, "12;8;BOLD;Arial".
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    return core::st::OK;
}

}  // namespace

Status FontFileLoad(StrDesc file) {
    if (const Status c = core::StrCheck(file)) return c;
    std::string path;
    std::vector<std::string> lines;
    if (const Status s = font_lines(file, path, lines)) return s;
    if (lines.empty()) return core::FileFail(core::st::BADINPUTDATA, view(path));
    core::AreaGuard guard;
    const StrDesc first = view(lines.front());
    // Height and width are the first and second ';' items; only the height is checked here, and
    // FontPush changes the cell size only when both are positive.
    const int height = core::StrToInt(core::ListItem(first, ';', 1));
    const int width = core::StrToInt(core::ListItem(first, ';', 2));
    if (height <= 0) {
        (void)core::SetErrorDetail(core::st::BADINPUTDATA, view(path + ": the first line \"" + lines.front() +
                                                                 "\" is no height;width;BOLD;face"));
        return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    }
    // The third item, converted by StrCase, is searched for BOLD; bold gives weight 700, anything
    // else 400.
    const bool bold = core::StrFind(core::StrCase(core::ListItem(first, ';', 3), true), core::Lit("BOLD")) != core::kNone;
    StrDesc face = core::StrTrim(core::ListItem(first, ';', 4));
    // A face that is too long is replaced by an empty face, not cut.
    if (face.length >= kFaceLimit) face = core::Lit("");
    (void)FontPush(static_cast<std::int16_t>(height), static_cast<std::int16_t>(width), bold ? 700 : 400, face.view());
    return core::st::OK;
}

Status FontSet(StrDesc file) {
    if (const Status c = core::StrCheck(file)) return c;
    std::string path;
    std::vector<std::string> lines;
    if (const Status s = font_lines(file, path, lines)) return s;
    // A file with no non-blank lines has nothing to offer, so nothing is shown and nothing is
    // written.
    if (lines.empty()) return core::st::OK;
    core::AreaGuard guard;
    std::string offered;
    for (const std::string& line : lines) {
        // A line holding a comma is offered in quotes, as one item.
        const StrDesc item = line.find(',') == std::string::npos ? view(line) : core::StrQuote(view(line), '"');
        if (!offered.empty()) offered += ',';
        // If quoting fails, the line is offered as it stands.
        offered.append(item.ok() ? item.view() : std::string_view(line));
    }
    const std::uint16_t choice = ChooseFromList(core::Lit("Font"), view(offered), choose::NewWindow);
    // Any result other than kNoList means the list window exists, so it is removed before the file
    // is touched.
    if (choice != kNoList) DestroyTopWindow();
    // Choices are 1-based; 0 or a number past the list leaves the file unchanged.
    if (choice == 0 || choice == kNoList || choice > lines.size()) return core::st::OK;
    std::string out = lines[choice - 1];
    // For lines A, B, C and choice 2 the file becomes "B\r\nA\r\nC\r\n"; blank lines from the old
    // file are not written back.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i + 1 != choice) out += "\r\n" + lines[i];
    out += "\r\n";
    return core::FileWrite(view(path), core::kReplace, view(out));
}

}  // namespace mq::ui
