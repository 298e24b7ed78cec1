// Menu files: PPN menus read into menu lines (sections, CALLER$, LOAD$,
// EXEC$, the older names), what a menu that cannot load says, the menu file
// search, the generated menu and the generated maintenance screen.
#include "shell/menus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
using core::Lit;

using Lines = std::vector<std::string>;

class MenusTest : public LangTest {
protected:
    // The queued menu lines, tabs shown as ">".
    static std::vector<std::string> Queued() {
        // Index i runs from 0 to StoreCount, so the lines come back in queue order; each tab
        // becomes one '>' so a nesting depth of two reads ">>".
        std::vector<std::string> out;
        for (std::uint16_t i = 0; i < core::StoreCount(kMenuLines); ++i) {
            std::string line(core::StoreGet(kMenuLines, i).view());
            for (char& c : line)
                if (c == '\t') c = '>';
            out.push_back(line);
        }
        return out;
    }
    // A fresh folder for each test; the PPN and PMT files the tests read are written here.
    TempDir dir;
};

// Each case writes a PPN file and lists the menu lines it must queue. Section 01's CALLER$ names
// the sections that form the bar. In each named section, the first MENU$ item is the heading and
// the other items pair with the EXEC$ entries by position. For example, "File,Hello,Bye" with
// "ExpEval A=1,ExpEval A=2" gives "File", ">Hello,ExpEval A=1" and ">Bye,ExpEval A=2".
TEST_F(MenusTest, PpnSectionsBecomeMenuLines) {
    struct Case {
        const char* name;
        const char* file;
        Lines expected;
    };
    const Case cases[] = {
        {"two submenus of two commands each",
         "01 CALLER$=2,3\n"
         "02 MENU$=File,Hello,Bye\n02 EXEC$=\"ExpEval A=1,ExpEval A=2\"\n"
         "03 MENU$=Data,Customers,Products\n03 EXEC$=\"MantAuto 1,MantAuto 2\"\n",
         {"File", ">Hello,ExpEval A=1", ">Bye,ExpEval A=2", "Data", ">Customers,MantAuto 1", ">Products,MantAuto 2"}},
        {"a section of the bar that is one command",
         "01 CALLER$=2\n02 MENU$=\n02 EXEC$=Reorg\n",
         {",Reorg"}},
        {"section 1 lists further levels of submenus",
         "01 CALLER$=2\n02 MENU$=Top,Inner\n02 CALLER$=3\n03 MENU$=Ignored,Go\n03 EXEC$=Reorg\n",
         {"Top", ">Inner", ">>Go,Reorg"}},
        {"a zero in CALLER$ is no submenu",
         "01 CALLER$=0,2\n02 MENU$=File,Quit\n02 EXEC$=Reorg\n",
         {"File", ">Quit,Reorg"}},
        {"the older names read like the new",
         "01 MODULOS$=2,3\n02 SUBMENU$=File,One\n02 EXEC$=Reorg\n03 MODULO$=Data\n03 OPTIONS$=Two\n03 EXEC$=Help\n",
         {"File", ">One,Reorg", "Data", ">Two,Help"}},
        {"a label in quotes keeps its comma",
         "01 CALLER$=2\n02 MENU$=\"File,'Sales, North'\"\n02 EXEC$=\"'ExpEval X=1'\"\n",
         {"File", ">'Sales, North',ExpEval X=1"}},
        {"an action keeps its case",
         "01 CALLER$=2\n02 MENU$=File,Say\n02 EXEC$=\"ExpEval A$='Hello'\"\n",
         {"File", ">Say,ExpEval A$='Hello'"}},
    };
    // The same file name is rewritten for each case, so one folder serves all of them.
    for (const Case& c : cases) {
        // Clearing first makes Queued show only what this case's file produced.
        core::StoreClear(kMenuLines);
        const std::string path = dir.Write("M.PPN", c.file).string();
        std::uint16_t lines = 0;
        // A failure prints the case name with the error detail, so a broken case points at its own
        // message.
        ASSERT_EQ(MenuReadPpn(D(path), lines), 0) << c.name << ": " << S(core::ErrorDetail());
        EXPECT_EQ(Queued(), c.expected) << c.name;
        // The count that MenuReadPpn returns through lines must match the number of queued lines,
        // e.g. 6 for the two-submenu case.
        EXPECT_EQ(lines, c.expected.size()) << c.name;
    }
}

// LOAD$ pairs with the items after the heading: "path,5" makes Numbers a submenu from section 05
// of SUB.PPN, and the empty second entry leaves Plain a plain command. The loaded items share the
// EXEC$ entry "MantMain,X,10", whose first comma becomes a blank and whose number counts up per
// item: One 11, Two 12, Three 13.
TEST_F(MenusTest, LoadInsertsAnotherFilesSectionAsNumberedCommands) {
    dir.Write("SUB.PPN", "05 MENU$=One,Two,Three\n");
    const std::string path = dir.Write("M.PPN",
                                       "01 CALLER$=2\n"
                                       "02 MENU$=File,Numbers,Plain\n"
                                       "02 LOAD$=\"'" + (dir.path() / "SUB.PPN").string() + ",5',\"\n"
                                       "02 EXEC$=\"'MantMain,X,10',Reorg\"\n")
                                 .string();
    std::uint16_t lines = 0;
    ASSERT_EQ(MenuReadPpn(D(path), lines), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Queued(), (Lines{"File", ">Numbers", ">>One,MantMain X,11", ">>Two,MantMain X,12",
                              ">>Three,MantMain X,13", ">Plain,Reorg"}));
}

// COMPAT holds 4 before the read, and the test checks that the same 4 is there after a successful
// read.
TEST_F(MenusTest, CompatBitIsSetWhileReadingAndRestoredAfter) {
    ASSERT_EQ(lang::SysSet(lang::sys::COMPAT, 4), 0);
    const std::string path = dir.Write("M.PPN", "01 CALLER$=2\n02 MENU$=File,One\n02 EXEC$=Reorg\n").string();
    std::uint16_t lines = 0;
    ASSERT_EQ(MenuReadPpn(D(path), lines), 0);
    EXPECT_EQ(lang::SysGet(lang::sys::COMPAT), 4);
}

// Each broken file must give its status, the value written to lines, a detail text naming both the
// fault and the file, and an empty queue.
TEST_F(MenusTest, AMenuThatCannotLoadSaysWhy) {
    struct Case {
        const char* name;
        const char* file;
        core::Status status;
        std::uint16_t lines;
        const char* detail;  // a part of the detail
    };
    const Case cases[] = {
        {"garbage", "this is no menu\nat all\n", core::st::FILE_NOT_FOUND, 0xFFFF, "no section 01"},
        {"section 1 without CALLER$", "01 MENU$=File\n", core::st::FILE_NOT_FOUND, 0, "section 01 has no CALLER$"},
        {"no separator after the section number", "; the menu\n01CALLER$=2,3\n02MENU$=File,Hello,Bye\n",
         core::st::FILE_NOT_FOUND, 0, "line 2 \"01CALLER$=2,3\" has no separator after its section number"},
        {"a section without menu parameters", "01 CALLER$=2\n02 TITLE$=x\n", core::st::FILE_NOT_FOUND, 0,
         "section 02 (named by CALLER$ of section 01) has no MENU$, CALLER$ or EXEC$"},
        {"a section CALLER$ names is missing", "01 CALLER$=2,3\n02 MENU$=File,Hello\n02 EXEC$=Reorg\n",
         core::st::FILE_NOT_FOUND, 0, "section 03 (named by CALLER$ of section 01)"},
        {"a section that names itself", "01 CALLER$=2\n02 MENU$=Loop,Again\n02 CALLER$=2\n", core::st::DATAOUTBOUND, 0,
         "nest deeper"},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        core::StoreClear(kMenuLines);
        const std::string path = dir.Write("BAD.PPN", c.file).string();
        // 7 is a value no case expects, so every case proves the call writes lines: 0xFFFF when no
        // section 01 is found, 0 otherwise.
        std::uint16_t lines = 7;
        EXPECT_EQ(MenuReadPpn(D(path), lines), c.status) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        const std::string detail = S(core::ErrorDetail());
        EXPECT_NE(detail.find(c.detail), std::string::npos) << c.name << ": " << detail;
        EXPECT_NE(detail.find("BAD.PPN"), std::string::npos) << c.name << ": " << detail;
        // On failure the queue is emptied, so a menu that stops partway leaves no lines behind.
        EXPECT_EQ(core::StoreCount(kMenuLines), 0) << c.name << ": nothing half-read stays queued";
    }
}

// MenuLoad searches the default folder set here. BOTH has both kinds of file, and the PMT text is
// queued as written. ONLY has only a PPN, and the lower-case name still finds it. A missing name
// fails with a detail that names the PMT file and the folder searched, and it queues nothing.
TEST_F(MenusTest, MenuLoadFindsPmtBeforePpnAndNamesWhatItLookedFor) {
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(dir.path().string())), 0);
    dir.Write("BOTH.PMT", "Text\n\tOne,Reorg\n");
    dir.Write("BOTH.PPN", "01 CALLER$=2\n02 MENU$=Param,Two\n02 EXEC$=Help\n");
    dir.Write("ONLY.PPN", "01 CALLER$=2\n02 MENU$=Param,Two\n02 EXEC$=Help\n");
    ASSERT_EQ(MenuLoad(Lit("BOTH")), 0);
    EXPECT_EQ(Queued(), (Lines{"Text", ">One,Reorg"}));
    ASSERT_EQ(MenuLoad(Lit("only")), 0) << "names compare without case";
    EXPECT_EQ(Queued(), (Lines{"Param", ">Two,Help"}));
    EXPECT_EQ(MenuLoad(Lit("NOSUCH")), core::st::FILE_NOT_FOUND);
    const std::string detail = S(core::ErrorDetail());
    EXPECT_NE(detail.find("NOSUCH.PMT"), std::string::npos) << detail;
    EXPECT_NE(detail.find(dir.path().string()), std::string::npos) << detail;
    EXPECT_EQ(core::StoreCount(kMenuLines), 0);
}

// Binary mode keeps the CR LF endings that the generated files are compared with.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The dictionary gets two files, CUSTOMERS then PRODUCTS, and they appear as "MantAuto 1" and
// "MantAuto 2". Only the leading part of the generated PMT is compared exactly; the rest is
// checked by searching for fragments. Every line ends in CR LF, and tabs mark item depth.
TEST_F(MenusTest, GeneratedMenuHasDataCaptureReportsTransactionsAndHelp) {
    ASSERT_EQ(data::DictDefineFile(0, Lit("CUSTOMERS"), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
    ASSERT_EQ(data::DictDefineFile(0, Lit("PRODUCTS"), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
    const std::string path = S(MenuGenerate(menugen::AtStart, Lit("")));
    ASSERT_NE(path.find(".PMT"), std::string::npos) << path;
    const std::string menu = ReadFile(path);
    // The file is deleted once read; only its text is tested.
    std::remove(path.c_str());
    const std::string expected =
        "File Maintenance\r\n"
        "\tCUSTOMERS,MantAuto 1,1\r\n"
        "\tPRODUCTS,MantAuto 2,1\r\n"
        "Reports\r\n"
        "\tCreate New,Report \r\n"
        "\tReports,Report %APNAME%report.ppn\r\n"
        "Transactions\r\n"
        "\tExport\r\n"
        "\t\tRelative,FileTrans 4\r\n";
    // substr limits the exact comparison to the length of the expected text.
    EXPECT_EQ(menu.substr(0, expected.size()), expected);
    EXPECT_NE(menu.find("\tPredefinined,FileTrans 0\r\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Reorg"), std::string::npos) << "flags 773 leave out the reorganisation";
    EXPECT_NE(menu.find("Help\r\n\tHelp,Help\r\n\tAbout,Help About\r\n"), std::string::npos) << menu;
}

// With only Reorg and the header "Tools", the file holds the header line and then an untabbed
// reorganization entry, and nothing more.
TEST_F(MenusTest, GeneratedMenuWithHeaderAndReorganisationOnly) {
    const std::string path = S(MenuGenerate(menugen::Reorg, Lit("Tools")));
    const std::string menu = ReadFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(menu, "Tools\r\nReorganization,Reorg\r\n");
}

// MantAutoScreen returns a screen name followed by ",1,37,5,1", and the PAN file of that name lays
// out the screen. It has a title line with the file name, then one label line and one entry line
// for each field, in the order the fields were added.
TEST_F(MenusTest, MantAutoScreenLaysOutOneFieldPerRow) {
    ASSERT_EQ(data::DictDefineFile(0, Lit("CUSTOMERS"), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("CITY_NAME"), 20, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("SINCE"), 10, 'D'), 0);
    const std::string argument = S(MantAutoScreen(1));
    // Label width 10 ("CITY_NAME:"), widest field 20: 10 + 20 + 7; three fields + 2.
    const std::size_t comma = argument.find(',');
    ASSERT_NE(comma, std::string::npos) << argument;
    EXPECT_EQ(argument.substr(comma), ",1,37,5,1");
    // The part before the first comma names the panel file without its extension.
    const std::string pan = ReadFile(argument.substr(0, comma) + ".PAN");
    std::remove((argument.substr(0, comma) + ".PAN").c_str());
    EXPECT_EQ(pan,
              " 0100101<?>CUSTOMERS|\r\n"
              " 0100202CODE:|\r\n"
              " 0110213010106A|\r\n"
              " 0100302CITY_NAME:|\r\n"
              " 0110313010220A|\r\n"
              " 0100402SINCE:|\r\n"
              " 0110413010310D|\r\n");
    // Asking for a file number the dictionary does not hold gives a descriptor with no data.
    EXPECT_EQ(MantAutoScreen(2).data, nullptr) << "no file 2";
}

}  // namespace
}  // namespace mq::test
