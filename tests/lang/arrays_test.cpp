// Array variables: declaration rules, row-major elements with bounds on
// every index, element types, and blocks freed on re-declaration and exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;
namespace st = core::st;
namespace mod = core::mod;

class ArraysTest : public test::LangTest {};

using Idx = std::vector<std::int64_t>;

Num N(StrDesc d) {
    Num v = -999999;
    return NumFromDesc(d, &v) ? -999999 : v;
}

// Declared bounds are upper limits, not counts, so dims {2,3} give extents 3 and 4: 3*4 = 12
// elements of 2 bytes, hence 24 bytes in the data block.
TEST_F(ArraysTest, TwoByThreeHasTwelveRowMajorElements) {
    ASSERT_EQ(ArrayDeclare(Lit("A("), Idx{2, 3}, Lit("")), 0);
    const ArrayRecord* rec = ArrayFind(Lit("A("));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->type, vt::Integer);
    EXPECT_EQ(rec->element_size, 2);
    EXPECT_EQ(rec->count, 12u);
    EXPECT_EQ(rec->dims[0], 3u);
    EXPECT_EQ(rec->dims[1], 4u);
    EXPECT_EQ(core::BlockSize(rec->data), 24u);

    struct Case {
        Idx indices;
        int offset;  // -1: out of range
    };
    // Elements are row-major, so (i,j) sits at i*4+j: (1,0) is 4 and (2,3) is 2*4+3 = 11. Out of
    // range covers any index past its bound, a negative index, and any index list whose length is
    // not two, the empty one included.
    const Case cases[] = {
        {{0, 0}, 0}, {{0, 3}, 3}, {{1, 0}, 4}, {{2, 3}, 11},
        {{3, 0}, -1}, {{0, 4}, -1}, {{-1, 0}, -1}, {{2}, -1}, {{1, 1, 0}, -1}, {{}, -1},
    };
    for (const Case& c : cases) {
        // Cleared before each lookup so LastStatus shows only this call: the module number in the
        // high 16 bits, the code in the low 16.
        core::ClearLastError();
        const StrDesc e = ArrayElement(Lit("A("), c.indices);
        if (c.offset < 0) {
            EXPECT_EQ(core::StrCheck(e), st::DATAOUTBOUND) << c.indices.size();
            EXPECT_EQ(core::LastStatus(), (core::StatusWord{mod::VarStruct} << 16) | st::DATAOUTBOUND);
        } else {
            // A valid element's descriptor points straight into the data block, two bytes per
            // element from the block start.
            EXPECT_EQ(e.data, rec->data + 2 * c.offset) << c.offset;
            EXPECT_EQ(e.length, 2);
        }
    }
    core::ClearLastError();
    EXPECT_EQ(core::StrCheck(ArrayElement(Lit("A("), Idx{3, 0})), st::DATAOUTBOUND);
    // The error detail shows the array name with the indices as given.
    EXPECT_EQ(S(core::ErrorDetail()), "A(3,0)");
    // An array that was never declared gives the same out-of-bounds status as a bad index.
    EXPECT_EQ(core::StrCheck(ArrayElement(Lit("NONE("), Idx{0})), st::DATAOUTBOUND);
}

TEST_F(ArraysTest, DeclarationErrors) {
    struct Case {
        std::string name;
        Idx dims;
        std::string initial;
        Status code;
    };
    // More than four dimensions or a negative bound is a structure error, while no dimensions,
    // zero extents, a malformed name and an empty initial text for the string type are syntax
    // errors. Sizes too big for memory give OUTOFMEMORY.
    const Case cases[] = {
        {"A(", {1, 1, 1, 1, 1}, "", st::DIMSTRUCERROR},
        {"A(", {-1}, "", st::DIMSTRUCERROR},
        {"A(", {}, "", st::SINTAXERROR},
        {"A(", {0}, "", st::SINTAXERROR},
        {"A(", {0, 0, 0}, "", st::SINTAXERROR},
        {"T$(", {3}, "", st::SINTAXERROR},
        {"X@(", {3}, "", st::SINTAXERROR},
        {"A(B", {3}, "", st::SINTAXERROR},
        {"A", {3}, "", st::SINTAXERROR},
        {"A(", {100000000}, "", st::OUTOFMEMORY},
        {"A(", {10000, 10000}, "", st::OUTOFMEMORY},
        {"N#(", {9999, 999}, "", st::OUTOFMEMORY},
    };
    // Taken once so each failed declaration can be checked to leave no block allocated.
    const std::uint16_t blocks = core::BlocksInUse();
    for (const Case& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(ArrayDeclare(D(c.name), c.dims, D(c.initial)), c.code) << c.name;
        EXPECT_EQ(core::LastStatus(), (core::StatusWord{mod::VarStruct} << 16) | c.code) << c.name;
        EXPECT_EQ(ArrayFind(D(c.name)), nullptr) << c.name;
        EXPECT_EQ(core::BlocksInUse(), blocks) << c.name;
    }
    EXPECT_EQ(ArrayDeclare(Lit("A("), Idx{1, 1, 1, 1}, Lit("")), 0) << "four dimensions are allowed";
    // Four bounds of 1 give four extents of 2, so 2^4 = 16 elements.
    EXPECT_EQ(ArrayFind(Lit("A("))->count, 16u);
}

TEST_F(ArraysTest, ElementsByType) {
    ASSERT_EQ(ArrayDeclare(Lit("I("), Idx{3}, Lit("")), 0);
    ASSERT_EQ(ArrayDeclare(Lit("N#("), Idx{3}, Lit("")), 0);
    ASSERT_EQ(ArrayDeclare(Lit("T$("), Idx{1, 1}, Lit("abc")), 0);
    core::AreaGuard guard;

    // Bound 3 means extent 4, so index 3 is the last valid element.
    EXPECT_EQ(N(ArrayRead(Lit("I("), Idx{3})), 0) << "numbers start at 0";
    EXPECT_EQ(ArrayWrite(Lit("I("), Idx{1}, NumPush(250)), 0);
    // Numbers are passed scaled by 100: 250 is 2.5, and the integer element keeps 3, read back as
    // 300.
    EXPECT_EQ(N(ArrayRead(Lit("I("), Idx{1})), 300) << "2.5 rounds to 3";
    // 6553600 is 65536 after scaling and does not fit the 2-byte element. The refused write and
    // the type mismatch both leave the stored 300, as the read below shows.
    EXPECT_EQ(ArrayWrite(Lit("I("), Idx{1}, NumPush(6553600)), st::DATAOUTBOUND);
    EXPECT_EQ(ArrayWrite(Lit("I("), Idx{1}, Lit("abc")), st::TYPE_MISMATCH);
    EXPECT_EQ(N(ArrayRead(Lit("I("), Idx{1})), 300);

    EXPECT_EQ(ArrayWrite(Lit("N#("), Idx{2}, NumPush(125)), 0);
    // The amount is in the same scale, so 125 + 5 gives 130, i.e. 1.25 + 0.05.
    EXPECT_EQ(ArrayAdd(Lit("N#("), Idx{2}, 5), 0);
    EXPECT_EQ(N(ArrayRead(Lit("N#("), Idx{2})), 130);
    EXPECT_EQ(ArrayAdd(Lit("N#("), Idx{4}, 5), st::DATAOUTBOUND);
    EXPECT_EQ(ArrayWrite(Lit("N#("), Idx{0}, NumPush(INT64_MAX)), 0);
    // An add that would pass INT64_MAX is refused and the element keeps its value. Adding to the
    // integer array is refused outright as a syntax error.
    EXPECT_EQ(ArrayAdd(Lit("N#("), Idx{0}, 1), st::DATAOUTBOUND);
    EXPECT_EQ(N(ArrayRead(Lit("N#("), Idx{0})), INT64_MAX);
    EXPECT_EQ(ArrayAdd(Lit("I("), Idx{0}, 1), st::SINTAXERROR);

    struct Case {
        std::string value, stored;
    };
    // The element width follows the initial text, three characters for "abc". Shorter values are
    // padded with blanks and longer ones are cut.
    const Case strings[] = {{"", "   "}, {"xy", "xy "}, {"xyz", "xyz"}, {"longer", "lon"}};
    EXPECT_EQ(S(ArrayRead(Lit("T$("), Idx{1, 1})), "abc") << "strings start as the initial value";
    for (const Case& c : strings) {
        EXPECT_EQ(ArrayWrite(Lit("T$("), Idx{1, 0}, D(c.value)), 0) << c.value;
        EXPECT_EQ(S(ArrayRead(Lit("T$("), Idx{1, 0})), c.stored) << c.value;
    }
    EXPECT_EQ(S(ArrayRead(Lit("T$("), Idx{0, 1})), "abc") << "neighbours untouched";
}

TEST_F(ArraysTest, RedeclarationReplacesData) {
    ASSERT_EQ(ArrayDeclare(Lit("R$("), Idx{2}, Lit("old")), 0);
    const std::uint16_t blocks = core::BlocksInUse();
    // The variable number is captured so the re-declaration can be shown to reuse the same
    // variable entry.
    const std::uint16_t number = VarFind(Lit("R$(")).number;
    ASSERT_EQ(ArrayDeclare(Lit("R$("), Idx{5}, Lit("new!")), 0);
    EXPECT_EQ(core::BlocksInUse(), blocks) << "the old data block is freed";
    EXPECT_EQ(VarFind(Lit("R$(")).number, number);
    core::AreaGuard guard;
    // Index 5 exists only under the new bound, and its content comes from the new initial text.
    EXPECT_EQ(S(ArrayRead(Lit("R$("), Idx{5})), "new!");
    // A failed re-declaration keeps the array as it was.
    EXPECT_EQ(ArrayDeclare(Lit("R$("), Idx{1, 1, 1, 1, 1}, Lit("x")), st::DIMSTRUCERROR);
    EXPECT_EQ(S(ArrayRead(Lit("R$("), Idx{5})), "new!");
}

}  // namespace
}  // namespace mq::lang
