// Relational updates: loading the relational-update file into list 7,
// selections, runs with _SGN, writes with triggers and the FILEREL
// operations installed in hook slot 3.
//
// Writes and the runs that follow them share one transaction, so a failing
// expression takes back the write and every dependent change with it.
#include "transfer/relupdate.h"

#include <array>
#include <memory>
#include <string>

#include "core/lists.h"
#include "core/paths.h"
#include "core/environ.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "db/sqlrecord.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace mq::transfer {
namespace {

using namespace mq::core;
namespace sys = lang::sys;

// Bit tested in AUXSTAT, together with db::Connected, to choose the SQL form of the
// relational-update file name.
constexpr std::uint16_t kConnectedBit = 2048;
// UPSTAT bit: without it, RelupRun does nothing and returns 0.
constexpr std::uint16_t kTriggersOn = 1;
// UPSTAT bit set during a run on a connection; while it is set, RelFileOperation sends FILEREL
// texts to sql_update.
constexpr std::uint16_t kRunning = 32;
// UPSTAT bit that makes WriteWithTriggers skip the duplicate-key count before an insert.
constexpr std::uint16_t kNoDupCheck = 64;
// Bracketed values replaced in one SET text, at most.
constexpr int kMaxSetMacros = 1000;

// A text longer than 65535 bytes cannot be held in a descriptor, so it becomes STRCONCATERR; if
// the area push fails, the result is OUTOFMEMORY.
StrDesc push(const std::string& s) {
    if (s.size() > 65535) return StrError(st::STRCONCATERR);
    if (AreaPush(StrMake(s.data(), static_cast<std::uint16_t>(s.size())))) return StrError(st::OUTOFMEMORY);
    return AreaTop();
}

// The detail is set before the raise, and the value Raise returns is what gets passed back.
Status fail(Status code, StrDesc detail) {
    SetErrorDetail(code, detail);
    return Raise(mod::DataFile, code);
}

// True for the file name "NONE" (any case): no relational update.
bool is_none(StrDesc name) {
    if (name.length != 4) return false;
    for (std::uint16_t i = 0; i < 4; ++i)
        if ((name.data[i] & ~0x20) != "NONE"[i]) return false;
    return true;
}

bool defined(int file) { return file >= 1 && file <= data::DictFileCount(); }

// Two columns as a number; false when one holds anything but a digit or a blank.
bool two_columns(StrDesc line, std::uint16_t at, int* out) {
    int n = 0;
    for (std::uint16_t i = at; i < at + 2; ++i) {
        const char c = line.data[i];
        if (c != ' ' && (c < '0' || c > '9')) return false;
        n = n * 10 + (c == ' ' ? 0 : c - '0');
    }
    *out = n;
    return true;
}

// The pieces of one file while its lines are read.
struct Pieces {
    int file = 0;
    int top = -1;  // highest update number seen
    std::array<std::string, kMaxUpdateNumber + 1> text{};
    std::array<bool, kMaxUpdateNumber + 1> used{};
};
static_assert(kMaxUpdateNumber + 1 == 100);

// Takes one line into the pieces; `source` and `number` name it in errors.
Status take_line(Pieces& p, StrDesc line, StrDesc source, std::uint32_t number) {
    RelupLine l;
    // On a syntax error, the detail names the source, the line number and the first 80 bytes of
    // the line.
    if (ParseRelupLine(line, &l) != 0) {
        AreaGuard guard;
        return fail(st::SINTAXERROR, StrFormat(200, Lit("%s:%d: %s"),
                                               {source, static_cast<int>(number), StrSub(line, 0, 80)}));
    }
    // Blank lines and lines for other files are ignored, but they still count in the line numbers
    // that errors report.
    if (l.blank || l.file != p.file) return 0;
    std::string& t = p.text[static_cast<std::size_t>(l.number)];
    // Pieces with the same number are joined with ';': "0101A=1" and "0101B=2" give "A=1;B=2".
    if (p.used[static_cast<std::size_t>(l.number)]) t.push_back(';');
    t.append(l.piece.view());
    p.used[static_cast<std::size_t>(l.number)] = true;
    if (l.number > p.top) p.top = l.number;
    // The length is checked after the append; the error stops the load, and the caller then
    // commits nothing.
    if (t.size() > 65535) {
        AreaGuard guard;
        return fail(st::STRCONCATERR, StrFormat(200, Lit("%s:%d"), {source, static_cast<int>(number)}));
    }
    return 0;
}

// Pushes the items 0..top of the pieces (at least item 0) and records the
// file's first position; on failure the list is as before.
Status commit(const Pieces& p) {
    db::DataFileCtrl* ctrl = db::FileCtrl(p.file);
    if (!ctrl) return db::CheckFile(p.file);
    const std::uint16_t before = StoreCount(kRelupList);
    // relup_line is an int16_t, so the first position must fit in 15 bits.
    if (before > 0x7FFF) return fail(st::STROUTBOUND, Lit("relational update list"));
    // Items 0 to top are pushed, empty ones included, so an item's position after relup_line
    // equals its update number. A file with no lines still gets one empty item 0, which marks it
    // as loaded.
    for (int a = 0; a <= (p.top < 0 ? 0 : p.top); ++a) {
        const std::string& t = p.text[static_cast<std::size_t>(a)];
        if (const Status c = StorePush(kRelupList, StrMake(t.data(), static_cast<std::uint16_t>(t.size())))) {
            // Takes back the items already pushed so the list is as before; codes below
            // USER_CANCELED are reported as STROUTBOUND.
            StoreTruncate(kRelupList, before);
            return Raise(mod::DataFile, c < st::USER_CANCELED ? st::STROUTBOUND : c);
        }
    }
    // relup_line is the list position of the file's item 0; -1 means not loaded.
    ctrl->relup_line = static_cast<std::int16_t>(before);
    return 0;
}

// The file name the application uses.
StrDesc default_name() {
    AreaGuard guard;
    const bool sql = lang::SysTestBits(sys::AUXSTAT, kConnectedBit) || db::Connected();
    const StrDesc name = StrJoin(AppPrefix(), Lit(""), Lit(sql ? kRelupSqlFile : kRelupFile));
    return guard.Keep(PathJoin(EnvValue(env::DefaultFolder), name));
}

// The replacement of one bracketed value in a SET text: numbers bare (0
// written as 0), texts as SQL literals.
Status set_value(StrDesc expression, std::string* out) {
    AreaGuard guard;
    const Status kind = lang::Evaluate(expression);
    // Any kind other than number or text is an error status, and it is returned as it is.
    if (kind != lang::ev::Number && kind != lang::ev::String) return kind;
    if (kind == lang::ev::Number) {
        lang::Num n = 0;
        if (const Status c = lang::NumFromDesc(AreaTop(), &n)) return c;
        const StrDesc t = lang::NumToText(n, lang::Precision());
        if (const Status c = StrCheck(t)) return c;
        // An empty number text is written as "0".
        out->assign(t.empty() ? std::string_view("0") : t.view());
        return 0;
    }
    // Field values are padded to their width: the padding is no part of the value.
    const StrDesc literal = db::QuoteLiteral(StrCopy(StrTrim(AreaTop(), 2)));
    if (const Status c = StrCheck(literal)) return c;
    out->assign(literal.view());
    return 0;
}

// The SET list of a FILEREL text: the text is evaluated, and every
// expression written between square brackets in its value is replaced by
// its value as an SQL literal. On the area.
StrDesc set_list(StrDesc text) {
    AreaGuard guard;
    const StrDesc value = lang::EvaluateText(text);
    if (StrCheck(value)) return value;
    std::string s(value.view());
    std::size_t pos = 0;
    // Each pass takes the first ']' at or after pos and pairs it with the nearest '[' before it,
    // so "Q=[Q+1]" with Q+1 worth 5 becomes "Q=5". The scan resumes after the replacement, so a
    // replaced value is never evaluated again.
    for (int step = 0;; ++step) {
        const std::size_t close = s.find(']', pos);
        if (close == std::string::npos) break;
        const std::size_t open = s.rfind('[', close);
        // A '[' that lies before pos, inside or ahead of an earlier replacement, is not paired, so
        // that ']' stays as well.
        if (open == std::string::npos || open < pos) {
            pos = close + 1;  // a lone "]" stays as written
            continue;
        }
        // step grows with every ']' examined, lone ones included.
        if (step >= kMaxSetMacros) return StrError(fail(st::LOOP_FAILURE, StrSub(value, 0, 200)));
        std::string replacement;
        const std::string inner = s.substr(open + 1, close - open - 1);
        const Status c = set_value(StrMake(inner.data(), static_cast<std::uint16_t>(inner.size())), &replacement);
        if (c) return StrError(c);
        s.replace(open, close - open + 1, replacement);
        pos = open + replacement.size();
        if (s.size() > 65535) return StrError(fail(st::STRCONCATERR, StrSub(value, 0, 200)));
    }
    return guard.Keep(push(s));
}

// The relation's target key and key value (on the area).
Status relation_key(int a, int b, int c, std::uint16_t* key, StrDesc* value) {
    const StrDesc expr = StrCopy(data::DictRelationExpr(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                                        static_cast<std::uint16_t>(c)));
    *key = data::DictRelationKey(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                 static_cast<std::uint16_t>(c));
    // A relation with no expression or with key 0 is rejected; the detail names the file, target
    // and relation numbers.
    if (expr.empty() || *key == 0)
        return fail(st::BADINPUTDATA, StrFormat(80, Lit("(File:%d, Target:%d, Relation:%d)"), {a, b, c}));
    *value = lang::EvaluateText(expr);
    return StrCheck(*value);
}

// Numeric fields left blank in the current record of `file` become 0, so
// an arithmetic update applied to a created record does not yield NULL.
Status zero_blank_numbers(int file) {
    const std::uint16_t fields = data::DictStoredFieldCount(static_cast<std::uint16_t>(file));
    for (std::uint16_t f = 1; f <= fields; ++f) {
        const data::FieldEntry e = data::DictField(static_cast<std::uint16_t>(file), f);
        // Fields whose entry has a status, and non-numeric fields, are left alone.
        if (e.status || !db::IsNumericType(e.type)) continue;
        AreaGuard guard;
        if (!StrTrim(db::FieldGet(file, f)).empty()) continue;
        if (const Status c = db::FieldSet(file, f, Lit("0"))) return c;
    }
    return 0;
}

// FILEREL during a relational update: UPDATE ONLY the related record with
// the text's SET list; with flags 4 a missing record is created first.
Status sql_update(int a, int b, int c, int flags, StrDesc text) {
    AreaGuard guard;
    std::uint16_t key = 0;
    StrDesc value;
    if (const Status s = relation_key(a, b, c, &key, &value)) return s;
    // A blank key value must not become an UPDATE of every row, nor of the
    // rows whose key is empty.
    if (StrTrim(value).empty())
        return fail(st::BADINPUTDATA, StrFormat(80, Lit("(File:%d, Target:%d, Relation:%d)"), {a, b, c}));
    const StrDesc set = set_list(text);
    if (const Status s = StrCheck(set)) return s;
    // An empty SET list is rejected, with the FILEREL text as the detail.
    if (StrTrim(set).empty()) return fail(st::BADINPUTDATA, text);
    db::KeyShape shape;
    if (const Status s = db::KeyShapeOf(static_cast<std::uint16_t>(b), key, &shape)) return s;
    // The key value is compared for equality over the key's fields; an empty condition is rejected
    // below rather than run as an UPDATE without a WHERE.
    const StrDesc condition = db::KeyCondition(value, db::op::Eq, shape.Fields());
    if (const Status s = StrCheck(condition)) return s;
    if (condition.empty())
        return fail(st::BADINPUTDATA, StrFormat(80, Lit("(File:%d, Target:%d, Relation:%d)"), {a, b, c}));
    const StrDesc values[] = {data::DictFileName(static_cast<std::uint16_t>(b)), set, condition};
    const StrDesc sql = db::SqlFill(db::tpl::Update, values);
    if (const Status s = StrCheck(sql)) return s;
    std::uint32_t rows = 0;
    Status s = db::Execute(sql, db::kAnySlot, &rows);
    // No row updated with flags 4: a blank record gets the key value, its blank numbers are zeroed
    // and it is inserted. RELRES is set to 4, and the same UPDATE runs again so the SET list
    // applies to the new row.
    if (s == 0 && rows == 0 && (flags & 4)) {
        s = db::RecordClear(b);
        if (s == 0) s = db::SetKeyFields(b, key, value);
        if (s == 0) s = zero_blank_numbers(b);
        if (s == 0) s = db::Insert(b);
        if (s == 0) {
            (void)lang::SysSet(sys::RELRES, 4);
            s = db::Execute(sql, db::kAnySlot, &rows);
        }
    }
    // Statuses below TYPE_MISMATCH are passed back as 0; only the others reach the caller.
    return s >= st::TYPE_MISMATCH ? s : 0;
}

// FILEREL outside a relational update: follows the relation, then deletes
// (flags 12), or applies the text's assignments and saves, or creates the
// missing record (flags 4).
Status direct_operation(int a, int b, int c, int flags, StrDesc text) {
    const std::int16_t lastkey = lang::SysGet(sys::LASTKEY);
    // Bit 2 is kept only with flags 16 or when LASTKEY is 29 or 23.
    if (!(flags & 16) && lastkey != 29 && lastkey != 23) flags &= ~2;
    const bool given = !StrTrim(text).empty();
    const Status found = db::FollowRelation(a, b, c, flags | 1);
    if (found >= st::USER_CANCELED) return found;
    // Browsing: LASTKEY 23 steps to the previous record and any other to the next; RELRES becomes
    // 2 and SCRSTAT bit 64 is cleared.
    if ((flags & 2) && lang::SysTestBits(sys::SCRSTAT, 64)) {
        // Browsing: one step from where the relation led.
        const Status s = db::Move(b, db::VerbAction(Lit(lastkey == 23 ? "PRV" : "NXT")));
        (void)lang::SysSet(sys::RELRES, 2);
        lang::SysSetBits(sys::SCRSTAT, 64, false);
        return s;
    }
    // Flags 12 deletes only a record the relation found, and sets RELRES to 12 after it.
    if ((flags & 12) == 12) {
        if (found != 0) return found;
        const Status d = db::Delete(b, 0);
        if (d == 0) (void)lang::SysSet(sys::RELRES, 12);
        return d;
    }
    // Bit 8 without bit 4 only follows the relation.
    if (flags & 8) return found;
    const bool missing = found == db::rec::NotFound || found == db::rec::End;
    // Continues only for a found record with a text (execute the text, then save) or a missing
    // record with flags 4 (execute any text, then insert and set RELRES to 4). A found record with
    // no text returns 0 without a save.
    if (!((found == 0 && given) || (missing && (flags & 4)))) return found;
    if (given) {
        AreaGuard guard;
        if (const Status s = lang::Execute(StrCopy(text))) return s;
    }
    if (found == 0) return db::Save(b, 2);
    const Status s = db::Insert(b);
    if (s == 0) (void)lang::SysSet(sys::RELRES, 4);
    return s;
}


// Ends a transaction opened here: commit after success, roll back after an error.
Status finish(bool own, Status status) {
    if (!own) return status;
    // A status at or above USER_CANCELED always rolls back; below it, only 0 and rec::End commit.
    if (status >= st::USER_CANCELED || (status != 0 && status != db::rec::End)) {
        (void)db::RollbackTransaction();
        return status;
    }
    const Status c = db::EndTransaction();
    // A failing commit replaces the status; otherwise the caller's status, such as rec::End, comes
    // back.
    return c ? c : status;
}

}  // namespace

Status ParseRelupLine(StrDesc line, RelupLine* out) {
    *out = RelupLine{};
    if (const Status c = StrCheck(line)) return c;
    const StrDesc trimmed = StrTrim(line);
    if (trimmed.empty()) {
        out->blank = true;
        return 0;
    }
    // Columns 1–2 hold the file and 3–4 the update number, and the rest, trimmed, is the piece:
    // "0103X=1" gives file 1, number 3, piece "X=1". Two digits keep the number within 0–99, the
    // size of Pieces.
    if (line.length < 4) return st::SINTAXERROR;
    if (!two_columns(line, 0, &out->file) || !two_columns(line, 2, &out->number)) return st::SINTAXERROR;
    out->piece = line.length > 4 ? StrTrim(StrSub(line, 4)) : Lit("");
    return 0;
}

Status RelupLoadText(int file, StrDesc text, StrDesc source) {
    if (const Status c = StrCheck(text)) return c;
    if (const Status c = db::CheckFile(file)) return c;
    RelupUnload(file);
    auto pieces = std::make_unique<Pieces>();
    pieces->file = file;
    std::uint32_t number = 0;
    std::uint16_t b = 0;
    // The loop runs to i == length so a last line without a line end is taken. A text ending in a
    // line end gets no extra empty line: "A\nB\n" gives the lines "A" and "B".
    for (std::uint32_t i = 0; i <= text.length; ++i) {
        const bool end = i == text.length;
        if (!end && text.data[i] != '\n' && text.data[i] != '\r') continue;
        if (end && b == text.length && number > 0) break;
        ++number;
        const StrDesc line = StrMake(text.data + b, static_cast<std::uint16_t>(i - b));
        if (const Status c = take_line(*pieces, line, source, number)) return c;
        // CR LF counts as one line end.
        if (!end && text.data[i] == '\r' && i + 1 < text.length && text.data[i + 1] == '\n') ++i;
        b = static_cast<std::uint16_t>(i + 1 > text.length ? text.length : i + 1);
    }
    return commit(*pieces);
}

Status RelupLoad(int file, StrDesc name) {
    if (const Status c = StrCheck(name)) return c;
    if (const Status c = db::CheckFile(file)) return c;
    RelupUnload(file);
    AreaGuard guard;
    auto pieces = std::make_unique<Pieces>();
    pieces->file = file;
    const StrDesc trimmed = StrTrim(name);
    // "NONE" commits the empty pieces: the file is marked loaded with one empty item, so
    // RelupSelection does not try the default file.
    if (is_none(trimmed)) return commit(*pieces);
    // An empty name means the application's default file.
    const StrDesc path = trimmed.empty() ? default_name() : StrCopy(trimmed);
    if (const Status c = StrCheck(path)) return c;
    constexpr std::uint16_t kFlags = oflag::NoUpdate + oflag::Silent + oflag::Definition;
    std::uint16_t slot = StreamOpen(path, kFlags);
    if (slot == st::BADINPUTDATA) return slot;  // there, but not readable as text (recorded)
    // A name without a folder that does not open is tried again in the default folder.
    if (StreamFailed(slot) && !PathHasFolder(path)) slot = StreamOpen(PathJoin(EnvValue(env::DefaultFolder), path), kFlags);
    if (slot == st::BADINPUTDATA) return slot;
    // A missing file is no error: the file is marked loaded with no updates.
    if (StreamFailed(slot)) return commit(*pieces);  // no file: no relational update
    Status status = 0;
    for (std::uint32_t number = 1;; ++number) {
        AreaGuard line_guard;
        const StrDesc line = StreamReadLine(slot);
        if (const Status c = StrCheck(line)) {
            // DISK_IO from the read is taken as the end of the file; any other failure is recorded
            // with the path.
            if (c != st::DISK_IO) status = fail(c, path);
            break;
        }
        if ((status = take_line(*pieces, line, path, number)) != 0) break;
    }
    (void)StreamClose(slot);
    return status ? status : commit(*pieces);
}

// Every file whose items start at or after `from` loses its mark, and the list is cut to `from`,
// so unloading one file also unloads the files loaded after it.
void RelupUnloadFrom(std::uint16_t from) {
    for (int f = 1; f <= data::DictFileCount(); ++f) {
        db::DataFileCtrl* ctrl = db::FileCtrl(f);
        if (ctrl && ctrl->relup_line >= 0 && ctrl->relup_line >= from) ctrl->relup_line = -1;
    }
    if (StoreExists() && StoreCount(kRelupList) > from) StoreTruncate(kRelupList, from);
}

void RelupUnload(int file) {
    const db::DataFileCtrl* ctrl = db::FileCtrl(file);
    if (ctrl && ctrl->relup_line >= 0) RelupUnloadFrom(static_cast<std::uint16_t>(ctrl->relup_line));
}

std::uint16_t RelupItemCount(int file) {
    const db::DataFileCtrl* ctrl = db::FileCtrl(file);
    if (!ctrl || ctrl->relup_line < 0) return 0;
    // The file's items end where the next file's begin (or at the list's end).
    int end = StoreCount(kRelupList);
    for (int f = 1; f <= data::DictFileCount(); ++f) {
        const db::DataFileCtrl* other = db::FileCtrl(f);
        if (f != file && other && other->relup_line > ctrl->relup_line && other->relup_line < end)
            end = other->relup_line;
    }
    return end > ctrl->relup_line ? static_cast<std::uint16_t>(end - ctrl->relup_line) : 0;
}

StrDesc RelupItem(int file, int number) {
    // Numbers outside the file's items give an empty text.
    if (number < 0 || number >= RelupItemCount(file)) return Lit("");
    return StoreGet(kRelupList, static_cast<std::uint16_t>(db::FileCtrl(file)->relup_line + number));
}

StrDesc RelupChooseSelection(int file, StrDesc text, int line_count) {
    if (const Status c = StrCheck(text)) return text;
    AreaGuard guard;
    if (!StrTrim(text).empty()) return guard.Keep(StrCopy(text));
    const int items = RelupItemCount(file);
    // With 3 items, numbered 0 to 2, a line count of 2 or 1 selects "1"; other counts below or
    // above 3 select the N_LINE expression when the file has that field.
    if (line_count == items - 1 || line_count == items - 2) return guard.Keep(StrCopy(Lit("1")));
    if (line_count != items && defined(file) &&
        data::DictFieldByName(static_cast<std::uint16_t>(file), Lit("N_LINE")) != data::kNoField)
        return guard.Keep(StrCopy(Lit("1+(N_LINE{}>0)")));
    return guard.Keep(StrCopy(text));
}

StrDesc RelupSelection(int file, StrDesc text) {
    if (const Status c = StrCheck(text)) return text;
    if (const Status c = db::CheckFile(file)) return StrError(c);
    AreaGuard guard;
    const StrDesc trimmed = StrTrim(text);
    // "NONE" selects nothing, so no run follows.
    if (is_none(trimmed)) return guard.Keep(StrCopy(Lit("")));
    // A file not yet loaded loads the default file first.
    if (db::FileCtrl(file)->relup_line < 0)
        if (const Status c = RelupLoad(file, Lit(""))) return StrError(c);
    // Item 0 always comes first, followed by the numbers the evaluated text lists.
    std::string numbers = "0";
    if (!trimmed.empty()) {
        const StrDesc list = lang::EvaluateText(trimmed);
        if (StrCheck(list)) return list;
        numbers.push_back(',');
        numbers.append(list.view());
    }
    std::string out;
    const StrDesc all = push(numbers);
    if (StrCheck(all)) return all;
    const int n = ListCount(all, ',');
    for (int i = 1; i <= n; ++i) {
        const StrDesc item = StrTrim(ListItem(all, ',', i));
        if (item.empty()) continue;
        int value = 0;
        // Only digits are accepted, and the scan stops once the value passes kMaxUpdateNumber:
        // "12" gives 12, while "1a" and "150" are rejected.
        for (std::uint16_t k = 0; k < item.length && value <= kMaxUpdateNumber; ++k) {
            const char d = item.data[k];
            value = d >= '0' && d <= '9' ? value * 10 + (d - '0') : kMaxUpdateNumber + 1;
        }
        if (value > kMaxUpdateNumber) return StrError(fail(st::BADINPUTDATA, item));
        const StrDesc piece = RelupItem(file, value);
        // Empty items are skipped, so no doubled ';' appears.
        if (piece.empty()) continue;
        if (!out.empty()) out.push_back(';');
        out.append(piece.view());
        if (out.size() > 65535) return StrError(fail(st::STRCONCATERR, text));
    }
    return guard.Keep(push(out));
}

Status RelupRun(Direction direction, int file, StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (!lang::SysTestBits(sys::UPSTAT, kTriggersOn)) return 0;
    if (const Status c = db::CheckFile(file)) return c;
    AreaGuard guard;
    // The text may be a view into the string store, which the run changes.
    const StrDesc run = StrCopy(text);
    if (StrTrim(run).empty()) return 0;
    StrDesc aside{};
    // Unupdate: the current record is set aside and db::RecordCopyToCurrent runs before the text;
    // the set-aside record is written back after the run.
    if (direction == Direction::Unupdate) {
        aside = StrCopy(db::RecordCurrent(file));
        if (const Status c = StrCheck(aside)) return c;
        if (const Status c = db::RecordCopyToCurrent(file)) return c;
    }
    // SGN, the running bit and CURFIL are saved here and restored after the run, whatever its
    // status.
    const std::int16_t sign = lang::SysGet(sys::SGN);
    const bool running = lang::SysTestBits(sys::UPSTAT, kRunning);
    const std::int16_t current_file = lang::SysGet(sys::CURFIL);
    // The running bit is set only on a connection; it makes FILEREL in the run go to sql_update.
    if (db::Connected()) lang::SysSetBits(sys::UPSTAT, kRunning, true);
    (void)lang::SysSet(sys::SGN, direction == Direction::Update ? 1 : -1);
    (void)data::DictSetCurrentFile(file);
    const Status status = lang::Execute(run);
    (void)lang::SysSet(sys::SGN, sign);
    lang::SysSetBits(sys::UPSTAT, kRunning, running);
    (void)lang::SysSet(sys::CURFIL, current_file);
    if (direction == Direction::Unupdate) {
        const Status c = db::RecordWrite(file, db::Half::Current, aside);
        // A failing write-back is reported only when the run itself succeeded.
        if (status == 0 && c) return c;
    }
    return status;
}

Status WriteWithTriggers(int flags, int file, StrDesc selection, StrDesc key_check) {
    for (StrDesc d : {selection, key_check})
        if (const Status c = StrCheck(d)) return c;
    if (const Status c = db::CheckFile(file)) return c;
    AreaGuard guard;
    // No Write bit means no write; Write alone means Save; any other bits under WriteMask are used
    // as given.
    const int write = !(flags & wflag::Write) ? 0 : (flags & wflag::WriteMask) == wflag::Write ? wflag::Save
                                                                                              : flags & wflag::WriteMask;
    bool skip = false;
    if (flags & wflag::Check) {
        const StrDesc key = db::KeyValue(file, 1);
        if (const Status c = StrCheck(key)) return c;
        // A blank first key skips the update run.
        skip = StrTrim(key).empty();
        // key_check is evaluated on the current record and on an all-blank record; equal results
        // skip the update. The record is restored before the blank result is checked, so a failing
        // evaluation never leaves the blanks behind.
        if (!skip && !StrTrim(key_check).empty()) {
            const StrDesc on_current = lang::EvaluateText(key_check);
            if (const Status c = StrCheck(on_current)) return c;
            const StrDesc record = StrCopy(db::RecordCurrent(file));
            if (const Status c = StrCheck(record)) return c;
            const StrDesc blank = StrRepeat(Lit(" "), record.length);
            if (const Status c = db::RecordWrite(file, db::Half::Current, blank)) return c;
            const StrDesc on_blank = lang::EvaluateText(key_check);
            if (const Status c = db::RecordWrite(file, db::Half::Current, record)) return c;
            if (const Status c = StrCheck(on_blank)) return c;
            skip = StrCompare(on_current, on_blank) == 0;
        }
        if (!skip && write == wflag::Insert && !lang::SysTestBits(sys::UPSTAT, kNoDupCheck)) {
            db::KeyShape shape;
            if (const Status c = db::KeyShapeOf(static_cast<std::uint16_t>(file), 1, &shape)) return c;
            const StrDesc condition = db::KeyCondition(key, db::op::Eq, shape.Fields());
            if (const Status c = StrCheck(condition)) return c;
            const StrDesc count = db::CountStatement(data::DictFileName(static_cast<std::uint16_t>(file)), condition);
            if (const Status c = StrCheck(count)) return c;
            // A row with the same key returns 5, before any transaction is opened.
            if (db::CountQuery(count) > 0) return 5;
        }
    }
    // A transaction is opened only on a connection where none is open; an open one is left to its
    // owner.
    const bool own = db::Connected() && !db::InTransaction();
    if (own)
        if (const Status c = db::BeginTransaction()) return c;
    Status status = 0;
    if (write == wflag::Insert) status = db::Insert(file);
    else if (write == wflag::Save) status = db::Save(file, 0);
    if (status) return finish(own, status);
    StrDesc text = Lit("");
    if (!(flags & wflag::NoRelup)) {
        text = RelupSelection(file, selection);
        if (const Status c = StrCheck(text)) return finish(own, c);
    }
    // A delete is carried out whether or not its unupdate is asked for.
    if (write == wflag::Delete) {
        // Deleted before the unupdate run, which still takes the loaded text.
        if ((status = db::Delete(file, 0)) != 0) return finish(own, status);
    }
    if ((flags & wflag::UnupdateBefore) && !(flags & wflag::NoRelup))
        if ((status = RelupRun(Direction::Unupdate, file, text)) != 0) return finish(own, status);
    // A deleted record has no new state to update with.
    if ((flags & wflag::UpdateAfter) && !(flags & wflag::NoRelup) && !skip && write != wflag::Delete)
        if ((status = RelupRun(Direction::Update, file, text)) != 0) return finish(own, status);
    // After a save, RecordCopyToSaved runs once the update has succeeded.
    if (write == wflag::Save)
        if ((status = db::RecordCopyToSaved(file)) != 0) return finish(own, status);
    return finish(own, 0);
}

Status RelFileOperation(int a, int b, int c, int flags, StrDesc text) {
    if (const Status s = StrCheck(text)) return s;
    (void)lang::SysSet(sys::RELRES, 0);
    a = data::DictEffectiveFile(a);
    b = data::DictEffectiveFile(b);
    if (const Status s = db::CheckFile(a)) return s;
    if (const Status s = db::CheckFile(b)) return s;
    // The relation number must fit in 16 bits, as relation_key narrows it.
    if (c < 0 || c > 0xFFFF) return Raise(mod::DataFile, st::BADINPUTDATA);
    // A text during a run, except a delete (flags 12), becomes an SQL UPDATE.
    if (lang::SysTestBits(sys::UPSTAT, kRunning) && !StrTrim(text).empty() && (flags & 12) != 12)
        return sql_update(a, b, c, flags, text);
    return direct_operation(a, b, c, flags, text);
}

Status RelupUnupdateLoaded(int file) {
    AreaGuard guard;
    // An empty selection selects only item 0, which is then run as an unupdate.
    const StrDesc text = RelupSelection(file, Lit(""));
    if (const Status c = StrCheck(text)) return c;
    return RelupRun(Direction::Unupdate, file, text);
}

}  // namespace mq::transfer
