// Starting transactions: the command and its set-up, saved configurations
// and the predefined selector.
#include "transfer/internal/common.h"
#include "transfer/internal/dialogs.h"
#include "transfer/transsetup.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/environ.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/params.h"
#include "lang/variables.h"
#include "transfer/services.h"
#include "transfer/transparams.h"
#include "transfer/transrun.h"

namespace mq::transfer {

namespace {

using namespace mq::core;

// Catalog messages of the set-up.
namespace msg {
// The numbers index the message catalog through Msg. SaveQuestion serves both as the confirm text
// and as the title of the name dialog, and FileName serves as that dialog's field.
inline constexpr int NoData = 7, FileName = 56, SaveQuestion = 97, Selector = 98, UpdateTitle = 99,
                     UpdateField = 100, TableSelection = 85, RelupTitle = 87, FieldsSelection = 96, RelupField = 94;
}  // namespace msg
// One ticked logical field of the fields selector.
constexpr std::string_view kFieldTick = "'%s:':'L1'::1";

// One line of the file: its section and its data.
struct SectionLine {
    // The section number ClassifyLine gave the line. Section 0 holds the FD$ index of names, and
    // section N holds the parameters of the Nth name in that index.
    int section = 0;
    // The rest of the line after its section, a parameter text such as KEY="value".
    std::string data;
};

// The lines of the file; empty when it does not exist.
Status read_lines(const std::string& path, std::vector<SectionLine>* out) {
    // A missing or unreadable file gives no lines and status 0, so the first save starts from an
    // empty list.
    out->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of the CRLF endings write_lines puts, so getline's split on LF leaves clean
        // data.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A guard per line: the classified text lives in the string area only until it is copied
        // into the vector.
        AreaGuard guard;
        const ClassedLine cl = ClassifyLine(internal::Desc(line), 1);
        out->push_back({cl.line_class, std::string(cl.data.view())});
    }
    return 0;
}

// The parameter text of a section: its lines joined with colons.
std::string section_text(const std::vector<SectionLine>& lines, int section) {
    std::string text;
    for (const SectionLine& l : lines) {
        if (l.section != section) continue;
        // Joining with colons gives one parameter text for ParamValue and ParamPushText; e.g. the
        // lines A=1 and B=2 of section 3 give A=1:B=2.
        if (!text.empty()) text += ':';
        text += l.data;
    }
    return text;
}

// The names of FD$ in section 0.
std::vector<std::string> names_of(const std::vector<SectionLine>& lines) {
    std::vector<std::string> names;
    // All section-0 lines are joined first, so FD$ is found whichever line holds it.
    const std::string index = section_text(lines, 0);
    AreaGuard guard;
    const StrDesc list = ParamValue(internal::Desc(index), Lit("FD$"), 1);
    const int n = ListCount(list, ',');
    // Each item is trimmed and unquoted, so FD$="'a','b'" gives the names a and b in order;
    // position i names section i.
    for (int i = 1; i <= n; ++i) names.emplace_back(StrUnquote(StrTrim(ListItem(list, ',', i))).view());
    return names;
}

// A value as a parameter file writes it: in double quotes, or in
// apostrophes when it holds a double quote; false when it holds both.
bool quoted_value(std::string_view value, std::string* out) {
    const bool dq = value.find('"') != std::string_view::npos;
    const bool sq = value.find('\'') != std::string_view::npos;
    if (dq && sq) return false;
    // For example, 5" becomes '5"' and x becomes "x".
    const char q = dq ? '\'' : '"';
    *out = q + std::string(value) + q;
    return true;
}

// Rewrites the file with `lines` (sorted by section, order kept within
// one), through a temporary file renamed over it.
Status write_lines(const std::string& path, std::vector<SectionLine> lines) {
    // stable_sort puts section 0 first and keeps the order lines were added within each section.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const SectionLine& a, const SectionLine& b) { return a.section < b.section; });
    std::string text;
    for (const SectionLine& l : lines) {
        char prefix[8];
        // Each section is written as two padded digits and a space, e.g. section 3 as " 3 ", ahead
        // of the line's data.
        std::snprintf(prefix, sizeof prefix, "%2d ", l.section);
        text += prefix + l.data + "\r\n";
    }
    // Writing to path.new and renaming it over the file leaves the old file whole when the write
    // fails. The stream closes at the end of the block, before the rename.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            (void)Raise(mod::Streams, st::DISKWRITERROR);
            return SetErrorDetail(st::DISKWRITERROR, internal::Desc(temp));
        }
    }
    // A failed rename removes the temporary file and raises the write error with the target path
    // as detail.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        (void)Raise(mod::Streams, st::DISKWRITERROR);
        return SetErrorDetail(st::DISKWRITERROR, internal::Desc(path));
    }
    return 0;
}

// The predefined file as PathLocate finds it, copied out of the string area before the guard frees
// it.
std::string located_path() {
    AreaGuard guard;
    return std::string(PathLocate(PredefinedPath()).view());
}

// The table selector over the file structures: the chosen file, 0 for none.
Status choose_table(int* file) {
    *file = 0;
    const ChooseFn choose = InstalledServices().choose;
    // Without an installed selector no table can be chosen, so the feature is reported as absent.
    if (!choose) return internal::Fail(st::FEATUREREMOVED, "selection list (Table Selection)");
    std::string names;
    // Names are listed in dictionary order, so the 1-based answer of choose is the file number
    // itself.
    for (std::uint16_t i = 1; i <= data::DictFileCount(); ++i) {
        if (!names.empty()) names += ',';
        names += data::DictFileName(i).view();
    }
    if (names.empty()) return internal::Fail(st::BADINPUTDATA, "FILE");
    const int n = choose(Msg(msg::TableSelection), internal::Desc(names));
    if (n <= 0) return st::USER_CANCELED;
    *file = n;
    return 0;
}

// The fields selector: STRUCT$ becomes the ticked fields, or nothing when
// every field stays ticked.
Status choose_fields(int file) {
    AreaGuard guard;
    std::string fields;
    const std::uint16_t n = data::DictFieldCount(static_cast<std::uint16_t>(file));
    for (std::uint16_t i = 1; i <= n; ++i) {
        AreaGuard inner;
        if (!fields.empty()) fields += ',';
        // One ticked entry per field, in field order, so answer item i belongs to field i.
        fields += StrFormat(kNone, Lit(kFieldTick), {data::DictFieldName(static_cast<std::uint16_t>(file), i)}).view();
    }
    const AcceptAnswer a = internal::Ask(Msg(msg::FieldsSelection), internal::Desc(fields), "Fields Selection");
    if (a.status) return a.status;
    // An empty answer with LASTKEY equal to 3 counts as a cancel.
    if (StrTrim(a.values).empty() && lang::SysGet(lang::sys::LASTKEY) == 3) return st::USER_CANCELED;
    std::string chosen;
    bool all = true;
    for (std::uint16_t i = 1; i <= n; ++i) {
        const std::string v = internal::AnswerItem(a.values, i);
        // 1 or Y in any case ticks. With fields A, B and C of file 2 answered 1, 0, Y, STRUCT$
        // becomes A{2},C{2}.
        if (v == "1" || AsciiEqualsNoCase(v, "Y")) {
            if (!chosen.empty()) chosen += ',';
            chosen += std::string(data::DictFieldName(static_cast<std::uint16_t>(file), i).view()) + "{" +
                      std::to_string(file) + "}";
        } else {
            all = false;
        }
    }
    // Everything ticked clears STRUCT$. build_sql_struct only builds its own list when STRUCT$ is
    // empty.
    return TransParamSet(tkey::Struct, all ? Lit("") : internal::Desc(chosen));
}

// Asks for a name until one is taken or the operator gives up.
Status ask_and_save(std::uint16_t mode) {
    // Declining the question saves nothing and is not an error.
    if (!Confirm(Msg(msg::SaveQuestion))) return 0;
    for (;;) {
        AreaGuard guard;
        const AcceptAnswer a = internal::Ask(Msg(msg::SaveQuestion), Msg(msg::FileName), "File Name");
        // Cancelling the name dialog ends without saving and returns 0; other dialog failures pass
        // on.
        if (a.status) return a.status == st::USER_CANCELED ? 0 : a.status;
        const std::string name = internal::AnswerItem(a.values, 1);
        if (name.empty()) return 0;
        const Status s = SaveConfiguration(internal::Desc(name), mode, TransParam(tkey::Target));
        // Only FILE_EXIST, a name that is taken or not allowed, shows the error and asks again.
        if (s != st::FILE_EXIST) return s;
        ShowError(s);
    }
}

}  // namespace

StrDesc PredefinedPath() {
    AreaGuard guard;
    // The application prefix followed by kPredefinedFile, under the default folder; Keep lets it
    // outlive the guard.
    const StrDesc name = StrConcat(AppPrefix(), Lit(kPredefinedFile));
    return guard.Keep(PathJoin(EnvValue(env::DefaultFolder), name));
}

Status PredefinedNames(std::vector<std::string>* names) {
    std::vector<SectionLine> lines;
    // A missing file yields an empty list, not an error.
    if (const Status c = read_lines(located_path(), &lines)) return c;
    *names = names_of(lines);
    return 0;
}

Status SaveConfiguration(StrDesc name, std::uint16_t mode, StrDesc target) {
    if (const Status c = StrCheck(name)) return c;
    const std::string path = located_path();
    std::vector<SectionLine> lines;
    if (const Status c = read_lines(path, &lines)) return c;
    std::vector<std::string> names = names_of(lines);
    const std::string wanted(StrTrim(name).view());
    const bool taken = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return AsciiEqualsNoCase(n, wanted); });
    // The name is compared without regard to case. Commas and quotes are refused because the name
    // goes into FD$'s quoted comma list; all such names report FILE_EXIST.
    if (wanted.empty() || taken || wanted.find_first_of(",'\"") != std::string::npos)
        return internal::Fail(st::FILE_EXIST, wanted);
    if (names.size() >= kMaxConfigurations) return internal::Fail(st::STROUTBOUND, "trans.ppn holds 99 configurations");
    // The new configuration takes the next section: with two names saved, it becomes section 3,
    // its position in FD$.
    const int section = static_cast<int>(names.size()) + 1;
    // Section 0: the index of names, the other lines of it kept.
    std::string index;
    for (const std::string& n : names) index += (index.empty() ? "" : ",") + ("'" + n + "'");
    // The index after the addition, e.g. 'a','b','new'.
    index += (index.empty() ? "" : ",") + ("'" + wanted + "'");
    std::vector<SectionLine> kept;
    for (SectionLine& l : lines) {
        AreaGuard guard;
        // Drops any leftover lines of the new section and the old FD$ line; the other section-0
        // lines are kept.
        if (l.section == section) continue;
        if (l.section == 0 && ParamFind(internal::Desc(l.data), Lit("FD$")).found) continue;
        kept.push_back(std::move(l));
    }
    kept.push_back({0, "FD$=\"" + index + "\""});
    std::string value;
    // The mode is stored as a number, which PredefinedRun requires to be positive.
    kept.push_back({section, std::string(kModeKey) + "=" + std::to_string(mode)});
    const std::string target_text(StrTrim(target).view());
    if (!target_text.empty()) {
        // A value holding both kinds of quote cannot be written, so the save stops before the file
        // is touched.
        if (!quoted_value(target_text, &value)) return internal::Fail(st::BADINPUTDATA, std::string(kTargetKey));
        kept.push_back({section, std::string(kTargetKey) + "=" + value});
    }
    const std::string file(StrTrim(TransParam(tkey::File)).view());
    if (!file.empty()) {
        if (!quoted_value(file, &value)) return internal::Fail(st::BADINPUTDATA, "OPEN$");
        // The FILE parameter is saved under kOpenKey, and PredefinedRun opens it before running.
        kept.push_back({section, std::string(kOpenKey) + "=" + value});
    }
    // Every non-empty transaction parameter is stored under its key name.
    for (std::uint16_t k = 1; k <= tkey::kCount; ++k) {
        const StrDesc v = TransParam(k);
        if (v.empty()) continue;
        if (!quoted_value(v.view(), &value)) return internal::Fail(st::BADINPUTDATA, KeyName(k).view());
        kept.push_back({section, std::string(KeyName(k).view()) + "=" + value});
    }
    return write_lines(path, std::move(kept));
}

Status PredefinedRun(StrDesc name) {
    if (const Status c = StrCheck(name)) return c;
    std::vector<SectionLine> lines;
    if (const Status c = read_lines(located_path(), &lines)) return c;
    const std::vector<std::string> names = names_of(lines);
    // An empty index shows the no-data message and returns OUT_OF_DATA.
    if (names.empty()) {
        (void)ShowMessage(Msg(msg::NoData), Lit(""), box::Info);
        return st::OUT_OF_DATA;
    }
    int chosen = 0;
    const std::string wanted(StrTrim(name).view());
    if (!wanted.empty()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (AsciiEqualsNoCase(names[i], wanted)) chosen = static_cast<int>(i) + 1;
        if (chosen == 0) {
            (void)ShowMessage(Msg(msg::NoData), Lit(""), box::Info);
            return st::OUT_OF_DATA;
        }
    } else {
        const ChooseFn choose = InstalledServices().choose;
        if (!choose) return internal::Fail(st::FEATUREREMOVED, "selection list (Transaction selector)");
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
        chosen = choose(Msg(msg::Selector), internal::Desc(list));
        // A pick outside 1..names.size(), including none, counts as a cancel.
        if (chosen <= 0 || chosen > static_cast<int>(names.size())) return st::USER_CANCELED;
    }
    const std::string text = section_text(lines, chosen);
    AreaGuard guard;
    const StrDesc params = internal::Desc(text);
    const StrDesc mode_text = ParamValue(params, Lit(kModeKey), 3);
    const int mode = StrToInt(mode_text);
    // A missing, zero or negative mode rejects the configuration.
    if (mode_text.empty() || mode <= 0) return internal::Fail(st::BADINPUTDATA, std::string(kModeKey));
    const std::string target(ParamValue(params, Lit(kTargetKey), 1).view());
    const std::string open(ParamValue(params, Lit(kOpenKey), 1).view());
    const std::string relopt(ParamValue(params, Lit(kRelOptKey), 3).view());
    // List 10 is cleared before the relational option goes into TRIGGER. The other keys reach
    // TransRun through the pushed section, not through list 10.
    TransParamsClear();
    // A relational option of 0 leaves TRIGGER unset.
    if (!relopt.empty() && relopt != "0") (void)TransParamSet(tkey::Trigger, internal::Desc(relopt));
    if (!open.empty())
        if (const Status c = db::OpenFiles(internal::Desc(open))) return c;
    // The section goes on the parameter stack, so TransRun's LoadParameters reads it as ParamTop.
    // It is popped after the run whatever the status.
    if (const Status c = lang::ParamPushText(params)) return c;
    const Status s = TransRun(internal::Desc(target), static_cast<std::uint16_t>(static_cast<unsigned>(mode) & 0xFFFF));
    lang::ParamPop();
    // Files opened for this configuration are restored after the run, even when it failed.
    if (!open.empty()) (void)db::OpenFiles(Lit("RESTORE"));
    return s;
}

Status TransCommandRun(StrDesc command) {
    TransCommand cmd;
    if (const Status c = ParseCommand(command, &cmd)) return c;
    // The predefined mode goes straight to the selector; no name is given, so the operator picks
    // one.
    if (cmd.mode == tkind::Predefined) return PredefinedRun(Lit(""));
    // List 10 starts empty, so only this command's answers feed the run.
    TransParamsClear();
    const bool batch = (cmd.mode & tmode::BatchMode) != 0;
    AreaGuard guard;
    // FILE: the command's, else the table selector's.
    int file = 0;
    if (!cmd.file.empty()) {
        if (const Status c = TransParamSet(tkey::File, cmd.file)) return c;
        file = data::DictFileByName(cmd.file);
    } else if (!batch) {
        if (const Status c = choose_table(&file)) return c;
        if (const Status c = TransParamSet(tkey::File, data::DictFileName(static_cast<std::uint16_t>(file)))) return c;
    }
    // A name not in the dictionary leaves file 0 and skips bounds and fields; resolve_file then
    // reports it in TransRun.
    if (file >= 1 && file <= data::DictFileCount()) {
        // ACBOUND$ and INDEX$: the command's bounds field list, else the
        // traversal key's first field asked for twice (from and to).
        std::uint16_t key = 1;
        std::string bounds;
        if (!cmd.bounds.empty()) {
            // The bounds list is evaluated. When its first field belongs to this file and starts a
            // key, that key becomes INDEX$; otherwise key 1.
            const StrDesc value = lang::EvaluateText(cmd.bounds);
            if (const Status c = StrCheck(value)) return c;
            bounds.assign(value.view());
            const data::FieldEntry f = data::DictFieldRef(StrTrim(ListItem(value, ',', 1)));
            if (f.status == 0 && f.file == file) {
                const std::uint16_t k = data::DictKeyByFirstField(f.file, f.number);
                if (k) key = k;
            }
        } else {
            std::uint16_t fields[data::kMaxKeyParts];
            std::uint16_t count = 0;
            if (data::DictKeyFields(static_cast<std::uint16_t>(file), 1, fields, &count) == 0 && count > 0) {
                const std::string ref = std::string(data::DictFieldName(static_cast<std::uint16_t>(file), fields[0]).view()) +
                                        "{" + std::to_string(file) + "}";
                // For example, key 1 of file 4 starting with CODE gives CODE{4},CODE{4}, so the
                // bounds dialog asks one field's from and to values.
                bounds = ref + "," + ref;
            }
        }
        // INDEX$ is set only together with ACBOUND$.
        if (!bounds.empty()) {
            if (const Status c = TransParamSet(tkey::AcBound, internal::Desc(bounds))) return c;
            if (const Status c = TransParamSet(tkey::Index, internal::Desc(std::to_string(key)))) return c;
        }
        if ((cmd.mode & tmode::ExternFile) && !batch)
            if (const Status c = choose_fields(file)) return c;
    }
    // Self update: the update expression.
    if ((cmd.mode & tmode::Import) && !(cmd.mode & tmode::ExternFile) && !(cmd.mode & tmode::Update)) {
        StrDesc update = cmd.update;
        std::string answer;
        if (update.empty() && !batch) {
            const AcceptAnswer a = internal::Ask(Msg(msg::UpdateTitle), Msg(msg::UpdateField), "Update Expresion");
            if (a.status) return a.status;
            answer = internal::AnswerItem(a.values, 1);
            update = internal::Desc(answer);
        }
        if (const Status c = TransParamSet(tkey::WrExp, update)) return c;
    }
    // The relational update wanted, when it is not 0.
    if ((cmd.mode & (tmode::Update | tmode::ExternFile)) && !batch) {
        const AcceptAnswer a = internal::Ask(Msg(msg::RelupTitle), Msg(msg::RelupField), "Relational Update");
        if (a.status) return a.status;
        const std::string type = internal::AnswerItem(a.values, 1);
        if (!type.empty() && StrToInt(internal::Desc(type)) != 0)
            if (const Status c = TransParamSet(tkey::Trigger, internal::Desc(type))) return c;
    }
    // Saving comes before the run, so the configuration holds the keys just set.
    if (!batch)
        if (const Status c = ask_and_save(cmd.mode)) return c;
    // The target is left empty, so TransRun takes TARGET from the parameters or asks for it.
    const Status s = TransRun(Lit(""), cmd.mode);
    // Outside batch mode "nothing processed" was reported as 0 rows: the
    // menu has no error to show.
    return s == st::OUT_OF_DATA && !batch ? 0 : s;
}

}  // namespace mq::transfer
