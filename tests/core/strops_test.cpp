// Descriptor operations, as tables of {operation, input, expected}.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;

// Adds nothing to the shared core fixture; it only gives these tests their own suite name.
class StrOpsTest : public test::CoreTest {};

// One row of a table test: a label printed when the row fails, a deferred call that builds the
// descriptor, and the text that descriptor must render to.
struct Case {
    const char* what;
    std::function<StrDesc()> op;
    std::string expected;  // "<error N>" for an error descriptor
};

// The call is deferred through std::function so that it runs only after that row's AreaGuard has
// been constructed, and the guard is destroyed before the next row starts.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        AreaGuard g;
        // A mismatch does not stop the loop; EXPECT_EQ records it with the row's label and the
        // remaining rows still run.
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
}

// Replacement can shrink as well as grow the text, and with false as the last argument the commas
// inside single quotes are left alone, while a quote character that is itself the search target is
// still replaced.
TEST_F(StrOpsTest, BuildingOperations) {
    // Joining with an empty side drops the separator, a zero repeat count yields an empty string,
    // and case change leaves bytes above 127 alone. Quoting switches to the other quote character
    // when the text holds the requested one and fails when it holds both. An error descriptor
    // given as either operand comes out unchanged. Overwrite-copy keeps the source length: XYZ
    // written at 4 of ABCDEF fits only XY, a start of -2 counts back from the end to the same 4,
    // and a start equal to the length writes nothing.
    RunCases({
        {"copy", [] { return StrCopy(Lit("abc")); }, "abc"},
        {"concat", [] { return StrConcat(Lit("ab"), Lit("cd")); }, "abcd"},
        {"join both", [] { return StrJoin(Lit("a"), Lit(", "), Lit("b")); }, "a, b"},
        {"join empty left", [] { return StrJoin(Lit(""), Lit(", "), Lit("b")); }, "b"},
        {"join empty right", [] { return StrJoin(Lit("a"), Lit(", "), Lit("")); }, "a"},
        {"name=value", [] { return StrNameValue(Lit("A"), Lit("1")); }, "A=1"},
        {"name=value empty", [] { return StrNameValue(Lit(""), Lit("1")); }, "<error 163>"},
        {"repeat", [] { return StrRepeat(Lit("ab"), 3); }, "ababab"},
        {"repeat 0", [] { return StrRepeat(Lit("ab"), 0); }, ""},
        {"char", [] { return StrChar('Z'); }, "Z"},
        {"upper", [] { return StrCase(Lit("abC\xe9z"), true); }, "ABC\xe9Z"},
        {"lower", [] { return StrCase(Lit("ABc\xc9Z"), false); }, "abc\xc9z"},
        {"quote plain", [] { return StrQuote(Lit("ab"), '\''); }, "'ab'"},
        {"quote other", [] { return StrQuote(Lit("it's"), '\''); }, "\"it's\""},
        {"quote both", [] { return StrQuote(Lit("'\""), '\''); }, "<error 163>"},
        {"wrap bracket", [] { return StrWrap(Lit("x"), '['); }, "[x]"},
        {"wrap quote", [] { return StrWrap(Lit("x"), '"'); }, "\"x\""},
        {"remove", [] { return StrRemove(Lit("a-b c-d"), Lit("- ")); }, "abcd"},
        {"translate", [] { return StrTranslate(Lit("a.b,c"), Lit(".,"), Lit(",.")); }, "a,b.c"},
        {"replace", [] { return StrReplace(Lit("a.b.c"), Lit("."), Lit("::")); }, "a::b::c"},
        {"replace grows and shrinks", [] { return StrReplace(Lit("xaax"), Lit("aa"), Lit("")); }, "xx"},
        {"replace skips quotes",
         [] { return StrReplace(Lit("a,'b,c',d"), Lit(","), Lit(";"), false); }, "a;'b,c';d"},
        {"replace quote char is plain",
         [] { return StrReplace(Lit("a'b'c"), Lit("'"), Lit("\""), false); }, "a\"b\"c"},
        {"replace tokens", [] { return StrReplaceTokens(Lit("x&lt;y&gt;"), Lit("&lt;&gt;"), Lit("<>")); },
         "x<y>"},
        {"overwrite copy", [] { return StrOverwriteCopy(Lit("ABCDEF"), 4, Lit("XYZ")); }, "ABCDXY"},
        {"overwrite copy negative", [] { return StrOverwriteCopy(Lit("ABCDEF"), -2, Lit("XYZ")); },
         "ABCDXY"},
        {"overwrite copy beyond", [] { return StrOverwriteCopy(Lit("ABC"), 3, Lit("X")); }, "ABC"},
        {"error travels", [] { return StrConcat(StrError(147), Lit("x")); }, "<error 147>"},
        {"error travels right", [] { return StrConcat(Lit("x"), StrError(130)); }, "<error 130>"},
    });
}

TEST_F(StrOpsTest, Views) {
    // Negative starts count from the end: -3 on ABCDEF begins at D and keeps the rest whatever the
    // count, while -10 on ABC reaches past the front and gives the whole string. A start past the
    // end gives an empty view, and a count past the end is clipped, so 4 with 10 leaves EF. Trim
    // mode 1 strips leading, 2 trailing and 3 both, here with a given set. Unquoting needs a
    // matching pair, and an unclosed bracket yields empty.
    RunCases({
        {"sub -3 whatever the count", [] { return StrSub(Lit("ABCDEF"), -3, 1); }, "DEF"},
        {"sub start beyond", [] { return StrSub(Lit("ABCDEF"), 10, 2); }, ""},
        {"sub clipped", [] { return StrSub(Lit("ABCDEF"), 4, 10); }, "EF"},
        {"sub to end", [] { return StrSub(Lit("ABCDEF"), 2); }, "CDEF"},
        {"sub -10 from start", [] { return StrSub(Lit("ABC"), -10, 1); }, "ABC"},
        {"trim both", [] { return StrTrim(Lit(" \tab \t")); }, "ab"},
        {"trim leading", [] { return StrTrim(Lit("  ab  "), 1); }, "ab  "},
        {"trim trailing", [] { return StrTrim(Lit("  ab  "), 2); }, "  ab"},
        {"trim set", [] { return StrTrim(Lit("xxabxx"), 3, Lit("x")); }, "ab"},
        {"unquote", [] { return StrUnquote(Lit("'ab'")); }, "ab"},
        {"unquote double", [] { return StrUnquote(Lit("\"ab\"")); }, "ab"},
        {"unquote mismatched", [] { return StrUnquote(Lit("'ab\"")); }, "'ab\""},
        {"unquote single char", [] { return StrUnquote(Lit("'")); }, "'"},
        {"unquote empty pair", [] { return StrUnquote(Lit("''")); }, ""},
        {"bracketed nested", [] { return StrBracketed(Lit("f(a(b)c)d"), '('); }, "a(b)c"},
        {"bracketed quote", [] { return StrBracketed(Lit("x'abc'y"), '\''); }, "abc"},
        {"bracketed unclosed", [] { return StrBracketed(Lit("f(a(b)"), '('); }, ""},
    });
}

// In-place overwrite never changes length: the second call starts at 6, the end of the
// six-character text, and leaves it as it was while still returning 0.
TEST_F(StrOpsTest, OverwriteInPlaceKeepsLength) {
    const StrDesc t = StrCopy(Lit("ABCDEF"));
    EXPECT_EQ(StrOverwrite(t, 4, Lit("XYZ")), 0);
    EXPECT_EQ(S(t), "ABCDXY");
    EXPECT_EQ(StrOverwrite(t, 6, Lit("Q")), 0);
    EXPECT_EQ(S(t), "ABCDXY");
}

TEST_F(StrOpsTest, Finds) {
    // Each result is computed while the array is built, before any check runs; positions are
    // zero-based and kNone marks no match.
    struct F {
        const char* what;
        std::uint16_t got;
        std::uint16_t expected;
    };
    // With false as the last argument the search passes over text between matching quotes of
    // either kind, so the comma at 2 inside 'a,b' is skipped and 5 is found, while true treats
    // quotes as plain characters. An unclosed quote hides everything after it, and searching for
    // the quote character itself finds the opening one at 2. StrCount does not overlap matches, so
    // aaaa holds aa twice, not three times.
    const F cases[] = {
        {"char", StrFindChar(Lit("a,b,c"), 2, ','), 3},
        {"char none", StrFindChar(Lit("abc"), 0, ','), kNone},
        {"char skips quotes", StrFindChar(Lit("'a,b',c"), 0, ',', false), 5},
        {"char plain sees quotes", StrFindChar(Lit("'a,b',c"), 0, ',', true), 2},
        {"char unclosed quote", StrFindChar(Lit("'a,b,c"), 0, ',', false), kNone},
        {"char finds the quote itself", StrFindChar(Lit("ab'c'"), 0, '\'', false), 2},
        {"char double quotes", StrFindChar(Lit("\"a'b\",c"), 0, ',', false), 5},
        {"any", StrFindAny(Lit("abc;d,e"), 0, Lit(",;")), 3},
        {"any quoted", StrFindAny(Lit("'a;'b,c"), 0, Lit(",;"), false), 5},
        {"substring", StrFind(Lit("hello world"), Lit("wor")), 6},
        {"substring none", StrFind(Lit("hello"), Lit("xyz")), kNone},
        {"substring quoted", StrFind(Lit("'0001' 0001"), Lit("0001"), false), 7},
        {"last any", StrFindLastAny(Lit("a\\b/c"), Lit("\\/")), 3},
        {"last char", StrFindLastChar(Lit("a.b.c"), '.'), 3},
        {"last substring", StrFindLast(Lit("abcabc"), Lit("bc")), 4},
        {"count", StrCount(Lit("aaaa"), Lit("aa")), 2},
        {"count none", StrCount(Lit("abc"), Lit("x")), 0},
    };
    for (const F& f : cases) EXPECT_EQ(f.got, f.expected) << f.what;
}

TEST_F(StrOpsTest, CompareAndWords) {
    // StrCompare yields -1, 0 or 1, and a text that is a prefix of the other sorts first, as AB
    // before ABC.
    EXPECT_EQ(StrCompare(Lit("AB"), Lit("ABC")), -1);
    EXPECT_EQ(StrCompare(Lit("B"), Lit("ABC")), 1);
    EXPECT_EQ(StrCompare(Lit("AB"), Lit("AB")), 0);
    EXPECT_EQ(StrCompare(Lit("\xe9"), Lit("z")), 1) << "bytes compare unsigned";
    // An error descriptor as an operand makes the comparison return a status code instead of an
    // ordering value.
    EXPECT_EQ(StrCompare(StrError(1), Lit("a")), st::STROUTBOUND);
    // Yes-words match whole and regardless of case; a longer word such as YESS, the empty text and
    // the digit 1 are not yes.
    for (const char* yes : {"YES", "si", "Y", "s", "On"}) EXPECT_TRUE(StrIsYes(Lit(yes))) << yes;
    for (const char* no : {"NO", "", "YESS", "1"}) EXPECT_FALSE(StrIsYes(Lit(no))) << no;
    EXPECT_TRUE(StrAllIn(Lit("0110"), Lit("01")));
    EXPECT_FALSE(StrAllIn(Lit("012"), Lit("01")));
}

TEST_F(StrOpsTest, ToInteger) {
    struct T {
        const char* in;
        std::int16_t expected;
    };
    // Leading blanks are skipped and digits stop at the first other character, so "  -17x" gives
    // -17; a leading zero does not change the base, and yes gives 1. The result keeps 16 bits:
    // 70000 minus 65536 is 4464.
    const T cases[] = {
        {"42", 42}, {"  -17x", -17}, {"+5", 5}, {"abc", 0}, {"", 0}, {"yes", 1},
        {"0113", 113}, {"32767", 32767}, {"70000", 4464},  // the low 16 bits
    };
    for (const T& t : cases) EXPECT_EQ(StrToInt(Lit(t.in)), t.expected) << t.in;
}

TEST_F(StrOpsTest, Format) {
    // The first argument is the largest result length allowed: a five-character result passes with
    // 5 and a six-character one gives an error descriptor. Arguments convert both ways, a number
    // printed by %s and a leading number read from a string by %d; a missing argument prints as 0
    // for %d, and unknown conversions or a trailing percent are copied as they stand.
    RunCases({
        {"string and int", [] { return StrFormat(100, Lit("File %s line %d"), {Lit("A.DAT"), 12}); },
         "File A.DAT line 12"},
        {"width and flags", [] { return StrFormat(100, Lit("[%5s|%-4d|%04i]"), {"ab", 7, 42}); },
         "[   ab|7   |0042]"},
        {"precision of string", [] { return StrFormat(100, Lit("%.2s"), {"abcdef"}); }, "ab"},
        {"percent", [] { return StrFormat(100, Lit("100%%"), {}); }, "100%"},
        {"missing argument", [] { return StrFormat(100, Lit("%s and %d"), {"x"}); }, "x and 0"},
        {"number as string", [] { return StrFormat(100, Lit("%s"), {5}); }, "5"},
        {"string as number", [] { return StrFormat(100, Lit("%d"), {"12abc"}); }, "12"},
        {"hex and char", [] { return StrFormat(100, Lit("%x%X%c"), {255, 255, 'A'}); }, "ffFFA"},
        {"real", [] { return StrFormat(100, Lit("%.2f"), {3.14159}); }, "3.14"},
        {"unknown conversion", [] { return StrFormat(100, Lit("%q %n"), {}); }, "%q %n"},
        {"dangling percent", [] { return StrFormat(100, Lit("50%"), {}); }, "50%"},
        {"exactly the maximum", [] { return StrFormat(5, Lit("%s"), {"abcde"}); }, "abcde"},
        {"one too long", [] { return StrFormat(5, Lit("%s"), {"abcdef"}); }, "<error 146>"},
    });
    // Checked after the table, where the last row was the one too long: the module sits in the
    // upper 16 bits of the status word and the reason in the lower 16.
    EXPECT_EQ(LastStatus(), (StatusWord{mod::FormatStrings} << 16) | st::STRINGTOOLONG);
}

TEST_F(StrOpsTest, DescriptorArrays) {
    // Set takes zero-based slots and Get one-based ones, so slot 0 is read back as item 1 and slot
    // 2 as item 3.
    const StrDesc arr = DescArrayNew(3);
    ASSERT_EQ(DescArrayCount(arr), 3);
    DescArraySet(arr, 0, Lit("first"));
    DescArraySet(arr, 2, Lit("third"));
    // Slot 3 lies past a three-slot array, so this set has no effect.
    DescArraySet(arr, 3, Lit("ignored"));
    EXPECT_EQ(S(DescArrayGet(arr, 1)), "first");
    EXPECT_EQ(S(DescArrayGet(arr, 2)), "");
    EXPECT_EQ(S(DescArrayGet(arr, 3)), "third");
    // Reads outside 1 to 3, on either side, return an empty text rather than failing.
    EXPECT_EQ(S(DescArrayGet(arr, 4)), "");
    EXPECT_EQ(S(DescArrayGet(arr, 0)), "");
}

TEST_F(StrOpsTest, ResultsLongerThan65535AreRefused) {
    std::string big(40000, 'x');
    // Each half is 40000 bytes, so the joined 80000 exceeds the 65535 limit; repeating the
    // two-byte ab 40000 times reaches the same total.
    EXPECT_EQ(S(StrConcat(D(big), D(big))), "<error 153>");
    EXPECT_EQ(S(StrRepeat(Lit("ab"), 40000)), "<error 153>");
}

}  // namespace
}  // namespace mq::core
