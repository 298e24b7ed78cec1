// The record tables: 24 numbered, growable tables of fixed-size entries.
//
// The dictionary, screens, variables, arrays and compiled scripts keep their
// structured state here, each in the tables it owns. A table is one buffer of
// count x element-size bytes (at most 65,535); new elements read as zeros.
// All memory comes from the block table with owner 15 (StructFuncs).
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kTables = 24;
// A table never holds more bytes than a 16-bit size can describe.
inline constexpr std::uint32_t kTableMaxBytes = 65535;

// Table numbers and their owners.
namespace tbl {
inline constexpr std::uint16_t Files = 0;
inline constexpr std::uint16_t Fields = 1;
inline constexpr std::uint16_t KeyHeaders = 2;
inline constexpr std::uint16_t KeyParts = 3;
inline constexpr std::uint16_t Screens = 4;
inline constexpr std::uint16_t ScreenRuns = 5;
inline constexpr std::uint16_t Arrays = 6;
inline constexpr std::uint16_t Integers = 7;
inline constexpr std::uint16_t Numbers = 8;
inline constexpr std::uint16_t Scripts = 10;
}  // namespace tbl

// What TableInfo reports.
enum class TableWhat : std::uint16_t { Count = 0, ElementSize = 1 };

// Creates the directory (after the string store). 124 when it exists
// already, 176 (StructMemError) when it cannot be allocated.
[[nodiscard]] Status TablesInit();
[[nodiscard]] bool TablesExist();

// Element i of a table, or null when the directory or the table does not
// exist or i is at or beyond the count. The pointer is valid until the
// table next grows, shrinks or is freed.
[[nodiscard]] void* TableGet(std::uint16_t table, std::uint16_t i);

namespace detail {
// Counts every change of a table's buffer or element count.
extern std::uint64_t g_tables_moved;
}  // namespace detail
// A stamp that changes whenever any table's buffer may have moved or its
// element count changed: a pointer from TableGet and a count from TableInfo
// stay valid while it is unchanged.
[[nodiscard]] inline std::uint64_t TablesMoved() { return detail::g_tables_moved; }

// Stores `size` bytes as element i (a null `bytes` stores zeros) and returns
// the stored element, or null with nothing changed:
//  - a table that does not exist is created with elements of `size` bytes;
//  - a size that differs from the table's element size is refused (176);
//  - i at or beyond the count grows the table to i + 1 zero-filled
//    elements, unless that would exceed 65,535 bytes (168, DATAOUTBOUND)
//    or no block can be had (145);
//  - a missing directory, a table number above 23 or a size of 0 give 176.
// The failure code goes to `status` when given and is recorded in module 15.
[[nodiscard]] void* TablePut(std::uint16_t table, std::uint16_t i, const void* bytes,
                             std::uint16_t size, Status* status = nullptr);

// Removes element i; the following elements move down by one. A table
// whose count reaches 0 is freed. 176 when the directory or the table does
// not exist or i is at or beyond the count.
Status TableDelete(std::uint16_t table, std::uint16_t i);

// The element count or the element size; 0 when the table does not exist.
[[nodiscard]] std::uint16_t TableInfo(std::uint16_t table, TableWhat what = TableWhat::Count);

// Frees one table; it then reads as never written.
void TableFree(std::uint16_t table);

// Frees every table and the directory (exit sequence).
void TablesShutdown();

}  // namespace mq::core
