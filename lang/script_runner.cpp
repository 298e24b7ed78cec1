// The script interpreter: runs compiled scripts statement by statement.
//
// Each statement's text is macro-expanded and then evaluated, or drives the
// control flow through the targets the compiler resolved. A statement's
// first run looks at it once (its program, or that it is a jump or a block
// marker); from then on the numeric statements of a loop run as a chain
// without the general path between them (run_chain). Runs nest through
// CALL and EXEC$ (bounded by kMaxRunDepth); each run keeps its position and
// its GOSUB return stack in its own frame, so an entry point may be called
// while its script is already running.
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/internal/expr_engine.h"
#include "lang/internal/script_record.h"
#include "lang/lexer.h"
#include "lang/macros.h"
#include "lang/numbers.h"
#include "lang/scripts.h"
#include "lang/services.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;
using script::Statement;

namespace script {

class Programs {
public:
    // How a statement without macros runs without the general path.
    // The kinds from Numeric on run in chains (run_chain).
    enum class Fast : std::uint8_t {
        General,
        Expression,  // Execute of its program
        Condition,   // EvaluateCondition of its program
        Numeric,     // an expression or a condition whose program is numeric: its bound steps
        Jump,        // to its target
        Next,        // nothing to do: to the next statement
    };
    // What the interpreter knows of a statement after its first run.
    struct Step {
        ExprProgramPtr program;  // expressions and conditions without macros
        bool known = false;
        bool macros = false;     // its text has macros: expanded on every run
        bool condition = false;  // Numeric: a condition, whose result may jump
        bool jump_when = false;  // a condition jumps to its target when it is this
        Fast fast = Fast::General;
        std::uint16_t target = 0;  // the statement's jump target, beside the rest
    };

    explicit Programs(std::uint32_t statements) : steps_(statements) {}

    // One step per statement; the table never changes size.
    [[nodiscard]] Step* steps() { return steps_.data(); }

    // Looks at statement i (operation `code`, text `raw`) on its first
    // use: its macros, and for an expression or condition without macros,
    // whose text is then the same on every run, its program.
    void learn(std::uint32_t i, StrDesc raw, Statement s) {
        const std::uint16_t code = s.code;
        Step& step = steps_[i];
        step.known = true;
        step.target = s.target;
        step.macros = raw.length && std::memchr(raw.data, '[', raw.length);
        if (step.macros) return;
        const bool evaluated = code == stmt::Expression ||
                               (code >= stmt::LoopWhile && code <= stmt::DoUntil && code != stmt::Else);
        step.condition = evaluated && code != stmt::Expression;
        step.jump_when = code == stmt::IfFalse || code == stmt::DoUntil || code == stmt::LoopWhile;
        if (evaluated) step.program = CompileExpression(raw);
        if (step.program) {
            if (step.program->numeric) step.fast = Fast::Numeric;
            else step.fast = step.condition ? Fast::Condition : Fast::Expression;
        } else if (code == stmt::Goto || code == stmt::Loop || code == stmt::Else) {
            step.fast = Fast::Jump;
        } else if (code == stmt::Endif || code == stmt::Do || code == stmt::DefFn) {
            step.fast = Fast::Next;
        }
    }

private:
    std::vector<Step> steps_;
};

namespace {
// Made on first use and never destroyed, like the other process-wide
// tables that exit handlers may still reach.
std::unordered_map<std::uint32_t, Programs>& program_table() {
    static auto* const table = new std::unordered_map<std::uint32_t, Programs>;
    return *table;
}
}  // namespace

Programs& ProgramsOf(const Header& h) {
    return program_table().try_emplace(h.serial, h.statements).first->second;
}

void DropPrograms(std::uint32_t serial) { program_table().erase(serial); }

}  // namespace script

namespace {

// Run errors are recorded in module 8.
constexpr std::uint16_t kRunModule = mod::Malloc_MemAcums;

std::uint16_t g_run_depth = 0;

// The state of one run: the script, the position and the GOSUB returns.
struct Run {
    const char* block = nullptr;
    script::Programs* programs = nullptr;
    std::uint32_t count = 0;
    std::uint32_t pc = 0;
    std::uint16_t returns[kMaxGosub] = {};
    std::uint16_t depth = 0;
    std::uint16_t flags = 0;
    // The size of list 35 below this run's arguments: LOCALVARS takes no
    // value from under it.
    std::uint16_t args_base = 0;
};

StrDesc keyword_name(std::uint16_t code) {
    return code == stmt::Expression ? Lit("") : Lit(kScriptKeywords[code - 1]);
}

// Records `code` in the run module with `detail` (appended when an error
// was recorded before) and returns it.
Status run_fail(Status code, StrDesc detail) {
    const bool first = LastStatus() == 0;
    (void)Raise(kRunModule, code);
    return SetErrorDetail(code, detail, !first);
}

// Adds where failed statement `index` of script `block` stands to the
// error detail: its statement number, keyword and text, then its file and
// its line in the file (comments and labels counted). A failure inside a
// CALL gets one such detail per level, each naming its own file.
Status statement_fail(Status code, const char* block, std::uint32_t index) {
    const Statement s = script::StatementsOf(block)[index];
    std::string where = "Line: " + std::to_string(index + 1) + " (+ remmarks):\r\n";
    where.append(keyword_name(s.code).view());
    where.push_back(' ');
    where.append(script::TextOf(block, index).view());
    where.append("\r\nin ");
    where.append(script::FileOf(block).view());
    where.append(", line " + std::to_string(script::LineOf(block, index)));
    if (where.size() > kNone) where.resize(kNone);
    return run_fail(code, Lit(where));
}

// Appends "number TAB keyword blank text CR LF" to the trace file.
void trace(std::uint32_t index, std::uint16_t op_code, StrDesc text) {
    AreaGuard guard;
    std::string line = std::to_string(index + 1) + "\t";
    line.append(keyword_name(op_code).view());
    line.push_back(' ');
    line.append(text.view());
    line.append("\r\n");
    if (line.size() > kNone) return;
    (void)FileWrite(Lit(kTraceFile), kAtEnd, Lit(line));
}

// Pushes a value as text on list 35: a number (kind 0, its descriptor)
// formatted at the current precision, a string as it is.
Status push_argument(const ArgValue& v) {
    AreaGuard guard;
    StrDesc text = v.value;
    if (v.kind == ev::Number) {
        Num n = 0;
        if (const Status c = NumFromDesc(v.value, &n)) return c;
        text = NumToText(n, Precision());
    }
    if (const Status c = StrCheck(text)) return c;
    if (StorePush(lists::ArgStack, text) != st::OK) return run_fail(st::STROUTBOUND, Lit("CALL"));
    return 0;
}

// LOCALVARS a,b,c: assigns the values on list 35 to the names, from the last
// name to the first (the last argument is on top).
Status local_vars(const Run& r, StrDesc text) {
    const int names = StrTrim(text).empty() ? 0 : ListCount(text, ',');
    for (int k = names; k > 0; --k) {
        AreaGuard guard;
        const StrDesc name = StrTrim(ListItem(text, ',', k));
        const std::uint16_t type = VarType(name);
        if (type != vt::Integer && type != vt::Number && type != vt::String)
            return run_fail(st::TYPE_MISMATCH, name);
        if (StoreCount(lists::ArgStack) <= r.args_base) return run_fail(st::SINTAXERROR, Lit("LOCALVARS"));
        const StrDesc value = StorePopCopy(lists::ArgStack);
        if (const Status c = StrCheck(value)) return c;
        const StrDesc converted = VarConvert(type, value);
        if (const Status c = StrCheck(converted)) return c;
        if (const Status c = VarAssign(name, converted)) return c;
    }
    return 0;
}

Status run_script(StrDesc entry, StrDesc file, std::uint16_t flags, std::uint16_t args_base);

// CALL entry,file,local arguments: runs an entry point with the arguments on
// list 35; the callee must take exactly these with LOCALVARS.
Status call(StrDesc text) {
    AreaGuard guard;
    const std::uint16_t blank = StrFindAny(text, 0, Lit(" \t"));
    const StrDesc head = blank == kNone ? text : StrSub(text, 0, blank);
    const StrDesc args = blank == kNone ? Lit("") : StrTrim(StrSub(text, blank));
    const StrDesc entry = StrTrim(ListItem(head, ',', 1));
    const StrDesc file = StrTrim(ListItem(head, ',', 2));
    const StrDesc local_item = StrTrim(ListItem(head, ',', 3));
    bool local = true;
    if (!local_item.empty()) {
        AreaGuard value_guard;
        const Status c = Evaluate(local_item);
        if (IsFailure(c)) return c;
        Num n = 1;
        if (c == ev::Number && NumFromDesc(AreaTop(), &n) == st::OK && n == 0) local = false;
    }
    const std::uint16_t before = StoreCount(lists::ArgStack);
    if (!args.empty()) {
        AreaGuard args_guard;
        ArgValue values[kMaxCallArgs];
        std::uint16_t count = 0;
        if (const Status c = EvaluateArgs(args, kMaxCallArgs, values, &count)) {
            if (IsFailure(c)) return c;
        }
        for (std::uint16_t i = 0; i < count; ++i) {
            if (const Status c = push_argument(values[i])) {
                StoreTruncate(lists::ArgStack, before);
                return c;
            }
        }
    }
    Status c = run_script(entry, file, local ? runflag::Local : 0, before);
    if (StoreCount(lists::ArgStack) != before) {
        StoreTruncate(lists::ArgStack, before);
        if (!IsFailure(c)) c = run_fail(st::SINTAXERROR, Lit("LOCALVARS"));
    }
    return c;
}

// A statement keyword: its parameters (split at commas outside quotes and
// brackets) are evaluated onto list 35 and handed to the executors.
Status statement(std::uint16_t code, StrDesc text) {
    const std::uint16_t first = StoreCount(lists::ArgStack);
    std::uint16_t count = 0;
    Status result = 0;
    if (!StrTrim(text).empty()) {
        std::uint16_t b = 0;
        int depth = 0;
        char quote = 0;
        for (std::uint32_t i = 0; i <= text.length && result == 0; ++i) {
            if (i < text.length) {
                const char ch = text.data[i];
                if (quote) {
                    if (ch == quote) quote = 0;
                    continue;
                }
                if (ch == '\'' || ch == '"') quote = ch;
                if (ch == '(' || ch == '[' || ch == '{') ++depth;
                if ((ch == ')' || ch == ']' || ch == '}') && depth > 0) --depth;
                if (ch != ',' || depth > 0) continue;
            }
            AreaGuard guard;
            const StrDesc value = EvaluateText(StrSub(text, b, static_cast<std::uint16_t>(i - b)));
            if (const Status c = StrCheck(value)) result = c;
            else if (StorePush(lists::ArgStack, value) != st::OK) result = run_fail(st::STROUTBOUND, keyword_name(code));
            else ++count;
            b = static_cast<std::uint16_t>(i + 1);
        }
    }
    if (result == 0) {
        result = kDeclined;
        for (StatementExecutor* exec : InstalledServices().executors) {
            if (exec && (result = exec(code, first, count)) != kDeclined) break;
        }
        if (result == kDeclined) result = run_fail(st::FEATUREREMOVED, keyword_name(code));
    }
    StoreTruncate(lists::ArgStack, first);
    return result;
}

// Whether a statement runs in run_chain: a numeric program, a jump or a
// block marker.
bool in_chain(script::Programs::Fast f) { return f >= script::Programs::Fast::Numeric; }

// Runs the numeric statements of a loop (counters, sums, their conditions),
// its jumps and its block markers from r.pc on, until a statement of
// another kind (or one not run before), the end, or one the general path
// must run: when tracing is on, or a program that needs more nesting than
// is left. 0 with r.pc at the statement to run next; 122 when the pump
// reported a cancel; or the failure of a statement (122 and above, warnings
// included), recorded with its place.
//
// A numeric statement takes a few nanoseconds, so what is done around it
// is most of its cost: the position is kept in a local, a numeric program
// changes no system variable (so without a pump the trace bit is read
// once), and its bound steps run inline (RunBound).
Status run_chain(Run& r, const script::Programs::Step* steps) {
    using Fast = script::Programs::Fast;
    VarSlotView& view = engine::g_slots;
    view.Refresh();
    ScriptPumpFn* const pump = InstalledServices().script_pump;
    if (!pump && SysTestBits(sys::TRACE, kTraceBit)) return 0;
    // No program nests deeper than kProgramDepth: with that much room left
    // none needs checking.
    const int room = kMaxDepth - engine::g_eval.depth;
    const bool roomy = room >= engine::kProgramDepth;
    const std::uint32_t count = r.count;
    std::uint32_t pc = r.pc;
    Status c = 0;
    while (pc < count) {
        const script::Programs::Step& step = steps[pc];
        if (!in_chain(step.fast)) break;
        if (!roomy && step.fast == Fast::Numeric && step.program->max_depth > room) break;
        if (pump) {
            if (SysTestBits(sys::TRACE, kTraceBit)) break;
            if (pump()) {
                c = st::USER_CANCELED;
                break;
            }
            view.Refresh();
        }
        if (step.fast == Fast::Jump) {
            pc = step.target;
            continue;
        }
        if (step.fast == Fast::Next) {
            ++pc;
            continue;
        }
        Num n = 0;
        c = engine::RunBound(*step.program, view, &n);
        if (engine::Stops(c)) {
            r.pc = pc + 1;
            return statement_fail(c, r.block, pc);
        }
        c = 0;
        pc = step.condition && (n != 0) == step.jump_when ? step.target : pc + 1;
    }
    r.pc = pc;
    return c;
}

// The status of an expression statement: 0, or the failure its text gives,
// warnings (122-127) included, which end the run like errors.
Status run_expression(const ExprProgram* program, StrDesc text) {
    if (program) return ExecuteStatement(*program);
    AreaGuard guard;
    const Status c = Evaluate(text);
    return IsFailure(c) ? c : 0;
}

// DIM T#(10), A$(3,4)='     ', ...: declares each array: up to 4
// dimensions, each an expression whose integer value n gives n + 1
// elements. A string array's elements are as wide as
// its initial value, or kDimTextWidth blanks without one; numbers and
// integers start at 0 and take no initial value. Declaring an array again
// replaces it. 0, or the first failure (recorded).
Status dim(StrDesc text) {
    if (StrTrim(text).empty()) return run_fail(st::SINTAXERROR, Lit("DIM"));
    std::uint16_t b = 0;
    int depth = 0;
    char quote = 0;
    for (std::uint32_t i = 0; i <= text.length; ++i) {
        if (i < text.length) {
            const char ch = text.data[i];
            if (quote) {
                if (ch == quote) quote = 0;
                continue;
            }
            if (ch == '\'' || ch == '"') quote = ch;
            if (ch == '(') ++depth;
            if (ch == ')' && depth > 0) --depth;
            if (ch != ',' || depth > 0) continue;
        }
        AreaGuard guard;
        const StrDesc one = StrTrim(StrSub(text, b, static_cast<std::uint16_t>(i - b)));
        b = static_cast<std::uint16_t>(i + 1);
        const Token t = NextToken(one, 0);
        const bool array = t.status == 0 && (t.kinds & (kind::ArrayOrHook | kind::Builtin)) && t.name_length > 0;
        if (!array || (t.op != op::None && t.op != op::Assign) || (t.op == op::None && !t.at_end()))
            return run_fail(st::SINTAXERROR, one);
        const StrDesc name = StrConcat(t.name(), Lit("("));
        // More than four dimensions are refused by ArrayDeclare (149).
        ArgValue sizes[kMaxDimArgs];
        std::uint16_t n = 0;
        if (const Status c = EvaluateArgs(t.arguments(), kMaxDimArgs, sizes, &n)) return c;
        std::int64_t dims[kMaxDimArgs] = {};
        for (std::uint16_t k = 0; k < n; ++k) {
            Num v = 0;
            if (sizes[k].kind != ev::Number || NumFromDesc(sizes[k].value, &v)) return run_fail(st::TYPE_MISMATCH, one);
            dims[k] = NumToInteger(v, Precision());
        }
        const bool text_array = VarType(t.name()) == vt::String;
        StrDesc initial = text_array ? StrRepeat(Lit(" "), kDimTextWidth) : Lit("");
        if (t.op == op::Assign) {
            if (!text_array) return run_fail(st::SINTAXERROR, one);
            initial = EvaluateText(StrSub(one, t.next));
            if (const Status c = StrCheck(initial)) return c;
        }
        if (const Status c = ArrayDeclare(name, std::span<const std::int64_t>(dims, n), initial)) return c;
    }
    return 0;
}

// Runs statements from r.pc until END, RETURN without GOSUB, the end of the
// statements or an error of 122 and above.
Status execute(Run& r) {
    const Statement* stmts = script::StatementsOf(r.block);
    script::Programs::Step* const steps = r.programs->steps();
    using Fast = script::Programs::Fast;
    while (r.pc < r.count) {
        if (in_chain(steps[r.pc].fast)) {
            if (const Status c = run_chain(r, steps)) return c;
            if (r.pc >= r.count) break;
        }
        const std::uint32_t i = r.pc;
        const Statement s = stmts[i];
        if (SysTestBits(sys::TRACE, kTraceBit)) trace(i, s.code, script::TextOf(r.block, i));
        if (ScriptPumpFn* pump = InstalledServices().script_pump; pump && pump()) return st::USER_CANCELED;
        script::Programs::Step* const step = &steps[i];
        if (!step->known) r.programs->learn(i, script::TextOf(r.block, i), s);
        // The statements of a loop's body run first without the general
        // path: a program, a jump or a block marker.
        Status c = 0;
        r.pc = i + 1;
        switch (step->fast) {
            case Fast::Numeric:
            case Fast::Expression:
            case Fast::Condition:
                if (!step->condition) {
                    c = run_expression(step->program.get(), script::TextOf(r.block, i));
                    if (!IsFailure(c)) continue;
                    break;
                }
                c = EvaluateConditionCompiled(*step->program);
                if (IsFailure(c)) break;
                if ((c == 1) == step->jump_when) r.pc = s.target;
                continue;
            case Fast::Jump:
                r.pc = s.target;
                continue;
            case Fast::Next:
                continue;
            case Fast::General:
                break;
        }
        if (IsFailure(c)) return statement_fail(c, r.block, i);
        const StrDesc raw = script::TextOf(r.block, i);
        AreaGuard guard;
        StrDesc text = raw;
        if (step->macros) text = ExpandMacros(raw, macro::Plain);
        r.pc = i + 1;
        c = StrCheck(text);
        bool end = false;
        if (c == 0) {
            switch (s.code) {
                case stmt::Expression: c = run_expression(nullptr, text); break;
                case stmt::Goto:
                case stmt::Loop:
                case stmt::Else: r.pc = s.target; break;
                case stmt::Gosub:
                    if (r.depth == kMaxGosub) {
                        c = run_fail(st::OUTOFMEMORY, Lit("GOSUB"));
                        break;
                    }
                    r.returns[r.depth++] = static_cast<std::uint16_t>(i + 1);
                    r.pc = s.target;
                    break;
                case stmt::Return:
                    if (r.depth == 0) end = true;
                    else r.pc = r.returns[--r.depth];
                    break;
                case stmt::If:
                case stmt::IfTrue:
                case stmt::DoWhile:
                case stmt::LoopUntil:
                case stmt::IfFalse:
                case stmt::DoUntil:
                case stmt::LoopWhile: {
                    const Status cond = EvaluateCondition(text);
                    if (IsFailure(cond)) {
                        c = cond;
                        break;
                    }
                    const bool jump_when = s.code == stmt::IfFalse || s.code == stmt::DoUntil || s.code == stmt::LoopWhile;
                    if ((cond == 1) == jump_when) r.pc = s.target;
                    break;
                }
                case stmt::Endif:
                case stmt::Do:
                case stmt::DefFn: break;
                case stmt::LocalVars: c = local_vars(r, text); break;
                case stmt::End:
                    end = true;
                    if (r.flags & runflag::Result) {
                        const StrDesc value = EvaluateText(text);
                        if (!(c = StrCheck(value)) && StorePush(kResultList, value) != st::OK)
                            c = run_fail(st::STROUTBOUND, Lit("END"));
                    }
                    break;
                case stmt::Call: c = call(text); break;
                case stmt::Dim: c = dim(text); break;
                default: c = statement(s.code, text); break;
            }
        }
        if (IsFailure(c)) return statement_fail(c, r.block, i);
        if (end) return 0;
    }
    return 0;
}

bool same_name(StrDesc a, StrDesc b, bool caseless) {
    if (a.length != b.length) return false;
    for (std::uint16_t i = 0; i < a.length; ++i) {
        char x = a.data[i], y = b.data[i];
        if (caseless) {
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        }
        if (x != y) return false;
    }
    return true;
}

// The newest compiled script declaring `entry` and the entry's statement;
// false when none does. An entry found as written wins over one found
// without case.
bool find_entry(StrDesc entry, const char** block, std::uint32_t* start) {
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint16_t n = ScriptCount(); n > 0; --n) {
            const char* b = script::BlockAt(static_cast<std::uint16_t>(n - 1));
            const script::Header& h = script::HeaderOf(b);
            const StrDesc names = StrMake(b + h.names_offset, static_cast<std::uint16_t>(h.names_length));
            const auto* at = reinterpret_cast<const std::uint16_t*>(b + h.entry_offset);
            for (std::uint32_t k = 0; k < h.entries; ++k) {
                if (same_name(ListItem(names, ',', static_cast<int>(k + 1)), entry, pass == 1)) {
                    *block = b;
                    *start = at[k];
                    return true;
                }
            }
        }
    }
    return false;
}

class RunDepth {
public:
    RunDepth() : ok_(g_run_depth < kMaxRunDepth) {
        if (ok_) ++g_run_depth;
    }
    ~RunDepth() {
        if (ok_) --g_run_depth;
    }
    RunDepth(const RunDepth&) = delete;
    RunDepth& operator=(const RunDepth&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    bool ok_;
};

// ScriptRun with the list-35 floor of the run's arguments.
Status run_script(StrDesc entry, StrDesc file, std::uint16_t flags, std::uint16_t args_base) {
    if (const Status c = StrCheck(entry)) return c;
    if (const Status c = StrCheck(file)) return c;
    RunDepth depth;
    if (!depth.ok()) return run_fail(st::MEMORY_OVERFLOW, entry.empty() ? file : entry);
    AreaGuard guard;
    entry = StrTrim(entry);
    file = StrTrim(file);
    const bool local = (flags & runflag::Local) != 0;
    VarMark mark{};
    if (local) mark = VarSnapshot();
    Status c = 0;
    const char* compiled = nullptr;
    if (!file.empty()) {
        c = ScriptCompile(file);
        if (c == 0) compiled = script::BlockAt(static_cast<std::uint16_t>(ScriptCount() - 1));
    }
    Run r;
    r.flags = flags;
    r.args_base = args_base;
    if (c == 0) {
        if (!entry.empty()) {
            if (!find_entry(entry, &r.block, &r.pc)) c = run_fail(st::SINTAXERROR, entry);
        } else if (ScriptCount() == 0) {
            c = run_fail(st::SINTAXERROR, entry);
        } else {
            r.block = script::BlockAt(static_cast<std::uint16_t>(ScriptCount() - 1));
        }
    }
    if (c == 0) {
        r.count = script::HeaderOf(r.block).statements;
        r.programs = &script::ProgramsOf(script::HeaderOf(r.block));
        // A run from the start of a file leaves no selections, screens or
        // windows behind; an entry call belongs to its caller's run.
        const Services& services = InstalledServices();
        const bool scoped = entry.empty() && services.scope_begin && services.scope_end;
        const std::uint32_t token = scoped ? services.scope_begin() : 0;
        c = execute(r);
        if (scoped && c <= st::TYPE_MISMATCH) services.scope_end(token);
    }
    if (compiled) {
        for (std::uint16_t i = 0; i < ScriptCount(); ++i) {
            if (script::BlockAt(i) == compiled) {
                (void)ScriptFree(i);
                break;
            }
        }
    }
    if (local) VarRestore(mark);
    return c;
}

}  // namespace

Status ScriptRun(StrDesc entry, StrDesc file, std::uint16_t flags) {
    return run_script(entry, file, flags, StoreCount(lists::ArgStack));
}


}  // namespace mq::lang
