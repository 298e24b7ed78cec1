// Streams, whole-file operations, file finds and classed line loading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Every test gets its own temporary folder; Path builds a full name inside it and Content reads a
// file back as raw bytes.
class StreamsTest : public test::CoreTest {
protected:
    test::TempDir dir;
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
    std::string Content(const std::string& name) const {
        std::ifstream in(dir.path() / name, std::ios::binary);
        // istreambuf_iterator on a binary stream returns every byte untranslated, so CR, LF and
        // NUL come back exactly as written.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// All lines of a file read with StreamReadLine.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // A failed open returns a status code instead of a slot, reported as a single "<open N>" line.
    const std::uint16_t slot = StreamOpen(D(path), oflag::NoUpdate);
    if (StreamFailed(slot)) return {"<open " + std::to_string(slot) + ">"};
    // Reads until StreamReadLine returns a descriptor that is not ok; DISK_IO ends the loop
    // silently, while any other error is kept as a line so the comparison shows it.
    for (;;) {
        // One guard per line releases that line's area space once it has been copied into the
        // vector.
        AreaGuard g;
        const StrDesc line = StreamReadLine(slot);
        if (!line.ok()) {
            if (StrCheck(line) != st::DISK_IO) lines.push_back(S(line));
            break;
        }
        lines.push_back(S(line));
    }
    EXPECT_EQ(StreamClose(slot), 0);
    return lines;
}

// Each row gives a flag combination, whether the open succeeds, the code it fails with, whether
// that failure is recorded, and whether the file exists afterwards.
TEST_F(StreamsTest, OpenFlagsCreateOrRefuse) {
    struct OpenCase {
        const char* what;
        std::string name;
        std::uint16_t flags;
        bool opens;
        Status code;      // when it does not open
        bool recorded;    // the failure is in the register
        bool file_after;  // the file exists afterwards
    };
    // The 384-character row subtracts the folder and its slash so the full path is exactly 384
    // long; the NUL row uses an s literal so the embedded NUL stays in the name.
    const std::vector<OpenCase> cases = {
        {"read+update creates", "a.txt", 1, true, 0, false, true},
        {"read only never creates", "b.txt", oflag::NoUpdate, false, st::FILE_NOT_FOUND, true, false},
        {"silent failure", "c.txt", oflag::NoUpdate + oflag::Silent, false, st::FILE_NOT_FOUND, false, false},
        {"write creates", "d.txt", oflag::Write + oflag::NoUpdate, true, 0, false, true},
        {"append creates", "e.txt", oflag::Append, true, 0, false, true},
        {"missing folder", "nofolder/f.txt", 0, false, st::FILE_NOT_FOUND, true, false},
        {"384 characters", std::string(384 - dir.path().string().size() - 1, 'n'), 0, false,
         st::BADINPUTDATA, true, false},
        {"silent long name", std::string(400, 'n'), oflag::Silent, false, st::BADINPUTDATA, false, false},
        {"a folder is no file", "folder", oflag::NoUpdate, false, st::FILE_NOT_FOUND, true, true},
        {"NUL inside the name", "g.txt\0.x"s, 0, false, st::BADINPUTDATA, true, false},
    };
    // "folder" is created before the loop, so opening it read-only fails with FILE_NOT_FOUND while
    // the name still exists afterwards.
    fs::create_directories(dir.path() / "folder");
    for (const OpenCase& c : cases) {
        // The register keeps its first error, so without clearing it a row's recorded check would
        // see the previous row's failure.
        ClearLastError();
        const std::string path = Path(c.name);
        // StreamOpen returns a slot or, on failure, the status code; StreamFailed tells the two
        // apart.
        const std::uint16_t r = StreamOpen(D(path), c.flags);
        if (c.opens) {
            ASSERT_FALSE(StreamFailed(r)) << c.what << ": " << r;
            EXPECT_GE(r, kFirstFileSlot) << c.what;
            EXPECT_EQ(StreamClose(r), 0) << c.what;
        } else {
            EXPECT_EQ(r, c.code) << c.what;
            EXPECT_EQ(LastStatus(), c.recorded ? (StatusWord{mod::Streams} << 16) | c.code : 0) << c.what;
            if (c.recorded) EXPECT_EQ(S(ErrorDetail()), path) << c.what;
        }
        std::error_code ec;
        // The error_code overload makes exists return false rather than throw for a name that is
        // too long or contains a NUL.
        EXPECT_EQ(fs::exists(path, ec), c.file_after) << c.what;
    }
}

// "CON" in either case opens a console slot: flags 2 give slot 1, also with 128 added, while 0, 2
// + 8 and 4 give slot 0.
TEST_F(StreamsTest, ConsoleAndSlotLimits) {
    struct ConCase {
        const char* name;
        std::uint16_t flags;
        std::uint16_t slot;
    };
    for (const ConCase& c : std::vector<ConCase>{{"CON", 2, 1},
                                                 {"con", 2, 1},
                                                 {"CON", 2 + 128, 1},
                                                 {"CON", 0, 0},
                                                 {"CON", 2 + 8, 0},
                                                 {"CON", 4, 0}})
        EXPECT_EQ(StreamOpen(Lit(c.name), c.flags), c.slot) << c.name << " " << c.flags;
    // Closing slots 0 and 1 succeeds, yet slot 1 stays open and reports size 65535; slot 5 was
    // never opened and slot 40 lies past the last slot, so both give BADFILENUMBER.
    EXPECT_EQ(StreamClose(0), 0);
    EXPECT_EQ(StreamClose(1), 0);
    EXPECT_TRUE(StreamIsOpen(1)) << "standard streams never close";
    EXPECT_EQ(StreamSize(1), 65535u);
    EXPECT_EQ(StreamClose(5), st::BADFILENUMBER);
    EXPECT_EQ(StreamClose(40), st::BADFILENUMBER);

    // Slots 3..39: 37 files, then 168.
    std::vector<std::uint16_t> open;
    // 37 opens fill slots 3 to 39; the next open fails with DATAOUTBOUND and records it under
    // Streams.
    for (int i = 0; i < 37; ++i) {
        const std::uint16_t r = StreamOpen(D(Path("f" + std::to_string(i))), 0);
        ASSERT_FALSE(StreamFailed(r)) << i;
        open.push_back(r);
    }
    EXPECT_EQ(StreamOpen(D(Path("one-more")), 0), st::DATAOUTBOUND);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::DATAOUTBOUND);
    EXPECT_EQ(StreamClose(open[10]), 0);
    // Closing one file frees its slot, and the next open is given that same slot.
    EXPECT_EQ(StreamOpen(D(Path("one-more")), 0), open[10]) << "a freed slot is reused";
    for (std::uint16_t s : open) EXPECT_EQ(StreamClose(s), 0);
}

// CR LF, LF and CR each end a line and a last line without one is still returned; a line holding
// only the 0x1A mark is skipped, a UTF-8 byte-order mark is skipped only at the very start, and
// NUL bytes stay in the line.
TEST_F(StreamsTest, LineEndingsAndEndOfFileMark) {
    struct LineCase {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::vector<LineCase> cases = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed, last without terminator", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines", "\n\r\n\r", {"", "", ""}},
        {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"mark line skipped", "a\r\n\x1a\r\nb", {"a", "b"}},
        {"final mark skipped", "a\n\x1a", {"a"}},
        {"mark inside a line kept", "a\x1a\nb", {"a\x1a", "b"}},
        {"empty file", "", {}},
        {"NUL kept", "a\0b\n"s, {"a\0b"s}},
        {"byte-order mark skipped", "\xEF\xBB\xBF" "a\r\nb", {"a", "b"}},
        {"byte-order mark alone on its line", "\xEF\xBB\xBF\nb", {"", "b"}},
        {"byte-order mark of a file of nothing else", "\xEF\xBB\xBF", {}},
        {"byte-order mark later kept", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"part of a mark kept", "\xEF\xBB" "a\n", {"\xEF\xBB" "a"}},
    };
    // Traced: "\n\r\n\r" ends at LF, then at CR LF taken as one end, then at CR, giving three
    // empty lines, while "a\n\rb" gives a, an empty line and b because LF followed by CR is not
    // one pair.
    for (const LineCase& c : cases) {
        // The same file is rewritten for every row, so no row depends on an earlier one.
        dir.Write("lines.txt", c.content);
        EXPECT_EQ(ReadLines(Path("lines.txt")), c.lines) << c.what;
    }
}

// With kLine StreamRead returns one line but no more than the capacity, so a long line comes in
// pieces; with a count it reads that many bytes, bounded by the buffer; 65535 marks the end, and a
// position past the end gives 0.
TEST_F(StreamsTest, ReadWithPositionsAndSmallBuffers) {
    dir.Write("r.txt", "abcdef\r\nxy\nabc\nd");
    const std::uint16_t slot = StreamOpen(D(Path("r.txt")), oflag::NoUpdate);
    ASSERT_FALSE(StreamFailed(slot));
    char buf[8];
    struct ReadCase {
        std::uint32_t position;
        std::uint16_t length;
        std::uint16_t capacity;
        std::uint16_t result;
        std::string text;
    };
    const std::vector<ReadCase> cases = {
        {0, kLine, 3, 3, "abc"},           // a long line comes in pieces
        {kAtCurrent, kLine, 3, 3, "def"},  // its terminator goes with the last piece
        {kAtCurrent, kLine, 8, 2, "xy"},
        {kAtCurrent, kLine, 3, 3, "abc"},  // exactly filled: no empty line follows
        {kAtCurrent, kLine, 3, 1, "d"},
        {kAtCurrent, kLine, 3, 65535, ""},  // the end
        {2, 3, 8, 3, "cde"},
        {kAtCurrent, 8, 4, 4, "f\r\nx"},  // the buffer bounds a plain read
        {100, 5, 8, 0, ""},
    };
    for (const ReadCase& c : cases) {
        const std::uint16_t n = StreamRead(slot, c.position, c.length, buf, c.capacity);
        EXPECT_EQ(n, c.result) << c.position << "/" << c.length;
        // Only a result other than 65535 is a byte count, so the text is compared only then.
        if (n != 65535) EXPECT_EQ(std::string(buf, n), c.text) << c.position << "/" << c.length;
    }
    EXPECT_EQ(StreamClose(slot), 0);
    // A closed slot returns 65535 and records BADFILENUMBER under Streams.
    EXPECT_EQ(StreamRead(slot, 0, 1, buf, 1), 65535) << "closed slot";
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::BADFILENUMBER);
}

// Flags 0 open for update: kAtEnd appends and a number writes at that offset, so "hello" and "
// world" make 11 bytes, "J" at 0 gives "Jello world", and the position is then 1.
TEST_F(StreamsTest, WriteSeekTellSizeInUpdateMode) {
    const std::uint16_t slot = StreamOpen(D(Path("w.bin")), 0);
    ASSERT_FALSE(StreamFailed(slot));
    EXPECT_EQ(StreamWrite(slot, kAtEnd, Lit("hello")), 0);
    EXPECT_EQ(StreamWrite(slot, kAtEnd, Lit(" world")), 0);
    EXPECT_EQ(StreamWrite(slot, 0, Lit("J")), 0);
    EXPECT_EQ(StreamSize(slot), 11u);
    EXPECT_EQ(StreamTell(slot), 1u);
    // Reading right after a write sees the written bytes.
    char buf[16];
    EXPECT_EQ(StreamRead(slot, kAtCurrent, 4, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    // Seeking to the size, 11, is allowed and leaves the stream at its end; 12 lies past it and
    // fails with DISK_IO.
    EXPECT_EQ(StreamSeek(slot, 11), 0);
    EXPECT_TRUE(StreamAtEnd(slot));
    EXPECT_EQ(StreamSeek(slot, 12), st::DISK_IO) << "beyond the end";
    EXPECT_EQ(StreamSeek(slot, 6), 0);
    EXPECT_FALSE(StreamAtEnd(slot));
    {
        AreaGuard g;
        EXPECT_EQ(S(StreamReadLine(slot)), "world");
        // "world" is the unterminated last line, so the read after it returns error 130.
        EXPECT_EQ(S(StreamReadLine(slot)), "<error 130>");
    }
    EXPECT_EQ(StreamClose(slot), 0);
    EXPECT_EQ(Content("w.bin"), "Jello world");
    // After closing, the slot number is rejected for writes as well.
    EXPECT_EQ(StreamWrite(slot, 0, Lit("x")), st::BADFILENUMBER);
}

// FileWrite opens, writes and closes in one call: kAtEnd creates or appends, 0 overwrites in place
// without shortening the file, and kReplace swaps the whole contents, even for an empty text.
TEST_F(StreamsTest, WholeFileWriteAppendReplace) {
    struct WriteCase {
        const char* what;
        std::uint32_t position;
        const char* text;
        std::string after;
    };
    const std::vector<WriteCase> cases = {
        {"creates", kAtEnd, "first", "first"},
        {"appends", kAtEnd, " second", "first second"},
        {"overwrites in place", 0, "FIRST", "FIRST second"},
        {"replaces the contents", kReplace, "new", "new"},
        {"replace with nothing", kReplace, "", ""},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(FileWrite(D(Path("whole.txt")), c.position, Lit(c.text)), 0) << c.what;
        EXPECT_EQ(Content("whole.txt"), c.after) << c.what;
    }
    // A name in another case writes the existing file rather than a second one.
    EXPECT_EQ(FileWrite(D(Path("WHOLE.TXT")), kAtEnd, Lit("x")), 0);
    // Only "x" because the previous row left the file empty.
    EXPECT_EQ(Content("whole.txt"), "x");
    EXPECT_FALSE(fs::exists(dir.path() / "WHOLE.TXT"));
    EXPECT_EQ(FileWrite(D(Path("no/such/folder.txt")), kAtEnd, Lit("x")), st::FILE_NOT_FOUND);
    // Slot 3 is the first file slot; finding it closed shows that each FileWrite, the failing one
    // included, gave its slot back.
    EXPECT_FALSE(StreamIsOpen(3)) << "every slot is closed again";
}

// kReplace writes a separate new file and moves it into the name, so the hard link still sees the
// old contents and the permission bits of the old file carry over; when the new file cannot be
// made, the old one is left untouched.
TEST_F(StreamsTest, ReplacingAFileNeverLeavesItHalfWritten) {
    dir.Write("keep.dat", "old contents");
    const std::string p = Path("keep.dat");
    // Owner read and write only, so the check below can see whether the replacement took these
    // bits over.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    // A second name for the old file: the replacement is a new file that
    // takes the name, so what a crash would interrupt is never the old one.
    fs::create_hard_link(p, dir.path() / "old.lnk");
    ASSERT_EQ(FileWrite(D(p), kReplace, Lit("new contents")), 0);
    EXPECT_EQ(Content("keep.dat"), "new contents");
    EXPECT_EQ(Content("old.lnk"), "old contents");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "a file kept private stays private";
    // A replacement that cannot be written (a folder stands where it would
    // go) leaves the old file as it was.
    const fs::path blocker = p + ".new-" + std::to_string(::getpid()) + "~";
    fs::create_directory(blocker);
    EXPECT_NE(FileWrite(D(p), kReplace, Lit("lost")), 0);
    EXPECT_EQ(Content("keep.dat"), "new contents");
    // Removes the blocking folder so it does not remain in the test folder.
    fs::remove(blocker);
}

// FileRead returns raw bytes from a position, all of them with kLine or the given count;
// FileReadJoined reads lines and joins them with the separator; a missing file gives error 164
// from both.
TEST_F(StreamsTest, WholeFileReads) {
    dir.Write("data.txt", "line1\r\nline2\nline3");
    const std::string p = Path("data.txt");
    struct ReadCase {
        const char* what;
        std::function<StrDesc()> op;
        std::string expected;
    };
    const std::vector<ReadCase> cases = {
        {"everything", [&] { return FileRead(D(p), 0, kLine); }, "line1\r\nline2\nline3"},
        {"from a position", [&] { return FileRead(D(p), 7, kLine); }, "line2\nline3"},
        {"a length", [&] { return FileRead(D(p), 7, 5); }, "line2"},
        {"beyond the end", [&] { return FileRead(D(p), 100, 5); }, ""},
        {"other case", [&] { return FileRead(D(Path("DATA.TXT")), 0, 5); }, "line1"},
        {"missing", [&] { return FileRead(D(Path("none.txt")), 0, kLine); }, "<error 164>"},
        {"joined", [&] { return FileReadJoined(D(p), Lit(",")); }, "line1,line2,line3"},
        {"joined with a longer separator", [&] { return FileReadJoined(D(p), Lit("\t|")); },
         "line1\t|line2\t|line3"},
        {"joined missing", [&] { return FileReadJoined(D(Path("none.txt")), Lit(",")); }, "<error 164>"},
    };
    for (const ReadCase& c : cases) {
        AreaGuard g;
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
    // In "a\n\r\nb\rc" the LF and the CR LF end lines, but the joined read keeps the lone CR
    // between b and c in the text, whereas the line reads in ReadLines end a line at a lone CR.
    dir.Write("crlf.txt", "a\n\r\nb\rc");
    {
        AreaGuard g;
        EXPECT_EQ(S(FileReadJoined(D(Path("crlf.txt")), Lit(","))), "a,,b\rc") << "a lone CR stays";
    }
    // A byte-order mark is skipped by the reads of lines, kept by the reads
    // of bytes.
    dir.Write("bom.txt", "\xEF\xBB\xBF" "a\r\nb");
    {
        AreaGuard g;
        EXPECT_EQ(S(FileReadJoined(D(Path("bom.txt")), Lit(","))), "a,b");
        EXPECT_EQ(S(FileRead(D(Path("bom.txt")), 0, kLine)), "\xEF\xBB\xBF" "a\r\nb");
        const std::uint16_t slot = StreamOpen(D(Path("bom.txt")), oflag::NoUpdate);
        ASSERT_FALSE(StreamFailed(slot));
        char buf[8];
        // With kLine the byte-order mark is skipped and the first line is "a"; a plain 4-byte read
        // from 0 returns the mark's three bytes followed by "a".
        EXPECT_EQ(StreamRead(slot, 0, kLine, buf, sizeof buf), 1);
        EXPECT_EQ(buf[0], 'a');
        EXPECT_EQ(StreamRead(slot, 0, 4, buf, sizeof buf), 4);
        EXPECT_EQ(std::string(buf, 4), "\xEF\xBB\xBF" "a");
        EXPECT_EQ(StreamClose(slot), st::OK);
    }
}

// A read whose result would be 70,000 bytes fails with error 146, while the 60,000 bytes left
// after offset 10,000 fit.
TEST_F(StreamsTest, WholeFileReadBounds) {
    dir.Write("big.bin", std::string(70000, 'b'));
    dir.Write("mid.bin", std::string(60000, 'm'));
    AreaGuard g;
    EXPECT_EQ(S(FileRead(D(Path("big.bin")), 0, kLine)), "<error 146>");
    EXPECT_EQ(FileRead(D(Path("big.bin")), 10000, kLine).length, 60000) << "the rest fits";
    EXPECT_EQ(S(FileReadJoined(D(Path("big.bin")), Lit(","))), "<error 146>");
    // Fill the area until less than 60,000 bytes are free.
    while (AreaFreeSpace() >= 60000) ASSERT_EQ(AreaAlloc(50000), 0);
    ClearLastError();
    // The failure is OUTOFMEMORY recorded under Streams, and the slot used for the read is closed
    // again.
    EXPECT_EQ(S(FileRead(D(Path("mid.bin")), 0, kLine)), "<error 145>");
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::OUTOFMEMORY);
    EXPECT_FALSE(StreamIsOpen(3));
}

// Every name-taking call matches the name without case; FileTime gives an 8-character date or a
// 6-character time for a valid kind and error 163 for kind 4.
TEST_F(StreamsTest, SizeDeleteRenameExistsTime) {
    dir.Write("Size.txt", "12345");
    std::uint32_t size = 0;
    EXPECT_EQ(FileSize(D(Path("size.TXT")), size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(FileSize(D(Path("none")), size), st::FILE_NOT_FOUND);
    EXPECT_EQ(FileExists(D(Path("SIZE.txt"))), 0);
    EXPECT_EQ(FileExists(D(Path("none"))), st::FILE_NOT_FOUND);
    EXPECT_EQ(FileExists(Lit("")), st::FILE_NOT_FOUND);
    EXPECT_EQ(FileRename(D(Path("size.txt")), D(Path("moved.txt"))), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "moved.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "Size.txt"));
    // After the rename the old name no longer exists, so renaming it again fails with
    // FILE_NOT_FOUND.
    EXPECT_EQ(FileRename(D(Path("size.txt")), D(Path("x.txt"))), st::FILE_NOT_FOUND);
    {
        AreaGuard g;
        const std::string date = S(FileTime(D(Path("moved.txt")), ftime::Modification, ftime::Date));
        EXPECT_EQ(date.size(), 8u) << date;
        EXPECT_EQ(date.substr(0, 2), "20") << date;
        EXPECT_EQ(S(FileTime(D(Path("moved.txt")), ftime::Access, ftime::Time)).size(), 6u);
        EXPECT_EQ(S(FileTime(D(Path("moved.txt")), 4, ftime::Time)), "<error 163>");
        EXPECT_EQ(S(FileTime(D(Path("none")), ftime::Creation, ftime::Date)), "<error 164>");
    }
    EXPECT_EQ(FileDelete(D(Path("MOVED.TXT"))), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "moved.txt"));
    EXPECT_EQ(FileDelete(D(Path("moved.txt"))), st::FILE_NOT_FOUND);
}

// FileFind matches wildcards without case and returns the matching names separated by NUL bytes;
// the expected output leaves out the name beginning with a full stop and the folder called
// folder.txt.
TEST_F(StreamsTest, FindByPatternAndInFolders) {
    dir.Write("Apps/A.txt", "");
    dir.Write("Apps/b.TXT", "");
    dir.Write("Apps/c.dat", "");
    dir.Write("Apps/.hidden.txt", "");
    fs::create_directories(dir.path() / "Apps" / "folder.txt");
    dir.Write("second/x.cfg", "");
    const std::string apps = Path("Apps");
    struct FindCase {
        const char* what;
        std::function<StrDesc()> op;
        std::string expected;
    };
    // FileFindIn first tries the name as given and then each folder of a comma-separated list,
    // which may be quoted; it returns the name as stored with its folder, or an empty text when
    // nothing matches.
    const std::vector<FindCase> cases = {
        {"wildcard without case", [&] { return FileFind(D(apps + "/*.txt")); }, "A.txt\0b.TXT"s},
        {"folder in other case", [&] { return FileFind(D(Path("APPS\\*.DAT"))); }, "c.dat"},
        {"question mark", [&] { return FileFind(D(apps + "/?.*")); }, "A.txt\0b.TXT\0c.dat"s},
        {"no match", [&] { return FileFind(D(apps + "/*.pan")); }, "<error 164>"},
        {"missing folder", [&] { return FileFind(D(Path("none/*"))); }, "<error 164>"},
        {"in the second folder",
         [&] { return FileFindIn(D("'" + Path("none") + "'," + Path("second")), Lit("X.CFG")); },
         Path("second/x.cfg")},
        {"the name itself first", [&] { return FileFindIn(D(Path("second")), D(apps + "/a.TXT")); },
         apps + "/A.txt"},
        {"nowhere", [&] { return FileFindIn(D(apps), Lit("x.cfg")); }, ""},
        {"empty folder list", [&] { return FileFindIn(Lit(""), Lit("x.cfg")); }, ""},
    };
    for (const FindCase& c : cases) {
        AreaGuard g;
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
}

// ClassifyLine splits a line into a numeric class and data according to the kind; the rows show
// how kinds 0 to 6 read the class field and what data remains, and that 7 and -1 behave as kind 0.
TEST_F(StreamsTest, ClassifiesEachLineKind) {
    struct KindCase {
        int kind;
        const char* line;
        int line_class;
        std::string data;
    };
    const std::vector<KindCase> cases = {
        {0, "0012 Title", 0, "0012 Title"},
        {1, "12 data", 12, "data"},
        {1, "1  x", 10, "x"},  // a blank inside the field counts as zero
        {1, " 7 x", 7, "x"},
        {2, "[12]abc;", 12, "]abc"},
        {2, "x5", 5, ""},  // a field cut short by the line end
        {3, "0012 Title", 12, "Title"},
        {3, "  13 Other", 13, "Other"},
        {3, "", 0, ""},
        {4, "12data", 12, "data"},
        {5, "99 all", 0, "99 all"},
        {6, "00012rest", 12, "00012rest"},
        {7, "12 seven", 0, "12 seven"},  // kinds above 6 count as kind 0
        {-1, "12 minus", 0, "12 minus"},
    };
    // Traced for kind 1: "1  x" reads the two-character field "1 " with the blank as zero, giving
    // 10, then skips one separator, leaving "x"; kind 3 reads four characters, so "0012 Title"
    // gives 12 and "Title".
    for (const KindCase& c : cases) {
        const ClassedLine cl = ClassifyLine(Lit(c.line), c.kind);
        EXPECT_EQ(cl.line_class, c.line_class) << c.kind << " '" << c.line << "'";
        EXPECT_EQ(S(cl.data), c.data) << c.kind << " '" << c.line << "'";
    }
}

// FileLinesLoad classifies each line by the given kind and pushes the data of lines whose class
// matches onto the list, returning how many it pushed; kind 0 with class 0 takes every line.
TEST_F(StreamsTest, LinesLoadPushesOneClass) {
    dir.Write("menu.pdc", "0012 Title\r\n0013 Other\r\n0012 Second\r\n");
    EXPECT_EQ(FileLinesLoad(D(Path("menu.pdc")), 3, 12, lists::LineQueue), 2);
    EXPECT_EQ(StoreCount(lists::LineQueue), 2);
    EXPECT_EQ(S(StoreGet(lists::LineQueue, 0)), "Title");
    EXPECT_EQ(S(StoreGet(lists::LineQueue, 1)), "Second");
    {
        AreaGuard g;
        // FileLinesJoin takes up to the given count from the queue and joins them; asking for 5
        // with 2 queued takes both and empties the queue.
        EXPECT_EQ(S(FileLinesJoin(5, Lit(","))), "Title,Second") << "more than there are";
    }
    EXPECT_EQ(StoreCount(lists::LineQueue), 0);

    // A bare name is tried in the default folder; a name with a folder is not.
    ASSERT_EQ(SetEnvValue(env::DefaultFolder, D(dir.path().string())), 0);
    EXPECT_EQ(FileLinesLoad(Lit("MENU.PDC"), 0, 0, lists::LineQueue), 3);
    StoreClear(lists::LineQueue);
    EXPECT_EQ(FileLinesLoad(Lit("sub/menu.pdc"), 0, 0, lists::LineQueue), 65535);
    EXPECT_EQ(FileLinesLoad(Lit("none.pdc"), 0, 0, lists::LineQueue), 65535);
    EXPECT_EQ(LastStatus(), 0u) << "the open is silent";
    // Class 99 matches no line, so nothing is pushed and 0 is returned; the slot is closed again
    // afterwards.
    EXPECT_EQ(FileLinesLoad(D(Path("menu.pdc")), 3, 99, lists::LineQueue), 0);
    EXPECT_FALSE(StreamIsOpen(3));
}

// 2,100 lines are more than the list takes; the load returns 65535, adds none of the new lines,
// keeps what was already there and records a code of 128 or more.
TEST_F(StreamsTest, LinesLoadLeavesAFullListAsItWas) {
    std::string many;
    for (int i = 0; i < 2100; ++i) many += "line " + std::to_string(i) + "\n";
    dir.Write("many.txt", many);
    ASSERT_EQ(StorePush(lists::LineQueue, Lit("kept")), 0);
    EXPECT_EQ(FileLinesLoad(D(Path("many.txt")), 0, 0, lists::LineQueue), 65535);
    EXPECT_EQ(StoreCount(lists::LineQueue), 1);
    EXPECT_EQ(S(StoreGet(lists::LineQueue, 0)), "kept");
    EXPECT_GE(LastStatus() & 0xFFFF, 128u);
    EXPECT_FALSE(StreamIsOpen(3));
}

// Joining takes items from the front of the queue; when the result would overflow, as with three
// items and two 40,000-byte separators, it gives error 153 and takes nothing.
TEST_F(StreamsTest, LinesJoinTakesFromTheQueue) {
    for (const char* s : {"a", "b", "c"}) ASSERT_EQ(StorePush(lists::LineQueue, Lit(s)), 0);
    {
        AreaGuard g;
        EXPECT_EQ(S(FileLinesJoin(2, Lit(", "))), "a, b");
    }
    EXPECT_EQ(StoreCount(lists::LineQueue), 1);
    EXPECT_EQ(S(StoreGet(lists::LineQueue, 0)), "c");
    {
        AreaGuard g;
        const std::string sep(40000, '-');
        ASSERT_EQ(StorePush(lists::LineQueue, Lit("d")), 0);
        ASSERT_EQ(StorePush(lists::LineQueue, Lit("e")), 0);
        EXPECT_EQ(S(FileLinesJoin(3, D(sep))), "<error 153>");
        EXPECT_EQ(StoreCount(lists::LineQueue), 3) << "nothing taken on overflow";
        // A count of 0 takes nothing and returns an empty text.
        EXPECT_EQ(S(FileLinesJoin(0, Lit(","))), "");
    }
}

// Definition files are read as written: UTF-8 (valid, with a multi-byte
// sequence) becomes 1252 once; anything else is 1252 already.
TEST_F(StreamsTest, DefinitionTextIsUtf8OrWindows1252) {
    // Each row gives raw bytes and what DecodeDefinitionText makes of them; FileReadJoined and the
    // first line from a stream opened with oflag::Definition must return the same bytes.
    const struct {
        const char* what;
        std::string text;
        std::string read;  // as the runtime sees it
    } cases[] = {
        {"ASCII", "Plain text\r\n", "Plain text\r\n"},
        {"UTF-8", "A\xC3\xB1o Caf\xC3\xA9 \xE2\x82\xAC\r\n", "A\xF1o Caf\xE9 \x80\r\n"},
        {"1252 already", "A\xF1o Caf\xE9 \x80", "A\xF1o Caf\xE9 \x80"},
        // One 1252 byte makes the whole file 1252, UTF-8-looking pairs too.
        {"mixed", "Caf\xE9 A\xC3\xB1o", "Caf\xE9 A\xC3\xB1o"},
        {"overlong form is no UTF-8", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate is no UTF-8", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"cut sequence is no UTF-8", "Caf\xC3", "Caf\xC3"},
        {"1252's curly quotes", "\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(DecodeDefinitionText(Lit("X.PRX"), text), st::OK) << c.what;
        EXPECT_EQ(text, c.read) << c.what;
        // Every definition reader gets the same: whole, joined and by line.
        const std::string path = Path("def.txt");
        std::ofstream(path, std::ios::binary) << c.text;
        AreaGuard guard;
        std::string joined = c.read;
        // CR LF in the expected text is replaced by the "|" separator, giving what the joined read
        // should return.
        for (std::size_t at; (at = joined.find("\r\n")) != std::string::npos;) joined.replace(at, 2, "|");
        EXPECT_EQ(S(FileReadJoined(D(path), Lit("|"))), joined) << c.what;
        const std::uint16_t slot = StreamOpen(D(path), oflag::NoUpdate + oflag::Definition);
        ASSERT_FALSE(StreamFailed(slot)) << c.what;
        const StrDesc first = StreamReadLine(slot);
        // The stream's first line is the expected text up to its first CR, or all of it when there
        // is none.
        EXPECT_EQ(S(first), c.read.substr(0, c.read.find('\r'))) << c.what;
        EXPECT_EQ(StreamClose(slot), 0);
    }
}

// Valid UTF-8 holding a character with no Windows-1252 form fails with BADINPUTDATA, leaves the
// buffer as it was and names the file, the line and the code point in the detail.
TEST_F(StreamsTest, ADefinitionCharacterWindows1252LacksNamesFileAndLine) {
    // U+0142 on the third line of a UTF-8 file.
    const std::string text = "one\r\nCaf\xC3\xA9\r\nx \xC5\x82\r\n";
    std::string copy = text;
    EXPECT_EQ(DecodeDefinitionText(Lit("MENU.PMT"), copy), st::BADINPUTDATA);
    EXPECT_EQ(copy, text) << "left as it was";
    EXPECT_EQ(S(ErrorDetail()), "MENU.PMT, line 3: the character U+0142 has no Windows-1252 form");
    ClearLastError();
    // Through each reader: the failure, never mojibake or question marks.
    const std::string path = Path("BAD.PMT");
    std::ofstream(path, std::ios::binary) << text;
    {
        AreaGuard guard;
        // Each reader reports the same failure: FileReadJoined as an error descriptor, StreamOpen
        // as its return value and recorded even with Silent, FileLinesLoad as kNone with nothing
        // pushed.
        EXPECT_EQ(StrCheck(FileReadJoined(D(path), Lit("\n"))), st::BADINPUTDATA);
    }
    EXPECT_NE(S(ErrorDetail()).find("line 3"), std::string::npos);
    ClearLastError();
    EXPECT_EQ(StreamOpen(D(path), oflag::NoUpdate + oflag::Silent + oflag::Definition), st::BADINPUTDATA);
    EXPECT_EQ(LastStatus() & 0xFFFF, st::BADINPUTDATA) << "recorded even when silent";
    ClearLastError();
    EXPECT_EQ(FileLinesLoad(D(path), 0, 0, lists::LineQueue), kNone);
    EXPECT_EQ(StoreCount(lists::LineQueue), 0);
    EXPECT_NE(S(ErrorDetail()).find("BAD.PMT, line 3"), std::string::npos);
    ClearLastError();
}

// CoreShutdown closes files left open, returns MEMORY_LEAKS and stores the reporting module
// through the pointer.
TEST_F(StreamsTest, ExitClosesAndReportsOpenFiles) {
    const std::uint16_t slot = StreamOpen(D(Path("left-open.txt")), 0);
    ASSERT_FALSE(StreamFailed(slot));
    std::uint16_t owner = 0;
    EXPECT_EQ(CoreShutdown(&owner), st::MEMORY_LEAKS);
    EXPECT_EQ(owner, mod::Streams);
    EXPECT_FALSE(StreamIsOpen(slot));
    // The core is started again so the fixture's own teardown has an initialised core to check.
    ASSERT_EQ(CoreInit(), 0);  // for the fixture's own exit check
}

}  // namespace
}  // namespace mq::core
