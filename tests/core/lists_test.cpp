// Delimited lists, parameter strings and the small text utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;
using namespace std::string_literals;

class ListsTest : public test::CoreTest {};

struct Case {
    const char* what;
    std::function<StrDesc()> op;
    std::string expected;  // "<error N>" for an error descriptor
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        AreaGuard g;
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
}

struct IntCase {
    const char* what;
    std::function<long long()> op;
    long long expected;
};

// The integer counterpart of RunCases, with the same fresh AreaGuard per case, for the counting
// and lookup functions.
void RunInts(const std::vector<IntCase>& cases) {
    for (const IntCase& c : cases) {
        AreaGuard g;
        EXPECT_EQ(c.op(), c.expected) << c.what;
    }
}

TEST_F(ListsTest, ItemsAndRest) {
    // Built as std::string so the embedded NULs survive. With NUL as the separator, quotes do not
    // protect, so item 2 is "'b" and not a quoted span.
    static const std::string nul_list = "a\0'b\0c'"s;
    RunCases({
        {"quotes protect", [] { return ListItem(Lit("a,'b,c',d"), ',', 2); }, "'b,c'"},
        {"first", [] { return ListItem(Lit("a,'b,c',d"), ',', 1); }, "a"},
        {"last", [] { return ListItem(Lit("a,'b,c',d"), ',', 3); }, "d"},
        {"double quotes protect", [] { return ListItem(Lit("x;\"y;z\";w"), ';', 3); }, "w"},
        {"blanks kept", [] { return ListItem(Lit("a, b ,c"), ',', 2); }, " b "},
        {"beyond the count", [] { return ListItem(Lit("a,b"), ',', 5); }, ""},
        {"n = 0", [] { return ListItem(Lit("a,b"), ',', 0); }, ""},
        {"empty middle item", [] { return ListItem(Lit("a,,b"), ',', 2); }, ""},
        {"unclosed quote runs to the end", [] { return ListItem(Lit("a,'b,c"), ',', 2); }, "'b,c"},
        {"NUL separator is plain", [] { return ListItem(D(nul_list), '\0', 2); }, "'b"},
        {"rest", [] { return ListRest(Lit("a,b,c"), ','); }, "b,c"},
        {"rest without separator", [] { return ListRest(Lit("abc"), ','); }, ""},
        {"rest skips quoted separator", [] { return ListRest(Lit("'a,b',c"), ','); }, "c"},
        {"error travels", [] { return ListItem(StrError(147), ',', 1); }, "<error 147>"},
    });
    // Items are views into the list, not copies.
    const StrDesc list = Lit("a,b");
    // Item 2 of "a,b" starts at offset 2, just past "a,". Beyond the count, the empty view sits at
    // offset 3, the end, and n = 0 gives an empty view at offset 0.
    EXPECT_EQ(ListItem(list, ',', 2).data, list.data + 2);
    EXPECT_EQ(ListItem(list, ',', 5).data, list.data + 3) << "empty view at the end";
    EXPECT_EQ(ListItem(list, ',', 0).data, list.data) << "empty view at the start";
}

TEST_F(ListsTest, CountIndexAndNumbers) {
    // A list counts one more item than it has separators outside quotes, except that the empty
    // list counts 0: "," gives 2, "a,," gives 3, and this NUL list with a trailing NUL gives 3. An
    // error descriptor counts 0.
    static const std::string nul_list = "a\0b\0"s;
    // ListIndexOf compares whole items with case and quotes included, returning a 1-based position
    // or 0; the empty list has no items, so even an empty item is not found there. ListItemNumber
    // normalises the item first, so blanks and quotes drop and a yes word such as on reads 1.
    // ListLongest measures items without their quotes ('cde' counts 3), and true picks the
    // shortest, counting a trailing empty item as 0.
    RunInts({
        {"count quoted", [] { return ListCount(Lit("a,'b,c',d"), ','); }, 3},
        {"trailing separator adds an item", [] { return ListCount(Lit("a,b,"), ','); }, 3},
        {"empty list", [] { return ListCount(Lit(""), ','); }, 0},
        {"single comma", [] { return ListCount(Lit(","), ','); }, 2},
        {"single item", [] { return ListCount(Lit("a"), ','); }, 1},
        {"two trailing separators", [] { return ListCount(Lit("a,,"), ','); }, 3},
        {"NUL separated", [] { return ListCount(D(nul_list), '\0'); }, 3},
        {"invalid list", [] { return ListCount(StrError(130), ','); }, 0},
        {"first length", [] { return ListFirstLength(Lit("abc,d"), ','); }, 3},
        {"index first", [] { return ListIndexOf(Lit("EN,ES,FR,DE,IT"), Lit("EN"), ','); }, 1},
        {"index last", [] { return ListIndexOf(Lit("EN,ES,FR,DE,IT"), Lit("IT"), ','); }, 5},
        {"index is case-sensitive", [] { return ListIndexOf(Lit("EN,ES,FR,DE,IT"), Lit("es"), ','); }, 0},
        {"index whole items only", [] { return ListIndexOf(Lit("ENG,E"), Lit("EN"), ','); }, 0},
        {"index of a quoted item", [] { return ListIndexOf(Lit("a,'b,c'"), Lit("'b,c'"), ','); }, 2},
        {"index of an empty item", [] { return ListIndexOf(Lit("a,,b"), Lit(""), ','); }, 2},
        {"index in the empty list", [] { return ListIndexOf(Lit(""), Lit(""), ','); }, 0},
        {"index of invalid", [] { return ListIndexOf(Lit("a"), StrError(130), ','); }, 0},
        {"number normalised", [] { return ListItemNumber(Lit("x, 12 ,y"), ',', 2); }, 12},
        {"number quoted", [] { return ListItemNumber(Lit("'7',x"), ',', 1); }, 7},
        {"number of a yes word", [] { return ListItemNumber(Lit("on"), ',', 1); }, 1},
        {"number beyond the count", [] { return ListItemNumber(Lit("5"), ',', 3); }, 0},
        {"longest unquoted", [] { return ListLongest(Lit("ab,'cde',f"), ',', false); }, 3},
        {"shortest", [] { return ListLongest(Lit("ab,'cde',f"), ',', true); }, 1},
        {"shortest counts the trailing empty item", [] { return ListLongest(Lit("ab,cd,"), ',', true); }, 0},
        {"longest of nothing", [] { return ListLongest(Lit(""), ',', false); }, 0},
    });
}

TEST_F(ListsTest, SetItem) {
    // A positive n replaces item n and pads with empty items when the list is shorter: "a,b" set
    // at 4 gives "a,b,,X". n = 0 appends, and a negative n deletes item -n with one separator;
    // deleting past the count leaves the list unchanged. The empty list counts as one empty item,
    // so setting item 3 needs two separators: ",,X".
    RunCases({
        {"pads to item 4", [] { return ListSetItem(Lit("a,b"), Lit("X"), ',', 4); }, "a,b,,X"},
        {"n = 0 appends", [] { return ListSetItem(Lit("a,b"), Lit("X"), ',', 0); }, "a,b,X"},
        {"replace first", [] { return ListSetItem(Lit("a,b"), Lit("X"), ',', 1); }, "X,b"},
        {"replace quoted item", [] { return ListSetItem(Lit("a,'b,c',d"), Lit("X"), ',', 2); }, "a,X,d"},
        {"replace trailing empty item", [] { return ListSetItem(Lit("a,"), Lit("X"), ',', 2); }, "a,X"},
        {"append to the empty list", [] { return ListSetItem(Lit(""), Lit("X"), ',', 0); }, "X"},
        {"empty list counts as one item", [] { return ListSetItem(Lit(""), Lit("X"), ',', 3); }, ",,X"},
        {"delete first", [] { return ListSetItem(Lit("a,b"), Lit(""), ',', -1); }, "b"},
        {"delete last", [] { return ListSetItem(Lit("a,b"), Lit(""), ',', -2); }, "a"},
        {"delete middle", [] { return ListSetItem(Lit("a,b,c"), Lit(""), ',', -2); }, "a,c"},
        {"delete the only item", [] { return ListSetItem(Lit("a"), Lit(""), ',', -1); }, ""},
        {"delete trailing empty item", [] { return ListSetItem(Lit("a,b,"), Lit(""), ',', -3); }, "a,b"},
        {"delete beyond the count", [] { return ListSetItem(Lit("a,b"), Lit(""), ',', -3); }, "a,b"},
        {"error in the text", [] { return ListSetItem(Lit("a"), StrError(140), ',', 1); }, "<error 140>"},
        {"error in the list", [] { return ListSetItem(StrError(140), Lit("x"), ',', 1); }, "<error 140>"},
    });
}

// No result may pass 65,535 bytes: 65,000 plus a separator plus 1,000 fails, and so does padding
// to item 70,000, which needs 69,999 separators before the text.
TEST_F(ListsTest, SetItemRefusesResultsBeyond65535Bytes) {
    const std::string big(65000, 'a');
    const std::string text(1000, 'b');
    EXPECT_EQ(S(ListSetItem(D(big), D(text), ',', 0)), "<error 153>");
    EXPECT_EQ(S(ListSetItem(D(big + ",b"), D(text), ',', 2)), "<error 153>");
    EXPECT_EQ(S(ListSetItem(Lit("a"), Lit("x"), ',', 70000)), "<error 153>");
    // The refusal is also recorded in the last status, whose low 16 bits hold the code.
    EXPECT_EQ(LastStatus() & 0xFFFF, st::STRCONCATERR);
    // The biggest padding that still fits is built.
    const StrDesc padded = ListSetItem(Lit(""), Lit("x"), ',', 65535);
    ASSERT_TRUE(padded.ok());
    EXPECT_EQ(padded.length, 65535);
    EXPECT_EQ(ListCount(padded, ','), 65535);
}

TEST_F(ListsTest, UnionDifferenceAndArrays) {
    // ListUnion appends the items of B that A lacks, in B's order, dropping repeats and empty
    // items, with a comma separator unless one is given. ListDifference keeps A's items that B
    // lacks, in order, quotes intact. ArrayItem takes the array, its item count and a 1-based
    // index, and index 0 or one past the count gives empty text.
    RunCases({
        {"union", [] { return ListUnion(Lit("a,b"), Lit("b,c")); }, "a,b,c"},
        {"union into empty", [] { return ListUnion(Lit(""), Lit("x,y")); }, "x,y"},
        {"union without repeats", [] { return ListUnion(Lit("a"), Lit("c,c,,a,d")); }, "a,c,d"},
        {"union with another separator", [] { return ListUnion(Lit("a;b"), Lit("c;a"), ';'); }, "a;b;c"},
        {"difference", [] { return ListDifference(Lit("a,b,c"), Lit("b")); }, "a,c"},
        {"difference to nothing", [] { return ListDifference(Lit("a,b"), Lit("b,a")); }, ""},
        {"difference with empty B", [] { return ListDifference(Lit("a,b"), Lit("")); }, "a,b"},
        {"difference keeps quoted items", [] { return ListDifference(Lit("'x,y',z"), Lit("z")); }, "'x,y'"},
        {"array item", [] { return ArrayItem(ListToArray(Lit("x,'y,z',w"), ','), 3, 2); }, "'y,z'"},
        {"array item beyond", [] { return ArrayItem(ListToArray(Lit("x,y"), ','), 2, 3); }, ""},
        {"array item 0", [] { return ArrayItem(ListToArray(Lit("x,y"), ','), 2, 0); }, ""},
    });
    AreaGuard g;
    // A trailing separator makes a third, empty item, the same count ListCount gives.
    const StrDesc array = ListToArray(Lit("a,b,"), ',');
    EXPECT_EQ(DescArrayCount(array), 3);
    EXPECT_EQ(S(ArrayItem(array, 3, 3)), "");
    EXPECT_EQ(S(ListToArray(StrError(131), ',')), "<error 131>");
    // 4,096 items need 65,536 bytes of descriptors: refused, not cut short.
    const std::string many(4095, ',');
    EXPECT_EQ(S(ListToArray(D(many), ',')), "<error 153>");
}

TEST_F(ListsTest, Ranges) {
    // ListInRanges returns the 1-based number of the first item holding the value, either a single
    // number or a low-high range including both ends, or 0 when no item holds it. A minus right
    // after the range dash starts a negative bound, so "-5--1" is -5 to -1. An overlong bound
    // saturates rather than wrapping, so 5 still falls inside item 2.
    RunInts({
        {"in the first range", [] { return ListInRanges(Lit("1-5,10,20-30"), 3); }, 1},
        {"single number", [] { return ListInRanges(Lit("1-5,10,20-30"), 10); }, 2},
        {"upper bound included", [] { return ListInRanges(Lit("1-5,10,20-30"), 30); }, 3},
        {"in no range", [] { return ListInRanges(Lit("1-5,10,20-30"), 7); }, 0},
        {"negative bounds", [] { return ListInRanges(Lit("-5--1"), -3); }, 1},
        {"blanks around", [] { return ListInRanges(Lit(" 9 , 3 - 4 "), 4); }, 2},
        {"first match wins", [] { return ListInRanges(Lit("1-9,5"), 5); }, 1},
        {"overlong bound saturates", [] { return ListInRanges(Lit("7,1-99999999999999999999999"), 5); }, 2},
        {"empty", [] { return ListInRanges(Lit(""), 0); }, 0},
    });
}

TEST_F(ListsTest, Normalise) {
    // Upper-casing happens only when nothing was trimmed or unquoted: "yes" becomes "YES", but "
    // yes  " and "'Yes'" keep their case. Only one outer pair of quotes is removed.
    RunCases({
        {"trimmed keeps case", [] { return Normalise(Lit("  yes  ")); }, "yes"},
        {"bare is upper-cased", [] { return Normalise(Lit("yes")); }, "YES"},
        {"quoted keeps case", [] { return Normalise(Lit("'Yes'")); }, "Yes"},
        {"trimmed and unquoted", [] { return Normalise(Lit(" \"a b\"\t")); }, "a b"},
        {"only one pair of quotes", [] { return Normalise(Lit("''x''")); }, "'x'"},
        {"empty", [] { return Normalise(Lit("")); }, ""},
        {"error travels", [] { return Normalise(StrError(163)); }, "<error 163>"},
    });
}

TEST_F(ListsTest, Parameters) {
    // "XC:3" does not match C, because in plain mode a name must start after a NUL; the lookup
    // goes on to "C:'4", and its quote stays in the value.
    static const std::string plain_text = "A:1\0B:2\0XC:3\0C:'4\0"s;
    struct P {
        const char* text;
        const char* name;
        int mode;
        const char* expected;
    };
    // A name matches only at the start of the text or after a blank, slash or &, never inside a
    // longer word. The value follows the colon, tried before the equals sign, and ends at a blank,
    // slash or further colon outside quotes. Mode 0 returns the raw value, mode 1 removes the
    // quotes, and mode 3 normalises it.
    const P cases[] = {
        {"/APNAME:XX /RUN:'A B'", "RUN", 0, "'A B'"},
        {"/APNAME:XX /RUN:'A B'", "RUN", 1, "A B"},
        {"/APNAME:XX /RUN:'A B'", "APNAME", 0, "XX"},
        {"XAPNAME:1", "APNAME", 0, ""},
        {"NAME=v", "NAME", 0, "v"},
        {"A=1 A:2", "A", 0, "2"},  // colon first
        {"x&A:1", "A", 0, "1"},
        {"/A:1/B:2", "A", 0, "1"},
        {"/DATE:12:30", "DATE", 0, "12"},
        {"/T:'a b' /U:1", "T", 0, "'a b'"},
        {"/X:'A:1' A:2", "A", 0, "2"},  // not inside quotes
        {"/M: on ", "M", 3, ""},          // the value ends at the blank
        {"/M:on", "M", 3, "ON"},
        {"/M:'on'", "M", 3, "on"},
        {"/M:", "M", 0, ""},
        {"", "M", 0, ""},
    };
    for (const P& p : cases) {
        AreaGuard g;
        EXPECT_EQ(S(ParamValue(Lit(p.text), Lit(p.name), p.mode)), p.expected) << p.text << " " << p.name;
    }
    EXPECT_FALSE(ParamFind(Lit("XAPNAME:1"), Lit("APNAME")).found);
    EXPECT_TRUE(ParamFind(Lit("/M:"), Lit("M")).found) << "present with an empty value";
    // RUN's value starts at offset 16, right after "/APNAME:XX /RUN:" (11 + 5 bytes), and spans
    // the 5 bytes of 'A B', quotes included.
    const Span s = ParamFind(Lit("/APNAME:XX /RUN:'A B'"), Lit("RUN"));
    EXPECT_EQ(s.offset, 16);
    EXPECT_EQ(s.length, 5);

    // Plain mode: names start after a NUL, values end at one, quotes mean nothing.
    const StrDesc t = D(plain_text);
    EXPECT_EQ(S(ParamValue(t, Lit("B"), 0, true)), "2");
    EXPECT_EQ(S(ParamValue(t, Lit("C"), 0, true)), "'4");
    EXPECT_EQ(S(ParamValue(t, Lit("A"), 0, true)), "1");
    EXPECT_EQ(S(ParamValue(Lit("/B:1"), Lit("B"), 0, true)), "") << "a slash does not start a name";
}

TEST_F(ListsTest, ParamPush) {
    AreaGuard g;
    // ParamPush pushes the unquoted value onto the string area and returns 0; a name containing %
    // pushes the raw value, and an absent name returns 1 and pushes nothing.
    EXPECT_EQ(ParamPush(Lit("/RUN:'A B'"), Lit("RUN")), 0);
    EXPECT_EQ(S(AreaTop()), "A B");
    EXPECT_EQ(ParamPush(Lit("/P%:'1'"), Lit("P%")), 0);
    EXPECT_EQ(S(AreaTop()), "'1'") << "a name with % keeps the raw value";
    const std::uint16_t mark = AreaMark();
    EXPECT_EQ(ParamPush(Lit("/RUN:x"), Lit("NO")), 1);
    EXPECT_EQ(AreaMark(), mark) << "nothing pushed when absent";
}

TEST_F(ListsTest, RunsPairsAndBrackets) {
    // CollapseRuns shrinks each run of the separator to a single one, runs at either end included.
    RunCases({
        {"collapse", [] { return CollapseRuns(Lit("a,,,b"), ','); }, "a,b"},
        {"collapse at the ends", [] { return CollapseRuns(Lit(",,a,,"), ','); }, ",a,"},
        {"collapse nothing", [] { return CollapseRuns(Lit("abc"), ','); }, "abc"},
        {"collapse empty", [] { return CollapseRuns(Lit(""), ' '); }, ""},
    });
    struct I {
        const char* text;
        char open;
        char close;
        std::uint16_t start;
        bool found;
        std::uint16_t offset;
        std::uint16_t length;
    };
    // InnermostPair returns the inside of the first pair found from start that holds no further
    // opening character. In "f(a(b)c)" that is b at offset 4 with length 1, and "()" gives an
    // empty span at offset 1. A lone close is skipped, and an unclosed open means nothing is
    // found.
    const I pairs[] = {
        {"f(a(b)c)", '(', ')', 0, true, 4, 1},
        {")x(y)", '(', ')', 0, true, 3, 1},  // a close without an open is skipped
        {"(a)(b)", '(', ')', 3, true, 4, 1},
        {"()", '(', ')', 0, true, 1, 0},
        {"'x'", '\'', '\'', 0, true, 1, 1},
        {"abc)", '(', ')', 0, false, 0, 0},
        {"(abc", '(', ')', 0, false, 0, 0},
    };
    for (const I& p : pairs) {
        const Span s = InnermostPair(Lit(p.text), p.open, p.close, p.start);
        EXPECT_EQ(s.found, p.found) << p.text;
        if (p.found) {
            EXPECT_EQ(s.offset, p.offset) << p.text;
            EXPECT_EQ(s.length, p.length) << p.text;
        }
    }
    struct B {
        const char* text;
        char c;
        bool expected;
    };
    // BracketTest is true when the text starts with c and ends with its closer: ']' for '[', ')'
    // for '(', or the same quote. A single quote on its own counts as unclosed.
    const B brackets[] = {
        {"[a]", '[', true}, {"[a", '[', false}, {"(x)", '(', true}, {"'x'", '\'', true},
        {"'x\"", '\'', false}, {"'", '\'', false}, {"", '[', false}, {"[]", '[', true},
    };
    for (const B& b : brackets) EXPECT_EQ(BracketTest(Lit(b.text), b.c), b.expected) << b.text;
}

TEST_F(ListsTest, SortRecords) {
    char small[] = "b2a1b1a2a1";
    // Sorts 5 records of 2 bytes in place: "b2a1b1a2a1" becomes "a1a1a2b1b2", with equal records
    // side by side.
    SortRecords(small, 2, 5);
    EXPECT_EQ(std::string(small), "a1a1a2b1b2");

    // Ascending by bytes as unsigned (0xE9 after 'z'), over a large input.
    std::mt19937 rng(7);
    std::vector<std::string> records;
    std::string data;
    for (int i = 0; i < 20000; ++i) {
        std::string r(3, ' ');
        for (char& c : r) c = "az\xE9\x01"[rng() % 4];
        records.push_back(r);
        data += r;
    }
    SortRecords(data.data(), 3, records.size());
    std::sort(records.begin(), records.end(), [](const std::string& x, const std::string& y) {
        return std::memcmp(x.data(), y.data(), 3) < 0;
    });
    std::string expected;
    for (const std::string& r : records) expected += r;
    EXPECT_EQ(data, expected);
    SortRecords(nullptr, 3, 4);  // nothing to do, no crash
}

TEST_F(ListsTest, BufferWrite) {
    char bytes[10] = {};
    BoundedBuffer b{0, 10, bytes, 0};
    // BufferWrite appends at the used length unless given an offset, and used grows only to the
    // end of a write. Tracing the capacity of 10: "abc" gives 3, "de" at 1 overwrites inside and
    // keeps 3, "xy" at 6 gives 8 with bytes 3 to 5 untouched, and "zz" appended gives 10.
    EXPECT_EQ(S(BufferWrite(b, Lit("abc"))), "abc");
    EXPECT_EQ(S(BufferWrite(b, Lit("de"), 1)), "de");
    EXPECT_EQ(b.used, 3) << "an overwrite inside does not grow";
    EXPECT_EQ(S(BufferWrite(b, Lit("xy"), 6)), "xy");
    EXPECT_EQ(b.used, 8) << "the used length covers the write";
    EXPECT_EQ(S(BufferWrite(b, Lit("zz"))), "zz");
    EXPECT_EQ(b.used, 10);
    EXPECT_EQ(std::string(bytes, 3), "ade");
    // A write past the capacity fails as a whole, stores its code in b.error and leaves used at
    // 10; after that, every write returns the error.
    EXPECT_EQ(S(BufferWrite(b, Lit("!"))), "<error 153>");
    EXPECT_EQ(b.error, st::STRCONCATERR);
    EXPECT_EQ(b.used, 10);
    EXPECT_EQ(S(BufferWrite(b, Lit(""), 0)), "<error 153>") << "the error is sticky";

    BoundedBuffer c{0, 4, bytes, 0};
    // An error descriptor passed in comes back unchanged, and its number becomes the buffer's
    // error.
    EXPECT_EQ(S(BufferWrite(c, StrError(140))), "<error 140>");
    EXPECT_EQ(c.error, 140);
    BoundedBuffer d{0, 4, bytes, 0};
    // Five bytes do not fit in 4, so none are written and used stays 0.
    EXPECT_EQ(S(BufferWrite(d, Lit("abcde"))), "<error 153>") << "nothing of an overlong text is written";
    EXPECT_EQ(d.used, 0);
}

TEST_F(ListsTest, WordArrays) {
    AreaGuard g;
    StrDesc words;
    // Six bytes hold three 16-bit words at indexes 0 to 2; index 3 reads 0 and a write there is
    // refused.
    ASSERT_NE(AreaNew(6, words), nullptr);
    for (std::uint16_t i = 0; i < 3; ++i) EXPECT_EQ(WordArraySet(words, i, std::uint16_t(1000 * i + 7)), 0);
    EXPECT_EQ(WordArrayGet(words, 0), 7);
    EXPECT_EQ(WordArrayGet(words, 2), 2007);
    EXPECT_EQ(WordArrayGet(words, 3), 0);
    EXPECT_EQ(WordArraySet(words, 3, 1), st::DATAOUTBOUND);
    // Five bytes are not a whole number of words, so reads give 0 and writes are refused, even at
    // index 0.
    const StrDesc odd = StrMake(words.data, 5);
    EXPECT_EQ(WordArrayGet(odd, 0), 0) << "odd length reads 0";
    EXPECT_EQ(WordArraySet(odd, 0, 9), st::DATAOUTBOUND);
    EXPECT_EQ(WordArrayGet(words, 0), 7) << "nothing written";
}

}  // namespace
}  // namespace mq::core
