// Multi-row reads: blocks on the per-file result stack, the filtered scan,
// duplicate-key groups, cursor writes over shared key-1 values and the
// hand-over file of child runtimes.
//
// Every result that must outlive the next single-row read is kept in a slot
// of its own (FreeResultSlot); _SQLSTK is always put back afterwards.
#include "db/multirow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "db/connection.h"
#include "db/sqlbuild.h"
#include "db/sqlexpr.h"
#include "db/sqlrecord.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;
namespace sys = lang::sys;

// The last usable row of each stacked block, parallel to DataFileCtrl::slots.
std::array<std::array<std::int32_t, 3>, kMaxFileCtrl> g_last{};
// Owner file of each cursor (0 free), and whether the cursors' transaction is ours.
std::array<std::uint8_t, kCursorCount> g_cursors{};
bool g_cursor_transaction = false;
// Per file: the condition its duplicate group was read with, and the rows
// of the group deleted since (steps pass over them).
std::array<std::string, kMaxFileCtrl> g_group_condition;
std::array<std::vector<std::uint8_t>, kMaxFileCtrl> g_group_deleted;

int resolve(int file) { return file <= 0 ? lang::SysGet(sys::CURFIL) : file; }
std::uint16_t ufile(int file) { return static_cast<std::uint16_t>(file); }

Status no_file(int file) {
    if (const Status c = CheckFile(file)) return c;
    return Raise(mod::DataFile, st::DATAOUTBOUND);
}

// Runs a query into `slot` (a named one, or any) and puts _SQLSTK back.
Status query_into(StrDesc sql, std::uint16_t slot, std::uint16_t* used, std::uint32_t* rows) {
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const Status status = Execute(sql, slot, rows);
    if (used) *used = status == 0 ? static_cast<std::uint16_t>(lang::SysGet(sys::SQLSTK)) : 0;
    (void)lang::SysSet(sys::SQLSTK, previous);
    return status;
}

int rows_of(std::uint16_t slot) {
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const int rows = RowCount(slot);
    (void)lang::SysSet(sys::SQLSTK, previous);
    return rows;
}

// A free result slot for rows that must stay while other queries come and
// go; 168 with "sqlControlFailure" when every slot is taken.
Status free_slot(std::uint16_t* slot) {
    *slot = FreeResultSlot();
    if (*slot < kSlots) return 0;
    SetErrorDetail(st::DATAOUTBOUND, Lit("sqlControlFailure"));
    return Raise(mod::SQLEXEC, st::DATAOUTBOUND);
}

void release_slot(std::uint16_t slot) {
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    Clear(slot);
    (void)lang::SysSet(sys::SQLSTK, previous);
}

Status load(int file, int mode, int row, std::uint16_t slot) {
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const Status status = LoadRow(file, mode, row, slot);
    (void)lang::SysSet(sys::SQLSTK, previous);
    return status;
}

// The key value (current key) of a row of a slot, on the area; the record
// buffers are not touched.
StrDesc row_key(int file, int row, std::uint16_t slot) {
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const StrDesc key = RowKeyValue(file, row, slot);
    (void)lang::SysSet(sys::SQLSTK, previous);
    return key;
}

// The last usable row of a block of `rows` rows read with `limit`: a page
// the limit cut ends before the final row's key group; -2 when that group
// fills the page.
int last_usable(int file, std::uint16_t slot, int rows, int limit) {
    if (rows < kBlockPage || rows < limit) return rows - 1;
    AreaGuard guard;
    const StrDesc final_key = row_key(file, rows - 1, slot);
    if (!final_key.ok()) return -2;
    for (int r = rows - 2; r >= 0; --r) {
        AreaGuard inner;
        const StrDesc key = row_key(file, r, slot);
        if (!key.ok()) return -2;
        if (!StrEquals(key, final_key)) return r;
    }
    return -2;
}

}  // namespace

// Blocks ----------------------------------------------------------------------

Status BlockRead(int file, int key, StrDesc from, StrDesc to, int limit, int op, StrDesc extra) {
    for (StrDesc d : {from, to, extra})
        if (const Status c = StrCheck(d)) return c;
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return no_file(file);
    if (const Status c = SetCurrentKey(file, key)) return c;
    if (ctrl->slots[2] != 0 || limit < 1 || limit > 65535) {
        SetErrorDetail(st::DATAOUTBOUND, Lit("sqlBlockRead"));
        return Raise(mod::DataFile, st::DATAOUTBOUND);
    }
    AreaGuard guard;
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &shape)) return c;
    const StrDesc condition_extra = extra.empty() ? Lit("") : ExpressionToCondition(extra);
    if (const Status c = StrCheck(condition_extra)) return c;
    const StrDesc condition = RangeCondition(shape.Fields(), from, to, condition_extra, op);
    if (const Status c = StrCheck(condition)) return c;
    const StrDesc values[] = {data::DictFileName(ufile(file)), condition.empty() ? Lit("") : Lit("WHERE "),
                              condition, OrderList(shape.Order(), op == op::Lt),
                              StrFormat(8, Lit("%d"), {limit})};
    const StrDesc sql = SqlFill(tpl::Block, values);
    if (const Status c = StrCheck(sql)) return c;
    std::uint16_t slot = 0;
    if (const Status c = free_slot(&slot)) return c;
    std::uint32_t rows = 0;
    if (const Status c = query_into(sql, slot, nullptr, &rows)) return c;
    const int last = last_usable(file, slot, static_cast<int>(rows), limit);
    if (last < 0) {
        release_slot(slot);
        SetErrorDetail(st::DATAOUTBOUND, Lit("sqlBlockRead: one key fills the block"));
        return Raise(mod::DataFile, st::DATAOUTBOUND);
    }
    auto& lasts = g_last[static_cast<std::size_t>(file - 1)];
    ctrl->slots[2] = ctrl->slots[1];
    ctrl->slots[1] = ctrl->slots[0];
    ctrl->slots[0] = slot;
    lasts[2] = lasts[1];
    lasts[1] = lasts[0];
    lasts[0] = last;
    return 0;
}

int BlockRows(int file) {
    const DataFileCtrl* ctrl = FileCtrl(resolve(file));
    if (!ctrl || ctrl->slots[0] == 0) return 0;
    return rows_of(ctrl->slots[0]);
}

int BlockLastUsable(int file) {
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl || ctrl->slots[0] == 0) return -1;
    return g_last[static_cast<std::size_t>(file - 1)][0];
}

Status BlockLoadRow(int file, int mode, int row) {
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return no_file(file);
    if (ctrl->slots[0] == 0 || row < 0 || row >= BlockRows(file)) return Raise(mod::DataFile, st::DATAOUTBOUND);
    return load(file, mode, row, ctrl->slots[0]);
}

void BlockRelease(int file) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl || ctrl->slots[0] == 0) return;
    release_slot(ctrl->slots[0]);
    auto& lasts = g_last[static_cast<std::size_t>(file - 1)];
    ctrl->slots[0] = ctrl->slots[1];
    ctrl->slots[1] = ctrl->slots[2];
    ctrl->slots[2] = 0;
    lasts[0] = lasts[1];
    lasts[1] = lasts[2];
    lasts[2] = -1;
}

// Scans -----------------------------------------------------------------------

namespace {

// The scan's state in the control entry: scan_status 1 while the scan holds
// the file's current block, scan_row the row loaded from it.
bool scan_held(const DataFileCtrl& c) { return c.scan_status == 1 && c.slots[0] != 0; }

// 1 when the filter holds on the current record, 0 when not, or the error.
Status filter_holds(StrDesc filter) {
    if (filter.empty()) return 1;
    return lang::EvaluateCondition(filter);
}

// Gives the callback the first field of the current key (dates in their
// long display form).
void notify(int file, ScanCallback callback) {
    if (!callback) return;
    AreaGuard guard;
    const DataFileCtrl* ctrl = FileCtrl(file);
    std::uint16_t fields[data::kMaxKeyParts];
    std::uint16_t count = 0;
    if (data::DictKeyFields(ufile(file), ufile(ctrl->key), fields, &count) || count == 0) return;
    const data::FieldEntry f = data::DictField(ufile(file), fields[0]);
    StrDesc value = FieldGet(file, fields[0]);
    if (!value.ok()) return;
    if (f.type == 'D') value = data::InternalToDisplay('D', value, 10);
    if (value.ok()) callback(value);
}

// Reads a scan page from `from` and loads its first row.
Status scan_page(int file, StrDesc from, StrDesc filter, StrDesc upper, ScanCallback callback) {
    DataFileCtrl* ctrl = FileCtrl(file);
    if (const Status c = BlockRead(file, ctrl->key, from, upper, kBlockPage, op::Ge, filter)) return c;
    ctrl->scan_status = 1;
    ctrl->scan_sub = BlockLastUsable(file) < BlockRows(file) - 1 ? 1 : 0;
    ctrl->scan_row = 0;
    ctrl->scan_last = BlockLastUsable(file);
    if (const Status c = BlockLoadRow(file, 3, 0)) return c;
    notify(file, callback);
    return 0;
}

// One step of a scan: the next row of the page, or the next page when the
// page was cut at a key boundary; 2 after the last row.
Status scan_advance(int file, StrDesc filter, StrDesc upper, ScanCallback callback) {
    DataFileCtrl* ctrl = FileCtrl(file);
    const int rows = BlockRows(file);
    if (ctrl->scan_row >= rows - 1) return rec::End;
    if (ctrl->scan_sub == 1 && ctrl->scan_row >= ctrl->scan_last) {
        AreaGuard guard;
        const StrDesc next = row_key(file, ctrl->scan_row + 1, ctrl->slots[0]);
        if (const Status c = StrCheck(next)) return c;
        BlockRelease(file);
        ctrl->scan_status = 0;
        return scan_page(file, next, filter, upper, callback);
    }
    ++ctrl->scan_row;
    if (const Status c = BlockLoadRow(file, 3, ctrl->scan_row)) return c;
    notify(file, callback);
    return 0;
}

// Advances until the filter holds.
Status scan_skip(int file, StrDesc filter, StrDesc upper, ScanCallback callback, bool once) {
    if (once)
        if (const Status c = scan_advance(file, filter, upper, callback)) return c;
    for (;;) {
        const Status holds = filter_holds(filter);
        if (IsFailure(holds)) return holds;
        if (holds == 1) return 0;
        if (const Status c = scan_advance(file, filter, upper, callback)) return c;
    }
}

// Record-by-record walk of a file opened with mode bit value 2.
Status scan_records(int file, int flags, StrDesc filter, StrDesc upper, ScanCallback callback) {
    AreaGuard guard;
    const StrDesc condition = filter.empty() ? Lit("") : ExpressionToCondition(filter);
    if (const Status c = StrCheck(condition)) return c;
    // Only a stepping move can make progress: anything else walks forwards.
    std::uint16_t action = static_cast<std::uint16_t>(flags & ~128);
    if (MoveKind(action) != move::Next && MoveKind(action) != move::Previous)
        action = static_cast<std::uint16_t>((action & ~(move::kMask | act::Clear | act::AtOrAfter)) | move::Next);
    const bool backwards = action & act::Backwards;
    Status status = 0;
    bool moved = false;
    if (flags & 128) {
        status = Move(file, action, condition);
        moved = true;
    }
    for (;;) {
        if (status) return status;
        if (moved) notify(file, callback);
        if (CompareKeyPrefix(file, backwards ? 4 : 0, upper) != 0 && !upper.empty()) return rec::End;
        const Status holds = filter_holds(filter);
        if (IsFailure(holds)) return holds;
        if (holds == 1) return 0;
        status = Move(file, action, condition);
        moved = true;
    }
}

}  // namespace

// Scan (file, flags, filter F, upper value U, callback):
// - a file opened with mode bit value 2 is walked record by record with
//   Move (flags bit value 128 moves first; the action word comes from the
//   flags) until F holds (0), a move fails, or the key no longer begins with
//   U (2);
// - otherwise, without bit value 128, F holding on the current record while
//   the scan holds a page is 0 at once;
// - without a page, a page of 512 rows from the current key value up to U
//   with F as SQL condition is read and its first row loaded; then rows for
//   which F is false are skipped, and bit value 128 advances once more;
// - advancing past the last usable row of a page cut at a key boundary
//   reads the next page from the following row's key value.
// 2 releases the page; the status is stored as the file's last status.
Status Scan(int file, int flags, StrDesc filter, StrDesc upper, ScanCallback callback) {
    if (const Status c = StrCheck(filter)) return c;
    if (const Status c = StrCheck(upper)) return c;
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return no_file(file);
    if (const Status c = StrCheck(RecordWhole(file))) return c;
    AreaGuard guard;
    const StrDesc f = StrCopy(filter);
    const StrDesc u = StrCopy(upper);
    Status status = 0;
    if (ctrl->mode & 2) {
        status = scan_records(file, flags, f, u, callback);
    } else {
        const bool next = flags & 128;
        bool done = false;
        if (!next && scan_held(*ctrl)) {
            status = filter_holds(f);
            if (status == 1) {
                status = 0;
                done = true;
            } else if (status == 0) {
                status = scan_skip(file, f, u, callback, false);
                done = true;
            }
        }
        if (!done && status == 0) {
            if (!scan_held(*ctrl)) {
                const StrDesc from = StrCopy(KeyValue(file, -1, Half::Current));
                status = StrCheck(from);
                if (status == 0) status = scan_page(file, from, f, u, callback);
                if (status == 0) status = scan_skip(file, f, u, callback, false);
                if (status == 0 && next) status = scan_skip(file, f, u, callback, true);
            } else {
                status = scan_skip(file, f, u, callback, true);
            }
        }
        if (status != 0 && scan_held(*ctrl)) {
            BlockRelease(file);
            ctrl->scan_status = 0;
        }
    }
    ctrl->status = static_cast<std::int16_t>(status);
    return status;
}

// Duplicate-key groups ----------------------------------------------------------

bool GroupShared(int file, int key, StrDesc value) {
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl || ctrl->group_slot >= 0 || StrCheck(value) || StrTrim(value).empty()) return false;
    AreaGuard guard;
    KeyShape shape;
    if (KeyShapeOf(ufile(file), ufile(key > 0 ? key : ctrl->key), &shape)) return false;
    const StrDesc condition = KeyCondition(value, op::Eq, shape.Fields());
    if (!condition.ok() || condition.empty()) return false;
    return CountQuery(GroupCountStatement(data::DictFileName(ufile(file)), condition)) > 1;
}

namespace {

// Reads the rows of the group that `condition` selects, ordered by the
// file's current key; `key` names it in the error detail.
Status group_read(int file, StrDesc condition, StrDesc key, int flags) {
    DataFileCtrl* ctrl = FileCtrl(file);
    GroupEnd(file);
    AreaGuard guard;
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(ctrl->key), &shape)) return c;
    const StrDesc values[] = {data::DictFileName(ufile(file)), condition, OrderList(shape.Order(), false)};
    const StrDesc sql = SqlFill(tpl::Group, values);
    if (const Status c = StrCheck(sql)) return c;
    std::uint16_t slot = 0;
    if (const Status c = free_slot(&slot)) return c;
    std::uint32_t rows = 0;
    Status status = query_into(sql, slot, nullptr, &rows);
    if (status == 0 && rows < 2) {
        release_slot(slot);
        status = rec::End;
    }
    if (status == rec::End) {
        SetErrorDetail(st::INTERNALERROR, StrConcat(Lit("sqlMultiRead: key="), key));
        return Raise(mod::DataFile, st::INTERNALERROR);
    }
    if (status) return status;
    ctrl->group_slot = static_cast<std::int16_t>(slot);
    ctrl->group_row = (flags & act::Backwards) ? static_cast<std::int16_t>(rows - 1) : 0;
    const auto i = static_cast<std::size_t>(file - 1);
    g_group_condition[i].assign(condition.view());
    g_group_deleted[i].assign(rows, 0);
    return 0;
}

bool row_deleted(int file, int row) {
    const auto& deleted = g_group_deleted[static_cast<std::size_t>(file - 1)];
    return row >= 0 && static_cast<std::size_t>(row) < deleted.size() && deleted[static_cast<std::size_t>(row)];
}

}  // namespace

Status GroupRead(int file, StrDesc value, int flags) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return no_file(file);
    AreaGuard guard;
    const StrDesc copy = StrCopy(value);
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(ctrl->key), &shape)) return c;
    const StrDesc condition = KeyCondition(copy, op::Eq, shape.Fields());
    if (const Status c = StrCheck(condition)) return c;
    return group_read(file, condition, copy, flags);
}

Status GroupReadAt(int file, const Position& at, int flags) {
    file = resolve(file);
    if (!FileCtrl(file)) return no_file(file);
    AreaGuard guard;
    const StrDesc condition = PositionEquality(at);
    if (const Status c = StrCheck(condition)) return c;
    return group_read(file, condition, at.key, flags);
}

Status GroupStep(int file, int flags) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return no_file(file);
    if (ctrl->group_slot < 0) {
        AreaGuard guard;
        Position at;
        if (const Status c = PositionOfHalf(file, Half::Current, &at)) return c;
        if (!PositionShared(at, true)) return rec::NotFound;
        if (const Status c = GroupReadAt(file, at, flags)) return c;
        return load(file, 3, ctrl->group_row, static_cast<std::uint16_t>(ctrl->group_slot));
    }
    if (!(flags & act::Relative)) {
        GroupEnd(file);
        return rec::NotFound;
    }
    const int rows = rows_of(static_cast<std::uint16_t>(ctrl->group_slot));
    const int step = (flags & act::Backwards) ? -1 : 1;
    int row = ctrl->group_row + step;
    while (row >= 0 && row < rows && row_deleted(file, row)) row += step;
    if (row < 0 || row >= rows) {
        GroupEnd(file);
        return rec::NotFound;
    }
    ctrl->group_row = static_cast<std::int16_t>(row);
    return load(file, 3, row, static_cast<std::uint16_t>(ctrl->group_slot));
}

void GroupEnd(int file) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl || ctrl->group_slot < 0) return;
    if (ctrl->group_slot > 0 && ctrl->group_slot < kSlots) release_slot(static_cast<std::uint16_t>(ctrl->group_slot));
    ctrl->group_slot = -1;
    ctrl->group_row = -1;
    g_group_condition[static_cast<std::size_t>(file - 1)].clear();
    g_group_deleted[static_cast<std::size_t>(file - 1)].clear();
}

namespace {

// A row of a slot's result as one text: every value with its NULL flag, so
// that rows compare equal exactly when the server holds them equal.
std::string row_signature(int row, std::uint16_t slot) {
    std::string out;
    const int columns = ColumnCount(slot);
    for (int c = 0; c < columns; ++c) {
        const bool null = IsNull(row, c, slot);
        out += null ? '\1' : '\2';
        if (!null) out += Value(row, c, slot).view();
        out += '\0';
    }
    return out;
}

// Steps in the group to the next row (not deleted) that satisfies the
// extra condition: the group's rows that satisfy it are read, those at or
// before the current row are taken off (as many of each as there are), and
// the first later row among the rest is the one. 0 with it loaded, 1 when
// no later row of the group satisfies the condition.
Status step_filtered(int file, bool backwards, StrDesc extra) {
    DataFileCtrl* ctrl = FileCtrl(file);
    const auto group = static_cast<std::uint16_t>(ctrl->group_slot);
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const int rows = RowCount(group);
    AreaGuard guard;
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(ctrl->key), &shape)) return c;
    const std::string& condition = g_group_condition[static_cast<std::size_t>(file - 1)];
    const StrDesc both = SqlJoin(StrMake(condition.data(), static_cast<std::uint16_t>(condition.size())), Lit("AND"),
                                 StrConcat(StrConcat(Lit("("), extra), Lit(")")));
    const StrDesc values[] = {data::DictFileName(ufile(file)), both, OrderList(shape.Order(), false)};
    const StrDesc sql = SqlFill(tpl::Group, values);
    if (const Status c = StrCheck(sql)) return c;
    std::uint16_t slot = 0;
    if (const Status c = free_slot(&slot)) return c;
    std::uint32_t matching = 0;
    const Status status = query_into(sql, slot, nullptr, &matching);
    if (IsFailure(status)) return status;
    std::vector<std::string> left;
    for (std::uint32_t r = 0; status == 0 && r < matching; ++r) left.push_back(row_signature(static_cast<int>(r), slot));
    if (status == 0) release_slot(slot);
    const auto take = [&](const std::string& signature) {
        const auto found = std::find(left.begin(), left.end(), signature);
        if (found == left.end()) return false;
        left.erase(found);
        return true;
    };
    const int step = backwards ? -1 : 1;
    // The rows already passed (the current one included) are no candidates.
    for (int r = backwards ? rows - 1 : 0; r != ctrl->group_row + step; r += step)
        if (!row_deleted(file, r)) (void)take(row_signature(r, group));
    for (int r = ctrl->group_row + step; r >= 0 && r < rows; r += step) {
        if (row_deleted(file, r) || !take(row_signature(r, group))) continue;
        (void)lang::SysSet(sys::SQLSTK, previous);
        ctrl->group_row = static_cast<std::int16_t>(r);
        return load(file, 3, r, group);
    }
    (void)lang::SysSet(sys::SQLSTK, previous);
    GroupEnd(file);
    return rec::NotFound;
}

}  // namespace

// Cursors -----------------------------------------------------------------------

namespace {

StrDesc cursor_name(int number) {
    AreaGuard guard;
    return guard.Keep(StrReplace(Lit(kCursorName), Lit("%s"), StrFormat(8, Lit("%d"), {number})));
}

int cursors_open() {
    int open = 0;
    for (std::uint8_t owner : g_cursors) open += owner != 0;
    return open;
}

// "FETCH <direction> FROM "curs_n";" and whether the fetched row, read as
// the saved record would read it, equals `saved`; 2 when no row came.
Status fetch(int file, StrDesc name, StrDesc direction, StrDesc saved, bool* equal) {
    AreaGuard guard;
    const StrDesc values[] = {direction, name};
    const StrDesc sql = SqlFill("FETCH %s FROM \"%s\";", values);
    if (const Status c = StrCheck(sql)) return c;
    std::uint16_t slot = 0;
    const Status status = query_into(sql, kAnySlot, &slot, nullptr);
    if (status) return status;
    const StrDesc row = RowRecord(file, 0, slot, Half::Saved);
    release_slot(slot);
    if (const Status c = StrCheck(row)) return c;
    *equal = StrEquals(row, saved);
    return 0;
}

}  // namespace

Status CursorOpen(int file, int* number) {
    *number = -1;
    int n = 0;
    while (n < kCursorCount && g_cursors[static_cast<std::size_t>(n)] != 0) ++n;
    if (n == kCursorCount) return 65535;
    if (cursors_open() == 0 && !InTransaction()) {
        if (const Status c = BeginTransaction()) return c;
        g_cursor_transaction = true;
    }
    g_cursors[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(file);
    *number = n;
    return 0;
}

Status CursorClose(int number) {
    if (number < 0 || number >= kCursorCount || g_cursors[static_cast<std::size_t>(number)] == 0) return 0;
    g_cursors[static_cast<std::size_t>(number)] = 0;
    Status status = 0;
    // After a failed statement the transaction is already rolled back: the cursor went with it.
    if (InTransaction()) {
        AreaGuard guard;
        const StrDesc values[] = {cursor_name(number)};
        status = Execute(SqlFill("CLOSE %s;", values));
    }
    if (cursors_open() == 0 && g_cursor_transaction) {
        g_cursor_transaction = false;
        const Status c = EndTransaction();
        if (status == 0) status = c;
    }
    return status;
}

// Cursor write (file, SET list or empty for a delete):
// 1. a free cursor n, in a transaction (one for all cursors open together,
//    none of our own inside a transaction someone else opened);
// 2. DECLARE curs_n over the rows of the saved key-1 value, FOR UPDATE so
//    that the matched row cannot change before it is written;
// 3. FETCH FIRST, then NEXT until the fetched row equals the saved record;
// 4. UPDATE ... WHERE CURRENT OF or DELETE ... WHERE CURRENT OF: exactly
//    that one row;
// 5. CLOSE, and COMMIT with the last cursor.
Status CursorWrite(int file, StrDesc set_list) {
    if (const Status c = StrCheck(set_list)) return c;
    file = resolve(file);
    if (const Status c = CheckFile(file)) return c;
    AreaGuard guard;
    const StrDesc saved = StrCopy(RecordSaved(file));
    if (const Status c = StrCheck(saved)) return c;
    Position at;
    if (const Status c = PositionOf(ufile(file), 1, saved, LoadedRow(file, Half::Saved), &at)) return c;
    const StrDesc condition = PositionEquality(at);
    if (const Status c = StrCheck(condition)) return c;
    const StrDesc table = data::DictFileName(ufile(file));
    const StrDesc order = OrderList(at.shape.Order(), false);
    const StrDesc set = StrCopy(set_list);

    int n = -1;
    if (const Status c = CursorOpen(file, &n)) return c;
    const StrDesc name = cursor_name(n);
    const StrDesc declare_values[] = {name, table, condition, order};
    Status status = StrCheck(name);
    if (status == 0)
        status = Execute(SqlFill("DECLARE %s CURSOR FOR SELECT * FROM \"%s\" WHERE %s ORDER BY %s FOR UPDATE;",
                                 declare_values));
    bool equal = false;
    if (status == 0) status = fetch(file, name, Lit("FIRST"), saved, &equal);
    while (status == 0 && !equal) status = fetch(file, name, Lit("NEXT"), saved, &equal);
    if (status == 0) {
        StrDesc sql;
        if (set.empty()) {
            const StrDesc v[] = {table, name};
            sql = SqlFill("DELETE FROM \"%s\" WHERE CURRENT OF %s;", v);
        } else {
            const StrDesc v[] = {table, set, name};
            sql = SqlFill("UPDATE \"%s\" SET %s WHERE CURRENT OF %s;", v);
        }
        status = Execute(sql);
    }
    const Status closed = CursorClose(n);
    if (status == rec::End && !set.empty()) status = rec::Refused;
    return status ? status : closed;
}

// Hand-over ---------------------------------------------------------------------

Status WriteHandOver(StrDesc folder) {
    if (const Status c = StrCheck(folder)) return c;
    if (!Connected()) return 0;
    AreaGuard guard;
    StrDesc text = EnvValue(env::Connection2);
    if (text.empty()) text = EnvValue(env::Connection);
    if (text.empty()) return 0;
    std::string path(folder.data ? folder.data : "", folder.length);
    if (!path.empty() && path.back() != '/') path += '/';
    path += kHandOverFile;
    // Created with owner-only permissions from the start, and narrowed if
    // the file was already there; a symbolic link is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        if (fd >= 0) ::close(fd);
        SetErrorDetail(st::FILE_OPENING, StrMake(path.data(), static_cast<std::uint16_t>(path.size())));
        return Raise(mod::Streams, st::FILE_OPENING);
    }
    std::size_t done = 0;
    while (done < text.length) {
        const ssize_t w = ::write(fd, text.data + done, text.length - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    const bool ok = done == text.length && ::close(fd) == 0;
    if (!ok) {
        SetErrorDetail(st::FILE_OPENING, StrMake(path.data(), static_cast<std::uint16_t>(path.size())));
        return Raise(mod::Streams, st::FILE_OPENING);
    }
    return 0;
}

// Install -----------------------------------------------------------------------

namespace {

// After a single-row read: the group of the loaded record's position, when shared.
Status on_enter(int file, bool backwards, const Position& at) {
    if (!PositionShared(at, true)) return 0;
    if (const Status c = GroupReadAt(file, at, backwards ? act::Backwards : 0)) return c;
    const DataFileCtrl* ctrl = FileCtrl(file);
    return load(file, 3, ctrl->group_row, static_cast<std::uint16_t>(ctrl->group_slot));
}

Status on_step(int file, bool backwards, StrDesc extra) {
    if (!extra.empty()) return step_filtered(file, backwards, extra);
    return GroupStep(file, act::Relative | (backwards ? act::Backwards : 0));
}

void on_deleted(int file) {
    const DataFileCtrl* ctrl = FileCtrl(file);
    auto& deleted = g_group_deleted[static_cast<std::size_t>(file - 1)];
    if (ctrl && ctrl->group_row >= 0 && static_cast<std::size_t>(ctrl->group_row) < deleted.size())
        deleted[static_cast<std::size_t>(ctrl->group_row)] = 1;
}

// After a save with flags 2: the group of the saved record's position,
// stepped to the saved record.
Status on_refind(int file) {
    AreaGuard guard;
    GroupEnd(file);
    Position at;
    if (const Status c = PositionOfHalf(file, Half::Saved, &at)) return c;
    if (!PositionShared(at, false)) return 0;
    if (const Status c = GroupReadAt(file, at, 0)) return c;
    const StrDesc saved = StrCopy(RecordSaved(file));
    DataFileCtrl* ctrl = FileCtrl(file);
    const auto slot = static_cast<std::uint16_t>(ctrl->group_slot);
    const int rows = rows_of(slot);
    for (int r = 0; r < rows; ++r) {
        AreaGuard row_guard;
        if (!StrEquals(RowRecord(file, r, slot, Half::Current), saved)) continue;
        ctrl->group_row = static_cast<std::int16_t>(r);
        return load(file, 1, r, slot);
    }
    // The saved record is no longer stored as it was: stay on it, outside a group.
    GroupEnd(file);
    return RecordCopyToCurrent(file);
}

constexpr GroupHandler kHandler = {on_enter, on_step, GroupEnd, on_refind, CursorWrite, on_deleted};

}  // namespace

const GroupHandler& MultiRowGroups() { return kHandler; }

void MultiRowReset() {
    g_cursors.fill(0);
    g_cursor_transaction = false;
    g_last = {};
    for (std::string& c : g_group_condition) c.clear();
    for (auto& d : g_group_deleted) d.clear();
}

}  // namespace mq::db
