// Running a transaction: target, parameters, bounds, dispatch and report.
#include "transfer/internal/common.h"
#include "transfer/internal/dialogs.h"
#include "transfer/transrun.h"

#include <string>
#include <string_view>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "db/sqlexpr.h"
#include "db/sqlrecord.h"
#include "lang/evaluator.h"
#include "lang/params.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "transfer/extfile.h"
#include "transfer/progress.h"
#include "transfer/services.h"
#include "transfer/transparams.h"

namespace mq::transfer {

namespace {

using namespace mq::core;
namespace sys = lang::sys;

// Catalog messages of transactions.
namespace msg {
inline constexpr int DataNeeded = 55, FileName = 56, Bounds = 57, TargetTitle = 88, TargetFields = 95,
                     Counted = 101, InProgress = 16;
}  // namespace msg

// What Run works out before dispatching.
struct Plan {
    std::uint16_t mode = 0;
    int file = 0;
    std::string target;
    std::string from, to;
    std::string cond;
};

// The target of an external transaction when none was given: the file
// dialog's answer offered in the target dialog, whose append field (for
// exports only) adds APPEND.
Status ask_target(Plan& p) {
    if (p.mode & tmode::BatchMode) return internal::Fail(st::BADINPUTDATA, "target file");
    AreaGuard guard;
    StrDesc proposed = Lit("");
    if (const ChooseFileFn choose = InstalledServices().choose_file) proposed = choose(!(p.mode & tmode::Import));
    if (const Status c = StrCheck(proposed)) return c;
    StrDesc fields = StrFormat(kNone, Msg(msg::TargetFields), {proposed});
    if (const Status c = StrCheck(fields)) return c;
    // Appending means nothing to an import: it is asked for the file only.
    if (p.mode & tmode::Import) fields = ListItem(fields, ',', 1);
    const AcceptAnswer a = internal::Ask(Msg(msg::TargetTitle), fields, "target file");
    if (a.status) return a.status;
    p.target = internal::AnswerItem(a.values, 1);
    if (p.target.empty()) return st::USER_CANCELED;
    if (!(p.mode & tmode::Import) && internal::AnswerItem(a.values, 2) == "1") p.mode |= tmode::Append;
    return 0;
}

// The transaction file: FILE, else the current file, else asked for.
Status resolve_file(Plan& p) {
    AreaGuard guard;
    StrDesc name = StrTrim(TransParam(tkey::File));
    int file = 0;
    if (!name.empty()) {
        file = data::DictFileByName(name);
    } else {
        const int current = lang::SysGet(sys::CURFIL);
        if (current >= 1 && current <= data::DictFileCount()) file = current;
    }
    if (file == 0 && name.empty() && !(p.mode & tmode::BatchMode)) {
        const AcceptAnswer a = internal::Ask(Msg(msg::DataNeeded), Msg(msg::FileName), "FILE");
        if (a.status) return a.status;
        const std::string answer = internal::AnswerItem(a.values, 1);
        if (!answer.empty()) file = data::DictFileByName(internal::Desc(answer));
    }
    if (file < 1 || file > data::DictFileCount()) return internal::Fail(st::BADINPUTDATA, "FILE");
    p.file = file;
    (void)data::DictSetCurrentFile(file);
    return 0;
}

// STRUCT$ of a copy to another table: for each field of that table the
// field of the same name of the transaction file, or its own.
Status build_sql_struct(const Plan& p) {
    if (!TransParam(tkey::Struct).empty()) return 0;
    AreaGuard guard;
    const StrDesc name = StrTrim(TransParam(tkey::SqlTable));
    if (name.empty()) return 0;
    const int other = data::DictFileByName(name);
    if (other < 1 || other > data::DictFileCount()) return internal::Fail(st::BADINPUTDATA, "SQLTABLE$");
    std::string list;
    const std::uint16_t n = data::DictFieldCount(static_cast<std::uint16_t>(other));
    for (std::uint16_t i = 1; i <= n; ++i) {
        const StrDesc field = data::DictFieldName(static_cast<std::uint16_t>(other), i);
        const bool here = data::DictFieldByName(static_cast<std::uint16_t>(p.file), field) != data::kNoField;
        if (!list.empty()) list += ',';
        list += std::string(field.view()) + "{" + std::to_string(here ? p.file : other) + "}";
    }
    if (list.size() > kNone) return internal::Fail(st::STRINGTOOLONG, "STRUCT$");
    return TransParamSet(tkey::Struct, internal::Desc(list));
}

// The bounds: the ACBOUND$ dialog (its conditions join COND$), else the
// two LIMITS$ expressions.
Status resolve_bounds(Plan& p) {
    p.cond.assign(StrTrim(TransParam(tkey::Cond)).view());
    AreaGuard guard;
    const StrDesc fields = StrTrim(TransParam(tkey::AcBound));
    if (!fields.empty() && !(p.mode & tmode::BatchMode)) {
        const std::string copy(fields.view());
        const AcceptAnswer a = internal::Ask(Msg(msg::Bounds), internal::Desc(copy), "ACBOUND$");
        if (a.status) return a.status;
        p.from = internal::AnswerItem(a.values, 1);
        p.to = internal::AnswerItem(a.values, 2);
        const StrDesc extra = StrTrim(a.conditions);
        if (!extra.empty())
            p.cond = p.cond.empty() ? std::string(extra.view()) : "(" + p.cond + ")&&(" + std::string(extra.view()) + ")";
        return 0;
    }
    const StrDesc limits = StrTrim(TransParam(tkey::Limits));
    if (limits.empty()) return 0;
    for (int i = 1; i <= 2; ++i) {
        AreaGuard inner;
        const StrDesc expression = StrTrim(ListItem(limits, ',', i));
        if (expression.empty()) continue;
        const StrDesc value = lang::EvaluateText(expression);
        if (const Status c = StrCheck(value)) return c;
        (i == 1 ? p.from : p.to).assign(value.view());
    }
    return 0;
}

// True when the upper bound covers the traversal key's parts whole, so the
// SQL range and the byte comparison of the bounds agree.
bool whole_parts(int file, int key, std::size_t length) {
    data::KeyPart parts[data::kMaxKeyParts];
    const std::uint16_t n = data::DictKeyParts(static_cast<std::uint16_t>(file), static_cast<std::uint16_t>(key), parts);
    std::size_t covered = 0;
    for (std::uint16_t i = 0; i < n; ++i)
        if ((covered += parts[i].length) == length) return true;
    return false;
}

// The SQL condition of the range and COND$, or false in `whole` when it
// cannot say all they say. On the area.
StrDesc range_condition(const Plan& p, int key, bool* whole) {
    AreaGuard guard;
    *whole = true;
    StrDesc cond = Lit("");
    if (!p.cond.empty()) {
        cond = db::ExpressionToCondition(internal::Desc(p.cond), whole);
        if (!cond.ok()) return cond;
    }
    if (!p.to.empty() && !whole_parts(p.file, key, p.to.size())) *whole = false;
    db::KeyShape shape;
    if (const Status c = db::KeyShapeOf(static_cast<std::uint16_t>(p.file), static_cast<std::uint16_t>(key), &shape))
        return StrError(c);
    return guard.Keep(db::RangeCondition(shape.Fields(), internal::Desc(p.from), internal::Desc(p.to), cond, db::op::Ge));
}

int traversal_key(const Plan& p) {
    const StrDesc index = StrTrim(TransParam(tkey::Index));
    if (!index.empty()) return StrToInt(index);
    if ((p.mode & tmode::BatchMode) && data::DictFirstDateKey(static_cast<std::uint16_t>(p.file)) > 0)
        return data::DictFirstDateKey(static_cast<std::uint16_t>(p.file));
    return 1;
}

// The counter: one COUNT statement when the range and COND$ translate
// whole, else a walk that counts.
Status count(const Plan& p, TransOutcome* out, ProgressMeter* meter) {
    AreaGuard guard;
    const int key = traversal_key(p);
    if (const Status c = data::DictCheckKey(p.file, key)) return c;
    bool whole = false;
    const StrDesc condition = range_condition(p, key, &whole);
    if (const Status c = StrCheck(condition)) return c;
    if (!whole) {
        TransJob job{p.mode, p.file, p.target, p.from, p.to, p.cond, meter};
        const Status s = FileTransLow(job, out);
        return s == st::OUT_OF_DATA ? 0 : s;
    }
    const StrDesc sql = db::CountStatement(data::DictFileName(static_cast<std::uint16_t>(p.file)), condition);
    if (const Status c = StrCheck(sql)) return c;
    ClearLastError();
    const std::int64_t n = db::CountQuery(sql);
    if (const StatusWord w = LastStatus(); w != 0) return static_cast<Status>(w & 0xFFFF);
    out->processed = static_cast<std::uint32_t>(n);
    lang::CounterSet(out->processed);
    return 0;
}

// The SQL self update: one UPDATE for the records COND$ and the bounds
// select, after the operator agreed to their number. A condition or an
// assignment list that does not translate whole would change other rows
// than the expressions mean: then the records are updated one by one.
Status sql_self_update(Plan& p, TransOutcome* out, ProgressMeter* meter) {
    AreaGuard guard;
    const int key = traversal_key(p);
    if (const Status c = data::DictCheckKey(p.file, key)) return c;
    const StrDesc wrexp = StrTrim(TransParam(tkey::WrExp));
    if (wrexp.empty()) return internal::Fail(st::BADINPUTDATA, "WREXP$");
    bool cond_whole = false, set_whole = false;
    const StrDesc condition = range_condition(p, key, &cond_whole);
    if (const Status c = StrCheck(condition)) return c;
    const StrDesc set = db::AssignmentList(wrexp, &set_whole);
    if (const Status c = StrCheck(set)) return c;
    if (!cond_whole || !set_whole || set.empty()) {
        TransJob job{static_cast<std::uint16_t>(tmode::Import | (p.mode & (tmode::BatchMode | tmode::CodePage))),
                     p.file, p.target, p.from, p.to, p.cond, meter};
        return FileTransLow(job, out);
    }
    const StrDesc table = data::DictFileName(static_cast<std::uint16_t>(p.file));
    const StrDesc count_sql = db::CountStatement(table, condition);
    if (const Status c = StrCheck(count_sql)) return c;
    ClearLastError();
    const std::int64_t n = db::CountQuery(count_sql);
    if (const StatusWord w = LastStatus(); w != 0) return static_cast<Status>(w & 0xFFFF);
    if (n == 0) {
        lang::CounterSet(0);
        return st::OUT_OF_DATA;
    }
    if (!(p.mode & tmode::BatchMode)) {
        AreaGuard inner;
        if (!Confirm(StrFormat(kNone, Lit("%s records. Proceed?"), {internal::Desc(std::to_string(n))}))) return st::USER_CANCELED;
    }
    // The file's name again: the view taken above lives in the string store,
    // which the error register and the confirmation have changed since.
    const StrDesc values[] = {data::DictFileName(static_cast<std::uint16_t>(p.file)), set, condition};
    const StrDesc sql = db::SqlFill(db::tpl::Update, values);
    if (const Status c = StrCheck(sql)) return c;
    std::uint32_t rows = 0;
    if (const Status c = db::Execute(sql, db::kAnySlot, &rows)) return c;
    out->processed = rows;
    lang::CounterSet(rows);
    return rows ? 0 : st::OUT_OF_DATA;
}

}  // namespace

std::string ReportText(std::uint32_t count, StrDesc file_name, const TransOutcome& outcome) {
    AreaGuard guard;
    const StrDesc text = StrFormat(kNone, Msg(msg::Counted), {internal::Desc(GroupDigits(count)), file_name});
    std::string out(text.ok() ? text.view() : std::string_view());
    if (outcome.rejected > 0)
        out += "\r\n" + GroupDigits(outcome.rejected) + " records refused: " + outcome.reject_path + " (reasons in " +
               outcome.reject_log + ")";
    return out;
}

Status TransRun(StrDesc target, std::uint16_t mode, TransOutcome* outcome) {
    TransOutcome local;
    TransOutcome* out = outcome ? outcome : &local;
    *out = TransOutcome{};
    if (const Status c = StrCheck(target)) return c;
    Plan p;
    p.mode = mode;
    p.target = std::string(StrTrim(target).empty() ? StrTrim(TransParam(tkey::Target)).view() : StrTrim(target).view());
    const std::int16_t upstat = lang::SysGet(sys::UPSTAT);
    ProgressMeter meter;
    Status s = 0;
    {
        AreaGuard guard;
        // The parameter set: the target's extension qualifies its entries.
        const StrDesc extension = TargetExtension(internal::Desc(p.target));
        p.mode = ModeFromParameters(p.mode, lang::ParamTop(), extension);
        if ((p.mode & tmode::ExternFile) && p.target.empty() && !(p.mode & tmode::IsSql)) s = ask_target(p);
        if (s == 0) s = LoadParameters(lang::ParamTop(), TargetExtension(internal::Desc(p.target)), p.mode & tmode::BatchMode);
    }
    lang::CounterSet(0);
    if (s == 0) {
        AreaGuard guard;
        const std::string set(StrTrim(TransParam(tkey::Set)).view());
        if (!set.empty()) {
            const Status e = lang::Execute(internal::Desc(set));
            if (IsFailure(e)) s = e;
        }
    }
    if (s == 0) s = resolve_file(p);
    if (s == 0 && (p.mode & tmode::IsSql)) s = build_sql_struct(p);
    if (s == 0 && (p.mode & tmode::ExternFile) && StandardStreamOf(internal::Desc(p.target)) != ExtStream::None) {
        // Standard output under a terminal screen would be drawn over.
        const ScreenOwnsOutputFn screen = InstalledServices().screen_owns_output;
        if (screen && screen() && StandardStreamOf(internal::Desc(p.target)) != ExtStream::Input)
            s = internal::Fail(st::BADINPUTDATA, p.target + ": the screen is drawn there; run the program headless");
    }
    if (s == 0) {
        AreaGuard guard;
        std::string title(Msg(msg::InProgress).view());
        if (!p.target.empty()) title += " " + std::string(PathPart(internal::Desc(p.target), part::Name + part::Extension).view());
        meter.Start(title, 0);
    }
    if (s == 0 && (p.mode & (tmode::Update | tmode::ExternFile))) {
        const StrDesc trigger = StrTrim(TransParam(tkey::Trigger));
        const bool keep = !trigger.empty() && !AsciiEqualsNoCase(trigger.view(), "DISABLE");
        if (!keep) lang::SysSetBits(sys::UPSTAT, lang::upstat::Triggers, false);
    }
    if (s == 0) s = resolve_bounds(p);
    if (s == 0) {
        if ((p.mode & ~tmode::BatchMode) == tkind::SqlSelfUpdate) {
            s = sql_self_update(p, out, &meter);
        } else if (p.mode & tmode::IndexChk) {
            s = count(p, out, &meter);
        } else {
            TransJob job{p.mode, p.file, p.target, p.from, p.to, p.cond, &meter};
            s = FileTransLow(job, out);
        }
    }
    meter.Finish();
    // The triggers as they were; list 10 empty.
    lang::SysSetBits(sys::UPSTAT, lang::upstat::Triggers, (upstat & lang::upstat::Triggers) != 0);
    TransParamsClear();
    if (s != st::USER_CANCELED && !(p.mode & tmode::BatchMode)) {
        // Nothing processed is a count of 0, not an error.
        if (s < kFirstFailure || s == st::OUT_OF_DATA) {
            AreaGuard guard;
            const std::string text =
                ReportText(lang::CounterGet(), data::DictFileName(static_cast<std::uint16_t>(p.file)), *out);
            (void)ShowMessage(internal::Desc(text), Lit(""), box::Info);
        } else {
            ShowError(s);
        }
    }
    return s;
}

}  // namespace mq::transfer
