// Configuration files: running them, the start-up list, the language
// variables file and writing assignments back.
#include "shell/config.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/environ.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// Adds "File: name line: n" to the detail of a failure in a file's line;
// the failing module has recorded the code already (else Streams does).
Status fail_at(Status code, StrDesc file, int line) {
    // The caller's module records the failure code itself; when no status is pending yet, Streams
    // records it here instead, and the negated flag tells SetErrorDetail whether a detail from the
    // failing module already exists.
    const bool first = LastStatus() == 0;
    if (first) (void)RaiseStatus(1, mod::Streams, code, code);
    const std::string where = "File: " + std::string(file.view()) + " line: " + std::to_string(line);
    return SetErrorDetail(code, Lit(where), !first);
}

// The file a configuration name refers to: the name itself (current
// folder), else the name in the default folder; empty when neither exists.
StrDesc locate(StrDesc name) {
    if (FileExists(name) == st::OK) return name;
    // A name that already names a folder is not looked for in the default folder, so a missing
    // file there gives an empty result.
    if (PathHasFolder(name)) return Lit("");
    const StrDesc in_default = PathJoin(EnvValue(env::DefaultFolder), name);
    if (StrCheck(in_default) == st::OK && FileExists(in_default) == st::OK) return in_default;
    return Lit("");
}

// Runs a text of lines separated by LF; each line break counts as a
// semicolon. Lines are executed one at a time so that a failure can name its
// line; a quote left open at a line break joins the next line first.
Status run_lines(StrDesc text, StrDesc file) {
    // `chunk` collects the lines of one statement, joined by semicolons while a quote stays open.
    // `first_line` is the line that statement began on.
    std::string chunk;
    int line = 0;
    int first_line = 1;
    char quote = 0;
    const std::string_view all = text.view();
    std::size_t b = 0;
    // Using `<=` lets text ending in LF yield a final empty piece, and empty text runs one empty
    // line, so the loop runs at least once.
    while (b <= all.size()) {
        std::size_t e = all.find('\n', b);
        if (e == std::string_view::npos) e = all.size();
        const std::string_view piece = all.substr(b, e - b);
        b = e + 1;
        ++line;
        if (chunk.empty() && !quote) first_line = line;
        else chunk.push_back(';');
        chunk.append(piece);
        for (const char c : piece) {
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            }
        }
        // Lines are joined only while more text follows; an unclosed quote at the end of the text
        // is executed as it stands.
        if (quote && b <= all.size()) continue;
        AreaGuard guard;
        // A chunk longer than kNone cannot be passed on as a string descriptor, so it fails with
        // the starting line.
        if (chunk.size() > kNone) return fail_at(st::STRINGTOOLONG, file, first_line);
        if (const Status c = lang::Execute(Lit(chunk))) return fail_at(c, file, first_line);
        chunk.clear();
        quote = 0;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    const std::size_t f = s.find_first_not_of(" \t");
    // A text of only blanks and tabs trims to empty.
    if (f == std::string_view::npos) return {};
    return s.substr(f, s.find_last_not_of(" \t") - f + 1);
}

}  // namespace

Status ConfigRun(StrDesc pattern, std::uint16_t flags) {
    if (const Status c = StrCheck(pattern)) return c;
    AreaGuard guard;
    const StrDesc name = ExpandPlaceholders(StrTrim(pattern));
    if (const Status c = StrCheck(name)) return c;
    // An empty name skips the lookup and falls into the missing-file case below, which is an error
    // only with cfgflag::Required.
    const StrDesc path = name.empty() ? name : locate(name);
    if (path.empty()) return (flags & cfgflag::Required) ? FileFail(st::FILE_NOT_FOUND, name) : st::OK;
    const StrDesc text = FileReadJoined(path, Lit("\n"));
    if (const Status c = StrCheck(text)) return c;
    return run_lines(text, path);
}

Status ConfigRunList(StrDesc list) {
    if (const Status c = StrCheck(list)) return c;
    const int count = ListCount(list, ',');
    for (int i = 1; i <= count; ++i) {
        AreaGuard guard;
        const StrDesc item = StrTrim(ListItem(list, ',', i));
        if (item.empty()) continue;
        const std::uint16_t semi = StrFindChar(item, 0, ';');
        const StrDesc pattern = semi == kNone ? item : StrSub(item, 0, semi);
        // The flags are the number after the semicolon, and a negative value counts as 0. For
        // example, "X.DAT;1" runs X.DAT with cfgflag::Required.
        const int flags = semi == kNone ? 0 : StrToInt(StrSub(item, semi + 1));
        if (const Status c = ConfigRun(pattern, static_cast<std::uint16_t>(flags < 0 ? 0 : flags))) return c;
    }
    // The language variables load only after every listed file ran without error.
    return LangVarsLoad();
}

Status LangVarsLoad() {
    AreaGuard guard;
    const StrDesc file = StrConcat(AppPrefix(), Lit(kLangVarsName));
    const StrDesc path = PathJoin(EnvValue(env::DefaultFolder), file);
    if (const Status c = StrCheck(path)) return c;
    // A missing language file is not an error.
    if (FileExists(path) != st::OK) return 0;
    const StrDesc text = FileReadJoined(path, Lit("\n"));
    if (const Status c = StrCheck(text)) return c;
    const std::string_view all = text.view();
    int line = 0;
    for (std::size_t b = 0; b <= all.size();) {
        std::size_t e = all.find('\n', b);
        if (e == std::string_view::npos) e = all.size();
        const std::string_view raw = trim(all.substr(b, e - b));
        b = e + 1;
        ++line;
        if (raw.empty()) continue;
        AreaGuard line_guard;
        const std::size_t eq = raw.find('=');
        if (eq == std::string_view::npos) return fail_at(st::SINTAXERROR, path, line);
        const std::string name(trim(raw.substr(0, eq)));
        // A copy: the catalog text may live in the store, which assignments change.
        const StrDesc message = StrCopy(Msg(Lit(trim(raw.substr(eq + 1)))));
        if (const Status c = StrCheck(message)) return fail_at(c, path, line);
        Status c = 0;
        if (lang::VarType(Lit(name)) == lang::vt::String) {
            // Assigned directly: a text holding both quote characters could
            // not be written as a quoted literal.
            c = lang::VarAssign(Lit(name), message);
        } else {
            // A number variable whose message text is empty is assigned 0, so the assignment never
            // has an empty right side.
            const std::string assignment = name + "=" + (message.empty() ? std::string("0") : std::string(message.view()));
            c = lang::Execute(Lit(assignment));
        }
        if (c) return fail_at(c, path, line);
    }
    return 0;
}

Status ConfigMerge(StrDesc file, StrDesc assignments) {
    if (const Status c = StrCheck(file)) return c;
    if (const Status c = StrCheck(assignments)) return c;
    AreaGuard guard;
    const StrDesc name = ExpandPlaceholders(StrTrim(file));
    if (const Status c = StrCheck(name)) return c;
    if (name.empty()) return FileFail(st::BADINPUTDATA, name);
    StrDesc path = locate(name);
    // A name found nowhere is written as given, which creates the file in the current folder or
    // the named folder.
    if (path.empty()) path = name;
    // The existing lines are joined with semicolons so each line becomes one list item below.
    const StrDesc existing = FileExists(path) == st::OK ? FileReadJoined(path, Lit(";")) : Lit("");
    if (const Status c = StrCheck(existing)) return c;

    std::vector<std::string> written;
    std::string out;
    const auto seen = [&](std::string_view n) {
        for (const auto& w : written)
            if (w == n) return true;
        return false;
    };
    const auto append = [&](std::string_view n, std::string_view item) {
        written.emplace_back(n);
        if (!out.empty()) out.push_back(';');
        out.append(item);
    };
    const int fresh = ListCount(assignments, ',');
    for (int i = 1; i <= fresh; ++i) {
        AreaGuard item_guard;
        const std::string_view item = trim(ListItem(assignments, ',', i).view());
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        const std::string_view n = trim(item.substr(0, eq));
        // Only the first item of a name counts; a later new item with the same name is skipped.
        if (n.empty() || seen(n)) continue;
        // A bare NAME evaluates NAME itself, so its current value is saved.
        const std::string_view expr = eq == std::string_view::npos ? n : item.substr(eq + 1);
        StrDesc value = lang::EvaluateText(Lit(expr));
        if (const Status c = StrCheck(value)) return c;
        if (lang::VarType(Lit(n)) == lang::vt::String) value = StrQuote(value);
        else if (value.empty()) value = Lit("0");
        if (const Status c = StrCheck(value)) return FileFail(c, Lit(n));
        append(n, std::string(n) + "=" + std::string(value.view()));
    }
    const int old_count = existing.empty() ? 0 : ListCount(existing, ';');
    // Existing items follow the new ones, and a name already written, new or old, is dropped. For
    // example, new "A=1,B" with existing "B=5;C=2;C=3" gives "A=1;B=<current B>;C=2".
    for (int i = 1; i <= old_count; ++i) {
        const std::string_view item = trim(ListItem(existing, ';', i).view());
        if (item.empty()) continue;
        const std::string_view n = trim(item.substr(0, item.find('=')));
        if (seen(n)) continue;
        append(n, item);
    }
    // The whole text must fit one string descriptor, and it is checked before anything is written.
    if (out.size() > kNone) return FileFail(st::STRCONCATERR, path);
    if (const Status c = FileWrite(path, kReplace, Lit(out))) return c;
    // The file is run at once; Required makes a file that vanished after writing an error.
    return ConfigRun(path, cfgflag::Required);
}

}  // namespace mq::shell
