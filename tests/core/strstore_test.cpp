// The string store: layout, stacks and queues, failures that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;

class StoreTest : public test::CoreTest {};

TEST_F(StoreTest, SetBeyondCountExtendsWithEmptyItems) {
    ASSERT_EQ(StoreSet(0, 5, Lit("x")), 0);
    EXPECT_EQ(StoreCount(0), 6);
    for (std::uint16_t i = 0; i < 5; ++i) EXPECT_EQ(S(StoreGet(0, i)), "") << i;
    EXPECT_EQ(S(StoreGet(0, 5)), "x");
    EXPECT_EQ(StoreItemsInUse(), 6);
    EXPECT_EQ(S(StoreGet(9, 40)), "");
}

TEST_F(StoreTest, ChangingOneListLeavesOthersIntact) {
    for (std::uint16_t l = 0; l < kStoreLists; ++l)
        for (std::uint16_t i = 0; i < 3; ++i)
            ASSERT_EQ(StoreSet(l, i, D("L" + std::to_string(l) + "I" + std::to_string(i))), 0);
    ASSERT_EQ(StoreSet(3, 1, Lit("a much longer replacement text")), 0);
    ASSERT_EQ(StoreSet(3, 5, Lit("new")), 0);
    ASSERT_EQ(StoreDelete(3, 0), 0);
    for (std::uint16_t l = 0; l < kStoreLists; ++l) {
        if (l == 3) continue;
        for (std::uint16_t i = 0; i < 3; ++i)
            EXPECT_EQ(S(StoreGet(l, i)), "L" + std::to_string(l) + "I" + std::to_string(i));
    }
    EXPECT_EQ(S(StoreGet(3, 0)), "a much longer replacement text");
    EXPECT_EQ(S(StoreGet(3, 1)), "L3I2");
    EXPECT_EQ(S(StoreGet(3, 4)), "new");
    EXPECT_EQ(StoreCount(3), 5);
}

TEST_F(StoreTest, StacksAndQueues) {
    for (std::uint16_t list : {31, 37}) {
        ASSERT_EQ(StorePush(list, Lit("A")), 0);
        ASSERT_EQ(StorePush(list, Lit("B")), 0);
    }
    EXPECT_EQ(S(StoreTop(37)), "A");
    EXPECT_EQ(S(StoreTop(31)), "B");
    EXPECT_EQ(S(StorePopCopy(37)), "A");
    EXPECT_EQ(S(StorePopCopy(31)), "B");
    EXPECT_EQ(S(StoreTop(37)), "B");
    EXPECT_EQ(S(StoreTop(31)), "A");
    ASSERT_EQ(StorePush(31, Lit("C")), 0);
    StoreTruncate(31, 1);
    EXPECT_EQ(StoreCount(31), 1);
    EXPECT_EQ(S(StoreTop(31)), "A");
    StoreClear(31);
    EXPECT_EQ(StoreCount(31), 0);
    EXPECT_EQ(StoreDelete(31, 0), 0) << "deleting from an empty list does nothing";
}

TEST_F(StoreTest, FullPoolFailsAndChangesNothing) {
    ASSERT_EQ(StorePush(5, Lit("keep")), 0);
    std::string chunk(60000, 'z');
    ASSERT_EQ(StorePush(6, D(chunk)), 0);
    const std::uint32_t pool = StorePoolInUse();
    const std::uint16_t items = StoreItemsInUse();
    // The pool holds 61,361 bytes: a push reaching that size is refused.
    std::string rest(kStorePool - pool, 'y');
    EXPECT_EQ(StorePush(7, D(rest)), st::STROUTBOUND);
    EXPECT_EQ(StorePoolInUse(), pool);
    EXPECT_EQ(StoreItemsInUse(), items);
    EXPECT_EQ(StoreCount(7), 0);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::STRINGASSIGN} << 16) | st::LOADSTRERROR);
    rest.pop_back();
    EXPECT_EQ(StorePush(7, D(rest)), 0) << "one byte less fits";
    EXPECT_EQ(S(StoreGet(5, 0)), "keep");
}

TEST_F(StoreTest, ItemLimitAndBadList) {
    for (int i = 0; i < kStoreItems - 1; ++i) ASSERT_EQ(StorePush(20, Lit("")), 0) << i;
    EXPECT_EQ(StorePush(21, Lit("x")), st::STROUTBOUND);
    EXPECT_EQ(StoreCount(21), 0);
    EXPECT_EQ(StoreSet(39, 0, Lit("x")), st::STROUTBOUND);
    EXPECT_EQ(StoreSet(0, 0, StrError(147)), 147);
}

TEST_F(StoreTest, SetFromAViewIntoTheStore) {
    ASSERT_EQ(StorePush(1, Lit("alpha")), 0);
    ASSERT_EQ(StorePush(2, Lit("beta")), 0);
    ASSERT_EQ(StoreSet(1, 0, StoreGet(2, 0)), 0);
    ASSERT_EQ(StoreSet(0, 0, StoreGet(1, 0)), 0);
    EXPECT_EQ(S(StoreGet(0, 0)), "beta");
    EXPECT_EQ(S(StoreGet(1, 0)), "beta");
    EXPECT_EQ(S(StoreGet(2, 0)), "beta");
}

}  // namespace
}  // namespace mq::core
