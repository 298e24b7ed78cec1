// The block table: ownership, guard bytes, resizing, leak check, grow buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "core/blocks.h"
#include "core/runtime.h"
#include "core/status.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::S;

// Each case runs on the core that test::CoreTest provides; the two leak cases at the end build and
// tear down their own table instead.
class BlocksTest : public test::CoreTest {};

TEST_F(BlocksTest, FreeChecksPointerGuardAndOwner) {
    // The third argument fills the new block: the last of the 16 bytes reads 0x41, so the fill
    // reaches the whole requested size.
    auto* p = static_cast<char*>(BlockAlloc(mod::Sort, 16, 0x41));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 0x41);
    EXPECT_EQ(BlockSize(p), 16u);
    int stack_value = 0;
    // A pointer the table never handed out is refused with MEMORYALLOCERR, and a known block freed
    // under another owner is refused with INTERNALERROR; neither refusal releases anything.
    EXPECT_EQ(BlockFree(mod::Sort, &stack_value), st::MEMORYALLOCERR);
    EXPECT_EQ(BlockFree(mod::Screens, p), st::INTERNALERROR);
    EXPECT_EQ(BlockSize(p), 16u) << "a refused free keeps the block";
    EXPECT_EQ(BlockFree(mod::Sort, p), 0);
    // After a successful free, BlockSize reports 0, so the size lookup also tells whether a block
    // is still live.
    EXPECT_EQ(BlockSize(p), 0u);
}

TEST_F(BlocksTest, OverwrittenGuardIsReportedAndBlockKept) {
    auto* p = static_cast<unsigned char*>(BlockAlloc(mod::Sort, 8, 0));
    ASSERT_NE(p, nullptr);
    const unsigned char guard[4] = {0x00, 0x21, 0x21, 0x00};
    // The four guard bytes sit directly after the 8 usable bytes.
    EXPECT_EQ(std::memcmp(p + 8, guard, 4), 0);
    p[9] = 0x55;  // one byte past the end
    // BlockFree checks the guard before it releases anything: a damaged guard gives
    // MEMORY_OVERFLOW and leaves the block allocated, so restoring the byte lets the second free
    // succeed.
    EXPECT_EQ(BlockFree(mod::Sort, p), st::MEMORY_OVERFLOW);
    EXPECT_EQ(BlockSize(p), 8u);
    p[9] = 0x21;
    EXPECT_EQ(BlockFree(mod::Sort, p), 0);
}

TEST_F(BlocksTest, PutRespectsBlockSize) {
    void* p = BlockAlloc(mod::Sort, 8, 0);
    EXPECT_EQ(BlockPut(mod::Sort, p, 4, Lit("abcd")), 0);
    EXPECT_EQ(BlockPut(mod::Sort, p, 5, Lit("abcd")), st::DATAOUTBOUND);
    EXPECT_EQ(std::memcmp(static_cast<char*>(p) + 4, "abcd", 4), 0);
    EXPECT_EQ(BlockFree(mod::Sort, p), 0);
}

TEST_F(BlocksTest, ResizeKeepsBytesOrKeepsOldBlock) {
    auto* p = static_cast<char*>(BlockAlloc(mod::Sort, 8, 0));
    std::memcpy(p, "12345678", 8);
    auto* q = static_cast<char*>(BlockResize(mod::Sort, p, 8, 100));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "12345678", 8), 0);
    EXPECT_EQ(BlockSize(q), 100u);
    // The second argument is the count of bytes in use. Shrinking to 10 while 50 are in use
    // returns nullptr and leaves q at its 100 bytes.
    EXPECT_EQ(BlockResize(mod::Sort, q, 50, 10), nullptr) << "used bytes do not fit";
    EXPECT_EQ(BlockSize(q), 100u);
    EXPECT_EQ(BlockFree(mod::Sort, q), 0);
}

TEST_F(BlocksTest, AllocationFailsWhenEverySlotIsTaken) {
    void* held[kBlockSlots];
    int n = 0;
    // The loop can stop early when an allocation fails, so n counts only the blocks that must be
    // freed afterwards.
    while (n < kBlockSlots) {
        held[n] = BlockAlloc(mod::Sort, 4, 0);
        if (!held[n]) break;
        ++n;
    }
    EXPECT_EQ(BlocksInUse(), kBlockSlots);
    // With every slot taken, one more allocation returns nullptr rather than growing the table.
    EXPECT_EQ(BlockAlloc(mod::Sort, 4, 0), nullptr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(BlockFree(mod::Sort, held[i]), 0);
}

TEST_F(BlocksTest, GrowBufferAlignsGrowsAndStaysInError) {
    GrowBuffer b;
    GrowInit(b, mod::Sort, 4);
    ASSERT_EQ(b.error, 0);
    EXPECT_NE(GrowAppend(b, Lit("abc")), nullptr);
    // The true flag aligns before appending: "abc" leaves used at 3, so "defgh" starts at offset 4
    // and used ends at 4 + 5 = 9.
    char* at = GrowAppend(b, Lit("defgh"), true);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at - b.block, 4) << "aligned to 4 before the append";
    EXPECT_EQ(b.used, 9u);
    EXPECT_EQ(std::memcmp(b.block + 4, "defgh", 5), 0);
    // Appending an error descriptor stores its number in b.error and returns nullptr; from then on
    // every append fails, even one with valid text.
    EXPECT_EQ(GrowAppend(b, StrError(147)), nullptr);
    EXPECT_EQ(b.error, 147);
    EXPECT_EQ(GrowAppend(b, Lit("x")), nullptr) << "sticky error";
    GrowFree(b);
}

// The leak check runs on its own core, outside the fixture.
TEST(BlocksLeakTest, ShutdownReportsOwnerOfUnfreedBlock) {
    ASSERT_EQ(CoreInit(), 0);
    EXPECT_EQ(CoreInit(), st::UNDEF_WARNING) << "the core exists already";
    // Left unfreed on purpose, under the Screens owner, so the shutdown finds a leak.
    ASSERT_NE(BlockAlloc(mod::Screens, 10, 0), nullptr);
    std::uint16_t owner = 0;
    // CoreShutdown reports the leak in its status, writes the owner of the unfreed block into
    // owner, and still removes the table.
    EXPECT_EQ(CoreShutdown(&owner), st::MEMORY_LEAKS);
    EXPECT_EQ(owner, mod::Screens);
    EXPECT_FALSE(BlockTableExists());
    // A clean run reports nothing.
    ASSERT_EQ(CoreInit(), 0);
    // A clean shutdown writes 0 into owner, clearing the value left by the previous call.
    EXPECT_EQ(CoreShutdown(&owner), 0);
    EXPECT_EQ(owner, 0);
}

TEST(BlocksLeakTest, ShutdownWithoutForceKeepsBlocksInUse) {
    ASSERT_EQ(BlockTableInit(), 0);
    void* p = BlockAlloc(mod::Sort, 4, 0);
    // Without force, BlockShutdown returns the owner of a block still in use and keeps the table,
    // so the block can still be freed; only the second call returns 0 and removes the table.
    EXPECT_EQ(BlockShutdown(false), mod::Sort);
    EXPECT_TRUE(BlockTableExists());
    EXPECT_EQ(BlockFree(mod::Sort, p), 0);
    EXPECT_EQ(BlockShutdown(false), 0);
    EXPECT_FALSE(BlockTableExists());
}

}  // namespace
}  // namespace mq::core
