// The string store: layout, stacks and queues, failures that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Setting item 5 of an empty list fills items 0 to 4 with empty texts, so the count becomes 6
    // and all six occupy item slots.
    ASSERT_EQ(StoreSet(0, 5, Lit("x")), 0);
    EXPECT_EQ(StoreCount(0), 6);
    for (std::uint16_t i = 0; i < 5; ++i) EXPECT_EQ(S(StoreGet(0, i)), "") << i;
    EXPECT_EQ(S(StoreGet(0, 5)), "x");
    EXPECT_EQ(StoreItemsInUse(), 6);
    // A read of an item that does not exist, here far past list 9's end, returns an empty text.
    EXPECT_EQ(S(StoreGet(9, 40)), "");
}

TEST_F(StoreTest, ChangingOneListLeavesOthersIntact) {
    // Every list gets three items first, so that growing, extending and shrinking list 3 can be
    // shown to leave the texts of all other lists in place.
    for (std::uint16_t l = 0; l < kStoreLists; ++l)
        for (std::uint16_t i = 0; i < 3; ++i)
            ASSERT_EQ(StoreSet(l, i, D("L" + std::to_string(l) + "I" + std::to_string(i))), 0);
    ASSERT_EQ(StoreSet(3, 1, Lit("a much longer replacement text")), 0);
    ASSERT_EQ(StoreSet(3, 5, Lit("new")), 0);
    // Deleting item 0 shifts the rest down: the long replacement moves to 0, L3I2 to 1 and the
    // item set at 5 to 4, so six items become five.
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

// Reads between changes: every read must see the change before it, in its
// own list and in the lists after it, whose texts the change moves.
TEST_F(StoreTest, ReadsBetweenChangesSeeEachChange) {
    // Each vector mirrors one list as the test expects it to be, and after every step all three
    // lists are compared in full with their mirrors.
    std::vector<std::string> model[3];  // lists 1, 2 and 5
    const std::uint16_t lists[] = {1, 2, 5};
    const struct {
        int op;    // 0 set, 1 delete, 2 overwrite at 1
        int list;  // index into `lists`
        std::uint16_t item;
        const char* text;
    } steps[] = {
        {0, 1, 0, "b0"},        {0, 2, 1, "e1"},   {0, 0, 0, "a0"},        {0, 0, 0, "a0 grown longer"},
        {2, 2, 1, "X"},         {0, 1, 2, "b2"},   {1, 0, 0, ""},          {0, 0, 3, "a3"},
        {2, 1, 0, "Y"},         {0, 2, 0, "e0"},   {1, 1, 1, ""},          {0, 1, 0, ""},
    };
    for (const auto& step : steps) {
        std::vector<std::string>& m = model[step.list];
        const std::uint16_t list = lists[step.list];
        if (step.op == 0) {
            ASSERT_EQ(StoreSet(list, step.item, Lit(step.text)), 0);
            // Growing the mirror with empty strings matches the store, which fills items skipped
            // by a set with empty texts.
            if (m.size() <= step.item) m.resize(step.item + 1u);
            m[step.item] = step.text;
        } else if (step.op == 1) {
            ASSERT_EQ(StoreDelete(list, step.item), 0);
            m.erase(m.begin() + step.item);
        } else {
            ASSERT_EQ(StoreOverwrite(list, step.item, 1, Lit(step.text)), 0);
            // StoreOverwrite is given position 1 and a one-character text, and the mirror replaces
            // the single character at offset 1 to match.
            m[step.item].replace(1, 1, step.text);
        }
        for (int l = 0; l < 3; ++l) {
            // A count mismatch ends the test at once, so item checks never run against a list of
            // the wrong size.
            ASSERT_EQ(StoreCount(lists[l]), model[l].size()) << "list " << lists[l] << " after " << step.text;
            for (std::uint16_t i = 0; i < model[l].size(); ++i)
                EXPECT_EQ(S(StoreGet(lists[l], i)), model[l][i]) << "list " << lists[l] << " item " << i;
        }
    }
}

TEST_F(StoreTest, StacksAndQueues) {
    // Both lists get A then B, but they are read from opposite ends: list 31 acts as a stack whose
    // top is the last push, list 37 as a queue whose top is the first.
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
    // Truncating to 1 keeps the oldest item: the list held A then C, and A remains on top.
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
    // Usage is read after the 60000-byte push, so rest is exactly the free space left in the pool.
    const std::uint32_t pool = StorePoolInUse();
    const std::uint16_t items = StoreItemsInUse();
    // The pool holds 61,361 bytes: a push reaching that size is refused.
    std::string rest(kStorePool - pool, 'y');
    // The refused push leaves byte usage, item usage and list 7 untouched, and records module
    // STRINGASSIGN in the upper half of the status word with LOADSTRERROR below.
    EXPECT_EQ(StorePush(7, D(rest)), st::STROUTBOUND);
    EXPECT_EQ(StorePoolInUse(), pool);
    EXPECT_EQ(StoreItemsInUse(), items);
    EXPECT_EQ(StoreCount(7), 0);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::STRINGASSIGN} << 16) | st::LOADSTRERROR);
    rest.pop_back();
    EXPECT_EQ(StorePush(7, D(rest)), 0) << "one byte less fits";
    // Text stored before the failure is still readable afterwards.
    EXPECT_EQ(S(StoreGet(5, 0)), "keep");
}

TEST_F(StoreTest, ItemLimitAndBadList) {
    // Empty texts still take an item slot each; after kStoreItems - 1 of them, a push to any other
    // list is refused and that list stays empty.
    for (int i = 0; i < kStoreItems - 1; ++i) ASSERT_EQ(StorePush(20, Lit("")), 0) << i;
    EXPECT_EQ(StorePush(21, Lit("x")), st::STROUTBOUND);
    EXPECT_EQ(StoreCount(21), 0);
    // List 39 is out of range, so the set is refused.
    EXPECT_EQ(StoreSet(39, 0, Lit("x")), st::STROUTBOUND);
    // An error descriptor as the source makes the set return that descriptor's number, 147.
    EXPECT_EQ(StoreSet(0, 0, StrError(147)), 147);
}

TEST_F(StoreTest, SetFromAViewIntoTheStore) {
    ASSERT_EQ(StorePush(1, Lit("alpha")), 0);
    ASSERT_EQ(StorePush(2, Lit("beta")), 0);
    // The source is a view into the store itself: list 1's text shrinks from alpha to beta while
    // its source lies in list 2, and the next set copies from list 1 into list 0, so each copy
    // must land whole.
    ASSERT_EQ(StoreSet(1, 0, StoreGet(2, 0)), 0);
    ASSERT_EQ(StoreSet(0, 0, StoreGet(1, 0)), 0);
    EXPECT_EQ(S(StoreGet(0, 0)), "beta");
    EXPECT_EQ(S(StoreGet(1, 0)), "beta");
    EXPECT_EQ(S(StoreGet(2, 0)), "beta");
}

TEST_F(StoreTest, StampChangesWithItsListOnly) {
    ASSERT_EQ(StorePush(5, Lit("a")), 0);
    ASSERT_EQ(StorePush(6, Lit("b")), 0);
    struct Case {
        const char* what;
        void (*change)();
        bool changes_5;
    };
    // Any change to list 5, even setting the text it already holds, gives a new stamp; reads, a
    // delete past the end, and a change to list 6 that shifts list 5's texts do not.
    const Case cases[] = {
        {"set an item", [] { (void)StoreSet(5, 0, Lit("x")); }, true},
        {"set the same text", [] { (void)StoreSet(5, 0, Lit("x")); }, true},
        {"push", [] { (void)StorePush(5, Lit("y")); }, true},
        {"pop", [] { (void)StorePop(5); }, true},
        {"delete", [] { (void)StoreDelete(5, 0); }, true},
        {"truncate", [] { (void)StorePush(5, Lit("z")); StoreTruncate(5, 0); }, true},
        {"clear", [] { (void)StorePush(5, Lit("z")); StoreClear(5); }, true},
        {"another list", [] { (void)StoreSet(6, 0, Lit("a much longer text that moves list 5")); }, false},
        {"reads", [] { (void)StoreGet(5, 0); (void)StoreTop(5); (void)StoreCount(5); }, false},
        {"delete beyond the list", [] { (void)StoreDelete(5, 40); }, false},
    };
    // seen is carried from case to case, so each case is compared with the stamp left by the one
    // before it.
    std::uint64_t seen = StoreStamp(5);
    for (const Case& c : cases) {
        const std::uint64_t other = StoreStamp(6);
        c.change();
        const std::uint64_t now = StoreStamp(5);
        EXPECT_EQ(now != seen, c.changes_5) << c.what;
        EXPECT_GT(now, 0u) << c.what;
        // A change to list 5 must also leave list 6's stamp alone.
        if (c.changes_5) EXPECT_EQ(StoreStamp(6), other) << c.what;
        seen = now;
    }
    // A list number past the last list yields stamp 0, which no valid list shows.
    EXPECT_EQ(StoreStamp(kStoreLists), 0u);
}

TEST_F(StoreTest, StampNeverRepeatsAcrossANewStore) {
    ASSERT_EQ(StorePush(12, Lit("a")), 0);
    const std::uint64_t before = StoreStamp(12);
    const std::uint64_t untouched = StoreStamp(20);
    // A new store may hold different items at once: every stamp moves on.
    StoreShutdown();
    EXPECT_GT(StoreStamp(12), before);
    EXPECT_GT(StoreStamp(20), untouched);
    const std::uint64_t closed = StoreStamp(12);
    ASSERT_EQ(StoreInit(), 0);
    EXPECT_GT(StoreStamp(12), closed);
}

}  // namespace
}  // namespace mq::core
