// The output tests' fixture: folders, variables, printer files and pictures.
#include "tests/output/output_fixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/pdf.h"
#include "output/printers.h"
#include "output/serial.h"
#include "platform/headless/headless.h"
#include "platform/win/window.h"
#include "ui/pump.h"

namespace mq::output::test {

using mq::test::D;

// The language fixture is set up first. Then the display back ends are reset, cells are set to 12
// by 24, and the working directory is switched to the temporary folder, with the old one saved for
// TearDown, so relative names resolve inside the folder.
void OutputTest::SetUp() {
    LangTest::SetUp();
    platform::SetBackend(nullptr);
    platform::Headless().Reset();
    platform::WinReset();
    platform::SetCellMetrics(platform::CellSize{12, 24});
    ui::UiReset();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const std::string folder = dir_.path().string();
    // The folder is also made the DefaultFolder environment value.
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(folder)), 0);
}

// Undoes SetUp in reverse order: it resets serial state, checks that no PDF slot was left in use,
// and restores the working directory before the language fixture's own tear-down.
void OutputTest::TearDown() {
    SerialReset();
    EXPECT_EQ(PdfSlotsInUse(), 0);
    platform::WinReset();
    ui::UiReset();
    platform::Headless().Reset();
    std::filesystem::current_path(old_cwd_);
    LangTest::TearDown();
}

std::string OutputTest::Path(std::string_view name) const { return (dir_.path() / name).string(); }

// Reads the whole file in binary, so line ends come back unchanged; a missing file yields an empty
// string.
std::string OutputTest::Read(std::string_view name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void OutputTest::Write(std::string_view name, std::string_view bytes) const { (void)dir_.Write(name, bytes); }

void OutputTest::SetString(const std::string& name, const std::string& value) const {
    core::AreaGuard guard;
    // A failing ASSERT here only leaves this helper, so the test keeps running with the failure
    // recorded.
    ASSERT_EQ(lang::VarAssign(D(name), D(value)), 0) << name;
}

void OutputTest::SetInteger(const std::string& name, int value) const {
    core::AreaGuard guard;
    // The number passes through its decimal text and is converted to an Integer value before it is
    // assigned.
    ASSERT_EQ(lang::VarAssign(D(name), lang::VarConvert(lang::vt::Integer, D(std::to_string(value)))), 0) << name;
}

// Builds the twelve-label comma list, zero-padded to kPrinterHeader bytes, then one zeroed
// kPrinterRecord-byte record per spec. Sequence e starts at byte e*8, so entry 2 starts at 16.
// Width and lines are single bytes at 80 and 88, so only their low byte is kept.
std::string PrinterFileBytes(std::initializer_list<PrinterRecordSpec> records) {
    std::string header = "Cond,EndCond,Wide,EndWide,Under,EndUnder,Bold,EndBold,Ital,EndItal,Width,Lines\r\n";
    header.resize(kPrinterHeader, '\0');
    std::string out = header;
    for (const PrinterRecordSpec& r : records) {
        std::string rec(kPrinterRecord, '\0');
        for (int e = 0; e < 10; ++e) rec.replace(static_cast<std::size_t>(e * 8), r.sequences[e].size(), r.sequences[e]);
        rec[80] = static_cast<char>(r.width);
        rec[88] = static_cast<char>(r.lines);
        out += rec;
    }
    return out;
}

namespace {

// CRC-32 as PNG uses it, with the reflected polynomial. 0u - (c & 1u) is all ones when the low bit
// is set, so the polynomial is mixed in only then.
std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void Be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// Writes the big-endian data length, then the type and data, then the CRC over type and data.
void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    Be32(png, Crc(body));
}

}  // namespace

// Collects all standard output in 4096-byte reads. Returns true only when the command started and
// exited with status 0.
bool RunCommand(const std::string& command, std::string& out) {
    out.clear();
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    return pclose(p) == 0;
}

// Each row starts with filter byte 0, so raw holds h*(w+1) bytes; for w=4 and h=3 that is 15.
std::string PngBytes(int w, int h) {
    // Grey pixels, a darker frame; rows stored uncompressed in the zlib stream.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) raw += (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? '\x40' : '\xF0';
    }
    std::string z = "\x78\x01";
    // Adler-32 of the raw rows, appended after the blocks as zlib requires.
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    // Stored blocks hold at most 65535 bytes, and the at == 0 test makes one block even for empty
    // data. The first byte marks the last block, then comes the length low byte first and its
    // ones' complement, so 15 gives 0F 00 F0 FF.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        if (raw.empty()) break;
    }
    Be32(z, (b << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Be32(ihdr, static_cast<std::uint32_t>(w));
    Be32(ihdr, static_cast<std::uint32_t>(h));
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace mq::output::test
