// The record tables: zero-filled growth, refused puts that change nothing,
// deletion with shift and free on empty, and the leak check at exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/blocks.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/tables.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

// The two plain TESTs at the end of this file do not use this fixture.
class TablesTest : public test::CoreTest {};

// Copies the 2 bytes with memcpy instead of reading through a uint16 pointer. An absent element
// yields 0xFFFF, a value no test in this file stores, so an absent element cannot be mistaken for
// a stored zero.
std::uint16_t get16(std::uint16_t table, std::uint16_t i) {
    const void* p = TableGet(table, i);
    std::uint16_t v = 0xFFFF;
    if (p) std::memcpy(&v, p, 2);
    return v;
}

void put16(std::uint16_t table, std::uint16_t i, std::uint16_t v) {
    // ASSERT_ inside a void helper ends only this helper on failure, not the calling test. The
    // streamed table and element numbers show which put was refused.
    ASSERT_NE(TablePut(table, i, &v, 2), nullptr) << "table " << table << " element " << i;
}

// The elements of a 2-byte table, in order.
std::vector<std::uint16_t> contents(std::uint16_t table) {
    std::vector<std::uint16_t> out;
    // Stops at TableInfo(table), the element count, so a table that was never written yields an
    // empty vector.
    for (std::uint16_t i = 0; i < TableInfo(table); ++i) out.push_back(get16(table, i));
    return out;
}

TEST_F(TablesTest, NeverWrittenTableReadsAsAbsent) {
    // Tables 7 and 23 are in range, while 24 and 999 lie above 23, the highest number that
    // RefusedPutsChangeNothing accepts; every one of them must look empty.
    for (std::uint16_t t : {0, 7, 23, 24, 999}) {
        EXPECT_EQ(TableGet(t, 0), nullptr) << t;
        EXPECT_EQ(TableInfo(t), 0) << t;
        EXPECT_EQ(TableInfo(t, TableWhat::ElementSize), 0) << t;
        // Deleting from a table with no elements is refused with a status instead of being
        // ignored.
        EXPECT_EQ(TableDelete(t, 0), st::STRUCTMEMERROR) << t;
    }
}

TEST_F(TablesTest, PutBeyondCountGrowsWithZeros) {
    // Element 50 of an empty table makes the count 51 and zero-fills elements 0 to 49, which the
    // loop below checks.
    put16(7, 50, 1234);
    EXPECT_EQ(TableInfo(7), 51);
    EXPECT_EQ(TableInfo(7, TableWhat::ElementSize), 2);
    for (std::uint16_t i = 0; i < 50; ++i) ASSERT_EQ(get16(7, i), 0) << i;
    EXPECT_EQ(get16(7, 50), 1234);
    // Index 51 equals the count, so it lies one past the last element and reads as absent.
    EXPECT_EQ(TableGet(7, 51), nullptr);
    // Growing again keeps what was there.
    put16(7, 3, 33);
    // Element 60 grows the count from 51 to 61 and brings in elements 51 to 59 as zeros; element
    // 59 is checked below.
    put16(7, 60, 66);
    EXPECT_EQ(get16(7, 3), 33);
    EXPECT_EQ(get16(7, 50), 1234);
    EXPECT_EQ(get16(7, 59), 0);
    EXPECT_EQ(get16(7, 60), 66);
    // A null source stores zeros.
    ASSERT_NE(TablePut(7, 3, nullptr, 2), nullptr);
    EXPECT_EQ(get16(7, 3), 0);
}

TEST_F(TablesTest, PutFromOwnElementWhileGrowing) {
    put16(4, 0, 77);
    // The source lies in the buffer that the growth replaces.
    ASSERT_NE(TablePut(4, 200, TableGet(4, 0), 2), nullptr);
    // The expected 77 requires the 2 bytes to be copied out of element 0 before that buffer is
    // given up.
    EXPECT_EQ(get16(4, 200), 77);
}

TEST_F(TablesTest, RefusedPutsChangeNothing) {
    // Stores 10, 11 and 12 in elements 0, 1 and 2 of table 5.
    for (std::uint16_t v : {10, 11, 12}) put16(5, v - 10, v);
    const std::vector<std::uint16_t> before = contents(5);
    struct Case {
        const char* what;
        std::uint16_t table, i, size;
        Status code;
    };
    // Every case targets table 5 except the table-number case. Size 4 does not match the table's
    // 2-byte elements, with or without growth. Element 32767 of size 2 needs (32767 + 1) x 2 =
    // 65,536 bytes, one more than the limit, and element 65535 is refused with the same
    // DATAOUTBOUND code.
    const Case cases[] = {
        {"wider element", 5, 1, 4, st::STRUCTMEMERROR},
        {"wider element beyond the count", 5, 9, 4, st::STRUCTMEMERROR},
        {"table number above 23", 24, 0, 2, st::STRUCTMEMERROR},
        {"element size 0", 5, 0, 0, st::STRUCTMEMERROR},
        {"65,536 bytes", 5, 32767, 2, st::DATAOUTBOUND},
        {"element 65535", 5, 65535, 2, st::DATAOUTBOUND},
    };
    for (const Case& c : cases) {
        // The source is 4 bytes wide, so the size-4 cases read inside it.
        const std::uint32_t value = 0xABCDABCD;
        Status code = 0;
        EXPECT_EQ(TablePut(c.table, c.i, &value, c.size, &code), nullptr) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        // After each refusal, table 5 must still hold 10, 11 and 12 with 2-byte elements. This
        // includes the beyond-count case, which would otherwise have grown the table.
        EXPECT_EQ(contents(5), before) << c.what;
        EXPECT_EQ(TableInfo(5, TableWhat::ElementSize), 2) << c.what;
    }
    // The refused put to table 24 must not have created that table.
    EXPECT_EQ(TableInfo(24), 0);
    // The expected word puts the module number above bit 16 and the status in the low 16 bits, the
    // same layout LastStatus returns.
    EXPECT_EQ(LastStatus(), (StatusWord{mod::StructFuncs} << 16) | st::STRUCTMEMERROR)
        << "the first refusal is recorded in StructFuncs";
}

TEST_F(TablesTest, LargestTableFillsExactly65535Bytes) {
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_NE(TablePut(9, 13106, bytes, 5), nullptr) << "13,107 x 5 = 65,535 bytes fit";
    EXPECT_EQ(TableInfo(9), 13107);
    Status code = 0;
    // One more element would need 13,108 x 5 = 65,540 bytes.
    EXPECT_EQ(TablePut(9, 13107, bytes, 5, &code), nullptr);
    EXPECT_EQ(code, st::DATAOUTBOUND);
    // The refusal leaves the count where it was.
    EXPECT_EQ(TableInfo(9), 13107);
    EXPECT_EQ(std::memcmp(TableGet(9, 13106), bytes, 5), 0);
}

TEST_F(TablesTest, DeleteShiftsFollowingElements) {
    struct Case {
        std::uint16_t index;
        std::vector<std::uint16_t> after;
    };
    const Case cases[] = {
        {2, {100, 101, 103, 104}},
        {0, {101, 102, 103, 104}},
        {4, {100, 101, 102, 103}},
    };
    for (const Case& c : cases) {
        // Frees table 2 before each case, so every case starts again from the elements 100 to 104.
        TableFree(2);
        for (std::uint16_t i = 0; i < 5; ++i) put16(2, i, 100 + i);
        EXPECT_EQ(TableDelete(2, c.index), 0) << c.index;
        EXPECT_EQ(contents(2), c.after) << c.index;
        // After one deletion the count is 4, so index 4 is past the end.
        EXPECT_EQ(TableDelete(2, 4), st::STRUCTMEMERROR) << "beyond the count";
    }
}

TEST_F(TablesTest, DeletingLastElementFreesTable) {
    // Creating table 10 must add exactly one block to the count that BlocksInUse reports.
    const std::uint16_t blocks = BlocksInUse();
    put16(10, 0, 5);
    EXPECT_EQ(BlocksInUse(), blocks + 1);
    EXPECT_EQ(TableDelete(10, 0), 0);
    EXPECT_EQ(TableInfo(10), 0);
    EXPECT_EQ(TableGet(10, 0), nullptr);
    EXPECT_EQ(BlocksInUse(), blocks) << "the buffer is freed";
    // Created again with the new element size.
    const std::uint64_t wide = 0x0102030405060708ull;
    // Element 1 makes the count 2, with element 0 zero-filled at the new 8-byte size.
    ASSERT_NE(TablePut(10, 1, &wide, 8), nullptr);
    EXPECT_EQ(TableInfo(10), 2);
    EXPECT_EQ(TableInfo(10, TableWhat::ElementSize), 8);
}

TEST_F(TablesTest, FreeDropsOneTable) {
    put16(0, 3, 1);
    put16(1, 3, 2);
    // Tables 0 and 1 are independent: freeing table 0 leaves element 3 of table 1 intact.
    TableFree(0);
    EXPECT_EQ(TableInfo(0), 0);
    EXPECT_EQ(get16(1, 3), 2);
}

// Without the directory every operation refuses.
TEST(TablesNoDirectoryTest, OperationsRefuse) {
    // TableFree and TablesShutdown are only called here; the test needs them to return without
    // effect on the checks above.
    ASSERT_FALSE(TablesExist());
    const std::uint16_t v = 1;
    Status code = 0;
    EXPECT_EQ(TablePut(7, 0, &v, 2, &code), nullptr);
    EXPECT_EQ(code, st::STRUCTMEMERROR);
    EXPECT_EQ(TableGet(7, 0), nullptr);
    EXPECT_EQ(TableDelete(7, 0), st::STRUCTMEMERROR);
    EXPECT_EQ(TableInfo(7), 0);
    TableFree(7);
    TablesShutdown();
}

// Tables are freed by the exit sequence; any other block left behind is
// reported, even one that carries the store's own owner tag.
TEST(TablesLeakTest, ExitFreesTablesAndFindsOtherBlocks) {
    std::uint16_t owner = 0;
    ASSERT_EQ(CoreInit(), 0);
    EXPECT_EQ(TablesInit(), st::UNDEF_WARNING);
    const std::uint16_t v = 9;
    ASSERT_NE(TablePut(7, 40, &v, 2), nullptr);
    // A null source at element 2 with size 8 creates table 8 full of zeros, so two tables are live
    // at shutdown.
    ASSERT_NE(TablePut(8, 2, nullptr, 8), nullptr);
    // CoreShutdown frees both tables itself: status 0 and owner 0 mean that no block was left
    // behind.
    EXPECT_EQ(CoreShutdown(&owner), 0);
    EXPECT_EQ(owner, 0);

    // Each pass leaves one 16-byte block under the given module tag beside a live table 6.
    // Shutdown must report MEMORY_LEAKS and return that tag through owner.
    for (std::uint16_t leaked : {mod::VarStruct, mod::STRINGINIT}) {
        ASSERT_EQ(CoreInit(), 0);
        ASSERT_NE(BlockAlloc(leaked, 16, 0), nullptr);
        ASSERT_NE(TablePut(6, 0, nullptr, 4), nullptr);
        EXPECT_EQ(CoreShutdown(&owner), st::MEMORY_LEAKS) << leaked;
        EXPECT_EQ(owner, leaked);
        // The block table is gone afterwards, so shutdown ran to the end despite the leak.
        EXPECT_FALSE(BlockTableExists());
    }
}

}  // namespace
}  // namespace mq::core
