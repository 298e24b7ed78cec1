// Parameter structures: the name catalogue with prefixes, the stack of
// parameter texts loaded from files, normalised reading, the screen-parameter
// fallbacks, prefix save and restore, and file titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/params.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

class ParamsTest : public test::LangTest {};

// Name returns ParamName as a std::string, taken while the guard is held.
std::string Name(std::uint16_t n) {
    core::AreaGuard guard;
    return S(ParamName(n));
}

TEST_F(ParamsTest, NamesByBand) {
    struct C {
        std::uint16_t number;
        const char* name;
    };
    // Numbers map to names in bands, and numbers between or past the bands (10, 30, 49, 68, 82,
    // 100, 117, 65535) give empty text.
    for (const C& c : std::vector<C>{{95, "LIMITS$"}, {51, "FD$"}, {100, ""}, {49, ""}, {0, ""},
                                      {1, "MODULES$"}, {9, "STATMSG$"}, {10, ""}, {11, "SCREENSIZE$"},
                                      {29, "VOIDMODE%"}, {30, ""}, {48, "MAXLIN%"}, {67, "IK$(3)"},
                                      {68, ""}, {81, "WD"}, {82, ""}, {99, "PRCNAME$"}, {101, "ACCEPT_PRC%"},
                                      {116, "STRUCT$"}, {117, ""}, {65535, ""}}) {
        EXPECT_EQ(Name(c.number), c.name) << c.number;
    }
}

TEST_F(ParamsTest, PrefixSelectsANamespace) {
    // PrefixSet picks entry 2 of the comma list, so names in the prefixed band, such as 31, gain
    // "LIN.", while 30 has no name at all.
    ASSERT_EQ(PrefixSet(2, Lit("CAB,LIN")), 0);
    EXPECT_EQ(Name(31), "LIN.NUMCAB$");
    EXPECT_EQ(Name(30), "");
    core::AreaGuard guard;
    const StrDesc saved = PrefixSave();
    // With empty text the saved list "CAB,LIN" stays, and index 1 selects CAB; index 0 then drops
    // the prefix altogether.
    ASSERT_EQ(PrefixSet(1, Lit("")), 0);
    EXPECT_EQ(Name(31), "CAB.NUMCAB$");
    ASSERT_EQ(PrefixSet(0, Lit("X,Y")), 0);
    EXPECT_EQ(Name(31), "NUMCAB$");
    // PrefixRestore brings back the list and the index from the descriptor PrefixSave returned,
    // which the AUX system value then reports as 2.
    ASSERT_EQ(PrefixRestore(saved), 0);
    EXPECT_EQ(Name(31), "LIN.NUMCAB$");
    EXPECT_EQ(SysGet(sys::AUX), 2);
    // 65535 takes the new list but keeps index 2, so Q is chosen.
    ASSERT_EQ(PrefixSet(65535, Lit("P,Q")), 0);  // keeps _AUX
    EXPECT_EQ(Name(31), "Q.NUMCAB$");
}

TEST_F(ParamsTest, LoadedFileIsReadNormalised) {
    test::TempDir dir;
    // The file mixes CRLF and LF line ends, and each ends an entry. A quoted value keeps its case
    // and blanks, while a bare value is upper-cased and ends at the first blank.
    const auto file = dir.Write("win.ppn", "WINNAME$='Stock list'\r\nPROG_MODE$=edit\nDEVICE$=prn 2\n");
    const std::string path = file.string();
    ASSERT_EQ(ParamLoad(D(path)), 0);
    core::AreaGuard guard;
    EXPECT_EQ(S(ParamGet(102)), "Stock list");
    EXPECT_EQ(S(ParamGet(103)), "EDIT");
    EXPECT_EQ(S(ParamGet(91)), "PRN");  // a bare value ends at the blank
    EXPECT_EQ(S(ParamGet(104)), "");
    EXPECT_EQ(S(ParamGetByName(Lit("PROG_MODE$"))), "EDIT");
    // A nested structure hides the outer one until it is popped.
    ASSERT_EQ(ParamPushText(Lit("PROG_MODE$=view")), 0);
    EXPECT_EQ(S(ParamGet(103)), "VIEW");
    // The first pop removes the pushed text; the second removes the loaded file, after which
    // number 103 reads empty.
    ParamPop();
    EXPECT_EQ(S(ParamGet(103)), "EDIT");
    ParamPop();
    EXPECT_EQ(S(ParamGet(103)), "");
}

TEST_F(ParamsTest, MissingFiles) {
    const std::uint16_t before = core::StoreCount(kParamStack);
    // A missing file returns 65535 and leaves the stack as it was, while ParamLoadOrEmpty pushes
    // an empty text instead.
    EXPECT_EQ(ParamLoad(Lit("/nonexistent/dir/x.ppn")), 65535);
    EXPECT_EQ(core::StoreCount(kParamStack), before);
    EXPECT_EQ(ParamLoadOrEmpty(Lit("/nonexistent/dir/x.ppn")), 0);
    EXPECT_EQ(core::StoreCount(kParamStack), before + 1);
    EXPECT_EQ(S(ParamTop()), "");
}

TEST_F(ParamsTest, FilesInTheDefaultFolder) {
    test::TempDir dir;
    dir.Write("a.ppn", "COUNTER$=5\n");
    const std::string folder = dir.path().string();
    // A bare file name is looked for in the folder stored as the default-folder environment value.
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(folder)), 0);
    ASSERT_EQ(ParamLoad(Lit("a.ppn")), 0);
    core::AreaGuard guard;
    EXPECT_EQ(S(ParamGet(7)), "5");
}

TEST_F(ParamsTest, FileNamesTakePlaceholdersAndAnyCase) {
    test::TempDir dir;
    dir.Write("Stock.PPN", "COUNTER$=7\nLOAD$=x\n");
    dir.Write("T.PRX", ";Stock report\n");
    const std::string folder = dir.path().string();
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(folder)), 0);
    struct {
        const char* name;
        const char* counter;
    } cases[] = {
        {"stock.ppn", "7"},                      // the default folder, without case
        {"%APPPATH_DEFAULT%/STOCK.ppn", "7"},   // a placeholder for the folder
        {"%NOSUCH%stock.ppn", "7"},             // unknown placeholders vanish
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ParamLoad(Lit(c.name)), 0) << c.name;
        core::AreaGuard guard;
        EXPECT_EQ(S(ParamGet(7)), c.counter) << c.name;
        ParamPop();
    }
    core::AreaGuard guard;
    // FileTitles quotes the text after the leading ';' of each file's first line and joins the
    // results with commas. The name is matched without case and may carry the folder placeholder.
    EXPECT_EQ(S(FileTitles(Lit("t.prx,%APPPATH_DEFAULT%/T.PRX"))), "'Stock report','Stock report'");
}

TEST_F(ParamsTest, LoadingKeepsOtherLinesInTheQueue) {
    test::TempDir dir;
    const std::string path = dir.Write("q.ppn", "A$=1\nB$=2\n").string();
    ASSERT_EQ(core::StorePush(core::lists::LineQueue, Lit("waiting")), 0);
    ASSERT_EQ(ParamLoad(D(path)), 0);
    // The loaded lines show as one text joined by ':', and the line queued beforehand is still
    // there afterwards.
    EXPECT_EQ(S(ParamTop()), "A$=1:B$=2");
    ASSERT_EQ(core::StoreCount(core::lists::LineQueue), 1);
    EXPECT_EQ(S(core::StoreTop(core::lists::LineQueue)), "waiting");
    ParamPop();
    // The queue is cleared so that the "waiting" line does not reach later tests.
    core::StoreClear(core::lists::LineQueue);
}

TEST_F(ParamsTest, ScreenParameterFallbacks) {
    core::AreaGuard guard;
    const auto read = [](std::uint16_t n, std::uint16_t item, const std::string& text) {
        core::AreaGuard g;
        return S(ScreenParam(n, item, D(text)));
    };
    // Without INDEX% in the text, number 94 falls back to the numeric variable INDEX, which is
    // still 0 here.
    EXPECT_EQ(read(94, 0, "DEVICE$=x"), "0");  // INDEX% absent: the integer INDEX
    EXPECT_EQ(read(94, 0, "INDEX%=3"), "3");
    ASSERT_EQ(VarAssign(Lit("INDEX"), NumPush(700)), 0);
    // INDEX holds 700 scaled, which reads as 7.
    EXPECT_EQ(read(94, 0, "DEVICE$=x"), "7");
    ASSERT_EQ(VarAssign(Lit("WINNAME$"), Lit("From var")), 0);
    // Number 102 falls back to the WINNAME$ variable when the text lacks it, but a value in the
    // text wins.
    EXPECT_EQ(read(102, 0, ""), "From var");
    EXPECT_EQ(read(102, 0, "WINNAME$='Case Kept'"), "Case Kept");
    // A nonzero item picks that comma-separated piece of the value, here the second.
    EXPECT_EQ(read(102, 2, "WINNAME$='a,b,c'"), "b");
    EXPECT_EQ(read(65, 0, "FD$=x"), "");  // IK$(1) absent reads empty
    ASSERT_EQ(PrefixSet(4, Lit("INIT,LOAD,CHECK,SAVE,DELETE")), 0);
    // Index 4 of the prefix list is SAVE, so SAVE.PRCNAME$ wins over the plain name. With only a
    // LOAD. entry, the plain name is used.
    EXPECT_EQ(read(99, 0, "PRCNAME$=plain:SAVE.PRCNAME$=saved"), "saved");
    EXPECT_EQ(read(99, 0, "PRCNAME$=plain:LOAD.PRCNAME$=loaded"), "plain");
}

TEST_F(ParamsTest, FileTitles) {
    test::TempDir dir;
    dir.Write("a.prx", ";Monthly sales\nbody\n");
    dir.Write("b.prx", "no title\n");
    const std::string folder = dir.path().string();
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(folder)), 0);
    core::AreaGuard guard;
    // A file with no ';' title line, or one that is missing, is listed under its own name instead.
    EXPECT_EQ(S(FileTitles(Lit("a.prx,b.prx,missing.prx"))), "'Monthly sales','b.prx','missing.prx'");
    EXPECT_EQ(S(FileTitles(Lit(""))), "");
}

}  // namespace
}  // namespace mq::lang
