// The record tables: a directory block and one buffer block per table.
//
// The directory holds each table's element size, count and buffer in place,
// so a table costs one block slot rather than two: the block table has only
// 64 slots for the whole process.
#include "core/tables.h"

#include <cstring>

#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::core {

namespace detail {
std::uint64_t g_tables_moved = 0;
}  // namespace detail

namespace {

struct Table {
    std::uint16_t size;
    std::uint16_t count;
    unsigned char* buffer;  // null: the table does not exist
};

Table* g_dir = nullptr;

Table* table_at(std::uint16_t table) {
    return g_dir && table < kTables && g_dir[table].buffer ? &g_dir[table] : nullptr;
}

void release(Table& t) {
    ++detail::g_tables_moved;
    if (t.buffer) (void)BlockFree(mod::StructFuncs, t.buffer);
    t = Table{0, 0, nullptr};
}

// Records a refused put with the table and element in the detail.
void* refuse(Status code, std::uint16_t table, std::uint16_t i, Status* status) {
    if (status) *status = code;
    // Only the first error of a chain is recorded; its detail stays with it.
    if (LastStatus() == 0) {
        (void)Raise(mod::StructFuncs, code);
        AreaGuard guard;
        (void)SetErrorDetail(code, StrFormat(80, Lit("Table %i, element %i"), {int{table}, int{i}}));
    }
    return nullptr;
}

}  // namespace

Status TablesInit() {
    if (g_dir) return st::UNDEF_WARNING;
    ++detail::g_tables_moved;
    g_dir = static_cast<Table*>(BlockAlloc(mod::StructFuncs, sizeof(Table) * kTables, 0));
    return g_dir ? st::OK : st::STRUCTMEMERROR;
}

bool TablesExist() { return g_dir != nullptr; }

void* TableGet(std::uint16_t table, std::uint16_t i) {
    const Table* t = table_at(table);
    if (!t || i >= t->count) return nullptr;
    return t->buffer + std::size_t{i} * t->size;
}

void* TablePut(std::uint16_t table, std::uint16_t i, const void* bytes, std::uint16_t size,
               Status* status) {
    if (status) *status = st::OK;
    if (!g_dir || table >= kTables || size == 0) return refuse(st::STRUCTMEMERROR, table, i, status);
    Table& t = g_dir[table];
    if (t.buffer && t.size != size) return refuse(st::STRUCTMEMERROR, table, i, status);
    const std::uint32_t count = t.buffer ? t.count : 0;
    unsigned char* old = nullptr;
    if (i >= count) {
        const std::uint32_t need = (std::uint32_t{i} + 1) * size;
        if (need > kTableMaxBytes) return refuse(st::DATAOUTBOUND, table, i, status);
        // New buffers are zero-filled, so elements never written read as zeros.
        auto* grown = static_cast<unsigned char*>(BlockAlloc(mod::StructFuncs, need, 0));
        if (!grown) return refuse(st::OUTOFMEMORY, table, i, status);
        if (count) std::memcpy(grown, t.buffer, std::size_t{count} * size);
        // The old buffer is freed only after the copy below: `bytes` may lie in it.
        old = t.buffer;
        ++detail::g_tables_moved;
        t.buffer = grown;
        t.size = size;
        t.count = static_cast<std::uint16_t>(i + 1);
    }
    unsigned char* element = t.buffer + std::size_t{i} * size;
    if (bytes) {
        std::memmove(element, bytes, size);
    } else {
        std::memset(element, 0, size);
    }
    if (old) (void)BlockFree(mod::StructFuncs, old);
    return element;
}

Status TableDelete(std::uint16_t table, std::uint16_t i) {
    Table* t = table_at(table);
    if (!t || i >= t->count) return st::STRUCTMEMERROR;
    unsigned char* at = t->buffer + std::size_t{i} * t->size;
    std::memmove(at, at + t->size, std::size_t{t->count - i - 1u} * t->size);
    ++detail::g_tables_moved;
    if (--t->count == 0) release(*t);
    return st::OK;
}

std::uint16_t TableInfo(std::uint16_t table, TableWhat what) {
    const Table* t = table_at(table);
    if (!t) return 0;
    return what == TableWhat::Count ? t->count : t->size;
}

void TableFree(std::uint16_t table) {
    if (g_dir && table < kTables) release(g_dir[table]);
}

void TablesShutdown() {
    if (!g_dir) return;
    for (std::uint16_t t = 0; t < kTables; ++t) release(g_dir[t]);
    (void)BlockFree(mod::StructFuncs, g_dir);
    g_dir = nullptr;
    ++detail::g_tables_moved;
}

}  // namespace mq::core
