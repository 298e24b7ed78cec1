// Printing a print document: the run context, the main loop over record
// groups, printing once, detail loops and page overflow.
//
// Rows: absolute lines (fixed text and field lines with a row) print at
// their row, on the next page when the device is already past it; a
// relative line prints its row's distance below the previous line's row
// counted from the device line; a row-0 line prints on the line below
// what was printed last. A detail loop places each item at the previous
// item's row plus the previous step plus EXTRASTEP%; an item that would
// pass the loop's last row (MAXLINE%, else two rows above the next fixed
// line, else three rows above the page end) makes a page overflow: the
// page-end lines print at the foot of the page, the lines above the loop
// print again on the next page and the loop goes on below them.
#include "output/printrun.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "db/multirow.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/params.h"
#include "lang/variables.h"
#include "output/pdf.h"
#include "output/pictures.h"
#include "output/printdoc.h"
#include "output/services.h"
#include "ui/screens.h"

namespace mq::output {
namespace {

using core::AreaGuard;
using core::Lit;
namespace st = core::st;

// Message 0010, "Not defined": the detail of an empty document name.
constexpr int kNotDefinedMessage = 10;

// An expression with its compiled program (when it has one). Kept behind a
// pointer: the program refers to the text's bytes, which must not move.
struct Expr {
    std::string text;
    lang::ExprProgramPtr program;

    explicit Expr(std::string t) : text(std::move(t)) {
        if (!text.empty()) program = lang::CompileExpression(Lit(text));
    }
    [[nodiscard]] bool empty() const { return text.empty(); }
    // Evaluate: 0 number, 1 string (the value on the area), or the failure.
    [[nodiscard]] Status Evaluate() const {
        return program ? lang::EvaluateCompiled(*program) : lang::Evaluate(Lit(text));
    }
    // 1 true, 0 false, or an error of 122 and above. Empty is true.
    [[nodiscard]] Status Condition() const {
        return program ? lang::EvaluateConditionCompiled(*program) : lang::EvaluateCondition(Lit(text));
    }
};
using ExprPtr = std::unique_ptr<Expr>;

ExprPtr MakeExpr(std::string text) { return std::make_unique<Expr>(std::move(text)); }

// "a && b" of the texts that are not blank.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
        while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
        if (p.empty()) continue;
        if (!out.empty()) out += "&&";
        out += '(';
        out += p;
        out += ')';
    }
    return out;
}

// What a line needs at run time, prepared once per run.
struct LineRun {
    std::vector<ExprPtr> expressions;
    ExprPtr condition;  // row 0: the condition before a TAB
    // Detail lines.
    ExprPtr detail_condition;  // run filter && COND$
    ExprPtr at_end;            // ATEND$ (null: the main file's next record)
    ExprPtr break_end;         // BRKEND$ with [$] replaced (null: the key's default)
    ExprPtr page_break;        // BREAK$
    std::string max_line, line_step, extra_step, total_base, width;
    bool has_continue = false;
    int continue_below = 0, continue_back = 0;
    int prev_row = 0;  // the row of the nearest earlier line with a row
};

// The last items a detail loop printed, for CONTINUE%.
struct Printed {
    int column;
    std::string text;
};

// Where a detail loop stands: the row of its last item and the rows to
// its next one.
struct Cursor {
    int row = 0;
    int step = 0;
};

enum class Progress : std::uint8_t { Position, Bar, None, Expression };

struct Run {
    DeviceOutput* dev = nullptr;
    std::vector<DocLine> lines;
    std::vector<LineRun> prepared;
    std::string key;
    std::string filter;
    std::string end_key;
    int main_file = 0;
    Progress progress = Progress::Position;
    ExprPtr progress_value;
    Status status = 0;  // the failure that ends the run (122: cancelled)

    [[nodiscard]] bool stopped() const { return status != 0 || dev->status != 0; }
    Status Fail(Status code) {
        if (!status && code >= st::USER_CANCELED && code != st::NULL_EXPRESSION) status = code;
        return status;
    }
};

Run* g_run = nullptr;

// The record position a scan reports: shown as the progress text.
void ScanProgress(StrDesc value) {
    const ProgressStepFn step = InstalledServices().progress_step;
    if (!g_run || g_run->progress != Progress::Position || !step) return;
    if (step(0, 1, value) == st::USER_CANCELED) (void)g_run->Fail(st::USER_CANCELED);
}

// One step of the progress display.
void StepProgress(Run& run) {
    const ProgressStepFn step = InstalledServices().progress_step;
    if (!step || run.progress == Progress::None || run.progress == Progress::Position) return;
    AreaGuard guard;
    StrDesc text = Lit("");
    if (run.progress == Progress::Expression) {
        text = lang::EvaluateText(Lit(run.progress_value->text));
        if (!text.ok()) text = Lit("");
    }
    if (step(0, 1, text) == st::USER_CANCELED) (void)run.Fail(st::USER_CANCELED);
}

// The integer value of an option expression; `fallback` when it is empty.
Status IntegerOption(Run& run, const std::string& text, int fallback, int& out) {
    out = fallback;
    if (text.empty()) return 0;
    AreaGuard guard;
    const Status c = lang::Evaluate(Lit(text));
    if (c == lang::ev::Number) {
        lang::Num n = 0;
        (void)lang::NumFromDesc(core::AreaTop(), &n);
        const std::int64_t v = lang::NumToInteger(n, lang::Precision());
        out = static_cast<int>(std::clamp<std::int64_t>(v, -32768, 32767));
        return 0;
    }
    if (c == lang::ev::String) {
        std::int64_t v = 0;
        (void)lang::TextToInteger(core::AreaTop(), &v);
        out = static_cast<int>(std::clamp<std::int64_t>(v, -32768, 32767));
        return 0;
    }
    if (c == st::NULL_EXPRESSION) return 0;
    return run.Fail(c);
}

// The main file's scan block, when a scan holds one, is given up: the next
// scan starts again from the current record.
void ScanForget(int file) {
    db::DataFileCtrl* ctrl = db::FileCtrl(file);
    if (!ctrl || ctrl->scan_status != 1) return;
    if (ctrl->slots[0] != 0) db::BlockRelease(file);
    ctrl->scan_status = 0;
}

// The main file's current key, cut to the document key's length, compared
// with the document key: below 0, 0 (the key starts with it) or above 0.
// The defaults of BRKEND$ and of the go-on condition compare this way, so
// a key with any bytes after the document key (Ñ, á ...) stays in its
// group, where a sentinel such as "~" or "z" after the key would end it.
int KeyPrefixCompare(const Run& run) {
    // Every key starts with an empty document key.
    if (run.key.empty()) return 0;
    AreaGuard guard;
    const StrDesc key = db::KeyValue(run.main_file, -1, db::Half::Current);
    if (!key.ok()) return 1;
    const std::string_view k = key.view();
    const std::string_view prefix = k.substr(0, std::min(k.size(), run.key.size()));
    const int c = prefix.compare(std::string_view(run.key).substr(0, prefix.size()));
    if (c != 0) return c;
    return prefix.size() < run.key.size() ? -1 : 0;
}

// ---------------------------------------------------------------- writing

// Moves the device to a row and column. A row computed below the page end
// goes on the next page.
Status MoveTo(Run& run, int row, int column, bool computed) {
    DeviceOutput& dev = *run.dev;
    if (computed && dev.lines) {
        while (row > dev.lines) row -= dev.lines;
        if (row < 1) row = 1;
    }
    if (row < 1) row = 1;
    return run.Fail(DevicePosition(dev, row, column));
}

// The value of section k of a line: its expression; in a detail line
// whose expression is empty or missing, the field k + 1 of the main file's
// record. `literal` is set for a section of another line that has no
// expression at all: its text prints as it stands.
Status SectionValueOf(Run& run, const DocLine& line, const LineRun& prepared, std::size_t k, SectionValue& v,
                      bool& literal) {
    literal = false;
    const bool has_expression = k < prepared.expressions.size();
    if (has_expression && !prepared.expressions[k]->empty()) {
        const Status c = prepared.expressions[k]->Evaluate();
        if (c == lang::ev::Number) {
            v.kind = SectionValue::Kind::Number;
            (void)lang::NumFromDesc(core::AreaTop(), &v.number);
        } else if (c == lang::ev::String) {
            v.kind = SectionValue::Kind::Text;
            v.text = core::AreaTop().view();
        } else if (c != st::NULL_EXPRESSION) {
            return run.Fail(c);
        }
        return 0;
    }
    if (line.kind != LineKind::Detail) {
        literal = !has_expression;
        return 0;
    }
    if (!run.main_file) return 0;
    const int field = static_cast<int>(k) + 1;
    if (field > data::DictFieldCount(static_cast<std::uint16_t>(run.main_file))) return 0;
    const StrDesc bytes = db::FieldGet(run.main_file, field);
    if (!bytes.ok()) return run.Fail(core::StrCheck(bytes));
    const data::FieldEntry f =
        data::DictField(static_cast<std::uint16_t>(run.main_file), static_cast<std::uint16_t>(field));
    if (data::TypeIsNumeric(f.type) && core::StrTrim(bytes).length) {
        v.kind = SectionValue::Kind::Number;
        (void)lang::NumFromText(bytes, lang::Precision(), &v.number);
    } else {
        v.kind = SectionValue::Kind::Text;
        v.text = bytes.view();
    }
    return 0;
}

// The text of a marked line: its sections filled and joined by blanks;
// numbers are added to the accumulators of TOTALBASE%. Expressions beyond
// the sections are evaluated for what they do.
Status LineText(Run& run, std::size_t index, std::string& out) {
    const DocLine& line = run.lines[index];
    const LineRun& prepared = run.prepared[index];
    int base = 0;
    if (const Status c = IntegerOption(run, prepared.total_base, 0, base)) return c;
    const std::size_t count = std::max(line.sections.size(), prepared.expressions.size());
    for (std::size_t k = 0; k < count && !run.status; ++k) {
        AreaGuard guard;
        SectionValue v;
        bool literal = false;
        if (const Status c = SectionValueOf(run, line, prepared, k, v, literal)) return c;
        if (k >= line.sections.size()) continue;
        if (k) out += ' ';
        if (literal) {
            out += line.sections[k].text;
            continue;
        }
        PictureFill(line.sections[k], v, out);
        if (base > 0 && v.kind == SectionValue::Kind::Number)
            if (const Status c = AccumulatorAdd(base + static_cast<std::int64_t>(k), v.number)) return run.Fail(c);
    }
    return run.status;
}

// Writes a line's text at the device position, with WD in effect.
Status WriteLine(Run& run, std::size_t index, const std::string& text) {
    DeviceOutput& dev = *run.dev;
    int width = dev.width;
    if (const Status c = IntegerOption(run, run.prepared[index].width, dev.width, width)) return c;
    const std::uint16_t saved = dev.width;
    if (width >= 0) dev.width = static_cast<std::uint16_t>(width);
    AreaGuard guard;
    const Status c = DeviceWrite(dev, View(text));
    dev.width = saved;
    return run.Fail(c);
}

// The row a line without a row of its own, or a relative line, goes to.
int FollowingRow(const Run& run, const DocLine& line, const LineRun& prepared) {
    const DeviceOutput& dev = *run.dev;
    if (line.kind == LineKind::Relative && line.row > 0)
        return dev.line + std::max(0, line.row - prepared.prev_row);
    return dev.column > 1 ? dev.line + 1 : dev.line;
}

// Prints a line that is not a detail line. A row-0 line's condition is
// evaluated first; the sections after the move, so that they see the
// device's position (the page number of a header on a new page).
Status PrintLine(Run& run, std::size_t index) {
    const DocLine& line = run.lines[index];
    const LineRun& prepared = run.prepared[index];
    if (prepared.condition) {
        const Status c = prepared.condition->Condition();
        if (c != 1) return c == 0 ? 0 : run.Fail(c);
    }
    const bool computed = line.row == 0 || line.kind == LineKind::Relative;
    const int row = computed ? FollowingRow(run, line, prepared) : line.row;
    if (const Status c = MoveTo(run, row, line.column, computed)) return c;
    if (line.kind == LineKind::Fixed) return WriteLine(run, index, line.text);
    std::string text;
    if (const Status c = LineText(run, index, text)) return c;
    return WriteLine(run, index, text);
}

// ------------------------------------------------------------ detail loops

// The last row detail items of line `index` may take.
int DetailLimit(const Run& run, std::size_t index, int max_line) {
    const int page = run.dev->lines;
    if (max_line < 0) return page ? std::max(0, page + max_line) : 0;
    if (max_line > 0) return max_line;
    for (std::size_t j = index + 1; j < run.lines.size(); ++j) {
        const DocLine& l = run.lines[j];
        if (l.row > 0 && (l.kind == LineKind::Fixed || l.kind == LineKind::Field)) return std::max(0, l.row - 2);
    }
    return page ? std::max(0, page - 3) : 0;
}

// Page overflow in the loop of line `index`: going round the document from
// the line after it, the page-end lines print at the foot of the page when
// their MAXLINE% (default: the page length) is greater than the device
// line; the device goes to the next page; the other lines above the loop
// print again there (detail lines above it, the loops it is nested in,
// do not run again).
Status Overflow(Run& run, std::size_t index) {
    DeviceOutput& dev = *run.dev;
    const std::size_t n = run.lines.size();
    for (std::size_t k = 1; k < n && !run.stopped(); ++k) {
        const std::size_t j = (index + k) % n;
        const DocLine& l = run.lines[j];
        if (!l.page_end || l.kind == LineKind::Detail) continue;
        int max_line = 0;
        if (const Status c = IntegerOption(run, run.prepared[j].max_line, dev.lines, max_line)) return c;
        if (max_line <= 0) max_line = dev.lines;
        if (max_line > dev.line || !dev.lines)
            if (const Status c = PrintLine(run, j)) return c;
    }
    if (run.stopped()) return run.status ? run.status : dev.status;
    if (dev.lines && (dev.line != 1 || dev.column != 1)) {
        if (const Status c = MoveTo(run, 1, 1, false)) return c;
    } else if (!dev.lines && dev.column > 1) {
        if (const Status c = run.Fail(DeviceWrite(dev, Lit("\r\n")))) return c;
    }
    for (std::size_t j = 0; j < index && !run.stopped(); ++j) {
        const DocLine& l = run.lines[j];
        if (l.page_end || l.kind == LineKind::Detail) continue;
        if (const Status c = PrintLine(run, j)) return c;
    }
    return run.stopped() ? (run.status ? run.status : dev.status) : 0;
}

// Whether a detail loop's ATEND$ found a next item: 1 yes, 0 no, or the failure.
Status AdvanceItem(Run& run, const LineRun& prepared) {
    if (prepared.at_end) {
        const Status c = prepared.at_end->Condition();
        return c <= 1 ? c : run.Fail(c);
    }
    if (!run.main_file) return 0;
    const Status c = db::Scan(run.main_file, 128, Lit(run.filter), Lit(run.end_key), ScanProgress);
    if (run.status) return run.status;
    if (c == 0) return 1;
    return c >= st::USER_CANCELED ? run.Fail(c) : 0;
}

// Whether the group of a detail loop ends: BRKEND$, by default the main
// file's key past the document key.
Status GroupEnds(Run& run, const LineRun& prepared) {
    if (prepared.break_end) {
        const Status c = prepared.break_end->Condition();
        return c <= 1 ? c : run.Fail(c);
    }
    if (!run.main_file) return 0;
    return KeyPrefixCompare(run) > 0 ? 1 : 0;
}

Status DetailLoop(Run& run, std::size_t index, Cursor& cur, std::size_t& next, int nesting);

// Prints one item of a detail loop at the next row, overflowing onto new
// pages as needed. A loop whose item does not fit on a fresh page fails.
Status PlaceItem(Run& run, std::size_t index, Cursor& cur, int limit, int extra, int line_step,
                 std::deque<Printed>& recent, bool& printed_on_page) {
    DeviceOutput& dev = *run.dev;
    const DocLine& line = run.lines[index];
    const LineRun& prepared = run.prepared[index];
    bool fresh_page = false;
    for (;;) {
        const int at = cur.row + cur.step + extra;
        if (limit && at > limit) {
            if (fresh_page) {
                const std::string detail = "detail line " + std::to_string(index + 1) + " at row " +
                                           std::to_string(at) + " never fits above row " + std::to_string(limit);
                return run.Fail(DeviceFail(st::DATAOUTBOUND, detail));
            }
            if (const Status c = Overflow(run, index)) return c;
            fresh_page = true;
            printed_on_page = false;
            cur.row = line.row > 0 ? line.row : (dev.column > 1 ? dev.line + 1 : dev.line);
            cur.step = 0;
            // CONTINUE%: the last items again at the top of the page.
            if (prepared.has_continue && dev.line < prepared.continue_below && !recent.empty()) {
                const std::size_t back = std::min<std::size_t>(recent.size(), static_cast<std::size_t>(prepared.continue_back));
                for (std::size_t r = recent.size() - back; r < recent.size(); ++r) {
                    const int again = cur.row + cur.step + extra;
                    if (again > limit) {
                        const std::string detail = "CONTINUE% of detail line " + std::to_string(index + 1) +
                                                   " leaves no room above row " + std::to_string(limit);
                        return run.Fail(DeviceFail(st::DATAOUTBOUND, detail));
                    }
                    if (const Status c = MoveTo(run, again, recent[r].column, false)) return c;
                    if (const Status c = WriteLine(run, index, recent[r].text)) return c;
                    cur.row = again;
                    cur.step = line_step > 0 ? line_step : 1;
                }
            }
            continue;
        }
        if (const Status c = MoveTo(run, at, line.column, false)) return c;
        std::string text;
        if (const Status c = LineText(run, index, text)) return c;
        const int page = dev.page, before = dev.line;
        if (const Status c = WriteLine(run, index, text)) return c;
        const int height = dev.page == page ? std::max(1, dev.line - before + 1) : 1;
        cur.row = at;
        cur.step = line_step > 0 ? line_step : height;
        printed_on_page = true;
        if (prepared.has_continue && prepared.continue_back > 0) {
            recent.push_back(Printed{line.column, std::move(text)});
            if (recent.size() > static_cast<std::size_t>(prepared.continue_back)) recent.pop_front();
        }
        return 0;
    }
}

// The loop of detail line `index`, starting below `cur`; `next` receives
// the index of the line after the loop and the loops nested in it.
Status DetailLoop(Run& run, std::size_t index, Cursor& cur, std::size_t& next, int nesting) {
    if (nesting >= kMaxDetailNesting)
        return run.Fail(DeviceFail(st::LOOP_FAILURE, "detail lines nested deeper than " + std::to_string(kMaxDetailNesting)));
    const LineRun& prepared = run.prepared[index];
    int max_line = 0, line_step = 0, extra = 0;
    if (const Status c = IntegerOption(run, prepared.max_line, 0, max_line)) return c;
    if (const Status c = IntegerOption(run, prepared.line_step, 0, line_step)) return c;
    if (const Status c = IntegerOption(run, prepared.extra_step, 0, extra)) return c;
    const int limit = DetailLimit(run, index, max_line);
    const bool nested = index + 1 < run.lines.size() && run.lines[index + 1].kind == LineKind::Detail;
    next = index + 1;
    std::deque<Printed> recent;
    bool printed_on_page = false;
    while (!run.stopped()) {
        const Status cond = prepared.detail_condition->empty() ? 1 : prepared.detail_condition->Condition();
        if (cond > 1) return run.Fail(cond);
        if (cond == 1)
            if (const Status c = PlaceItem(run, index, cur, limit, extra, line_step, recent, printed_on_page)) return c;
        if (nested) {
            Cursor inner = cur;
            if (const Status c = DetailLoop(run, index + 1, inner, next, nesting + 1)) return c;
            cur = inner;
        }
        const Status more = AdvanceItem(run, prepared);
        if (more != 1) return more == 0 ? 0 : more;
        StepProgress(run);
        if (run.stopped()) break;
        const Status ends = GroupEnds(run, prepared);
        if (ends != 0) return ends == 1 ? 0 : ends;
        if (prepared.page_break && printed_on_page) {
            const Status brk = prepared.page_break->Condition();
            if (brk > 1) return run.Fail(brk);
            if (brk == 1) {
                if (const Status c = Overflow(run, index)) return c;
                printed_on_page = false;
                cur.row = run.lines[index].row > 0 ? run.lines[index].row
                                                    : (run.dev->column > 1 ? run.dev->line + 1 : run.dev->line);
                cur.step = 0;
            }
        }
    }
    return run.status;
}

// Prints the document once.
Status PrintOnce(Run& run) {
    DeviceOutput& dev = *run.dev;
    (void)lang::SysSet(lang::sys::DEVHIG, dev.lines);
    (void)lang::SysSet(lang::sys::DEVWID, dev.width);
    (void)lang::SysSet(lang::sys::DEVLIN, dev.line);
    (void)lang::SysSet(lang::sys::DEVPOS, dev.column);
    (void)lang::SysSet(lang::sys::DEVPAG, dev.page);
    std::size_t i = 0;
    while (i < run.lines.size() && !run.stopped()) {
        const DocLine& line = run.lines[i];
        if (line.kind != LineKind::Detail) {
            if (const Status c = PrintLine(run, i)) return c;
            ++i;
            continue;
        }
        Cursor cur;
        cur.row = line.row > 0 ? line.row : (dev.column > 1 ? dev.line + 1 : dev.line);
        std::size_t next = i + 1;
        if (const Status c = DetailLoop(run, i, cur, next, 0)) return c;
        i = next;
    }
    if (run.stopped()) return run.status ? run.status : dev.status;
    // To the top of the next page.
    if (dev.lines && (dev.line != 1 || dev.column != 1)) return MoveTo(run, 1, 1, false);
    if (!dev.lines && dev.column > 1) return run.Fail(DeviceWrite(dev, Lit("\r\n")));
    return 0;
}

// ------------------------------------------------------------- preparing

void Prepare(Run& run) {
    const std::size_t n = run.lines.size();
    run.prepared.resize(n);
    int prev_row = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DocLine& l = run.lines[i];
        LineRun& p = run.prepared[i];
        p.prev_row = prev_row;
        if (l.row > 0) prev_row = l.row;
        if (!l.condition.empty()) p.condition = MakeExpr(l.condition);
        for (const std::string& e : l.expressions) p.expressions.push_back(MakeExpr(e));
        if (l.kind == LineKind::Fixed) continue;
        p.max_line = DocOption(l, lineopt::MaxLine);
        p.line_step = DocOption(l, lineopt::LineStep);
        p.extra_step = DocOption(l, lineopt::ExtraStep);
        p.total_base = DocOption(l, lineopt::TotalBase);
        p.width = DocOption(l, lineopt::Width);
        if (l.kind != LineKind::Detail) continue;
        p.detail_condition = MakeExpr(Join({run.filter, DocOption(l, lineopt::Cond)}));
        std::string at_end = DocOption(l, lineopt::AtEnd);
        if (at_end.empty() && lang::SysTestBits(lang::sys::UPSTAT, kNoSelectionBit)) at_end = kUpdateAdvance;
        if (!at_end.empty()) p.at_end = MakeExpr(at_end);
        std::string break_end = DocOption(l, lineopt::BreakEnd);
        if (!break_end.empty()) {
            for (std::size_t at = break_end.find("[$]"); at != std::string::npos; at = break_end.find("[$]", at + run.key.size()))
                break_end.replace(at, 3, run.key);
            p.break_end = MakeExpr(break_end);
        }
        const std::string page_break = DocOption(l, lineopt::Break);
        if (!page_break.empty()) p.page_break = MakeExpr(page_break);
        p.has_continue = DocContinue(l, p.continue_below, p.continue_back);
    }
}

// The device name of a specification; 0 or the parse's failure.
Status DeviceName(const std::string& spec, std::string& name) {
    AreaGuard guard;
    DeviceSpec parsed;
    if (const Status c = DeviceSpecParse(View(spec), parsed)) return c;
    name = parsed.name;
    return 0;
}

// The device: the request's, or the one the operator chooses when it
// names none (or "DEV"), or else the report window with the request's
// switches. Choosing "DEV" asks for a typed specification, and the
// selection comes back while that names none (or DEV again).
Status ChooseDevice(const PrintRequest& request, std::string& spec) {
    const Services& services = InstalledServices();
    spec = request.device;
    std::string name;
    if (const Status c = DeviceName(spec, name)) return c;
    if (!name.empty() && !core::AsciiEqualsNoCase(name, kTypedDevice)) return 0;
    if (!services.select_device) {
        // The name (nothing, or DEV) becomes CON; the switches stay.
        const std::size_t at = name.empty() ? 0 : spec.find_first_not_of(" \t");
        spec = "CON" + (name.empty() ? " " + spec : spec.substr(at + name.size()));
        return 0;
    }
    for (;;) {
        {
            AreaGuard guard;
            const StrDesc chosen = services.select_device(View(spec));
            if (!chosen.ok()) return core::StrCheck(chosen);
            if (core::StrTrim(chosen).empty()) return st::USER_CANCELED;
            spec = std::string(chosen.view());
        }
        if (const Status c = DeviceName(spec, name)) return c;
        if (!core::AsciiEqualsNoCase(name, kTypedDevice)) return 0;
        if (!services.accept) continue;
        AreaGuard guard;
        const Status c = services.accept(core::Msg(kDeviceTitle), Lit(kTypedDeviceFields));
        if (c) return c;
        // The answer: the dialog's one value, unquoted.
        spec = std::string(core::StrTrim(core::StrUnquote(core::StrTrim(
                               core::ListItem(core::StoreGet(core::lists::Messages, kLastValuesItem), ',', 1))))
                               .view());
        if (const Status n = DeviceName(spec, name)) return n;
        if (!name.empty() && !core::AsciiEqualsNoCase(name, kTypedDevice)) return 0;
    }
}

// Loads the AUXLOAD$ files onto list 31: items "file;kind;class".
Status LoadAuxiliary(const std::string& items) {
    AreaGuard guard;
    const StrDesc list = Lit(items);
    const int count = core::ListCount(list, ',');
    for (int i = 1; i <= count; ++i) {
        const StrDesc item = core::StrTrim(core::ListItem(list, ',', i));
        if (item.empty()) continue;
        const StrDesc file = core::StrUnquote(core::StrTrim(core::ListItem(item, ';', 1)));
        const int kind = core::ListItemNumber(item, ';', 2);
        const int line_class = core::ListItemNumber(item, ';', 3);
        if (core::FileLinesLoad(file, kind, line_class, kAuxList) == core::kNone) {
            core::ClearLastError();
            return DeviceFail(st::FILE_NOT_FOUND, file.view());
        }
    }
    return 0;
}

// Positions the main file on the document key within the filter: the
// first record at or after the key (first group only), then the first
// that passes the filter. 0, 2 when there is none, or the failure.
Status PositionGroup(Run& run, bool first) {
    if (first && !run.key.empty()) {
        AreaGuard guard;
        ScanForget(run.main_file);
        const Status c = db::Find(run.main_file, -1, View(run.key), 2);
        if (c >= st::USER_CANCELED) return run.Fail(c);
        if (c > 1) return 2;
    }
    const Status c = db::Scan(run.main_file, 0, Lit(run.filter), Lit(run.end_key), ScanProgress);
    if (c >= st::USER_CANCELED) return run.Fail(c);
    return c;
}

// The main loop: groups while the device works, the go-on condition
// holds and the operator has not cancelled.
Status MainLoop(Run& run, const std::string& bounds_text, const std::string& counter) {
    AreaGuard guard;
    const StrDesc b = Lit(bounds_text);
    const std::string group_text(core::StrTrim(core::ListItem(b, ',', bounds::Group)).view());
    const std::string go_on_text(core::StrTrim(core::ListItem(b, ',', bounds::GoOn)).view());
    const ExprPtr group = MakeExpr(group_text);
    const ExprPtr go_on = MakeExpr(go_on_text);
    const ExprPtr clear = MakeExpr(std::string(kClearAccumulators));
    bool first = true;
    while (!run.stopped()) {
        int repeats = 0;
        if (const Status c = IntegerOption(run, counter, 0, repeats)) return c;
        repeats = std::max(repeats, 0);
        if (group_text.empty() && run.main_file) {
            const Status c = PositionGroup(run, first);
            if (c) return c == 2 ? (first ? st::OUT_OF_DATA : 0) : c;
        }
        first = false;
        const Status selected = group->Condition();
        if (selected > 1) return run.Fail(selected);
        std::string before;
        if (run.main_file) before = std::string(db::RecordWhole(run.main_file).view());
        if (selected == 1) {
            for (int r = 0; r <= repeats && !run.stopped(); ++r) {
                if (r > 0 && run.main_file) {
                    // The group's record again for the next copy.
                    ScanForget(run.main_file);
                    AreaGuard g;
                    const StrDesc rec = View(before);
                    const std::uint16_t len = static_cast<std::uint16_t>(before.size() / 2);
                    (void)db::RecordWrite(run.main_file, db::Half::Current, core::StrSub(rec, 0, len));
                    (void)db::RecordWrite(run.main_file, db::Half::Saved, core::StrSub(rec, len, len));
                }
                if (core::AreaReserveEntries(kEntriesPerPrint) != st::OK)
                    return run.Fail(DeviceFail(st::OUTOFMEMORY, "Out of Memory"));
                if (!lang::SysTestBits(lang::sys::AUXSTAT, kKeepTotalsBit)) {
                    AreaGuard g;
                    const Status c = clear->Evaluate();
                    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return run.Fail(c);
                }
                if (const Status c = PrintOnce(run)) return c;
            }
        }
        StepProgress(run);
        if (run.stopped()) break;
        // The next group: the main file moves on when printing did not move it.
        if (run.main_file && db::LastStatus(run.main_file) < 2 &&
            std::string_view(db::RecordWhole(run.main_file).view()) == before) {
            const Status c = db::Scan(run.main_file, 128, Lit(run.filter), Lit(run.end_key), ScanProgress);
            if (c >= st::USER_CANCELED) return run.Fail(c);
        }
        if (run.stopped()) break;
        if (!go_on_text.empty()) {
            const Status c = go_on->Condition();
            if (c > 1) return run.Fail(c);
            if (c == 0) break;
        } else if (!run.main_file || db::LastStatus(run.main_file) >= 2 || KeyPrefixCompare(run) > 0) {
            break;
        }
    }
    return run.status;
}

bool g_running = false;

}  // namespace

std::string ReportParam(const ReportKey& key) {
    AreaGuard guard;
    const core::Span found = core::ParamFind(lang::ParamTop(), Lit(key.name));
    if (found.found) return std::string(core::ParamValue(lang::ParamTop(), Lit(key.name), 1).view());
    if (!ui::CurrentScreenRun()) return {};
    const StrDesc v = ui::ScreenParam(key.number, 0);
    return v.ok() ? std::string(v.view()) : std::string();
}

bool PrintRunning() { return g_running; }

Status PrintRun(const PrintRequest& request) {
    const Services& services = InstalledServices();
    if (g_running) return DeviceFail(st::BADINPUTDATA, "a report is already printing");
    g_running = true;
    struct Running {
        ~Running() { g_running = false; }
    } running;
    const std::int16_t saved_aux = lang::SysGet(lang::sys::AUX);
    (void)lang::SysSet(lang::sys::AUX, 0);
    struct AuxBack {
        std::int16_t aux;
        ~AuxBack() { (void)lang::SysSet(lang::sys::AUX, aux); }
    } aux_back{saved_aux};

    // The parameters before AUXLOAD$ pushes its lines over them.
    const std::string counter = ReportParam(rkey::Counter);
    const std::string progress = ReportParam(rkey::Progress);
    const std::string auxload = ReportParam(rkey::AuxLoad);
    const std::uint16_t aux_count = core::StoreCount(kAuxList);
    struct AuxCut {
        std::uint16_t count;
        ~AuxCut() { core::StoreTruncate(kAuxList, count); }
    } aux_cut{aux_count};

    std::string spec;
    if (const Status c = ChooseDevice(request, spec)) return c == st::USER_CANCELED ? 0 : c;
    if (const Status c = LoadAuxiliary(auxload)) return c;

    Run run;
    run.key = request.key;
    run.end_key = request.end_key;
    {
        AreaGuard guard;
        const StrDesc b = View(request.bounds);
        run.filter = Join({request.filter, core::StrTrim(core::ListItem(b, ',', bounds::Filter)).view()});
    }
    const int current = lang::SysGet(lang::sys::CURFIL);
    if (const db::DataFileCtrl* ctrl = db::FileCtrl(current); ctrl && ctrl->mode != 0) run.main_file = current;
    if (core::AsciiEqualsNoCase(progress, kProgressBar)) {
        run.progress = Progress::Bar;
    } else if (core::AsciiEqualsNoCase(progress, kProgressNone)) {
        run.progress = Progress::None;
    } else if (!progress.empty()) {
        run.progress = Progress::Expression;
        run.progress_value = MakeExpr(progress);
    }

    // The document: named, and readable before the device is touched.
    std::string document(request.document);
    {
        const std::size_t a = document.find_first_not_of(" \t");
        document = a == std::string::npos ? std::string() : document.substr(a, document.find_last_not_of(" \t") - a + 1);
    }
    if (document.empty()) return DeviceFail(st::FILE_NOT_FOUND, core::Msg(kNotDefinedMessage).view());
    std::string text;
    {
        AreaGuard guard;
        if (const Status c = DocReadFile(View(document), text)) return c;
        if (const Status c = PdfFindBackground(View(document))) return c;
    }
    {
        AreaGuard guard;
        const Status c = lang::EvaluateCondition(core::StrTrim(core::ListItem(View(request.bounds), ',', bounds::Start)));
        if (c == 0) return st::OUT_OF_DATA;
        if (c > 1) return c;
    }

    DeviceOutput own;
    run.dev = request.into ? request.into : &own;
    if (!request.into) {
        AreaGuard guard;
        if (const Status c = DeviceOpen(View(spec), own)) return c;
    }
    const std::uint16_t doc_count = core::StoreCount(kDocumentList);
    Status status = DocLoadText(text);
    if (!status) {
        run.lines = DocLines();
        Prepare(run);
        g_run = &run;
        status = MainLoop(run, request.bounds, counter);
        g_run = nullptr;
    }
    core::StoreTruncate(kDocumentList, doc_count);
    if (run.progress != Progress::None && services.progress_close) services.progress_close();
    if (run.main_file) ScanForget(run.main_file);
    (void)core::StoreSet(core::lists::Messages, kBackgroundItem, Lit(""));
    if (!request.into) {
        // A run that failed or found nothing leaves no file behind that
        // looks printed, and shows no empty report window.
        if ((status >= st::TYPE_MISMATCH || status == st::OUT_OF_DATA) && !own.status) own.status = status;
        const Status closed = DeviceClose(own);
        if (!status && closed) status = closed;
    } else if (!status && run.dev->status) {
        status = run.dev->status;
    }
    if (status == st::OUT_OF_DATA) return status;
    return status <= st::USER_CANCELED ? 0 : status;
}

}  // namespace mq::output
