// The string area: marks, release, keep, limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::S;

class StrAreaTest : public test::CoreTest {};

// A null C string gives BADINPUTDATA, a null descriptor of length 0 reads as 65535, an error
// descriptor yields its own code and an empty literal 0.
TEST_F(StrAreaTest, DescriptorChecks) {
    EXPECT_EQ(StrCheck(StrFromZ(nullptr)), st::BADINPUTDATA);
    EXPECT_EQ(StrCheck(StrDesc{nullptr, 0}), 65535);
    EXPECT_EQ(StrCheck(StrError(147)), 147);
    EXPECT_EQ(StrCheck(Lit("")), 0);
    EXPECT_EQ(StrFromZ("abc").length, 3);
}

// AreaMark returns the number of live entries; releasing to a mark drops every entry above it,
// returns the mark and restores the used byte count, so strings pushed earlier stay readable.
TEST_F(StrAreaTest, ReleaseRestoresTopAndKeepsWhatCameBefore) {
    ASSERT_EQ(AreaPush(Lit("before")), 0);
    const StrDesc before = AreaTop();
    const std::uint32_t used = AreaUsedBytes();
    const std::uint16_t m = AreaMark();
    for (const char* s : {"one", "two", "three"}) ASSERT_EQ(AreaPush(Lit(s)), 0);
    EXPECT_EQ(AreaMark(), m + 3);
    EXPECT_EQ(AreaRelease(m), m);
    EXPECT_EQ(AreaUsedBytes(), used);
    EXPECT_EQ(S(before), "before");
    // A mark is also read by releasing to an index at or beyond N.
    EXPECT_EQ(AreaRelease(65535), m);
}

// Sizes round up to multiples of four: 1 takes 4 bytes, 0 takes none and 5 takes 8, so usage ends
// at start + 4 + 0 + 8 = start + 12.
TEST_F(StrAreaTest, AllocationRoundsToFourBytes) {
    const std::uint32_t start = AreaUsedBytes();
    const std::uint16_t m = AreaMark();
    ASSERT_EQ(AreaAlloc(1), 0);
    EXPECT_EQ(AreaUsedBytes(), start + 4);
    ASSERT_EQ(AreaAlloc(0), 0);
    EXPECT_EQ(AreaUsedBytes(), start + 4);
    EXPECT_EQ(AreaMark(), m + 2) << "a zero-byte allocation still takes an entry";
    ASSERT_EQ(AreaAlloc(5), 0);
    EXPECT_EQ(AreaUsedBytes(), start + 12);
}

// AreaKeep releases to the mark and copies the one result back as the only entry above it, so a, b
// and the joined temporary are gone.
TEST_F(StrAreaTest, KeepCopiesResultDirectlyAboveMark) {
    ASSERT_EQ(AreaPush(Lit("base")), 0);
    const std::uint16_t m = AreaMark();
    // Top entry at the mark; "base" takes 4 bytes, which is the offset the kept copy is checked
    // against.
    const StrDesc below_top = AreaTop();
    const StrDesc a = StrCopy(Lit("Hello, "));
    const StrDesc b = StrCopy(Lit("world"));
    const StrDesc joined = StrConcat(a, b);
    const StrDesc kept = AreaKeep(m, joined);
    EXPECT_EQ(S(kept), "Hello, world");
    EXPECT_EQ(AreaMark(), m + 1);
    EXPECT_EQ(kept.data, below_top.data + 4) << "result sits right after the mark's entry";
}

// AreaKeepMany rewrites each descriptor in place to point at its copy, laying the copies out in
// argument order, a static literal included, so three entries remain above the mark.
TEST_F(StrAreaTest, KeepManyKeepsEveryResultInOrder) {
    const std::uint16_t m = AreaMark();
    (void)StrCopy(Lit("garbage that is released"));
    StrDesc x = StrCopy(Lit("first"));
    StrDesc y = StrCopy(Lit("second"));
    StrDesc z = Lit("static");
    ASSERT_EQ(AreaKeepMany(m, {&y, &x, &z}), 0);
    EXPECT_EQ(S(x), "first");
    EXPECT_EQ(S(y), "second");
    EXPECT_EQ(S(z), "static");
    EXPECT_EQ(AreaMark(), m + 3);
    EXPECT_LT(y.data, x.data) << "copies follow the argument order";
}

// Starting from mark 0, 511 live entries fit and the 512th allocation fails, as does reserving one
// more entry; after the release 511 entries can be reserved but not 512.
TEST_F(StrAreaTest, EntryStackHoldsNMinusOneAllocations) {
    const std::uint16_t m = AreaMark();
    ASSERT_EQ(m, 0);
    for (int i = 1; i <= 511; ++i) ASSERT_EQ(AreaAlloc(0), 0) << "allocation " << i;
    EXPECT_EQ(AreaAlloc(0), st::OUTOFMEMORY) << "the 512th live allocation";
    EXPECT_EQ(AreaReserveEntries(1), st::OUTOFMEMORY);
    AreaRelease(m);
    EXPECT_EQ(AreaReserveEntries(511), 0);
    EXPECT_EQ(AreaReserveEntries(512), st::OUTOFMEMORY);
}

// 65,532 is the largest multiple of four below 65,536; from an empty area eight allocations take
// 524,256 bytes, leaving 32 before the block end.
TEST_F(StrAreaTest, AllocationReachingBlockEndFailsAndLeavesAreaUsable) {
    const std::uint16_t m = AreaMark();
    // Fill to just below the end of the 524,288-byte block in 64 KB steps.
    std::uint32_t left = 524288;
    while (left > 65532 + 4) {
        ASSERT_EQ(AreaAlloc(65532), 0);
        left -= 65532;
    }
    const std::uint32_t used = AreaUsedBytes();
    const std::uint16_t idx = AreaMark();
    // AreaFreeSpace already subtracts four bytes, because an allocation must stop at least four
    // bytes short of the block end.
    EXPECT_EQ(AreaFreeSpace(), 524288 - used - 4);
    // Exactly reaching the end is refused; one unit less succeeds.
    const auto to_end = static_cast<std::uint16_t>(524288 - used);
    // The refused allocation leaves both the byte count and the entry count unchanged.
    EXPECT_EQ(AreaAlloc(to_end), st::OUTOFMEMORY);
    EXPECT_EQ(AreaUsedBytes(), used);
    EXPECT_EQ(AreaMark(), idx);
    // Four bytes less, one rounding unit, is accepted.
    EXPECT_EQ(AreaAlloc(static_cast<std::uint16_t>(to_end - 4)), 0);
    AreaRelease(m);
    EXPECT_EQ(S(StrCopy(Lit("still works"))), "still works");
}

// The kept tail starting at offset 1000 is copied back above the mark into space the released
// 3,003-byte temporary occupied, and must still arrive intact.
TEST_F(StrAreaTest, PushFromReleasedSpaceThroughKeep) {
    const std::uint16_t m = AreaMark();
    std::string big(3000, 'x');
    big += "end";
    const StrDesc tmp = StrCopy(test::D(big));
    const StrDesc kept = AreaKeep(m, StrSub(tmp, 1000));
    EXPECT_EQ(S(kept), big.substr(1000));
}

// StrToZ returns a NUL-terminated copy; an error descriptor yields an empty string, and both a
// 65,535-byte text and one whose length is a multiple of four (8) still get their terminator.
TEST_F(StrAreaTest, StrToZ) {
    const char* z = StrToZ(Lit("abc"));
    EXPECT_STREQ(z, "abc");
    EXPECT_STREQ(StrToZ(StrError(163)), "");
    std::string longest(65535, 'q');
    const char* zl = StrToZ(test::D(longest));
    EXPECT_EQ(std::strlen(zl), 65535u);
    std::string four(8, 'w');
    EXPECT_STREQ(StrToZ(test::D(four)), "wwwwwwww");
}

// AreaGuard releases to its mark when the scope ends; Keep preserves one result above that mark,
// leaving exactly one new entry.
TEST_F(StrAreaTest, GuardReleasesOnEveryPath) {
    const std::uint16_t m = AreaMark();
    const std::uint32_t used = AreaUsedBytes();
    {
        AreaGuard g;
        (void)StrCopy(Lit("temporary"));
    }
    EXPECT_EQ(AreaMark(), m);
    EXPECT_EQ(AreaUsedBytes(), used);
    StrDesc r;
    {
        AreaGuard g;
        const StrDesc t = StrConcat(Lit("a"), Lit("b"));
        r = g.Keep(StrConcat(t, Lit("c")));
    }
    EXPECT_EQ(S(r), "abc");
    EXPECT_EQ(AreaMark(), m + 1);
}

#if defined(MQ_CHECKING)
// Built with MQ_CHECKING, a release overwrites the freed bytes with 0xDD, so a descriptor kept
// past its release reads that value.
TEST_F(StrAreaTest, CheckingBuildPoisonsReleasedBytes) {
    const std::uint16_t m = AreaMark();
    const StrDesc t = StrCopy(Lit("secret"));
    AreaRelease(m);
    EXPECT_EQ(static_cast<unsigned char>(t.data[0]), 0xDD);
}
#endif

}  // namespace
}  // namespace mq::core
