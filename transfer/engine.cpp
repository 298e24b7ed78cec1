// The transaction engine: the walk over a file's records within bounds,
// the read phase of imports with its refusals, the apply phase in one
// database transaction, and the export line formats.
#include "transfer/internal/common.h"
#include "transfer/engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "db/bulk.h"
#include "db/connection.h"
#include "db/multirow.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "db/sqlexpr.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "transfer/extfile.h"
#include "transfer/extrecord.h"
#include "transfer/relupdate.h"
#include "transfer/services.h"
#include "transfer/transparams.h"

namespace mq::transfer {

namespace {

using namespace mq::core;
namespace sys = lang::sys;

// Rows of one block of the walk.
constexpr int kWalkPage = 2048;
// Records inserted by one COPY of the apply phase: each COPY costs three
// round trips (with its savepoint), so few and large ones.
constexpr std::size_t kCopyBatch = 32768;
// Keys checked by one pipeline of the apply phase.
constexpr std::size_t kExistBatch = 4096;
// Records between two looks at the progress window.
constexpr std::uint64_t kProgressEvery = 64;

void trace(StrDesc line) {
    if (TraceFn t = InstalledServices().trace) t(4, line);
}

// The first line of a text (a reason of the reject log is one line).
std::string OneLine(std::string_view text) {
    // With neither CR nor LF, find_first_of gives npos and substr keeps the whole text; "bad
    // value\r\nat 3" gives "bad value".
    const std::size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

// The text of the last error for a refusal's reason, and the register
// cleared when it was empty before: a refused record is no error of the run.
std::string take_error(Status code, bool register_was_empty) {
    // The text is copied into a std::string before the register is cleared and before the guard
    // restores the area on return, so the reason outlives both.
    AreaGuard guard;
    std::string text(ErrorText(code).view());
    if (register_was_empty) ClearLastError();
    return OneLine(text);
}

// An expression of the transaction, compiled once.
struct Expr {
    std::string text;
    lang::ExprProgramPtr program;

    void Set(std::string_view t) {
        // Blanks are trimmed first, so an all-blank expression counts as empty; when compiling
        // gives no program, the text is kept and interpreted again on each call.
        text = std::string(TrimBlanks(t));
        program = text.empty() ? nullptr : lang::CompileExpression(internal::Desc(text));
    }
    [[nodiscard]] bool empty() const { return text.empty(); }
    [[nodiscard]] Status Execute() const {
        // An empty expression does nothing and reports success, so an unset WREXP$ or trigger
        // costs nothing per record.
        if (text.empty()) return 0;
        return program ? lang::ExecuteCompiled(*program) : lang::Execute(internal::Desc(text));
    }
    // 1 true, 0 false, or the error.
    [[nodiscard]] Status Condition() const {
        // An empty COND$ is true: every record passes the filter.
        if (text.empty()) return 1;
        return program ? lang::EvaluateConditionCompiled(*program) : lang::EvaluateCondition(internal::Desc(text));
    }
    // The value (left on the area): ev::Number, ev::String or the error.
    [[nodiscard]] Status Evaluate() const {
        // Unlike Execute and Condition this has no empty case; callers test empty() first where
        // the text may be blank.
        return program ? lang::EvaluateCompiled(*program) : lang::Evaluate(internal::Desc(text));
    }
};

// The value of an evaluated expression as text: numbers without
// trailing zeros (0 as "0"), strings as they are. `number` tells which.
Status value_text(Status kind, std::string* out, bool* number) {
    // A failed evaluation's status goes back unchanged, and `number` and `out` are left as they
    // were.
    if (IsFailure(kind)) return kind;
    *number = kind == lang::ev::Number;
    if (kind == lang::ev::Number) {
        lang::Num n = 0;
        // The number is read back from the top of the area, where the evaluation left it, and
        // written at the language's current precision.
        if (const Status c = lang::NumFromDesc(AreaTop(), &n)) return c;
        const StrDesc t = lang::NumToText(n, lang::Precision());
        if (const Status c = StrCheck(t)) return c;
        out->assign(t.empty() ? std::string_view("0") : t.view());
    } else {
        out->assign(AreaTop().view());
    }
    return 0;
}

// One item of the layout: a field, or an expression (export) or an
// assignment (import) with its width.
struct Column {
    // A column with is_field false holds its text in expr; width is the STRUCT$ width, or the
    // field's own width when that was 0.
    bool is_field = false;
    data::FieldEntry field{};
    Expr expr;
    std::uint16_t width = 0;
};

// True for a number as a field stores it: blanks, an optional minus,
// digits and one point.
bool stored_number(std::string_view text) {
    // Blanks around the value are trimmed before the scan, so "  -12.5 " passes; the minus is
    // allowed only as the first character after trimming, so "12-" fails.
    const std::string_view t = TrimBlanks(text);
    bool digit = false, point = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '-' && i == 0) {
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // An all-blank field counts as stored, while "-" or "." alone fail for lack of a digit; a
    // comma, as in "1,5", fails too.
    return digit || t.empty();
}

// True for text an operator could mean as a number: digits, blanks, signs,
// points and commas, with at least one digit.
bool number_text(std::string_view text) {
    // Signs, points and commas may stand anywhere and repeat, so "1,234.50" and "- 5" pass; a
    // letter or any other character, or no digit at all as in "+.", refuses the text.
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != ' ' && c != '-' && c != '+' && c != '.' && c != ',') {
            return false;
        }
    }
    return digit;
}

// The internal form of an imported value for a field of the type and
// width: 0 and `out`, or a refusal's reason in `reason`. Texts longer than
// the field are refused, never cut; numbers that are none or do not fit
// are refused. `display` reads the readable list's forms.
void convert_value(const data::FieldEntry& f, std::string_view piece, bool display, std::string* out,
                   std::string* reason) {
    // The type letter is upper-cased by hand, 'n' becoming 'N', so the checks below compare
    // capitals only.
    const char t = static_cast<char>(f.type >= 'a' && f.type <= 'z' ? f.type - 32 : f.type);
    std::string_view value = piece;
    AreaGuard guard;
    // Whether the error register was clear before, so an error the conversion raises can be wiped
    // when it only refuses this record.
    const bool was_empty = LastStatus() == 0;
    if (data::TypeIsPadded(t)) {
        // Trailing blanks are the field's padding, not part of the value.
        std::size_t e = value.size();
        while (e > 0 && value[e - 1] == ' ') --e;
        // For a padded type of width 3, "ABC  " becomes "ABC" and fits, while "ABCD" is refused as
        // "value of 4 characters for a field of 3"; leading blanks are kept and count.
        value = value.substr(0, e);
        if (value.size() > f.width) {
            *reason = "value of " + std::to_string(value.size()) + " characters for a field of " +
                      std::to_string(f.width);
            return;
        }
    } else {
        // Other types drop blanks on both sides before conversion.
        value = TrimBlanks(value);
    }
    if (value.empty()) {
        // An empty value stores as blanks over the full width, whatever the type.
        out->assign(f.width, ' ');
        return;
    }
    // Outside a readable list a logical field takes "0" or "1" as they are, the digit in the first
    // byte and blanks after; every other form, and every form in a readable list, goes through the
    // general conversion.
    if (t == 'L' && !display && value.size() == 1 && (value[0] == '0' || value[0] == '1')) {
        out->assign(f.width, ' ');
        (*out)[0] = value[0];
        return;
    }
    // Logical fields are left out of this check so that their texts reach InputToInternal.
    if (data::TypeIsNumeric(t) && t != 'L' && !number_text(value)) {
        *reason = "not a number: " + std::string(value.substr(0, 40));
        return;
    }
    const StrDesc internal = data::InputToInternal(t, internal::Desc(value), f.width);
    // The conversion must give exactly the field's width in bytes; a result of another length is
    // refused as not fitting, neither padded nor cut.
    if (!internal.ok() || internal.length != f.width) {
        *reason = internal.ok() ? std::string("value does not fit")
                                : take_error(StrCheck(internal), was_empty);
        // When the conversion succeeded but the length was wrong, an error it may have left is
        // cleared as well, if the register was clear before.
        if (internal.ok() && was_empty) ClearLastError();
        return;
    }
    out->assign(internal.view());
}

// The bytes of one work-file entry: line, lengths, the record, the fields
// the import set (OVERWRITE only), the existence key and the raw record.
struct Entry {
    // line is the source record's line number in the external file, carried through so the reject
    // file can name it.
    std::uint64_t line = 0;
    std::string record;
    // One byte per dictionary field, 1 for a field the import set; empty unless OVERWRITE.
    std::string touched;
    std::string key;
    std::string raw;
};
// The line takes two words, low half first, then three lengths: 20 bytes; the record has no length
// word because every record holds length_ bytes.
constexpr std::size_t kEntryHead = 8 + 4 + 4 + 4;  // line, touched, key and raw lengths

// Little-endian: put32 of 0x01020304 appends the bytes 04 03 02 01, the order get32 reads back.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return v;
}

class Engine {
public:
    // job_ is held by reference, so the job must outlive the engine; out_ receives the counts as
    // the run goes.
    Engine(const TransJob& job, TransOutcome* out) : job_(job), out_(out) {}
    Status Run();

private:
    // Set-up ---------------------------------------------------------------
    Status prepare();
    Status build_columns(bool import);
    Status resolve_delimiter();
    // Record errors: a failure of 122 or more stops, except that batch mode
    // passes over those below SINTAXERROR (the record is refused).
    [[nodiscard]] bool ignorable(Status s) const {
        // Outside batch mode no failure is ignorable; in batch mode a failure from kFirstFailure
        // up to just below SINTAXERROR is.
        return (mode_ & tmode::BatchMode) && s >= kFirstFailure && s < st::SINTAXERROR;
    }
    Status confirm_first();
    Status after_record();
    bool in_bounds(bool* past_end);

    // Imports --------------------------------------------------------------
    Status import();
    Status map_record(const ExtRecord& rec, std::string* reason);
    Status map_delimited(std::string_view bytes, std::string* reason);
    Status map_pieces(const std::vector<std::string_view>& pieces, bool display, std::string* reason);
    Status map_raw(std::string_view bytes, std::string* reason);
    Status run_assignment(Column& c, std::string_view piece, std::string* reason);
    Status existence_key(std::string* key);
    Status reject(std::uint64_t line, std::string_view raw, std::string_view reason);
    Status write_entry(const ExtRecord& rec, const std::string& key);
    Status read_entry(Entry* e);
    Status apply();
    Status apply_batch(std::vector<Entry>& batch);
    Status apply_one(const Entry& e);
    Status apply_refusal(const Entry& e, Status s);

    // Walks ----------------------------------------------------------------
    Status walk();
    Status walk_start(const std::string& from);
    Status walk_next(bool* end);
    void walk_end();
    Status process_walked();
    Status write_header();
    // The two header lines of a readable list: the names, each padded to
    // its column's width, and a rule of "=" under each.
    void list_header(std::string* names, std::string* rules) const;
    Status export_line();
    Status copy_to_other();

    const TransJob& job_;
    TransOutcome* out_;
    // mode_ is the job's mode bits, copied in prepare and tested everywhere after.
    std::uint16_t mode_ = 0;
    int file_ = 0;
    std::uint16_t length_ = 0;
    // index_ is the traversal key number; unic_cri_ is the key whose value identifies a record in
    // the existence checks.
    int index_ = 1;
    int unic_cri_ = 1;
    int other_ = 0;  // the other table of IS_SQL
    bool has_struct_ = false;
    std::vector<Column> columns_;
    std::string delimiter_ = ",";
    // cond_ filters records, wrexp_ runs on each walked record, trigger_ runs after each accepted
    // record, and unickey_ gives the existence key in place of key unic_cri_.
    Expr cond_, wrexp_, trigger_, unickey_, merge_;
    // The MERGE$ items, run in order on each merged record of an OVERWRITE import.
    std::vector<std::string> merge_items_;
    // Set by the first confirm_first call, so the dialog comes at most once per run.
    bool confirmed_ = false;
    // Read from UPSTAT once in prepare; it chooses between writing with triggers and the plain
    // save or insert in the apply phase.
    bool triggers_on_ = false;
    // The bounds of the traversal key; after prepare a numeric first key field's bounds are in
    // stored form.
    std::string from_, to_;

    // Import state.
    ExtFile ext_;
    WorkFile work_;
    RejectFile rejects_;
    RecordKind kind_ = RecordKind::Line;
    // The record length the reader uses for fixed records, from BUFFSIZE or else the layout.
    std::size_t fixed_length_ = 0;
    // One width per column, used to cut a line or fixed record into pieces.
    std::vector<std::uint16_t> widths_;
    // When set, existence is asked for all entries at once in apply instead of per record while
    // reading.
    bool deferred_check_ = false;
    bool overwrite_ = false;
    std::string header_;          // the header lines an import skips
    std::size_t header_lines_ = 0;
    std::vector<std::uint8_t> touched_;  // fields set by the current record's import
    std::string record_;                 // the record being built
    SplitValues split_;
    std::vector<std::string_view> pieces_;
    std::uint64_t accepted_ = 0;
    // The number of entries written to the work file; apply reads back exactly this many.
    std::uint64_t entry_count_ = 0;
    // One byte per work-file entry, in entry order: nonzero when its key was found.
    std::vector<std::uint8_t> exists_;  // deferred existence, by entry

    // Walk state.
    int walk_row_ = -1, walk_rows_ = 0, walk_last_ = -1;
    // True while a block is held, which walk_end must release.
    bool walk_held_ = false;
    // The COND$ text passed to the block read when it translates whole to SQL, else empty.
    std::string walk_extra_;
    // The upper bound passed to the block read, empty when to_ does not cover whole key fields.
    std::string walk_to_;
    std::unordered_set<std::string> moved_;  // records a self update moved ahead of the walk
    std::string line_;
};

// Set-up -----------------------------------------------------------------------

Status Engine::prepare() {
    mode_ = job_.mode;
    file_ = job_.file;
    if (const Status c = db::CheckFile(file_)) return c;
    length_ = data::DictRecordLength(static_cast<std::uint16_t>(file_));
    // The file is opened, with open mode 1, when its control shows mode 0.
    if (db::FileCtrl(file_)->mode == 0)
        if (const Status c = db::OpenFile(file_, 1)) return c;
    AreaGuard guard;
    // The traversal key: INDEX$, in batch mode the first date key, else 1.
    const StrDesc index = StrTrim(TransParam(tkey::Index));
    if (!index.empty()) {
        index_ = StrToInt(index);
    } else if ((mode_ & tmode::BatchMode) && data::DictFirstDateKey(static_cast<std::uint16_t>(file_)) > 0) {
        index_ = data::DictFirstDateKey(static_cast<std::uint16_t>(file_));
    }
    // A key number the dictionary refuses stops the run with INDEX$ named in the error detail.
    if (const Status c = data::DictCheckKey(file_, index_)) return SetErrorDetail(c, Lit("INDEX$"));
    const StrDesc unic = StrTrim(TransParam(tkey::UnicCri));
    // A blank UNICCRI$ means key 1.
    unic_cri_ = unic.empty() ? 1 : StrToInt(unic);
    if (const Status c = data::DictCheckKey(file_, unic_cri_)) return SetErrorDetail(c, Lit("UNICCRI$"));
    cond_.Set(job_.cond);
    wrexp_.Set(TransParam(tkey::WrExp).view());
    unickey_.Set(TransParam(tkey::UnicKey).view());
    const StrDesc trigger = StrTrim(TransParam(tkey::Trigger));
    // A TRIGGER$ of "DISABLE", in any case, leaves the trigger empty, the same as no trigger.
    if (!trigger.empty() && !AsciiEqualsNoCase(trigger.view(), "DISABLE")) trigger_.Set(trigger.view());
    triggers_on_ = lang::SysTestBits(sys::UPSTAT, lang::upstat::Triggers);
    // MERGE$: a comma list of expressions.
    const StrDesc merge = TransParam(tkey::Merge);
    // "a, ,b" gives two items: each is trimmed and empty ones are dropped.
    for (int i = 1; i <= ListCount(merge, ','); ++i) {
        const StrDesc item = StrTrim(ListItem(merge, ',', i));
        if (!item.empty()) merge_items_.emplace_back(item.view());
    }
    from_ = job_.from;
    to_ = job_.to;
    // Bounds of a numeric first key field are compared in its stored form.
    data::KeyPart parts[data::kMaxKeyParts];
    std::uint16_t fields[data::kMaxKeyParts];
    std::uint16_t count = 0;
    // Only the first field of the traversal key is looked at, and only when the key's parts and
    // fields can be read.
    if (data::DictKeyParts(static_cast<std::uint16_t>(file_), static_cast<std::uint16_t>(index_), parts) > 0 &&
        data::DictKeyFields(static_cast<std::uint16_t>(file_), static_cast<std::uint16_t>(index_), fields, &count) ==
            0 &&
        count > 0) {
        const data::FieldEntry f = data::DictField(static_cast<std::uint16_t>(file_), fields[0]);
        for (std::string* bound : {&from_, &to_}) {
            // Empty bounds, bounds of a non-numeric field and bounds as long as the field are kept
            // as typed; for a numeric field of width 8, FROM "42" becomes its 8-byte stored form,
            // while a conversion of another length leaves "42" as it is.
            if (bound->empty() || !data::TypeIsNumeric(f.type) || bound->size() >= f.width) continue;
            AreaGuard inner;
            const StrDesc internal = data::ToInternal(f.type, internal::Desc(*bound), f.width);
            if (internal.ok() && internal.length == f.width) bound->assign(internal.view());
        }
    }
    return 0;
}

Status Engine::build_columns(bool import) {
    // Import and walk each rebuild the list from STRUCT$.
    columns_.clear();
    std::vector<StructItem> items;
    const StrDesc text = TransParam(tkey::Struct);
    if (const Status c = ParseStruct(text, &items)) return c;
    has_struct_ = !items.empty();
    // Without STRUCT$ each dictionary field, in field-number order, is one column at its own
    // width.
    if (!has_struct_) {
        const std::uint16_t n = data::DictFieldCount(static_cast<std::uint16_t>(file_));
        for (std::uint16_t i = 1; i <= n; ++i) {
            Column c;
            c.is_field = true;
            c.field = data::DictField(static_cast<std::uint16_t>(file_), i);
            c.width = c.field.width;
            columns_.push_back(std::move(c));
        }
        return 0;
    }
    for (const StructItem& item : items) {
        Column c;
        c.width = item.width;
        if (!item.assignment) {
            const bool was_empty = LastStatus() == 0;
            data::FieldEntry f = data::DictFieldRef(item.text);
            if (f.status == 0) {
                // Field number 0 names the whole record: it becomes one 'A' column from offset 0
                // over the record's length.
                if (f.number == 0) {
                    f.offset = 0;
                    f.width = data::DictRecordLength(f.file);
                    f.type = 'A';
                }
                c.is_field = true;
                c.field = f;
                // A STRUCT$ width of 0 takes the field's width.
                if (c.width == 0) c.width = f.width;
            } else if (import) {
                (void)Raise(mod::DataFile, st::SINTAXERROR);
                return SetErrorDetail(st::SINTAXERROR, item.text);
            } else {
                if (was_empty) ClearLastError();
                c.expr.Set(item.text.view());
            }
        } else {
            c.expr.Set(item.text.view());
        }
        columns_.push_back(std::move(c));
    }
    return 0;
}

Status Engine::resolve_delimiter() {
    AreaGuard guard;
    const StrDesc text = StrTrim(TransParam(tkey::FlDelim));
    if (text.empty()) return 0;
    const bool was_empty = LastStatus() == 0;
    // FLDELIM$ is evaluated as an expression first, so a quoted string or a function result gives
    // the delimiter, more than one character allowed.
    const Status kind = lang::Evaluate(text);
    if (kind == lang::ev::String && AreaTop().length > 0) {
        delimiter_.assign(AreaTop().view());
        return 0;
    }
    // A lone character is taken as it stands.
    if (text.length == 1) {
        // A FLDELIM$ of | that fails to evaluate still gives "|", and the evaluation's error is
        // wiped when the register was clear.
        if (was_empty) ClearLastError();
        delimiter_.assign(text.view());
        return 0;
    }
    // Longer texts that fail report the evaluation's error; those giving a number or an empty
    // string are refused as BADINPUTDATA.
    if (IsFailure(kind)) return kind;
    return internal::Fail(st::BADINPUTDATA, "FLDELIM$ gives no delimiter");
}

Status Engine::confirm_first() {
    // The flag is set before asking, so a refused or failed dialog is not shown again.
    if (confirmed_) return 0;
    confirmed_ = true;
    const StrDesc fields = TransParam(tkey::AcConfirm);
    // Batch mode asks nothing, nor does an empty ACCONFIRM$.
    if (StrTrim(fields).empty() || (mode_ & tmode::BatchMode)) return 0;
    const AcceptFn accept = InstalledServices().accept;
    if (!accept) return internal::Fail(st::FEATUREREMOVED, "Accept dialog (ACCONFIRM$)");
    AreaGuard guard;
    const std::string copy(fields.view());
    const AcceptAnswer a = accept(Msg(51), internal::Desc(copy));
    // The answer's status goes to the caller, which stops on any nonzero value.
    return a.status;
}

Status Engine::after_record() {
    // A trigger failure ignorable in batch mode still counts the record as processed.
    if (const Status c = trigger_.Execute(); IsFailure(c) && !ignorable(c)) return c;
    ++out_->processed;
    return 0;
}

// The bounds over their own lengths; `past_end` when the key lies above
// the upper bound.
bool Engine::in_bounds(bool* past_end) {
    *past_end = false;
    if (from_.empty() && to_.empty()) return true;
    AreaGuard guard;
    const StrDesc key = db::KeyValue(file_, index_, db::Half::Current);
    // A key that cannot be read counts as outside, without past_end.
    if (!key.ok()) return false;
    const std::string_view k = key.view();
    // Each bound is compared with the key's prefix of the bound's length: FROM "AB" and TO "AB"
    // keep "AB", "ABZ" and "AB123", drop "AA9" and set past_end for "AC".
    if (!from_.empty() && k.substr(0, from_.size()).compare(from_) < 0) return false;
    if (!to_.empty() && k.substr(0, to_.size()).compare(to_) > 0) {
        *past_end = true;
        return false;
    }
    return true;
}

// Imports --------------------------------------------------------------------

Status Engine::reject(std::uint64_t line, std::string_view raw, std::string_view reason) {
    // The refusal is counted and traced, then appended to the reject file with its line, raw bytes
    // and reason.
    ++out_->rejected;
    {
        AreaGuard guard;
        trace(StrFormat(kNone, Lit("FileTransLow: line %s refused: %s"),
                        {internal::Desc(std::to_string(line)), internal::Desc(reason)}));
    }
    return rejects_.Add(line, raw, reason);
}

Status Engine::run_assignment(Column& c, std::string_view piece, std::string* reason) {
    // The current record takes what was built so far, the assignment reads
    // the piece from list 30, and the record is taken back with its changes.
    if (const Status s = db::RecordWrite(file_, db::Half::Current, internal::Desc(record_))) return s;
    if (const Status s = StorePush(lists::Exchange, internal::Desc(piece))) return s;
    const bool was_empty = LastStatus() == 0;
    const Status s = c.expr.Execute();
    (void)StorePop(lists::Exchange);
    // An ignorable failure refuses the record: the reason is set and 0 returned, so map_pieces
    // stops at this column and import logs the refusal; other failures stop the import.
    if (IsFailure(s)) {
        if (!ignorable(s)) return s;
        *reason = take_error(s, was_empty);
        return 0;
    }
    const StrDesc now = db::RecordCurrent(file_);
    if (const Status e = StrCheck(now)) return e;
    if (overwrite_) {
        // With OVERWRITE every field whose bytes the assignment changed is marked as set, so the
        // apply phase copies it onto the stored record; fields it left alone keep their stored
        // values.
        for (std::uint16_t i = 1; i <= data::DictFieldCount(static_cast<std::uint16_t>(file_)); ++i) {
            const data::FieldEntry f = data::DictField(static_cast<std::uint16_t>(file_), i);
            if (std::memcmp(now.data + f.offset, record_.data() + f.offset, f.width) != 0) touched_[i - 1] = 1;
        }
    }
    // The changed record becomes the base for the next column.
    record_.assign(now.view());
    return 0;
}

Status Engine::map_pieces(const std::vector<std::string_view>& pieces, bool display, std::string* reason) {
    std::string internal;
    // The loop stops at the first refusal; `reason` must be empty on entry.
    for (std::size_t i = 0; i < columns_.size() && reason->empty(); ++i) {
        Column& c = columns_[i];
        // With fewer pieces than columns, the missing columns get an empty piece, which stores as
        // blanks or runs the assignment on empty text.
        const std::string_view piece = i < pieces.size() ? pieces[i] : std::string_view();
        if (!c.is_field) {
            if (const Status s = run_assignment(c, piece, reason)) return s;
            continue;
        }
        convert_value(c.field, piece, display, &internal, reason);
        if (!reason->empty()) {
            AreaGuard guard;
            *reason = std::string(data::DictFieldName(c.field.file, c.field.number).view()) + ": " + *reason;
            break;
        }
        // Fields of this file go into the record being built; a field of another file is set
        // directly on that file.
        if (c.field.file == file_) {
            std::memcpy(record_.data() + c.field.offset, internal.data(), c.field.width);
            // Field number 0, the whole record, marks no field.
            if (overwrite_ && c.field.number > 0) touched_[c.field.number - 1] = 1;
        } else {
            if (const Status s = db::FieldSet(c.field.file, c.field.number, internal::Desc(internal))) return s;
        }
    }
    return 0;
}

Status Engine::map_delimited(std::string_view bytes, std::string* reason) {
    SplitDelimited(bytes, delimiter_, &split_);
    // A split problem, such as broken quoting, refuses the line with the splitter's own text.
    if (split_.problem != SplitProblem::None) {
        *reason = std::string(SplitProblemText(split_.problem));
        return 0;
    }
    // The count must match exactly: "a,b" for three columns gives "2 values, 3 expected", and four
    // values are refused the same way.
    if (split_.size() != columns_.size()) {
        *reason = std::to_string(split_.size()) + " values, " + std::to_string(columns_.size()) + " expected";
        return 0;
    }
    pieces_.clear();
    for (std::size_t i = 0; i < split_.size(); ++i) pieces_.push_back(split_.at(i));
    return map_pieces(pieces_, false, reason);
}

Status Engine::map_raw(std::string_view bytes, std::string* reason) {
    // A record longer than the file's is taken only when the extra bytes are blanks: for length
    // 100, 104 bytes ending in four blanks pass, while one other byte there refuses it.
    if (bytes.size() > length_ && bytes.substr(length_).find_first_not_of(' ') != std::string_view::npos) {
        *reason = "record of " + std::to_string(bytes.size()) + " bytes, the file's records hold " +
                  std::to_string(length_);
        return 0;
    }
    // A shorter record leaves the rest blank, as map_record filled it.
    const std::size_t n = std::min<std::size_t>(bytes.size(), length_);
    std::memcpy(record_.data(), bytes.data(), n);
    // Numeric fields that do not hold a number in the stored form are
    // rewritten as numbers; text that is no number is refused.
    const std::uint16_t fields = data::DictFieldCount(static_cast<std::uint16_t>(file_));
    std::string internal;
    for (std::uint16_t i = 1; i <= fields; ++i) {
        const data::FieldEntry f = data::DictField(static_cast<std::uint16_t>(file_), i);
        // Logical and non-numeric fields keep their bytes as they came.
        if (!data::TypeIsNumeric(f.type) || f.type == 'L') continue;
        const std::string_view value(record_.data() + f.offset, f.width);
        // Values already in stored form keep their bytes; others, such as "1,5" or "+12", are
        // converted as typed text.
        if (stored_number(value)) continue;
        convert_value(f, value, false, &internal, reason);
        if (!reason->empty()) {
            AreaGuard guard;
            *reason = std::string(data::DictFieldName(f.file, f.number).view()) + ": " + *reason;
            return 0;
        }
        std::memcpy(record_.data() + f.offset, internal.data(), f.width);
    }
    return 0;
}

Status Engine::map_record(const ExtRecord& rec, std::string* reason) {
    // The record starts all blank, so fields no column sets stay blank.
    record_.assign(length_, ' ');
    // With OVERWRITE and no STRUCT$ every field counts as set, since the line gives the whole
    // record; with STRUCT$ only the fields the columns reach get marked.
    if (overwrite_) touched_.assign(data::DictFieldCount(static_cast<std::uint16_t>(file_)), has_struct_ ? 0 : 1);
    Status s = 0;
    // A readable list is cut at the list widths and read in display form.
    if (mode_ & tmode::HumanRead) {
        std::string_view rest;
        SplitFixed(rec.bytes, widths_, &pieces_, &rest);
        if (!TrimBlanks(rest).empty()) {
            *reason = "line longer than the list";
            return 0;
        }
        s = map_pieces(pieces_, true, reason);
    } else if (mode_ & tmode::Delimited) {
        if (!has_struct_ && overwrite_) touched_.assign(touched_.size(), 1);
        s = map_delimited(rec.bytes, reason);
    } else if (has_struct_) {
        std::string_view rest;
        SplitFixed(rec.bytes, widths_, &pieces_, &rest);
        // Only a line is refused for bytes beyond the layout; a fixed record may carry them.
        if (kind_ == RecordKind::Line && !TrimBlanks(rest).empty()) {
            *reason = "line longer than the layout of STRUCT$";
            return 0;
        }
        s = map_pieces(pieces_, false, reason);
    } else {
        s = map_raw(rec.bytes, reason);
    }
    if (s || !reason->empty()) return s;
    // The code-page translation runs on the finished record, after the value checks.
    if (mode_ & tmode::CodePage) TranslateCodePage(record_.data(), record_.size());
    // The record goes to the current half so COND$, the bounds and UNICKEY$ see it.
    return db::RecordWrite(file_, db::Half::Current, internal::Desc(record_));
}

Status Engine::existence_key(std::string* key) {
    AreaGuard guard;
    // With UNICKEY$ the key is the expression's value as text; otherwise it is the bytes of key
    // unic_cri_ of the current record.
    if (!unickey_.empty()) {
        const Status kind = unickey_.Evaluate();
        bool number = false;
        return value_text(kind, key, &number);
    }
    const StrDesc k = db::KeyValue(file_, unic_cri_, db::Half::Current);
    if (const Status c = StrCheck(k)) return c;
    key->assign(k.view());
    return 0;
}

Status Engine::write_entry(const ExtRecord& rec, const std::string& key) {
    std::string e;
    e.reserve(kEntryHead + record_.size() + touched_.size() + key.size() + rec.raw.size());
    put32(e, static_cast<std::uint32_t>(rec.line & 0xFFFFFFFF));
    put32(e, static_cast<std::uint32_t>(rec.line >> 32));
    // Without OVERWRITE the touched length is 0 and no touched bytes follow.
    put32(e, static_cast<std::uint32_t>(overwrite_ ? touched_.size() : 0));
    put32(e, static_cast<std::uint32_t>(key.size()));
    put32(e, static_cast<std::uint32_t>(rec.raw.size()));
    // The record goes without a length word: read_entry takes length_ bytes for it.
    e += record_;
    if (overwrite_) e.append(reinterpret_cast<const char*>(touched_.data()), touched_.size());
    e += key;
    e += rec.raw;
    ++entry_count_;
    return work_.Append(e);
}

Status Engine::read_entry(Entry* e) {
    char head[kEntryHead];
    const Status s = work_.ReadExact(head, sizeof head);
    // A status of 1 from ReadExact becomes FILE_IO: entries are read only as often as they were
    // written, so running short is a fault of the work file.
    if (s) return s == 1 ? st::FILE_IO : s;
    e->line = get32(head) | (std::uint64_t{get32(head + 4)} << 32);
    const std::uint32_t touched = get32(head + 8), key = get32(head + 12), raw = get32(head + 16);
    e->record.resize(length_);
    e->touched.resize(touched);
    e->key.resize(key);
    e->raw.resize(raw);
    // Parts of length 0 are not read.
    for (std::string* part : {&e->record, &e->touched, &e->key, &e->raw})
        if (!part->empty())
            if (const Status c = work_.ReadExact(part->data(), part->size())) return c == 1 ? st::FILE_IO : c;
    return 0;
}

Status Engine::import() {
    // Only plain external files are read, into this table: indexed external files and other tables
    // stop with FEATUREREMOVED.
    if (mode_ & (tmode::ExternIndexed | tmode::IsSql))
        return internal::Fail(st::FEATUREREMOVED, (mode_ & tmode::IsSql) ? "import from another table" : "indexed external files");
    overwrite_ = (mode_ & tmode::Overwrite) != 0;
    if (const Status c = build_columns(true)) return c;
    if (const Status c = resolve_delimiter()) return c;
    const bool human = (mode_ & tmode::HumanRead) != 0;
    // A readable list is read as lines even when Delimited is set; otherwise Delimited gives
    // delimited records, Stream gives lines, and anything else gives fixed-length records.
    kind_ = (mode_ & tmode::Delimited) && !human ? RecordKind::Delimited
            : (mode_ & tmode::Stream) || human  ? RecordKind::Line
                                                : RecordKind::Fixed;
    // Widths of the pieces.
    widths_.clear();
    std::size_t layout = 0;
    for (const Column& c : columns_) {
        std::uint16_t w = c.width;
        // In a readable list each column is one wider than its list width, for the blank that
        // list_header and export_line put between columns.
        if (human) w = static_cast<std::uint16_t>((c.is_field ? ListWidth(c.field.type, c.field.width) : w) + 1);
        // A STRUCT$ column without a width cannot be cut from a line or fixed record; delimited
        // records need no widths.
        if (w == 0 && kind_ != RecordKind::Delimited && has_struct_) {
            (void)Raise(mod::DataFile, st::SINTAXERROR);
            return SetErrorDetail(st::SINTAXERROR, StrFormat(kNone, Lit("%s: a width is needed"), {internal::Desc(c.expr.text)}));
        }
        widths_.push_back(w);
        layout += w;
    }
    AreaGuard guard;
    const StrDesc buffsize = StrTrim(TransParam(tkey::BuffSize));
    // A negative BUFFSIZE counts as 0, which then falls back to the sum of the STRUCT$ widths (10
    // and 5 give 15) or, without STRUCT$, to the record length.
    fixed_length_ = buffsize.empty() ? 0 : static_cast<std::size_t>(std::max<int>(0, StrToInt(buffsize)));
    if (fixed_length_ == 0) fixed_length_ = has_struct_ ? layout : length_;
    if (fixed_length_ == 0 || fixed_length_ > kMaxRecord) return internal::Fail(st::BADINPUTDATA, "BUFFSIZE");

    if (const Status c = ext_.Open(internal::Desc(job_.target), TransParam(tkey::TarPath), ExtAccess::Read)) return c;
    // The header lines an export wrote are skipped when they come back.
    const StrDesc header = TransParam(tkey::Header);
    if (human) {
        std::string names, rules;
        list_header(&names, &rules);
        // For a readable list the expected header is the two lines list_header gives for these
        // columns.
        header_ = names + "\n" + rules;
        header_lines_ = 2;
    } else if (!header.empty()) {
        header_.assign(header.view());
        header_lines_ = 1;
    }
    std::string reject_header;
    {
        std::size_t at = 0;
        // Each header line goes to the reject file's header with CRLF after it.
        for (std::size_t i = 0; i < header_lines_; ++i) {
            const std::size_t nl = header_.find('\n', at);
            reject_header += header_.substr(at, nl == std::string::npos ? std::string::npos : nl - at) + "\r\n";
            at = nl == std::string::npos ? header_.size() : nl + 1;
        }
    }
    rejects_.Prepare(ext_.Path(), reject_header, kind_ != RecordKind::Fixed);
    {
        AreaGuard inner;
        const StrDesc model = data::DictFilePath(static_cast<std::uint16_t>(file_), 5);
        if (const Status c = StrCheck(model)) return c;
        if (const Status c = work_.Create(model)) return c;
    }
    // Existence checks are made for all records at once, before anything is
    // applied, when nothing runs per record after them.
    const bool reset = (mode_ & tmode::RelationalReset) != 0;
    // RELATIONAL RESET needs no check, since the table is emptied; with a trigger or ACCONFIRM$
    // the check is made per record while reading, before the trigger runs.
    deferred_check_ = !reset && trigger_.empty() && StrTrim(TransParam(tkey::AcConfirm)).empty();

    RecordReader reader(&ExtFile::Source, &ext_, kind_, fixed_length_, delimiter_);
    // The total is twice the file size: reading advances by the bytes consumed, the apply phase by
    // the raw bytes of the entries it applies.
    if (job_.progress) job_.progress->SetTotal(ext_.Size() * 2);
    std::uint64_t last_bytes = 0;
    std::size_t header_seen = 0;
    std::string reason;
    std::string key;
    for (std::uint64_t n = 0;; ++n) {
        AreaGuard record_guard;
        // Every 64 turns of the loop, blank and header lines included, progress advances by the
        // bytes read since the last report; a status from it stops the import.
        if (job_.progress && n > 0 && n % kProgressEvery == 0) {
            if (const Status c = job_.progress->Advance(reader.Consumed() - last_bytes, kProgressEvery)) return c;
            last_bytes = reader.Consumed();
        }
        ExtRecord rec;
        const Status got = reader.Next(&rec);
        // A status of 1 ends the reading normally; any other nonzero status stops the import, with
        // the file's path in the error.
        if (got == 1) break;
        if (got) return internal::Fail(got, ext_.Path());
        // Blank lines are skipped without refusal, but an empty line that has a record problem is
        // refused below.
        if (rec.problem == RecordProblem::None && rec.bytes.empty()) continue;  // a blank line
        // A record starting with kEscape ends the reading; nothing after it is read.
        if (!rec.bytes.empty() && rec.bytes[0] == kEscape) break;
        if (header_seen < header_lines_) {
            // Each header line is compared with the line the export wrote.
            std::size_t at = 0;
            // The first header_seen lines of header_ are stepped over to find the line expected
            // now.
            for (std::size_t i = 0; i < header_seen; ++i) at = header_.find('\n', at) + 1;
            const std::size_t nl = header_.find('\n', at);
            const std::string_view expected =
                std::string_view(header_).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (TrimBlanks(rec.bytes) == TrimBlanks(expected)) {
                ++header_seen;
                continue;
            }
            // The first line that differs ends the header check: it is read as data, and later
            // lines equal to the header are data as well.
            header_seen = header_lines_;
        }
        if (rec.problem != RecordProblem::None) {
            if (const Status c = reject(rec.line, rec.raw, RecordProblemText(rec.problem))) return c;
            continue;
        }
        reason.clear();
        if (const Status c = map_record(rec, &reason)) return c;
        if (!reason.empty()) {
            if (const Status c = reject(rec.line, rec.raw, reason)) return c;
            continue;
        }
        // Filter.
        const Status keep = cond_.Condition();
        if (IsFailure(keep)) {
            if (!ignorable(keep)) return keep;
            if (const Status c = reject(rec.line, rec.raw, take_error(keep, true))) return c;
            continue;
        }
        bool past_end = false;
        // Records COND$ rejects and keys outside the bounds are dropped silently, not refused; a
        // key past the upper bound does not stop the reading.
        if (keep != 1 || !in_bounds(&past_end)) continue;
        if (const Status c = existence_key(&key); IsFailure(c)) {
            if (!ignorable(c)) return c;
            if (const Status r = reject(rec.line, rec.raw, take_error(c, true))) return r;
            continue;
        }
        if (!deferred_check_ && !reset) {
            std::vector<std::uint8_t> found;
            const std::string_view k = key;
            if (const Status c = db::KeysExist(file_, unic_cri_, std::span<const std::string_view>(&k, 1), &found))
                return c;
            // Without OVERWRITE a taken key refuses the record; with OVERWRITE a missing one does.
            if (found[0] && !overwrite_) {
                if (const Status c = reject(rec.line, rec.raw, "a record with this key exists (5)")) return c;
                continue;
            }
            if (!found[0] && overwrite_) {
                if (const Status c = reject(rec.line, rec.raw, "no record with this key to overwrite (9)")) return c;
                continue;
            }
        } else if (reset && overwrite_) {
            // The table is emptied first: nothing is there to overwrite.
            if (const Status c = reject(rec.line, rec.raw, "no record with this key to overwrite (9)")) return c;
            continue;
        }
        // The confirmation comes with the first record accepted for writing, so an import that
        // refuses every record asks nothing.
        if (const Status c = confirm_first()) return c;
        if (const Status c = write_entry(rec, key)) return c;
        // The trigger runs here, while reading; the record itself is written only in the apply
        // phase.
        if (const Status c = trigger_.Execute(); IsFailure(c) && !ignorable(c)) return c;
        ++accepted_;
    }
    // The external file is closed before apply, which reads only the work file.
    if (const Status c = ext_.Close()) return c;
    return apply();
}

Status Engine::apply_refusal(const Entry& e, Status s) {
    // A key taken, and in batch mode any SQL refusal, only refuses the
    // record; anything else stops the import (and takes all of it back).
    AreaGuard guard;
    const StrDesc text = ErrorText(s);
    {
        AreaGuard inner;
        trace(StrFormat(kNone, Lit("FileTransLow: key '%s': %s"), {internal::Desc(e.key), text}));
    }
    // DATA_ALREADY_EXIST always refuses only the record; SQLERROR does so only in batch mode.
    const bool ignored = s == st::DATA_ALREADY_EXIST || (s == st::SQLERROR && (mode_ & tmode::BatchMode));
    if (!ignored) {
        // The record's bytes go into the error detail, and the returned status stops apply before
        // its commit.
        SetErrorDetail(s, internal::Desc(e.record), true);
        return s;
    }
    const std::string reason = OneLine(text.view());
    // The error is cleared so the refused record leaves no error on the run.
    ClearLastError();
    return reject(e.line, e.raw, reason);
}

Status Engine::apply_one(const Entry& e) {
    // One record under a savepoint, so a refusal takes back only its own work.
    if (const Status c = db::SavepointSet()) return c;
    Status s = db::RecordWrite(file_, db::Half::Current, internal::Desc(e.record));
    if (s == 0 && overwrite_) {
        // The stored record is read by key unic_cri_ with the entry's key; statuses 1 and 2 are
        // taken as no record to overwrite.
        s = db::ReadExact(file_, unic_cri_, internal::Desc(e.key), 0);
        if (s == 1 || s == 2) {
            (void)db::SavepointRollback();
            return reject(e.line, e.raw, "no record with this key to overwrite (9)");
        }
        if (s == 0) {
            // The fields the import set take the imported values; MERGE$ then
            // works on the merged record, and the save writes what changed.
            std::string merged(db::RecordCurrent(file_).view());
            // With touched bytes 1, 0, 1, fields 1 and 3 take the imported bytes and field 2 keeps
            // the stored ones.
            for (std::size_t i = 0; i < e.touched.size(); ++i) {
                if (!e.touched[i]) continue;
                const data::FieldEntry f = data::DictField(static_cast<std::uint16_t>(file_), static_cast<std::uint16_t>(i + 1));
                std::memcpy(merged.data() + f.offset, e.record.data() + f.offset, f.width);
            }
            s = db::RecordWrite(file_, db::Half::Current, internal::Desc(merged));
            // MERGE$ items run in order; the first failure stops the rest and refuses or stops as
            // the save would.
            for (const std::string& item : merge_items_) {
                if (s) break;
                const Status m = lang::Execute(internal::Desc(item));
                if (IsFailure(m)) s = m;
            }
            // Without triggers the save uses flag 0.
            if (s == 0) s = triggers_on_ ? WriteWithTriggers(wflag::Save, file_, Lit(""), Lit("")) : db::Save(file_, 0);
        }
    } else if (s == 0) {
        s = triggers_on_ ? WriteWithTriggers(wflag::Insert, file_, Lit(""), Lit("")) : db::Insert(file_);
    }
    if (!IsFailure(s)) {
        // Status 7 from the save or insert refuses the record; other non-failing statuses count it
        // as applied.
        if (s == 7) {
            (void)db::SavepointRollback();
            return reject(e.line, e.raw, "the stored record changed meanwhile (7)");
        }
        if (const Status c = db::SavepointRelease()) return c;
        ++out_->applied;
        return 0;
    }
    (void)db::SavepointRollback();
    return apply_refusal(e, s);
}

Status Engine::apply_batch(std::vector<Entry>& batch) {
    if (batch.empty()) return 0;
    if (!overwrite_ && !triggers_on_) {
        // One COPY for the batch; when the server refuses it, the records go
        // one by one so that exactly the refused ones are refused.
        std::vector<std::string_view> records;
        records.reserve(batch.size());
        // The views point into the batch's entries, which stay in place until batch.clear.
        for (const Entry& e : batch) records.emplace_back(e.record);
        if (const Status c = db::SavepointSet()) return c;
        const bool was_empty = LastStatus() == 0;
        std::uint32_t rows = 0;
        // rows is the count the COPY reports, and that count, not the batch size, is added to
        // applied.
        const Status s = db::CopyRecords(file_, records, &rows);
        if (s == 0) {
            if (const Status c = db::SavepointRelease()) return c;
            out_->applied += rows;
            batch.clear();
            return 0;
        }
        if (!db::InTransaction()) return s;  // the transaction is gone: nothing to go on with
        (void)db::SavepointRollback();
        // After the rollback the COPY's error is wiped when the register was clear, and each
        // record is tried under its own savepoint.
        if (was_empty) ClearLastError();
    }
    // With OVERWRITE or triggers every record goes through apply_one.
    for (const Entry& e : batch)
        if (const Status c = apply_one(e)) return c;
    batch.clear();
    return 0;
}

Status Engine::apply() {
    {
        AreaGuard guard;
        trace(Lit("FileTransLow Update"));
    }
    // The running bit is cleared before any writing starts.
    lang::SysSetBits(sys::UPSTAT, lang::upstat::TransferRunning, false);
    if (const Status c = work_.Rewind()) return c;
    // The whole apply phase is one transaction: any status returned before Commit leaves it
    // uncommitted.
    db::TransactionScope scope;
    if (const Status c = scope.Begin()) return c;
    const bool reset = (mode_ & tmode::RelationalReset) != 0;
    if (reset) {
        AreaGuard guard;
        const StrDesc values[] = {data::DictFileName(static_cast<std::uint16_t>(file_))};
        // RELATIONAL RESET empties the table inside the same transaction, before the first insert.
        if (const Status c = db::Execute(db::SqlFill(db::tpl::Empty, values))) return c;
    }
    // The existence of every record, against the table as it is before
    // anything is written; an empty table needs no question per record.
    exists_.assign(deferred_check_ ? entry_count_ : 0, 0);
    if (deferred_check_ && entry_count_ > 0) {
        std::vector<std::uint8_t> any;
        const std::string_view nothing;
        // One question on key 1 with an empty key decides whether the batched questions are
        // needed; when it reports nothing, every exists_ byte stays 0 and the second rewind is
        // skipped.
        if (const Status c = db::KeysExist(file_, 1, std::span<const std::string_view>(&nothing, 1), &any)) return c;
        if (any[0]) {
            std::vector<std::string> keys;
            std::vector<std::string_view> views;
            std::vector<std::uint8_t> found;
            Entry e;
            for (std::uint64_t i = 0; i < entry_count_;) {
                keys.clear();
                // Up to kExistBatch keys are read per question; only the key of each entry is
                // kept.
                for (; i < entry_count_ && keys.size() < kExistBatch; ++i) {
                    if (const Status c = read_entry(&e)) return c;
                    keys.push_back(std::move(e.key));
                }
                views.assign(keys.begin(), keys.end());
                if (const Status c = db::KeysExist(file_, unic_cri_, views, &found)) return c;
                // The answers are copied to their entries' positions: 10000 entries give questions
                // of 4096, 4096 and 1808 keys, the last copied from position 8192.
                std::copy(found.begin(), found.end(), exists_.begin() + static_cast<std::ptrdiff_t>(i - keys.size()));
            }
            // Rewound again so the main loop reads from the first entry.
            if (const Status c = work_.Rewind()) return c;
        }
    }
    std::vector<Entry> batch;
    batch.reserve(kCopyBatch);
    std::uint64_t done = 0;
    const std::uint64_t total = ext_.Size();
    for (std::uint64_t i = 0; i < entry_count_; ++i) {
        Entry e;
        if (const Status c = read_entry(&e)) return c;
        // These answers come from the table as it stood before this phase, so two entries with the
        // same new key both pass here and meet at the insert.
        if (deferred_check_) {
            const bool found = exists_[i] != 0;
            if (found && !overwrite_) {
                if (const Status c = reject(e.line, e.raw, "a record with this key exists (5)")) return c;
                continue;
            }
            if (!found && overwrite_) {
                if (const Status c = reject(e.line, e.raw, "no record with this key to overwrite (9)")) return c;
                continue;
            }
        }
        // done counts the raw bytes since the last progress report.
        done += e.raw.size();
        batch.push_back(std::move(e));
        if (batch.size() >= kCopyBatch) {
            if (const Status c = apply_batch(batch)) return c;
            // Progress advances per full batch only; the last, partial batch reports nothing.
            if (job_.progress)
                if (const Status c = job_.progress->Advance(total ? done : 0, kCopyBatch)) return c;
            done = 0;
        }
    }
    // The rest, fewer than kCopyBatch entries, goes in before the commit.
    if (const Status c = apply_batch(batch)) return c;
    return scope.Commit();
}

// Walks ------------------------------------------------------------------------

Status Engine::walk_start(const std::string& from) {
    // A block still held from before is released first.
    walk_end();
    const Status s = db::BlockRead(file_, index_, internal::Desc(from), internal::Desc(walk_to_), kWalkPage, db::op::Ge, internal::Desc(walk_extra_));
    // Status 2 goes up as it is; callers take it as the end of the walk.
    if (s == 2) return 2;
    if (s) return s;
    walk_held_ = true;
    walk_rows_ = db::BlockRows(file_);
    walk_last_ = db::BlockLastUsable(file_);
    // Row -1, so the first walk_next loads row 0.
    walk_row_ = -1;
    return 0;
}

void Engine::walk_end() {
    if (walk_held_) db::BlockRelease(file_);
    walk_held_ = false;
}

Status Engine::walk_next(bool* end) {
    *end = false;
    if (!walk_held_) {
        *end = true;
        return 0;
    }
    ++walk_row_;
    if (walk_row_ > walk_last_) {
        // Past the last usable row, a page shorter than kWalkPage, or one whose usable rows reach
        // its end, is the last.
        if (walk_rows_ < kWalkPage || walk_last_ + 1 >= walk_rows_) {
            walk_end();
            *end = true;
            return 0;
        }
        // A page cut at a key boundary: the next page starts at the next key.
        if (const Status c = db::BlockLoadRow(file_, 1, walk_last_ + 1)) return c;
        AreaGuard guard;
        const StrDesc next = db::KeyValue(file_, index_, db::Half::Current);
        if (const Status c = StrCheck(next)) return c;
        const std::string from(next.view());
        const Status s = walk_start(from);
        if (s == 2) {
            *end = true;
            return 0;
        }
        if (s) return s;
        // The new page's row 0 is loaded next.
        walk_row_ = 0;
    }
    return db::BlockLoadRow(file_, 3, walk_row_);
}

void Engine::list_header(std::string* names, std::string* rules) const {
    for (const Column& c : columns_) {
        // Fields take their list width, expressions their STRUCT$ width.
        const std::uint16_t w = c.is_field ? ListWidth(c.field.type, c.field.width) : c.width;
        // One blank separates columns in both lines, none before the first.
        if (!names->empty()) {
            *names += ' ';
            *rules += ' ';
        }
        // An expression column gets a blank name of its width.
        AppendPadded(*names, c.is_field ? data::DictFieldName(c.field.file, c.field.number).view() : "", w, false);
        rules->append(w, '=');
    }
}

Status Engine::write_header() {
    if ((mode_ & tmode::Append) && ext_.HadBytes()) return 0;  // the file has its header already
    std::string text;
    if (mode_ & tmode::HumanRead) {
        std::string rules;
        list_header(&text, &rules);
        // Columns NAME of width 4 and AGE of width 3 give "NAME AGE" and "==== ===", each line
        // ending in CRLF.
        text += "\r\n" + rules + "\r\n";
    } else {
        const StrDesc header = TransParam(tkey::Header);
        if (header.empty()) return 0;
        text.assign(header.view());
        text += "\r\n";
    }
    return ext_.Write(text);
}

Status Engine::export_line() {
    line_.clear();
    const bool human = (mode_ & tmode::HumanRead) != 0;
    const bool sql = (mode_ & tmode::IsSql) != 0;
    // SQL streams are written delimited even without Delimited; a readable list never is.
    const bool delimited = !human && ((mode_ & tmode::Delimited) || ((mode_ & tmode::Stream) && sql));
    std::string value;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        AreaGuard guard;
        bool number = false;
        char type = 'A';
        if (c.is_field) {
            const StrDesc bytes =
                c.field.number == 0 ? db::RecordCurrent(c.field.file) : db::FieldGet(c.field.file, c.field.number);
            if (const Status s = StrCheck(bytes)) return s;
            value.assign(bytes.view());
            type = c.field.type;
            number = data::TypeIsNumeric(type);
        } else {
            if (const Status s = value_text(c.expr.Evaluate(), &value, &number)) return s;
            type = number ? 'N' : 'A';
        }
        if (delimited) {
            if (i > 0) line_ += delimiter_;
            const std::string_view v = TrimBlanks(value);
            // For SQL every value, numbers included, is quoted with single quotes.
            if (sql) {
                AppendQuoted(line_, v, '\'');
            } else if (number) {
                // A zero number is written as nothing, so "0.00" leaves an empty value between
                // delimiters; other numbers go unquoted.
                if (!IsZeroText(v)) line_ += v;
            } else {
                // Texts are trimmed and double-quoted.
                AppendQuoted(line_, v, '"');
            }
        } else if (human) {
            if (i > 0) line_ += ' ';
            const std::uint16_t w = c.is_field ? ListWidth(type, c.field.width) : c.width;
            StrDesc shown = internal::Desc(value);
            // A blank value stays blank (a date would show today).
            if (c.is_field && c.field.number > 0 && !TrimBlanks(value).empty())
                shown = data::InternalToDisplay(type, internal::Desc(value), w);
            if (const Status s = StrCheck(shown)) return s;
            // Numbers are trimmed and then padded as numbers to the width; a width of 0 takes the
            // shown length.
            AppendPadded(line_, number ? TrimBlanks(shown.view()) : shown.view(), w ? w : shown.length, number);
        } else {
            const std::size_t w = c.width ? c.width : value.size();
            // A number whose stored length differs from the column width is trimmed and padded as
            // a number; anything else is padded as it is, and a width of 0 takes the value's own
            // length.
            if (number && c.width && c.width != value.size())
                AppendPadded(line_, TrimBlanks(value), w, true);
            else
                AppendPadded(line_, value, w, false);
        }
    }
    // Fixed records get no line end unless Stream is set.
    if ((mode_ & tmode::Stream) || delimited || human) line_ += "\r\n";
    return ext_.Write(line_);
}

Status Engine::copy_to_other() {
    // The other table's record is cleared, then columns go to its fields by position: column 1 to
    // field 1, and so on.
    if (const Status c = db::RecordClear(other_)) return c;
    std::string value;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        AreaGuard guard;
        bool number = false;
        if (c.is_field) {
            const StrDesc bytes = db::FieldGet(c.field.file, c.field.number);
            if (const Status s = StrCheck(bytes)) return s;
            value.assign(bytes.view());
        } else if (const Status s = value_text(c.expr.Evaluate(), &value, &number)) {
            return s;
        }
        if (const Status s = db::FieldSet(other_, static_cast<int>(i + 1), internal::Desc(value))) return s;
    }
    return db::Insert(other_);
}

// The work on one walked record, by the mode's kind.
Status Engine::process_walked() {
    if (mode_ & tmode::IndexChk) return 0;  // the counter only counts
    const bool import = mode_ & tmode::Import, extern_file = (mode_ & tmode::ExternFile) != 0,
               deleting = mode_ & tmode::Deleting, sql = mode_ & tmode::IsSql;
    if (extern_file) {
        // WREXP$ runs first on the walked record; its failure is returned as it is.
        if (const Status c = wrexp_.Execute(); IsFailure(c)) return c;
        // SQL without Stream inserts into the SQLTABLE$ table; otherwise a line goes to the
        // external file.
        if (sql && !(mode_ & tmode::Stream)) {
            if (const Status c = copy_to_other()) return c;
        } else if (const Status c = export_line()) {
            return c;
        }
        if (deleting) {
            // Deleting exports first, then deletes; non-failing statuses of the delete are
            // dropped.
            const Status d = db::Delete(file_, 0);
            return IsFailure(d) ? d : 0;
        }
        return 0;
    }
    if (import) {
        AreaGuard guard;
        // The key before WREXP$ and the save, compared below to find a record moved ahead.
        const std::string before(db::KeyValue(file_, index_, db::Half::Current).view());
        if (const Status c = wrexp_.Execute(); IsFailure(c)) return c;
        Status s = 0;
        if (mode_ & tmode::Update) {
            // Relational update: the save and the update of the new record;
            // relational unupdate: the unupdate of the stored record, then
            // the save.
            const StrDesc selection = RelupSelection(file_, Lit(""));
            if (const Status c = StrCheck(selection)) return c;
            const Direction direction = deleting ? Direction::Unupdate : Direction::Update;
            if (deleting) s = RelupRun(direction, file_, selection);
            // In both orders the save uses flag 2, and a failure skips the steps after it.
            if (!IsFailure(s)) s = db::Save(file_, 2);
            if (!IsFailure(s) && !deleting) s = RelupRun(direction, file_, selection);
        } else {
            // A self update: the unupdate of the old record and the update
            // of the new one around the save (when the triggers are on).
            s = WriteWithTriggers(wflag::Save, file_, Lit(""), Lit(""));
        }
        if (IsFailure(s)) return s;
        // Status 7 stops the walk, where the import only refuses the record.
        if (s == 7) return internal::Fail(st::INTERNALERROR, "the stored record changed meanwhile (7)");
        const StrDesc after = db::KeyValue(file_, index_, db::Half::Current);
        // A record whose key grew lies ahead of the walk and would come again; its bytes are
        // remembered so walk skips it once, as when key "B" is saved as "D" while walking from
        // "A".
        if (after.ok() && after.view() > before) moved_.insert(std::string(db::RecordCurrent(file_).view()));
        return 0;
    }
    if (deleting) {
        const Status s = db::Delete(file_, 0);
        return IsFailure(s) ? s : 0;
    }
    // A mode with no external file, import or deleting is refused.
    return internal::Fail(st::BADINPUTDATA, "mode");
}

Status Engine::walk() {
    const bool extern_file = (mode_ & tmode::ExternFile) && !(mode_ & tmode::IndexChk);
    // Everything but the index check writes, except plain exports to a file: those run outside a
    // transaction.
    const bool writes = !(mode_ & tmode::IndexChk) && (!extern_file || (mode_ & (tmode::Deleting | tmode::IsSql)));
    if (const Status c = build_columns(false)) return c;
    if (const Status c = resolve_delimiter()) return c;
    if (extern_file && (mode_ & tmode::IsSql) && !(mode_ & tmode::Stream)) {
        AreaGuard guard;
        const StrDesc name = StrTrim(TransParam(tkey::SqlTable));
        other_ = name.empty() ? 0 : data::DictFileByName(name);
        // SQLTABLE$ must name a known table other than the walked one.
        if (other_ <= 0 || other_ == file_) return internal::Fail(st::BADINPUTDATA, "SQLTABLE$");
        if (const Status c = db::OpenFile(other_, 1)) return c;
    } else if (extern_file) {
        // Append keeps the file's bytes, otherwise the file is created.
        if (const Status c = ext_.Open(internal::Desc(job_.target), TransParam(tkey::TarPath),
                                       (mode_ & tmode::Append) ? ExtAccess::Append : ExtAccess::Create))
            return c;
    }
    // The walk's SQL: the lower bound, the upper one when it covers whole
    // key fields (so SQL and the byte comparison agree), and COND$ when it
    // translates whole.
    {
        AreaGuard guard;
        bool whole = false;
        if (!cond_.empty()) {
            // Only the status and `whole` are used here; the COND$ text itself goes to the block
            // read.
            const StrDesc sql = db::ExpressionToCondition(internal::Desc(cond_.text), &whole);
            if (const Status c = StrCheck(sql)) return c;
        }
        walk_extra_ = whole ? cond_.text : std::string();
        data::KeyPart parts[data::kMaxKeyParts];
        const std::uint16_t n = data::DictKeyParts(static_cast<std::uint16_t>(file_), static_cast<std::uint16_t>(index_), parts);
        std::size_t covered = 0;
        walk_to_.clear();
        for (std::uint16_t i = 0; i < n && !to_.empty(); ++i) {
            covered += parts[i].length;
            // With key parts of 4 and 6 bytes, a TO of 4 or 10 bytes goes to SQL; one of 7 bytes
            // does not, and in_bounds alone filters.
            if (covered == to_.size()) walk_to_ = to_;
        }
    }
    db::TransactionScope scope;
    if (writes)
        if (const Status c = scope.Begin()) return c;
    Status s = walk_start(from_);
    // No record at or after FROM makes an empty walk, not an error.
    if (s == 2) s = 0;
    bool header_done = false;
    for (std::uint64_t n = 0; s == 0; ++n) {
        AreaGuard record_guard;
        if (job_.progress && n > 0 && n % kProgressEvery == 0)
            if ((s = job_.progress->Advance(kProgressEvery, kProgressEvery))) break;
        bool end = false;
        if ((s = walk_next(&end)) || end) break;
        // A record a self update moved ahead is skipped once and then forgotten.
        if (!moved_.empty()) {
            const auto seen = moved_.find(std::string(db::RecordCurrent(file_).view()));
            if (seen != moved_.end()) {
                moved_.erase(seen);
                continue;
            }
        }
        if (mode_ & tmode::CodePage) {
            std::string record(db::RecordCurrent(file_).view());
            TranslateCodePage(record.data(), record.size());
            // The translated record is written back before COND$, so the filter and the export see
            // translated bytes.
            if ((s = db::RecordWrite(file_, db::Half::Current, internal::Desc(record)))) break;
        }
        const Status keep = cond_.Condition();
        if (IsFailure(keep)) {
            // An ignorable COND$ failure skips the record without counting it.
            if (ignorable(keep)) continue;
            s = keep;
            break;
        }
        bool past_end = false;
        if (keep != 1 || !in_bounds(&past_end)) continue;
        if ((s = confirm_first())) break;
        // The header goes out with the first record that passes, so a walk that passes none leaves
        // the file without one; SQL inserts take none.
        if (extern_file && !header_done && !(mode_ & tmode::IsSql && !(mode_ & tmode::Stream))) {
            header_done = true;
            if ((s = write_header())) break;
        }
        const Status done = process_walked();
        if (IsFailure(done)) {
            if (ignorable(done)) continue;
            s = done;
            break;
        }
        // The trigger runs and the record is counted as processed.
        if ((s = after_record())) break;
    }
    walk_end();
    if (other_ > 0) (void)db::CloseFile(other_);
    // Commit only on success; a failure leaves the transaction uncommitted.
    if (s == 0 && writes) s = scope.Commit();
    if (ext_.IsOpen()) {
        const Status closed = ext_.Close();
        // A close failure is reported only when nothing failed before.
        if (s == 0) s = closed;
    }
    return s;
}

Status Engine::Run() {
    {
        AreaGuard guard;
        trace(Lit("FileTransLow Begin"));
    }
    // The bit stays set through the run; an import clears it earlier, when its apply phase begins.
    lang::SysSetBits(sys::UPSTAT, lang::upstat::TransferRunning, true);
    lang::CounterSet(0);
    Status s = prepare();
    const bool import_kind =
        !(mode_ & tmode::IndexChk) && (mode_ & tmode::Import) && (mode_ & tmode::ExternFile);
    if (s == 0 && (mode_ & tmode::UsrUpdate)) s = internal::Fail(st::FEATUREREMOVED, "USR_UPDATE");
    if (s == 0) {
        const bool known =
            import_kind || (mode_ & (tmode::ExternFile | tmode::Import | tmode::Deleting | tmode::IndexChk));
        // A mode with none of ExternFile, Import, Deleting or IndexChk is refused.
        if (!known) s = internal::Fail(st::BADINPUTDATA, "mode");
    }
    if (s == 0) s = import_kind ? import() : walk();
    lang::SysSetBits(sys::UPSTAT, lang::upstat::TransferRunning, false);
    // Close: the work file, the external file, the reject file.
    work_.Remove();
    if (ext_.IsOpen()) (void)ext_.Close();

    // Deletion is tried for any failure, in import or walk, whenever the external file was created
    // by this run.
    if (s != 0 && ext_.Created()) {
        // A file this export created holds only part of what was asked.
        AreaGuard guard;
        (void)FileDelete(internal::Desc(ext_.Path()));
    }
    // A failure to close the reject file is reported only when nothing failed before.
    if (const Status c = rejects_.Close(); c && s == 0) s = c;
    // The reject paths are returned only when something was refused.
    if (rejects_.Count() > 0) {
        out_->reject_path = rejects_.Path();
        out_->reject_log = rejects_.LogPath();
    }
    if (import_kind && s != 0) {
        // The import was taken back: say so beside the refusals.
        out_->applied = 0;
        if (rejects_.Count() > 0) {
            AreaGuard guard;
            rejects_.Note("The import stopped, nothing was written: " + std::string(ErrorText(s).view()));
        }
    }
    // Imports report the applied records, walks the processed ones; the language's counter takes
    // the same value.
    const std::uint32_t count = import_kind ? out_->applied : out_->processed;
    lang::CounterSet(count);
    {
        AreaGuard guard;
        trace(Lit("FileTransLow Ends"));
    }
    // Success with nothing done gives OUT_OF_DATA, as for an import that refused every record.
    if (s == 0 && count == 0) return st::OUT_OF_DATA;
    return s;
}

}  // namespace

Status FileTransLow(const TransJob& job, TransOutcome* outcome) {
    *outcome = TransOutcome{};
    Engine engine(job, outcome);
    return engine.Run();
}

}  // namespace mq::transfer
