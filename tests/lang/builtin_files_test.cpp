// Built-in functions on disk files and streams: READ$, WRITE, FILESEL's
// stream forms, FN#FLEN of a disk file, file dates and times, EXEC$ and
// WRITE on configuration files, and FN$FLDS with a presentation format.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <utime.h>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/lang_services.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

// Runs one expression and encodes the outcome as text: "S:" and the string, "N:" and the number
// printed at the current precision (empty text shown as 0), or "E:" and the status. The guard
// drops what the evaluation left on the string area.
std::string Eval(const std::string& text) {
    core::AreaGuard guard;
    const Status c = Evaluate(D(text));
    if (c == ev::String) return "S:" + S(core::AreaTop());
    if (c != ev::Number) return "E:" + std::to_string(c);
    Num n = 0;
    if (NumFromDesc(core::AreaTop(), &n)) return "bad number";
    const std::string t = S(NumToText(n, Precision()));
    return "N:" + (t.empty() ? std::string("0") : t);
}

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Case {
    std::string text;
    std::string expected;
};

// Each case runs after the previous one, so streams opened into variables
// stay usable by later cases.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Cleared before each case so an error detail left by an earlier case cannot affect this
        // one.
        core::ClearLastError();
        EXPECT_EQ(Eval(c.text), c.expected) << "expression: " << c.text;
    }
}

// Each test gets its own temporary folder, set as the default folder, so '%APPPATH_DEFAULT%' in a
// file name resolves there.
class BuiltinFilesTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        folder_ = dir_.path().string();
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(folder_)), 0);
    }
    // A quoted path below the temporary folder, for use inside expressions.
    std::string Q(const std::string& name) const { return "'" + folder_ + "/" + name + "'"; }

    test::TempDir dir_;
    std::string folder_;
};

TEST_F(BuiltinFilesTest, ReadWholeFilesByName) {
    dir_.Write("a.txt", "line1\r\nline2\nend");
    dir_.Write("Mixed.TXT", "case");
    // The arguments are name, offset and length. "line1\r\n" is 7 bytes, so offset 7 starts
    // "line2". "line2\n" ends at 13, so offset 15 is the final 'd'. An offset past the end gives
    // empty text, not an error.
    RunCases({
        {"READ$(" + Q("a.txt") + ")", "S:line1\r\nline2\nend"},
        {"READ$(" + Q("a.txt") + ";7;5)", "S:line2"},
        {"READ$(" + Q("a.txt") + ";15)", "S:d"},
        {"READ$(" + Q("a.txt") + ";100)", "S:"},
        {"READ$('%APPPATH_DEFAULT%/a.txt';0;5)", "S:line1"},  // placeholders in the name
        {"READ$(" + Q("mixed.txt") + ")", "S:case"},           // found without case
        {"READ$(" + Q("missing.txt") + ")", "E:164"},
        {"READ$(" + Q("a.txt") + ";-1)", "E:163"},
        {"READ$('')", "E:163"},
        {"READ$(" + Q("a.txt") + ";0;5;1)", "E:147"},
    });
}

TEST_F(BuiltinFilesTest, StreamsOpenReadAndClose) {
    dir_.Write("s.txt", "one\r\ntwo\nthree");
    // FILESEL with mode 8 opens an existing file and returns handle 3 here. READ$ on a handle
    // returns one line at a time and accepts both "\r\n" and "\n" endings. Offset 5 skips
    // "one\r\n". The empty offset continues at byte 8, after that read, so two bytes give "\nt".
    RunCases({
        {"H=FILESEL(" + Q("s.txt") + ";8)", "N:3"},
        {"READ$(H)", "S:one"},
        {"READ$(H)", "S:two"},
        {"READ$(H)", "S:three"},
        {"READ$(H)", "E:130"},     // past the end
        {"READ$(H;5;3)", "S:two"},  // bytes at a position
        {"READ$(H;;2)", "S:\nt"},   // from where the stream is
        {"FILESEL(H)", "N:0"},
        {"FILESEL(H)", "E:151"},   // closed already
        {"READ$(H)", "E:151"},
        {"READ$(40)", "E:151"},
        {"READ$(-1)", "E:151"},
        {"FILESEL(" + Q("none.txt") + ";8)", "E:164"},  // no update: never created
        {"FILESEL('';1)", "E:163"},
    });
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "none.txt"));
}

TEST_F(BuiltinFilesTest, WriteToFilesAndStreams) {
    const auto file = dir_.path() / "w.txt";
    // Position -3 rewrites the file, -1 appends and a non-negative position overwrites at that
    // offset: "abc" then "def" then 'X' at 1 gives "aXcdef".
    RunCases({
        {"WRITE(" + Q("w.txt") + ";-3;'abc')", "N:0"},
        {"WRITE(" + Q("w.txt") + ";-1;'def')", "N:0"},
        {"WRITE(" + Q("w.txt") + ";1;'X')", "N:0"},
    });
    EXPECT_EQ(Slurp(file), "aXcdef");
    RunCases({
        {"WRITE(" + Q("w.txt") + ";-3;'new')", "N:0"},  // rewrites: nothing of the old text stays
        {"WRITE(" + Q("w.txt") + ";-4;'x')", "E:163"},
        {"WRITE(" + Q("w.txt") + ";0)", "E:147"},
        {"WRITE(" + Q("w.txt") + ";-2;'A=1')", "E:148"},  // configuration files need the shell
    });
    EXPECT_EQ(Slurp(file), "new");
    // Mode 1 creates the file. Offset 0 overwrites 'o' with 'O', and the number is appended as the
    // text "12", giving "One12".
    RunCases({
        {"H=FILESEL(" + Q("created.txt") + ";1)", "N:3"},  // update mode creates the file
        {"WRITE(H;-1;'one')", "N:0"},
        {"WRITE(H;0;'O')", "N:0"},
        {"WRITE(H;-1;12)", "N:0"},  // a number is written as its text
        {"FILESEL(H)", "N:0"},
        {"WRITE(H;-1;'late')", "E:151"},
    });
    EXPECT_EQ(Slurp(dir_.path() / "created.txt"), "One12");
}

// Every non-negative position of READ$ and WRITE is an offset, 65534 and
// 65535 included, on files larger and smaller than 64 KB, by name and on
// streams. The expected contents follow from applying each write at its
// offset (a write past the end leaves a gap of zero bytes).
TEST_F(BuiltinFilesTest, PositionsAroundSixtyFourKilobytesAreOffsets) {
    std::string big(100000, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    std::string small(1000, 's');
    dir_.Write("big.dat", big);
    dir_.Write("small.dat", small);
    std::vector<Case> reads;
    // Reads at and just around 65535 must act as plain offsets. small.dat has only 1000 bytes, so
    // these reads give empty text.
    for (const std::size_t at : {65534u, 65535u, 65536u}) {
        const std::string pos = std::to_string(at);
        reads.push_back({"READ$(" + Q("big.dat") + ";" + pos + ";8)", "S:" + big.substr(at, 8)});
        reads.push_back({"READ$(" + Q("big.dat") + ";" + pos + ")", "S:" + big.substr(at)});
        reads.push_back({"READ$(" + Q("small.dat") + ";" + pos + ";8)", "S:"});
    }
    reads.push_back({"READ$(" + Q("big.dat") + ")", "E:146"});  // the whole file is over 65,535 bytes
    reads.push_back({"H=FILESEL(" + Q("big.dat") + ";8)", "N:3"});
    reads.push_back({"READ$(H;65535;4)", "S:" + big.substr(65535, 4)});
    reads.push_back({"READ$(H;65534;4)", "S:" + big.substr(65534, 4)});
    reads.push_back({"FILESEL(H)", "N:0"});
    RunCases(reads);

    std::vector<Case> writes;
    // Each write is also applied to an in-memory model: it is widened with zero bytes when the
    // write reaches past its end, then overwritten, so the final file must equal the model byte
    // for byte.
    auto write_at = [&](std::string& model, const char* file, std::size_t at, const std::string& text) {
        writes.push_back({"WRITE(" + Q(file) + ";" + std::to_string(at) + ";'" + text + "')", "N:0"});
        if (model.size() < at + text.size()) model.resize(at + text.size(), '\0');
        model.replace(at, text.size(), text);
    };
    write_at(big, "big.dat", 65534, "ZZ");
    write_at(big, "big.dat", 65535, "Y");
    write_at(big, "big.dat", 65536, "XW");
    // The write at 65535 grows small.dat from 1000 bytes to 65536, with zero bytes from 1000 up to
    // 65534. The later write at 65534 fills one of those zeros.
    write_at(small, "small.dat", 65535, "Q");
    write_at(small, "small.dat", 65534, "P");
    writes.push_back({"H=FILESEL(" + Q("big.dat") + ";1)", "N:3"});
    writes.push_back({"WRITE(H;65535;'S')", "N:0"});
    writes.push_back({"FILESEL(H)", "N:0"});
    // The stream write at 65535 replaces the 'Y' written by name earlier, so the model is patched
    // the same way.
    big[65535] = 'S';
    RunCases(writes);
    EXPECT_EQ(Slurp(dir_.path() / "big.dat"), big);
    EXPECT_EQ(Slurp(dir_.path() / "small.dat"), small);
    EXPECT_EQ(small.size(), 65536u);
    // The documented negative positions keep their meaning.
    RunCases({
        {"WRITE(" + Q("small.dat") + ";-3;'new')", "N:0"},
        {"WRITE(" + Q("small.dat") + ";-1;'!')", "N:0"},
    });
    // -3 rewrites the 65536-byte file to "new", and -1 then appends "!".
    EXPECT_EQ(Slurp(dir_.path() / "small.dat"), "new!");
}

TEST_F(BuiltinFilesTest, FileLengthOfDiskFilesAndStructures) {
    dir_.Write("len.dat", std::string(1234, 'x'));
    // A name that is not a disk file falls through to the file-structure lookup, which answers 148
    // while no service is registered. A number argument is a type error.
    RunCases({
        {"FN#FLEN(" + Q("len.dat") + ")", "N:1234"},
        {"FN#FLEN('%APPPATH_DEFAULT%/LEN.DAT')", "N:1234"},
        {"FN#FLEN('CLI')", "E:148"},  // may be a file structure: its layer is missing
        {"FN#FLEN(5)", "E:128"},
    });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // The fake answers only for "CLI" and pushes 42. The cases after it show that disk files
        // are still measured directly and a missing file still gives 164.
        s.functions[fn::FLen] = [](std::uint16_t, const ArgValue* args, std::uint16_t) -> Status {
            if (args[0].value.view() != "CLI") return core::st::BADINPUTDATA;
            Num n = 0;
            (void)NumFromInteger(42, Precision(), &n);
            return core::StrCheck(NumPush(n)) ? core::st::OUTOFMEMORY : ev::Number;
        };
    });
    RunCases({
        {"FN#FLEN('CLI')", "N:42"},
        {"FN#FLEN(" + Q("len.dat") + ")", "N:1234"},
        {"FN#FLEN(" + Q("missing.dat") + ")", "E:164"},
    });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.functions[fn::FLen] = nullptr; });
}

TEST_F(BuiltinFilesTest, DateAndTimeOfAFile) {
    const auto file = dir_.Write("t.txt", "x");
    // 2024-03-15 10:20:30 local time.
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean 2024 and March. tm_isdst
    // -1 lets mktime decide daylight saving.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    const utimbuf times{when, when};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    // TIME$ and FN$DATE on a file need the format services. Formats 128, 129 and 130 give the file
    // time as hhmmss, hh:mm:ss and hh:mm, and the date forms are compared with conversions of the
    // date text.
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = &data::LangFormats(); });
    RunCases({
        {"TIME$(" + Q("t.txt") + ";128)", "S:102030"},
        {"TIME$(" + Q("t.txt") + ";129)", "S:10:20:30"},
        {"TIME$(" + Q("t.txt") + ";130)", "S:10:20"},
        {"FN$DATE(" + Q("t.txt") + ";129)==FN$DATE('20240315';1)", "N:1"},
        {"FN$DATE(" + Q("t.txt") + ";130)==FN$DATE('20240315';2)", "N:1"},
        {"FN$DATE(" + Q("t.txt") + ";130)==FN$DATE('20240316';2)", "N:0"},
        {"TIME$(" + Q("missing.txt") + ";128)", "E:164"},
        {"FN$DATE(" + Q("missing.txt") + ";128)", "E:164"},
    });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = nullptr; });
}

TEST_F(BuiltinFilesTest, AGateCanRefuseFileAccess) {
    dir_.Write("g.txt", "gated");
    // Static so the captureless gate lambda can record into it.
    static std::string seen;
    seen.clear();
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        s.file_gate = [](StrDesc name, std::uint16_t slot, bool write) -> Status {
            seen += std::string(name.view()) + "#" + std::to_string(slot) + (write ? "w;" : "r;");
            return core::st::PERMISSION_DENIED;
        };
    });
    const std::string k = std::to_string(core::kNone);
    const std::string path = folder_ + "/g.txt";
    RunCases({
        {"READ$(" + Q("g.txt") + ")", "E:175"},
        {"READ$(0)", "E:175"},  // never waits on the terminal
        {"WRITE(" + Q("g.txt") + ";-3;'x')", "E:175"},
        {"WRITE(1;-1;'x')", "E:175"},
        {"FILESEL(" + Q("g.txt") + ";8)", "E:175"},
        {"FN#FLEN(" + Q("g.txt") + ")", "E:175"},
        {"TIME$(" + Q("g.txt") + ";128)", "E:175"},
    });
    // Calls by name pass the full resolved path with slot kNone, and calls on streams pass an
    // empty name with the stream number. FILESEL with mode 8 is checked as a write, and the
    // terminal stream 0 is refused before any read.
    EXPECT_EQ(seen, path + "#" + k + "r;#0r;" + path + "#" + k + "w;#1w;" + path + "#" + k + "w;" + path + "#" + k +
                        "r;" + path + "#" + k + "r;");
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.file_gate = nullptr; });
    // The refused writes left the file unchanged, and once the gate is cleared a read works again.
    EXPECT_EQ(Slurp(dir_.path() / "g.txt"), "gated");
    RunCases({{"READ$(" + Q("g.txt") + ")", "S:gated"}});
}

// Fakes of the shell's configuration services, recording their calls.
std::string g_calls;
// Returned by both fakes, so a test can make the shell calls fail with any status.
Status g_run_status = 0;

TEST_F(BuiltinFilesTest, ConfigurationFilesThroughTheShell) {
    // Without the configuration services, EXEC$ of a configuration file answers 148, and the error
    // detail names the function.
    RunCases({{"EXEC$('setup.cfg')", "E:148"}});
    EXPECT_EQ(S(core::ErrorDetail()).substr(0, 7), "EXEC$()");
    static constexpr ConfigServices kFake = {
        [](StrDesc pattern, std::uint16_t flags) -> Status {
            g_calls += "run " + std::string(pattern.view()) + " " + std::to_string(flags) + ";";
            return g_run_status;
        },
        [](StrDesc file, StrDesc items) -> Status {
            g_calls += "merge " + std::string(file.view()) + " " + std::string(items.view()) + ";";
            return g_run_status;
        },
    };
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.config = &kFake; });
    g_calls.clear();
    g_run_status = 0;
    RunCases({
        {"EXEC$('setup.cfg')", "S:"},
        {"WRITE('%APPPATH_DEFAULT%/u.dat';-2;'A=2,B$=X$')", "N:0"},
    });
    // EXEC$ calls the run service with flags 1. WRITE at -2 calls merge with the placeholder
    // expanded to the full path.
    EXPECT_EQ(g_calls, "run setup.cfg 1;merge " + folder_ + "/u.dat A=2,B$=X$;");
    g_run_status = core::st::FILE_NOT_FOUND;
    // A failing status from the fakes is returned unchanged as the expression's error.
    RunCases({
        {"EXEC$('missing.cfg')", "E:164"},
        {"WRITE('u.dat';-2;'A=2')", "E:164"},
    });
    g_run_status = 0;
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.config = nullptr; });
}

TEST_F(BuiltinFilesTest, FieldTextInAPresentationFormat) {
    ASSERT_EQ(VarAssign(Lit("V$"), Lit("plain")), 0);
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // Registered without field_text, so a bare field reference with no format still answers
        // 148. Format 0 reads the raw stored value through field_read, and a variable ignores the
        // format. A text format is a type error.
        s.field_read = [](StrDesc, char* type) -> Status {
                *type = 'A';
                return core::AreaPush(Lit("stored"));
            };
        s.field_write = nullptr;
    });
    RunCases({
        {"FN$FLDS(NAME{CLI})", "E:148"},  // the display form needs the record layer
        {"FN$FLDS(NAME{CLI};0)", "S:stored"},
        {"FN$FLDS(V$;2)", "S:plain"},  // the format applies to field references only
        {"FN$FLDS(V$;'x')", "E:128"},
    });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // Echoes the reference and the format. The first case shows the default format is 1, and
        // the format argument may be any numeric expression.
        s.field_text = [](StrDesc reference, std::int64_t format) -> Status {
            const std::string text = std::string(reference.view()) + "/" + std::to_string(format);
            return core::AreaPush(D(text)) ? core::st::OUTOFMEMORY : ev::String;
        };
    });
    RunCases({
        {"FN$FLDS(NAME{CLI})", "S:NAME{CLI}/1"},
        {"FN$FLDS(NAME{CLI};2)", "S:NAME{CLI}/2"},
        {"FN$FLDS(NAME{CLI};1+2)", "S:NAME{CLI}/3"},
        {"FN$FLDS(NAME{CLI}+'!')", "S:stored!"},  // an expression, not a reference
        {"FN$FLDS(V$)", "S:plain"},
    });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.field_text = nullptr; });
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.field_read = nullptr; s.field_write = nullptr; });
}

}  // namespace
}  // namespace mq::lang
