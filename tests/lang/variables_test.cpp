// Variables: types by name, system variables and their defaults, creation on
// first assignment, conversions, the screen-field hook, the counter, the
// precision, failures that change nothing, and snapshots for local variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/blocks.h"
#include "core/hooks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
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

// The tests below expect no user variable to exist when they start; for example, the first integer
// one of them creates gets number sys::kCount.
class VariablesTest : public test::LangTest {};

// The number a descriptor holds, or a marker for an error.
Num N(StrDesc d) {
    // -999999 is the marker for any descriptor NumFromDesc cannot read, such as an error
    // descriptor. Otherwise the raw scaled number is returned, e.g. 1250 for 12.5 at precision 2.
    Num v = -999999;
    return NumFromDesc(d, &v) ? -999999 : v;
}

// Assigns a text converted for the variable's type.
Status assign_text(const std::string& name, const std::string& text) {
    core::AreaGuard guard;
    return VarAssign(D(name), VarConvert(VarType(D(name)), D(text)));
}

// The raw value is already scaled (250 is 2.50 at precision 2) and is assigned as a number, not as
// text. This is why it rounds into an integer variable where text does not.
Status assign_number(const std::string& name, Num raw) {
    core::AreaGuard guard;
    return VarAssign(D(name), NumPush(raw));
}

// Gives the raw scaled value, or the -999999 marker when the read yields an error.
Num read_number(const std::string& name) {
    core::AreaGuard guard;
    return N(VarRead(D(name)));
}

std::string read_text(const std::string& name) {
    core::AreaGuard guard;
    return S(VarRead(D(name)));
}

// Builds the recorded status: the module goes in the high 16 bits and the status code in the low
// 16, the form LastStatus is compared against.
core::StatusWord recorded(std::uint16_t module, Status code) {
    return (core::StatusWord{module} << 16) | code;
}

// The cases show the rule by the presence of characters, not by their order. Any '@' gives None;
// otherwise '(' gives Array; otherwise '$' gives String whether or not '#' comes before it;
// otherwise '#' gives Number; else Integer.
TEST(VarTypeTest, DecidedByFirstTypeCharacterInName) {
    struct Case {
        std::string name;
        std::uint16_t type;
    };
    const Case cases[] = {
        {"A$", vt::String},   {"N#", vt::Number},  {"I", vt::Integer},  {"T$(", vt::Array},
        {"X@", vt::None},     {"A#$", vt::String}, {"A$#", vt::String}, {"@A$", vt::None},
        {"N#(", vt::Array},   {"A$(@", vt::None},  {"_TRACE", vt::Integer},
    };
    for (const Case& c : cases) EXPECT_EQ(VarType(D(c.name)), c.type) << c.name;
    // An error descriptor carries none of the type characters, so it falls through to Integer like
    // a plain name.
    EXPECT_EQ(VarType(core::StrError(st::OUTOFMEMORY)), vt::Integer) << "an error descriptor has no name";
}

TEST_F(VariablesTest, SystemVariablesExistWithDefaults) {
    struct Case {
        const char* name;
        std::uint16_t number;
        std::int16_t value;
    };
    const Case cases[] = {
        {"_AUXSTAT", sys::AUXSTAT, 0},   {"_RELRES", sys::RELRES, 0},
        {"_CURFIL", sys::CURFIL, 0},     {"_CUREDFLD", sys::CUREDFLD, 0},
        {"_DEVHIG", sys::DEVHIG, 24},    {"_DEVWID", sys::DEVWID, 80},
        {"_DEVLIN", sys::DEVLIN, 0},     {"_DEVPOS", sys::DEVPOS, 0},
        {"_DEVPAG", sys::DEVPAG, 0},     {"_CURROW", sys::CURROW, 0},
        {"_STAT", sys::STAT, 0},         {"_LASTKEY", sys::LASTKEY, 4},
        {"_SGN", sys::SGN, 0},           {"_UPSTAT", sys::UPSTAT, 1},
        {"_IER", sys::IER, 0},           {"_SYSCOMPAT", sys::SYSCOMPAT, 0},
        {"_SQLSTK", sys::SQLSTK, 0},     {"_COUNT", sys::COUNT, 0},
        {"_HCOUNT", sys::HCOUNT, 0},     {"_ADMSTAT", sys::ADMSTAT, 0},
        {"_COMPAT", sys::COMPAT, 0},     {"_SCRSTAT", sys::SCRSTAT, 0},
        {"_LMAX", sys::LMAX, 0},         {"_LNUM", sys::LNUM, 0},
        {"_LLST", sys::LLST, 0},         {"_HNUM", sys::HNUM, 0},
        {"_SAFE", sys::SAFE, 0},         {"_LB", sys::LB, 128},
        {"_AUX", sys::AUX, 0},           {"_KEYMAP", sys::KEYMAP, 0},
        {"_SERIAL", sys::SERIAL, 0},     {"_TRACE", sys::TRACE, 1},
        {"_PRECIS", sys::PRECIS, 2},     {"_BYEAR", sys::BYEAR, 2000},
        {"_BKYEAR", sys::BKYEAR, 80},    {"_DX", sys::DX, 0},
        {"_INHND", sys::INHND, 0},       {"_OUTHND", sys::OUTHND, 0},
        {"_DATE", sys::DATE, 0},         {"_DOCST", sys::DOCST, 0},
        {"_WMAXROW", sys::WMAXROW, 0},   {"_USER01", sys::USER01, 0},
        {"_USER02", sys::USER02, 0},     {"_USER03", sys::USER03, 0},
    };
    // Ties the table to sys::kCount, so the test stops compiling until any added system variable
    // is listed.
    static_assert(std::size(cases) == sys::kCount);
    for (std::uint16_t i = 0; i < sys::kCount; ++i) {
        const Case& c = cases[i];
        // The table is in number order, so system integers hold numbers 0 to kCount-1 in the
        // integer list.
        EXPECT_EQ(c.number, i) << c.name;
        const VarRef r = VarFind(Lit(c.name));
        EXPECT_EQ(r.type, vt::Integer) << c.name;
        EXPECT_EQ(r.number, c.number) << c.name;
        EXPECT_EQ(SysGet(c.number), c.value) << c.name;
        // SysGet gives the plain value, while a read scales it by the default precision 2:
        // _DEVWID's 80 reads as 8000.
        EXPECT_EQ(read_number(c.name), c.value * 100) << c.name;
    }
    // The three string system variables take string numbers 0 to 2. This is why the first user
    // string variable later gets number 3.
    const char* strings[] = {"_ACUM$", "_ACUMX$", "_LTEXT$"};
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(VarFind(Lit(strings[i])).number, i) << strings[i];
        EXPECT_EQ(read_text(strings[i]), "") << strings[i];
    }
    EXPECT_EQ(Precision(), 2);
}

TEST_F(VariablesTest, AssignmentConvertsAndCreates) {
    struct Case {
        std::string name, text;
        Num number;        // expected raw number read back (number and integer variables)
        std::string str;   // expected text (string variables)
    };
    const Case cases[] = {
        {"N#", "1.255", 126, ""},
        {"M#", "-1.255", -126, ""},
        {"Z#", "", 0, ""},
        {"I", "2.5", 200, ""},
        {"J", "YES", 100, ""},
        {"K", "-7", -700, ""},
        {"A$", "hello", 0, "hello"},
        {"A#$", "a number sign does not make a number", 0, "a number sign does not make a number"},
        {"E$", "", 0, ""},
    };
    for (const Case& c : cases) {
        // Each name is absent before its first assignment and present after it; assigning is what
        // creates a variable.
        EXPECT_FALSE(VarFind(D(c.name)).found()) << c.name;
        ASSERT_EQ(assign_text(c.name, c.text), 0) << c.name;
        EXPECT_TRUE(VarFind(D(c.name)).found()) << c.name;
        if (VarType(D(c.name)) == vt::String) {
            EXPECT_EQ(read_text(c.name), c.str) << c.name;
        } else {
            EXPECT_EQ(read_number(c.name), c.number) << c.name;
        }
    }
    // A number, unlike a text, rounds into an integer variable.
    ASSERT_EQ(assign_number("I", 250), 0);
    // Raw 250 (2.50) becomes 300 and -250 becomes -300: a number rounds half away from zero into
    // an integer variable.
    EXPECT_EQ(read_number("I"), 300);
    ASSERT_EQ(assign_number("I", -250), 0);
    EXPECT_EQ(read_number("I"), -300);
    // Numbers of new variables follow their type's count.
    EXPECT_EQ(VarFind(Lit("I")).number, sys::kCount);
    EXPECT_EQ(VarFind(Lit("J")).number, sys::kCount + 1);
    // There are no number system variables, so N# is number 0 in its list. A$ follows the three
    // string system variables.
    EXPECT_EQ(VarFind(Lit("N#")).number, 0);
    EXPECT_EQ(VarFind(Lit("A$")).number, 3);
    // An empty descriptor stores 0 in a number variable.
    ASSERT_EQ(VarAssign(Lit("N#"), Lit("")), 0);
    EXPECT_EQ(read_number("N#"), 0);
}

TEST_F(VariablesTest, IntegerVariablesHoldSixteenBits) {
    struct Case {
        Num raw;  // at precision 2
        Status code;
        Num read;
    };
    // The raw values are at precision 2, so 3276700 is 32767. The whole range from -32768 to 65535
    // is accepted and stored in 16 bits: 65535 reads back as -1 (-100) and 32768 as -32768. 65536
    // and -32769 are refused.
    const Case cases[] = {
        {3276700, 0, 3276700},   {-3276800, 0, -3276800},
        {6553500, 0, -100},      // all 16 bits: a flag word reads back signed
        {3276800, 0, -3276800},  {6553600, st::DATAOUTBOUND, 0},
        {-3276900, st::DATAOUTBOUND, 0},
    };
    for (const Case& c : cases) {
        // W is reset to 0 before each case, so reading 0 after a refused assignment shows the old
        // value was kept.
        ASSERT_EQ(assign_number("W", 0), 0);
        EXPECT_EQ(assign_number("W", c.raw), c.code) << c.raw;
        EXPECT_EQ(read_number("W"), c.code ? 0 : c.read) << c.raw;
    }
    core::ClearLastError();
    // Text goes through VarConvert and the range check, so "70000" is refused rather than stored
    // in 16 bits.
    EXPECT_EQ(assign_text("W", "70000"), st::DATAOUTBOUND) << "the text is not wrapped";
    // The failure is recorded under the assignment module, and the error detail holds the
    // variable's name.
    EXPECT_EQ(core::LastStatus(), recorded(mod::VARNMASSIGN, st::DATAOUTBOUND));
    EXPECT_EQ(S(core::ErrorDetail()), "W");
}

TEST_F(VariablesTest, CounterSpansCountAndHcount) {
    // Raw 7000000 is 70000 counts. That exceeds 16 bits, so _COUNT holds 70000 - 65536 = 4464 and
    // _HCOUNT holds the carry 1. Reading _COUNT joins both halves back into 7000000.
    ASSERT_EQ(assign_number("_COUNT", 7000000), 0);
    EXPECT_EQ(CounterGet(), 70000u);
    EXPECT_EQ(SysGet(sys::COUNT), 70000 - 65536);
    EXPECT_EQ(SysGet(sys::HCOUNT), 1);
    EXPECT_EQ(read_number("_COUNT"), 7000000);
    EXPECT_EQ(read_number("_HCOUNT"), 100);
    // The largest 32-bit count, 4294967295, reads as 429496729500 at precision 2. One more count,
    // 4294967296, is refused and leaves the counter as it was.
    CounterSet(0xFFFFFFFFu);
    EXPECT_EQ(read_number("_COUNT"), 429496729500);
    EXPECT_EQ(assign_number("_COUNT", 429496729600), st::DATAOUTBOUND);
    EXPECT_EQ(CounterGet(), 0xFFFFFFFFu);
}

TEST_F(VariablesTest, UndefinedVariablesReadEmptyAndStayAbsent) {
    // List 2 is the string names list (see listed_number). Its length before and after the reads
    // shows that reading an undefined name adds no name.
    const std::uint16_t names = core::StoreGet(core::lists::VarNames, 2).length;
    EXPECT_EQ(read_text("B$"), "");
    EXPECT_EQ(read_number("B"), 0);
    EXPECT_EQ(read_number("B#"), 0);
    EXPECT_FALSE(VarFind(Lit("B$")).found());
    EXPECT_FALSE(VarFind(Lit("B")).found());
    EXPECT_EQ(core::StoreGet(core::lists::VarNames, 2).length, names);
}

TEST_F(VariablesTest, PredefinedConstants) {
    // .tab$ is assigned too, yet still reads as a tab below: a predefined constant wins over a
    // user assignment, while .xyz$, which has no constant, reads the user's value.
    ASSERT_EQ(assign_text(".xyz$", "own"), 0);
    ASSERT_EQ(assign_text(".tab$", "shadow"), 0);
    struct Case {
        std::string name, value;
    };
    const Case cases[] = {
        {".lf$", "\r\n"}, {".tab$", "\t"},  {".pchr$", "\\"}, {".null$", ""},
        {".xyz$", "own"}, {"..tab$", ""},   {".TAB$", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(read_text(c.name), c.value) << c.name;
}

// A screen layer stand-in: _F$ and _F# are fields, _BAD a field that fails.
struct FakeScreen {
    // Counts every call, so the test can show that names without an underscore never reach the
    // hook.
    static inline int calls = 0;
    static inline std::string stored;
    // On Assign the value to store is at the top of the string area, and returning it reports
    // success. On any other mode the field's text is returned for the variables layer to convert.
    static StrDesc Hook(StrDesc names, std::uint16_t mode) {
        ++calls;
        const std::string name = S(names);
        if (name == "_F$" || name == "_F#") {
            if (mode == fieldmode::Assign) {
                stored = S(core::AreaTop());
                return core::AreaTop();
            }
            // The spaces around " 12.5 " are accepted by the conversion to number, giving 1250.
            return Lit(name == "_F$" ? "field text" : " 12.5 ");
        }
        if (name == "_BAD") return core::StrError(st::SCREENSTRUCTERR);
        // BADINPUTDATA is the answer for names the fake does not own. The test shows such names
        // are then handled as ordinary or system variables.
        return core::StrError(st::BADINPUTDATA);
    }
};

TEST_F(VariablesTest, UnderscoreNamesGoToScreenFieldHookFirst) {
    FakeScreen::calls = 0;
    core::hook::ScreenField.Set(&FakeScreen::Hook);
    EXPECT_EQ(read_text("_F$"), "field text");
    EXPECT_EQ(read_number("_F#"), 1250) << "converted to the variable's type";
    ASSERT_EQ(assign_text("_F$", "typed"), 0);
    EXPECT_EQ(FakeScreen::stored, "typed");
    // A value taken by the field creates no variable of that name.
    EXPECT_FALSE(VarFind(Lit("_F$")).found()) << "the field took the value";
    {
        core::AreaGuard guard;
        // An error returned by the hook reaches the caller of VarRead unchanged.
        EXPECT_EQ(core::StrCheck(VarRead(Lit("_BAD"))), st::SCREENSTRUCTERR);
    }
    // Names the hook does not own are ordinary variables.
    EXPECT_EQ(read_number("_TRACE"), 100);
    ASSERT_EQ(assign_number("_USER01", 500), 0);
    // _USER01 is declined by the hook, so the system variable takes raw 500, i.e. 5.
    EXPECT_EQ(SysGet(sys::USER01), 5);
    const int calls = FakeScreen::calls;
    ASSERT_EQ(assign_text("F$", "x"), 0);
    EXPECT_EQ(read_text("F$"), "x");
    EXPECT_EQ(FakeScreen::calls, calls) << "only underscore names are offered";
}

TEST_F(VariablesTest, FailuresChangeNothing) {
    ASSERT_EQ(assign_text("I", "5"), 0);
    struct Case {
        std::string name;
        StrDesc value;
        Status code;
        std::uint16_t module;
    };
    // One guard spans the whole table because the NumPush descriptors in it must stay valid until
    // each case assigns them.
    core::AreaGuard guard;
    // The cases fail as follows. An '@' name and an array name refuse these values as syntax
    // errors. A raw text that is not a number fails for a number variable and does not create
    // NEW#. A comma, a quote or an empty name is a name error. An error descriptor passes its own
    // code through without recording anything.
    const Case cases[] = {
        {"X@", Lit("1"), st::SINTAXERROR, mod::VARNMASSIGN},
        {"A(", NumPush(100), st::SINTAXERROR, mod::VARNMASSIGN},
        {"I", Lit("abc"), st::TYPE_MISMATCH, mod::VARNMASSIGN},
        {"NEW#", Lit("abc"), st::TYPE_MISMATCH, mod::VARNMASSIGN},
        {"A,B$", Lit("x"), st::VARNAMEERROR, mod::VARNMASSIGN},
        {"Q'$", Lit("x"), st::VARNAMEERROR, mod::VARNMASSIGN},
        {"", NumPush(100), st::VARNAMEERROR, mod::VARNMASSIGN},
        {"I", core::StrError(st::OUTOFMEMORY), st::OUTOFMEMORY, 0},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(VarAssign(D(c.name), c.value), c.code) << c.name;
        EXPECT_EQ(core::LastStatus(), c.module ? recorded(c.module, c.code) : 0) << c.name;
        if (c.name != "I") EXPECT_FALSE(VarFind(D(c.name)).found()) << c.name;
    }
    EXPECT_EQ(read_number("I"), 500);

    EXPECT_EQ(core::StrCheck(VarConvert(vt::Array, Lit("x"))), st::SINTAXERROR);
    EXPECT_EQ(core::StrCheck(VarConvert(vt::Number, Lit("99999999999999999999"))), st::DATAOUTBOUND);
    EXPECT_EQ(core::StrCheck(VarRead(Lit("A("))), st::SINTAXERROR);
}

TEST_F(VariablesTest, FullStoreRefusesNewVariables) {
    ASSERT_EQ(assign_text("KEEP$", "x"), 0);
    // Fill the store's pool to within a few bytes.
    const std::string big(core::kStorePool - core::StorePoolInUse() - 6, 'f');
    ASSERT_EQ(core::StorePush(30, D(big)), 0);
    const VarMark before = VarSnapshot();

    EXPECT_EQ(assign_text("LONGNAME", "1"), st::VARNAMEERROR);
    EXPECT_FALSE(VarFind(Lit("LONGNAME")).found());
    // The name fits but its value does not: the name is taken back.
    EXPECT_EQ(assign_text("B$", "a value too long"), st::STROUTBOUND);
    EXPECT_FALSE(VarFind(Lit("B$")).found());
    // An existing variable keeps its value.
    EXPECT_EQ(assign_text("KEEP$", "a value too long"), st::STROUTBOUND);
    EXPECT_EQ(read_text("KEEP$"), "x");
    const VarMark after = VarSnapshot();
    // Every one of the four type lists keeps its length and count, so neither failure left a name
    // or a number behind.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(after.name_length[k], before.name_length[k]) << k;
        EXPECT_EQ(after.count[k], before.count[k]) << k;
    }
}

TEST_F(VariablesTest, PrecisionScalesNumbers) {
    ASSERT_EQ(SysSet(sys::PRECIS, 3), 0);
    core::AreaGuard guard;
    // At precision 3, "1.2345" rounds to 1235 and the integer text "2.5" keeps its whole part as
    // 2000.
    EXPECT_EQ(N(VarConvert(vt::Number, Lit("1.2345"))), 1235);
    EXPECT_EQ(N(VarConvert(vt::Integer, Lit("2.5"))), 2000);
    EXPECT_EQ(read_number("_DEVWID"), 80000);
    ASSERT_EQ(SysSet(sys::PRECIS, 40), 0);
    // A precision above 18 is clamped to 18, and below 0 to 0.
    EXPECT_EQ(Precision(), 18);
    // 80 scaled by 10^18 exceeds the number range, so reading _DEVWID fails with DATAOUTBOUND.
    EXPECT_EQ(core::StrCheck(VarRead(Lit("_DEVWID"))), st::DATAOUTBOUND)
        << "80 does not fit at 18 decimals";
    ASSERT_EQ(SysSet(sys::PRECIS, -1), 0);
    EXPECT_EQ(Precision(), 0);
}

TEST_F(VariablesTest, FlagBits) {
    struct Case {
        std::uint16_t before, bits;
        bool on;
        std::uint16_t after;
        bool result;
    };
    const Case cases[] = {
        {0, 1024, true, 1024, true},
        {1024 + 4, 4, false, 1024, false},
        {0, 0x8000, true, 0x8000, true},
        {0x8001, 0x8000, false, 1, false},
        {6, 12, true, 14, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SysSet(sys::AUXSTAT, c.before), 0);
        EXPECT_EQ(SysSetBits(sys::AUXSTAT, c.bits, c.on), c.result) << c.before << "/" << c.bits;
        // The cast is needed because SysGet returns a signed value, and the top bit 0x8000 would
        // compare as negative.
        EXPECT_EQ(static_cast<std::uint16_t>(SysGet(sys::AUXSTAT)), c.after) << c.before;
        EXPECT_EQ(SysTestBits(sys::AUXSTAT, c.bits), c.result) << c.before;
    }
}

TEST_F(VariablesTest, FileNumberVariables) {
    const StrDesc names[] = {Lit("CLIENTES"), Lit("Articulos"), Lit("ART$")};
    // CLIENTES and Articulos become 1 and 2, while ART$ is a string name that cannot hold a file
    // number and fails the call.
    EXPECT_EQ(VarRegisterFiles(names), st::SINTAXERROR) << "art$ cannot hold a number";
    // File names read case-insensitively, as whole numbers scaled by 100, yet VarFind does not
    // find them as variables.
    EXPECT_EQ(read_number("clientes"), 100);
    EXPECT_EQ(read_number("articulos"), 200);
    EXPECT_FALSE(VarFind(Lit("CLIENTES")).found());
    EXPECT_FALSE(VarFind(Lit("art$")).found());
}

TEST_F(VariablesTest, SnapshotDropsVariablesCreatedSince) {
    ASSERT_EQ(assign_text("G", "1"), 0);
    ASSERT_EQ(assign_text("G$", "global"), 0);
    // The block count is taken before LA( is declared, because the array's block must be freed
    // again by the restore.
    const std::uint16_t blocks = core::BlocksInUse();
    const VarMark mark = VarSnapshot();

    ASSERT_EQ(assign_text("L", "2"), 0);
    ASSERT_EQ(assign_text("L#", "3"), 0);
    ASSERT_EQ(assign_text("L$", "local"), 0);
    const std::int64_t dims[] = {4};
    ASSERT_EQ(ArrayDeclare(Lit("LA("), dims, Lit("")), 0);
    ASSERT_EQ(assign_text("G", "5"), 0);
    ASSERT_EQ(assign_text("G$", "changed"), 0);

    VarRestore(mark);
    for (const char* name : {"L", "L#", "L$", "LA("}) EXPECT_FALSE(VarFind(Lit(name)).found()) << name;
    EXPECT_EQ(read_number("L"), 0);
    EXPECT_EQ(read_text("L$"), "");
    // The restore drops only names created after the mark; values written to older variables, like
    // G's 500, are not rolled back.
    EXPECT_EQ(read_number("G"), 500) << "existing variables keep their values";
    EXPECT_EQ(read_text("G$"), "changed");
    EXPECT_EQ(core::BlocksInUse(), blocks) << "the array's block is freed";
    // Variables created afterwards take the freed numbers again.
    ASSERT_EQ(assign_text("L2$", "again"), 0);
    // Index 2 of the mark's counts is the string list, so the next string variable reuses the
    // first dropped number.
    EXPECT_EQ(VarFind(Lit("L2$")).number, mark.count[2]);
    EXPECT_EQ(read_text("L2$"), "again");
}

// The position of a name in its type's name list, walked item by item
// (the lists these tests build hold no quotes); -1 when absent.
int listed_number(const std::string& name) {
    // Integer, number, string and array names live in lists 0 to 3 of VarNames.
    const int list = VarType(D(name)) == vt::Integer  ? 0
                     : VarType(D(name)) == vt::Number ? 1
                     : VarType(D(name)) == vt::String ? 2
                                                      : 3;
    const std::string names(core::StoreGet(core::lists::VarNames, static_cast<std::uint16_t>(list)).view());
    int k = 0;
    // An empty list has no items. The <= lets a trailing empty item be compared, so "X," yields
    // "X" at 0 and "" at 1.
    for (std::size_t at = 0; at <= names.size() && !names.empty(); ++k) {
        const std::size_t comma = std::min(names.find(',', at), names.size());
        if (names.substr(at, comma - at) == name) return k;
        at = comma + 1;
    }
    return -1;
}

// Every lookup agrees with the name lists, whatever was created, dropped or
// written around it.
void expect_lookups_match_lists(const std::vector<std::string>& names, const char* when) {
    for (const std::string& name : names) {
        // A name must be found exactly when it is listed, and its number must equal its list
        // position.
        const VarRef r = VarFind(D(name));
        const int expected = listed_number(name);
        EXPECT_EQ(r.found(), expected >= 0) << when << ": " << name;
        if (expected >= 0) EXPECT_EQ(r.number, expected) << when << ": " << name;
    }
}

TEST_F(VariablesTest, LookupsFollowManyVariablesOfEveryType) {
    // Names that differ only in case or by a prefix are distinct variables.
    std::vector<std::string> names = {"ab", "AB", "Ab", "ABC", "A", "ab$", "AB$", "ab#", "AB#", "_stat"};
    // Adds 300 names spread over integer, number and string by i % 3, so each list grows to about
    // a hundred names.
    for (int i = 0; i < 300; ++i) names.push_back("V" + std::to_string(i) + (i % 3 == 1 ? "$" : i % 3 == 2 ? "#" : ""));
    std::vector<std::string> created;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // String variables get "s" plus the index, the others the index itself, which reads back
        // multiplied by 100.
        ASSERT_EQ(assign_text(name, VarType(D(name)) == vt::String ? "s" + std::to_string(i)
                                                                   : std::to_string(i)),
                  0)
            << name;
        created.push_back(name);
    }
    const std::int64_t dims[] = {2};
    // "T(" and "t(" are distinct arrays. All four arrays go to the array list, whatever type sign
    // they carry.
    for (const char* a : {"T(", "t(", "T$(", "T#("}) {
        ASSERT_EQ(ArrayDeclare(Lit(a), dims, Lit("x")), 0) << a;
        created.emplace_back(a);
    }
    ASSERT_EQ(ArrayDeclare(Lit("T("), dims, Lit("")), 0) << "re-declared keeps its number";
    // Adds names that were never created, among them a case variant, an unused index, an empty
    // name and a name with a comma. Each must be reported absent, as its list lookup gives -1; the
    // system names must be found at their list positions.
    created.insert(created.end(), {"_STAT", "_TRACE", "_ACUM$", "aB", "V300", "V1", "V2$", "", "AB,C"});
    expect_lookups_match_lists(created, "created");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string want = VarType(D(name)) == vt::String ? "s" + std::to_string(i) : std::to_string(i);
        if (VarType(D(name)) == vt::String) {
            EXPECT_EQ(read_text(name), want) << name;
        } else {
            EXPECT_EQ(read_number(name), std::stoll(want) * 100) << name;
        }
    }
}

TEST_F(VariablesTest, LookupsFollowNestedRestores) {
    const std::vector<std::string> names = {"G", "G$", "L1", "L1$", "L1#", "L1(", "L2", "L2$", "N1", "N1$"};
    const std::int64_t dims[] = {3};
    ASSERT_EQ(assign_text("G", "1"), 0);
    ASSERT_EQ(assign_text("G$", "g"), 0);
    const VarMark outer = VarSnapshot();
    ASSERT_EQ(assign_text("L1", "2"), 0);
    ASSERT_EQ(assign_text("L1$", "l1"), 0);
    ASSERT_EQ(assign_text("L1#", "3"), 0);
    ASSERT_EQ(ArrayDeclare(Lit("L1("), dims, Lit("")), 0);
    const VarMark inner = VarSnapshot();
    ASSERT_EQ(assign_text("L2", "4"), 0);
    ASSERT_EQ(assign_text("L2$", "l2"), 0);
    expect_lookups_match_lists(names, "inside both");

    // Restoring the inner mark drops only L2 and L2$; L1 and everything older stay.
    VarRestore(inner);
    EXPECT_FALSE(VarFind(Lit("L2")).found());
    EXPECT_TRUE(VarFind(Lit("L1")).found());
    expect_lookups_match_lists(names, "after the inner restore");
    // A new name takes the dropped one's number; the dropped name stays absent.
    ASSERT_EQ(assign_text("N1$", "n"), 0);
    // N1$ takes the number L2$ had, and L2$ still reads empty rather than N1$'s value.
    EXPECT_EQ(VarFind(Lit("N1$")).number, inner.count[2]);
    EXPECT_EQ(read_text("L2$"), "");
    EXPECT_EQ(read_text("N1$"), "n");

    // The outer restore also drops N1$, because it was created after the outer mark.
    VarRestore(outer);
    expect_lookups_match_lists(names, "after the outer restore");
    for (const char* gone : {"L1", "L1$", "L1#", "L1(", "N1$"}) EXPECT_FALSE(VarFind(Lit(gone)).found()) << gone;
    EXPECT_EQ(read_text("G$"), "g");
    ASSERT_EQ(assign_text("N1", "5"), 0);
    // N1 reuses the integer number that L1 held.
    EXPECT_EQ(VarFind(Lit("N1")).number, outer.count[0]);
    EXPECT_EQ(read_number("N1"), 500);
    EXPECT_EQ(read_number("L1"), 0);
    expect_lookups_match_lists(names, "after re-creating");
}

TEST_F(VariablesTest, LookupsFollowNameListsWrittenDirectly) {
    // Whatever list 12 holds, a lookup gives the position of the first equal
    // item, with quoted commas inside one item.
    ASSERT_EQ(core::StoreSet(core::lists::VarNames, 0, Lit("P,Q,'R,S',T,Q")), 0);
    struct Case {
        const char* name;
        std::uint16_t number;  // kNone: absent
    };
    const Case quoted[] = {{"P", 0}, {"Q", 1}, {"'R,S'", 2}, {"T", 3}, {"S", core::kNone}, {"_STAT", core::kNone}};
    for (const Case& c : quoted) EXPECT_EQ(VarFind(Lit(c.name)).number, c.number) << c.name;
    // A new variable goes after the last item whatever the list looks like.
    ASSERT_EQ(assign_text("U", "7"), 0);
    // The list holds five items (0 to 4), so U becomes number 5.
    EXPECT_EQ(VarFind(Lit("U")).number, 5);
    EXPECT_EQ(read_number("U"), 700);

    // An empty last item becomes an inner one when a name follows it.
    ASSERT_EQ(core::StoreSet(core::lists::VarNames, 0, Lit("X,")), 0);
    ASSERT_EQ(assign_text("Y", "1"), 0);
    // Y's number of 2 shows that the trailing empty item was kept as item 1.
    const Case trailing[] = {{"X", 0}, {"", 1}, {"Y", 2}, {"P", core::kNone}};
    for (const Case& c : trailing) EXPECT_EQ(VarFind(Lit(c.name)).number, c.number) << "'" << c.name << "'";

    // Emptied behind the variables' back: nothing is found any more.
    core::StoreClear(core::lists::VarNames);
    for (const char* name : {"P", "U", "X", "Y", "_STAT", "_ACUM$"}) EXPECT_FALSE(VarFind(Lit(name)).found()) << name;
}

}  // namespace
}  // namespace mq::lang
