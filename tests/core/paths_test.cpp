// Paths: joining, parts, resolving, case-insensitive lookup, folders, temporary names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;
namespace fs = std::filesystem;

// Fixture with no members of its own, so each test below runs with the setup and teardown of
// test::CoreTest.
class PathsTest : public test::CoreTest {};

// One table row: a label printed on failure, a deferred call that produces a descriptor, and the
// text S is expected to render for it.
struct Case {
    std::string what;
    // Kept as a function so the call runs inside the AreaGuard of RunCases rather than when the
    // table is built, which keeps each result's area space scoped to its own check.
    std::function<StrDesc()> op;
    std::string expected;  // "<error N>" for an error descriptor
};

// Runs every row in order and compares the rendered result; a failing row is reported with its
// label and does not stop the rows after it.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The guard releases whatever the call and S pushed to the string area when the iteration
        // ends, so the rows do not pile up area entries.
        AreaGuard g;
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
}

// The rows show PathJoin turning backslashes into forward slashes on both inputs, putting exactly
// one separator between the parts whichever side supplies it, and passing an error descriptor in
// the folder through unchanged.
TEST_F(PathsTest, JoinAdaptsSeparatorsAndInsertsOne) {
    // 380 characters, "/" and "abc" make 384, which is refused with error 163; with "ab" the
    // 383-character result is accepted, so a joined path may be at most 383 long.
    const std::string long_folder(380, 'f');
    RunCases({
        {"backslash folder", [] { return PathJoin(Lit("C:\\A"), Lit("B")); }, "C:/A/B"},
        {"empty folder", [] { return PathJoin(Lit(""), Lit("x.txt")); }, "x.txt"},
        {"folder ends with separator", [] { return PathJoin(Lit("a\\"), Lit("b")); }, "a/b"},
        {"name starts with separator", [] { return PathJoin(Lit("a"), Lit("\\b")); }, "a/b"},
        {"both sides converted", [] { return PathJoin(Lit("a\\b"), Lit("c\\d")); }, "a/b/c/d"},
        {"empty name", [] { return PathJoin(Lit("a"), Lit("")); }, "a/"},
        {"result of 384 refused", [&] { return PathJoin(D(long_folder), Lit("abc")); }, "<error 163>"},
        {"result of 383 accepted", [&] { return PathJoin(D(long_folder), Lit("ab")); },
         long_folder + "/ab"},
        {"error travels", [] { return PathJoin(StrError(147), Lit("x")); }, "<error 147>"},
    });
}

// Part flags combine by addition; the output lists the pieces in drive, folder, name, extension
// order with forward slashes, and the full stop before the extension appears only when name and
// extension are both requested.
TEST_F(PathsTest, PartsInAnyCombination) {
    // Backslash path with a drive used by the first eight rows; 15 in the "all" row returns the
    // whole path with its separators converted.
    const StrDesc full = Lit("C:\\DIR\\SUB\\FILE.TXT");
    RunCases({
        {"drive", [&] { return PathPart(full, part::Drive); }, "C:"},
        {"folder", [&] { return PathPart(full, part::Folder); }, "/DIR/SUB"},
        {"name", [&] { return PathPart(full, part::Name); }, "FILE"},
        {"extension alone has no full stop", [&] { return PathPart(full, part::Extension); }, "TXT"},
        {"name and extension", [&] { return PathPart(full, part::Name + part::Extension); }, "FILE.TXT"},
        {"folder and name", [&] { return PathPart(full, part::Folder + part::Name); }, "/DIR/SUB/FILE"},
        {"drive and folder", [&] { return PathPart(full, part::Drive + part::Folder); }, "C:/DIR/SUB"},
        {"all", [&] { return PathPart(full, 15); }, "C:/DIR/SUB/FILE.TXT"},
        {"linux path has no drive", [] { return PathPart(Lit("/srv/app/x.pan"), part::Drive); }, ""},
        {"root folder", [] { return PathPart(Lit("/x.pan"), part::Folder); }, "/"},
        {"root folder and name", [] { return PathPart(Lit("/x.pan"), part::Folder + part::Name); }, "/x"},
        {"no folder", [] { return PathPart(Lit("x.pan"), part::Folder + part::Name); }, "x"},
        {"last full stop", [] { return PathPart(Lit("a.b.c"), part::Extension); }, "c"},
        {"dot in folder only", [] { return PathPart(Lit("a.d/name"), part::Name + part::Extension); }, "name"},
        {"no extension combined", [] { return PathPart(Lit("noext"), part::Name + part::Extension); }, "noext"},
        {"relative folder", [] { return PathPart(Lit("a/b/c.d"), part::Folder); }, "a/b"},
    });
}

// PathWithType appends an upper-case extension chosen by type number, with types 4 and 5 both
// giving DAT and 0 and 15 refused with error 163; WorkExtension gives an empty text for 0 and 6,
// and 128 added to 4 gives lower-case "tmp".
TEST_F(PathsTest, DefinitionAndWorkFileTypes) {
    RunCases({
        {"screen", [] { return PathWithType(Lit("CLI"), ftype::Screen); }, "CLI.PAN"},
        {"data 4", [] { return PathWithType(Lit("XYDICC"), 4); }, "XYDICC.DAT"},
        {"dictionary 5", [] { return PathWithType(Lit("XYDICC"), 5); }, "XYDICC.DAT"},
        {"last type", [] { return PathWithType(Lit("a"), ftype::Config); }, "a.CFG"},
        {"first type", [] { return PathWithType(Lit("m\\a"), ftype::Menu); }, "m/a.PPN"},
        {"index 0", [] { return PathWithType(Lit("a"), 0); }, "<error 163>"},
        {"index 15", [] { return PathWithType(Lit("a"), 15); }, "<error 163>"},
        {"work none", [] { return WorkExtension(0); }, ""},
        {"work FD", [] { return WorkExtension(1); }, "FD"},
        {"work NDX", [] { return WorkExtension(3); }, "NDX"},
        {"work TXT", [] { return WorkExtension(5); }, "TXT"},
        {"work lower tmp", [] { return WorkExtension(128 + 4); }, "tmp"},
        {"work beyond", [] { return WorkExtension(6); }, ""},
    });
}

// Each leading ".." drops one trailing folder from the base and "." segments vanish, but the root
// slash and a drive stay even when more ".." remain; a ".." after an ordinary name, as in B/../C,
// is copied as written.
TEST_F(PathsTest, ResolveRemovesOneFolderPerDotDot) {
    // Traced: base C:\A\B with ..\..\X drops B and then A, leaving C:, and appending X gives C:/X.
    RunCases({
        {"drive example", [] { return PathResolve(Lit("C:\\A\\B"), Lit("..\\..\\X")); }, "C:/X"},
        {"one level", [] { return PathResolve(Lit("/A/B"), Lit("../C")); }, "/A/C"},
        {"trailing separator on base", [] { return PathResolve(Lit("/A/B/"), Lit("../X")); }, "/A/X"},
        {"root is kept", [] { return PathResolve(Lit("/A"), Lit("../../X")); }, "/X"},
        {"drive is kept", [] { return PathResolve(Lit("C:\\A"), Lit("..\\..\\..\\X")); }, "C:/X"},
        {"relative base runs out", [] { return PathResolve(Lit("A"), Lit("../X")); }, "X"},
        {"dot segments removed", [] { return PathResolve(Lit("/A/B"), Lit(".\\C\\.\\D")); }, "/A/B/C/D"},
        {"bare dot dot", [] { return PathResolve(Lit("/A/B"), Lit("..")); }, "/A"},
        {"data folder", [] { return PathResolve(Lit("/srv/app/docs"), Lit("..\\data")); }, "/srv/app/data"},
        {"inner dot dot left alone", [] { return PathResolve(Lit("/A"), Lit("B/../C")); }, "/A/B/../C"},
    });
}

// PathLocate matches each existing component without regard to case and returns the names as
// stored on disk; from the first component that does not exist, the rest is kept as typed.
TEST_F(PathsTest, LocateFindsNamesWithoutCase) {
    test::TempDir dir;
    dir.Write("Sub/File.TXT", "x");
    dir.Write("two/a.txt", "1");
    // two/ now holds a.txt and A.TXT; an exact match wins, and otherwise the first match in byte
    // order is returned, which is A.TXT because 'A' sorts before 'a'.
    dir.Write("two/A.TXT", "2");
    const std::string root = dir.path().string();
    RunCases({
        {"exact", [&] { return PathLocate(D(root + "/Sub/File.TXT")); }, root + "/Sub/File.TXT"},
        {"other case", [&] { return PathLocate(D(root + "/sub/file.txt")); }, root + "/Sub/File.TXT"},
        {"backslashes", [&] { return PathLocate(D(root + "\\SUB\\FILE.txt")); }, root + "/Sub/File.TXT"},
        {"new file in existing folder", [&] { return PathLocate(D(root + "/SUB/new.txt")); },
         root + "/Sub/new.txt"},
        {"missing folder kept as written", [&] { return PathLocate(D(root + "/Nope/x/y")); },
         root + "/Nope/x/y"},
        {"exact wins over others", [&] { return PathLocate(D(root + "/two/a.txt")); }, root + "/two/a.txt"},
        {"first in byte order", [&] { return PathLocate(D(root + "/two/a.TXT")); }, root + "/two/A.TXT"},
        {"too long", [] { return PathLocate(D(std::string(384, 'a'))); }, "<error 163>"},
    });
    // PathExists finds Sub/File.TXT through SUB/file.TXT by the same case-free lookup, while
    // other.TXT matches nothing in any case.
    EXPECT_TRUE(PathExists(D(root + "/SUB/file.TXT")));
    EXPECT_FALSE(PathExists(D(root + "/SUB/other.TXT")));
}

// FolderCreate makes every missing folder along the path, accepts a folder that already exists,
// reuses a parent that exists under another case, and refuses a name with no folder part.
TEST_F(PathsTest, FolderCreateMakesParentsAndRefusesBareNames) {
    test::TempDir dir;
    // Backslashes are converted, so this creates x/y/z inside the temporary folder.
    const std::string deep = dir.path().string() + "\\x\\y\\z";
    EXPECT_EQ(FolderCreate(D(deep)), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "x" / "y" / "z"));
    EXPECT_EQ(FolderCreate(D(deep)), 0) << "an existing folder is fine";
    // A parent that exists in another case is used, not duplicated.
    EXPECT_EQ(FolderCreate(D(dir.path().string() + "/X/Y/w")), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "x" / "y" / "w"));
    // X and Y matched the existing x and y, so only w was created and no upper-case X appeared
    // next to x.
    EXPECT_FALSE(fs::exists(dir.path() / "X"));

    // A bare name fails with BADINPUTDATA, stores the Streams module in the high 16 bits of the
    // status word with the code below it, and keeps the name as the error detail.
    EXPECT_EQ(FolderCreate(Lit("plainname")), st::BADINPUTDATA);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::BADINPUTDATA);
    EXPECT_EQ(S(ErrorDetail()), "plainname");
    // The register keeps its first error until cleared, so clearing here lets the next failure be
    // recorded on its own.
    ClearLastError();
    // A 384-character last component makes the path too long and gives the same BADINPUTDATA.
    EXPECT_EQ(FolderCreate(D(dir.path().string() + "/" + std::string(384, 'n'))), st::BADINPUTDATA);
    // A file in the way cannot become a folder.
    dir.Write("file", "");
    // "file" exists as a plain file, so a folder beneath it cannot be created and the result is
    // FILE_IO, not BADINPUTDATA.
    EXPECT_EQ(FolderCreate(D(dir.path().string() + "/file/sub")), st::FILE_IO);
}

// TempName returns a name in the current folder with one full stop before the given extension and
// does not create the file; TempPath gives a name in the folder held in TEMP.
TEST_F(PathsTest, TemporaryNamesHaveOneFullStopAndAFreshFile) {
    test::TempDir dir;
    const fs::path old = fs::current_path();
    // Working inside the temporary folder lets parent_path be compared with current_path and keeps
    // any generated names out of the real working folder.
    ASSERT_EQ(ChangeFolder(D(dir.path().string())), 0);
    {
        AreaGuard g;
        const std::string a = S(TempName(Lit("TMP")));
        const std::string b = S(TempName(Lit(".TMP")));
        const fs::path pa(a);
        EXPECT_EQ(pa.parent_path(), fs::current_path()) << a;
        EXPECT_EQ(pa.extension(), ".TMP") << a;
        EXPECT_EQ(pa.stem().string().find('.'), std::string::npos) << a;
        EXPECT_NE(a, b);
        EXPECT_EQ(fs::path(b).extension(), ".TMP") << "a leading full stop is not doubled";
        EXPECT_FALSE(fs::exists(pa));
        // An empty extension gives a name with no extension at all, not one ending in a full stop.
        EXPECT_EQ(fs::path(S(TempName(Lit("")))).extension(), "") << "no extension, no full stop";
    }
    // Restores the working folder so later tests resolve relative names as before.
    fs::current_path(old);

    test::TempDir temp;
    // The final 1 overwrites any TEMP already set, so TempPath has to use this folder.
    ASSERT_EQ(setenv("TEMP", temp.path().c_str(), 1), 0);
    {
        AreaGuard g;
        const fs::path p(S(TempPath(Lit("txt"))));
        EXPECT_EQ(p.parent_path(), temp.path());
        EXPECT_EQ(p.extension(), ".txt");
    }
    // Removes TEMP again so it does not carry over into later tests in the same process.
    unsetenv("TEMP");
}

// ChangeFolder resolves its target without case, and CurrentFolder then reports the folder under
// its stored name.
TEST_F(PathsTest, CurrentFolderFollowsChangesInAnyCase) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Work");
    const fs::path old = fs::current_path();
    ASSERT_EQ(ChangeFolder(D(dir.path().string() + "\\WORK")), 0);
    {
        AreaGuard g;
        // canonical gives the absolute path with links resolved, the form CurrentFolder is
        // expected to return here.
        EXPECT_EQ(fs::path(S(CurrentFolder())), fs::canonical(dir.path() / "Work"));
    }
    // A missing target returns FILE_NOT_FOUND and records it under the Streams module.
    EXPECT_EQ(ChangeFolder(D(dir.path().string() + "/missing")), st::FILE_NOT_FOUND);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::FILE_NOT_FOUND);
    // Restores the working folder for the tests that follow.
    fs::current_path(old);
}

}  // namespace
}  // namespace mq::core
