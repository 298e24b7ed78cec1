// PDF output: the background picture search, pages with their picture,
// text at its place, ruled lines over a document's picture, font sizes by
// control characters, wide reports on turned pages, the slot limit, a
// missing picture, and a PDF that cannot be saved. Files are checked with
// qpdf --check, pdftotext and pdfimages.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/devices.h"
#include "output/pdf.h"
#include "tests/output/output_fixture.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;

// Each helper runs an outside tool through RunCommand on a file in the fixture's folder.
// RunCommand's result is checked with EXPECT, so a failing tool marks the test failed but the
// helper still returns what it captured.
class PdfTest : public OutputTest {
protected:
    // Prints the texts to a PDF device, closed; the status of the close.
    Status Print(const std::string& spec, std::initializer_list<std::string> texts) {
        // Write statuses are dropped, so a failure reaches the test only through the open's status
        // (the close is then skipped) or through the close's status.
        DeviceOutput dev;
        if (const Status c = DeviceOpen(D(spec), dev)) return c;
        for (const std::string& t : texts) (void)DeviceWrite(dev, D(t));
        return DeviceClose(dev);
    }
    // "-layout" keeps each line's columns together, so runs such as "=====" stay findable. "-bbox"
    // lists every word with its box in points from the page's top-left, which the position checks
    // parse. The trailing "-" sends the text to standard output for RunCommand to capture.
    std::string Text(const std::string& pdf, const std::string& options = "-layout") {
        std::string out;
        EXPECT_TRUE(RunCommand("pdftotext " + options + " " + Path(pdf) + " -", out));
        return out;
    }
    void ExpectValid(const std::string& pdf) {
        std::string out;
        // Standard error is merged in so that qpdf's complaints appear in the failure message.
        EXPECT_TRUE(RunCommand("qpdf --check " + Path(pdf) + " 2>&1", out)) << out;
    }
    // The pages' number of drawn pictures (pdfimages lists one line each).
    int Pictures(const std::string& pdf) {
        std::string out;
        EXPECT_TRUE(RunCommand("pdfimages -list " + Path(pdf), out));
        int lines = 0;
        for (const char c : out) lines += c == '\n';
        // For example, a list of three pictures has five lines, giving 3. Empty output gives -2,
        // which fails any count check.
        return lines - 2;  // two heading lines
    }
    std::string Background() {
        // PdfFindBackground leaves the chosen picture's full path in this messages item. It is
        // empty when nothing matched or after a close.
        return std::string(core::StoreGet(core::lists::Messages, kBackgroundItem).view());
    }
};

TEST_F(PdfTest, BackgroundIsChosenForTheDocument) {
    ASSERT_EQ(core::SetEnvValue(core::env::Connection, D("host, sales ,user")), 0);
    struct Case {
        std::vector<std::string> files;
        const char* document;
        const char* expected;  // "" for none
    };
    // The folder and extension of the document are ignored ("docs/INVOICE.PDC" finds
    // pdf_INVOICE.png). An exact name beats a wildcard name that sorts earlier ('@' < 'N'). '@'
    // matches one character, so "pdf_@@@.png" fits ABC but not ABCD. Among wildcard matches, byte
    // order decides: at position 7, '@' (0x40) sorts before 'O' (0x4F). pdf_header.png is never
    // picked for a document.
    const Case cases[] = {
        {{"pdf_sales_INVOICE.png", "pdf_INVOICE.png"}, "INVOICE", "pdf_sales_INVOICE.png"},
        {{"pdf_INVOICE.png", "pdf_I@@@@@E.png"}, "docs/INVOICE.PDC", "pdf_INVOICE.png"},
        {{"pdf_INVO@@E.png", "pdf_INV@ICE.png"}, "INVOICE", "pdf_INV@ICE.png"},  // the first in byte order
        {{"pdf_@@@.png"}, "ABC", "pdf_@@@.png"},
        {{"pdf_@@@.png"}, "ABCD", ""},
        {{"pdf_header.png"}, "INVOICE", ""},
        {{}, "INVOICE", ""},
    };
    for (const Case& c : cases) {
        // Files from the previous case would otherwise still match.
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(e.path());
        for (const std::string& f : c.files) Write(f, "png");
        core::AreaGuard guard;
        ASSERT_EQ(PdfFindBackground(core::StrFromZ(c.document)), 0);
        // The expected value is a full path in the folder, not the bare file name.
        const std::string expected = *c.expected ? Path(c.expected) : "";
        EXPECT_EQ(Background(), expected) << c.document;
    }
}

TEST_F(PdfTest, EachPageHasTheBackgroundAndTheTextInPlace) {
    Write("pdf_header.png", PngBytes(300, 60));
    // Three pages of 3 lines; the page number on the first line of each.
    DeviceOutput dev;
    ASSERT_EQ(DeviceOpen(D("report.pdf /LP:3"), dev), 0);
    for (int page = 1; page <= 3; ++page) {
        ASSERT_EQ(DevicePosition(dev, 1, 1), 0);
        ASSERT_EQ(DeviceWrite(dev, D("Pg." + std::to_string(page))), 0);
        ASSERT_EQ(DevicePosition(dev, 3, 11), 0);
        ASSERT_EQ(DeviceWrite(dev, D("line three\r\n")), 0);
    }
    ASSERT_EQ(DeviceClose(dev), 0);
    ExpectValid("report.pdf");
    std::string info;
    ASSERT_TRUE(RunCommand("pdfinfo " + Path("report.pdf"), info));
    // These pages are portrait, unlike the turned 841.89 x 595.276 pages of the wide report test.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
    EXPECT_NE(info.find("595 x 841 pts"), std::string::npos) << info;
    EXPECT_EQ(Pictures("report.pdf"), 3);
    // The picture is one object drawn on every page.
    std::string list;
    ASSERT_TRUE(RunCommand("pdfimages -list " + Path("report.pdf"), list));
    // The pattern captures the last column, the object number, of each 300 x 60 gray picture line.
    // A single distinct number means one embedded picture referenced from all three pages.
    std::regex object(R"(\n\s+\d+\s+\d+\s+image\s+300\s+60\s+gray\s+1\s+8\s+\S+\s+\S+\s+(\d+))");
    std::set<std::string> objects;
    for (std::sregex_iterator it(list.begin(), list.end(), object), end; it != end; ++it) objects.insert((*it)[1]);
    EXPECT_EQ(objects.size(), 1u) << list;

    // Text at 80/80 from the top-left, 10 points a line, 6 points a column.
    const std::string boxes = Text("report.pdf", "-bbox");
    std::smatch m;
    // The first line's box should start at x 80 with its yMax near 80. The captured yMin is not
    // used.
    ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Pg\.1<)re")))
        << boxes;
    EXPECT_NEAR(std::stod(m[1]), 80, 0.5);
    EXPECT_NEAR(std::stod(m[3]), 80, 3);
    ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">line<)re")));
    EXPECT_NEAR(std::stod(m[1]), 80 + 10 * 6, 0.5);  // column 11
    EXPECT_NEAR(std::stod(m[2]), 100, 3);            // line 3
    const std::string text = Text("report.pdf");
    EXPECT_NE(text.find("Pg.2"), std::string::npos);
    EXPECT_NE(text.find("Pg.3"), std::string::npos);
    // The background item is cleared at close.
    EXPECT_EQ(Background(), "");
}

TEST_F(PdfTest, RuledLinesVanishOverADocumentPicture) {
    Write("pdf_INVOICE.png", PngBytes(100, 100));
    Write("pdf_header.png", PngBytes(100, 100));
    const std::initializer_list<std::string> lines = {"Total\r\n", "=====", "  ", "=== ==", "  kept\r\n", "end\r\n"};
    {
        core::AreaGuard guard;
        // The chosen path stays in the messages item after this block, so the next Print uses the
        // INVOICE picture.
        ASSERT_EQ(PdfFindBackground(D("INVOICE")), 0);
    }
    ASSERT_EQ(Print("doc.pdf", lines), 0);
    std::string text = Text("doc.pdf");
    // Every '=' is gone, including the "=== ==" run that shares its line with other text.
    EXPECT_EQ(text.find('='), std::string::npos) << text;
    // What follows the rule on its line keeps its column (13: 5 + 2 + 6 + 2 + 1).
    std::smatch m;
    const std::string boxes = Text("doc.pdf", "-bbox");
    ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMin="([\d.]+)"[^>]*>kept<)re"))) << boxes;
    // "kept" lands at column 16, so x = 80 + 15 * 6 = 170. The removed '=' characters still take
    // their columns.
    EXPECT_NEAR(std::stod(m[1]), 80 + 15 * 6, 0.5);
    // With the shared picture the rules stay.
    ASSERT_EQ(Print("shared.pdf", lines), 0);
    EXPECT_NE(Text("shared.pdf").find("====="), std::string::npos);
}

TEST_F(PdfTest, SizeControlsChangeTheCourierSize) {
    Write("pdf_header.png", PngBytes(10, 10));
    ASSERT_EQ(Print("sizes.pdf", {"normal\r\n", "\x0Fsmall one\r\n", "small two\x0E\r\n", "big\r\n", "\x12" "back\r\n"}),
              0);
    ExpectValid("sizes.pdf");
    const std::string boxes = Text("sizes.pdf", "-bbox");
    // The lambda returns the word box's yMax - yMin. It returns -1 when the word is missing, so
    // the ratio checks fail instead of std::stod throwing.
    const auto height = [&boxes](const std::string& word) {
        std::smatch m;
        const std::regex r("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">" + word + "<");
        if (!std::regex_search(boxes, m, r)) return -1.0;
        return std::stod(m[2]) - std::stod(m[1]);
    };
    const double normal = height("normal");
    ASSERT_GT(normal, 0) << boxes;
    EXPECT_NEAR(height("small") / normal, 0.6, 0.05);
    EXPECT_NEAR(height("two") / normal, 0.6, 0.05);  // the size at its end applies after it
    EXPECT_NEAR(height("big") / normal, 1.4, 0.05);
    EXPECT_NEAR(height("back") / normal, 1.0, 0.05);
    // 6-point Courier: 3.6 points a character.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">small<)re")));
    // Courier advances 0.6 em, so at 6 points "small" spans 5 * 3.6 = 18 points. That fits a
    // normal size of 10 points for the 0.6 ratio above.
    EXPECT_NEAR(std::stod(m[2]) - std::stod(m[1]), 5 * 3.6, 0.5);
}

TEST_F(PdfTest, WideReportsFitTheirPage) {
    Write("pdf_header.png", PngBytes(10, 10));
    for (const int width : {132, 233}) {
        const std::string name = "wide" + std::to_string(width) + ".pdf";
        // 'A', width - 2 dashes and 'Z' fill exactly the report width, so the match on "A-+Z"
        // tests the whole line's span.
        const std::string line = "A" + std::string(static_cast<std::size_t>(width - 2), '-') + "Z";
        ASSERT_EQ(Print(name + " /LP:66 /WD:" + std::to_string(width), {line + "\r\n"}), 0);
        ExpectValid(name);
        std::string info;
        ASSERT_TRUE(RunCommand("pdfinfo " + Path(name), info));
        EXPECT_NE(info.find("841.89 x 595.276 pts"), std::string::npos) << info;
        const std::string boxes = Text(name, "-bbox");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMax="([\d.]+)" yMax="[\d.]+">A-+Z<)re"))) << boxes;
        // Z's right edge must stay inside the turned page's 841.89-point width for both widths.
        EXPECT_LT(std::stod(m[1]), 841.89) << width;
    }
}

TEST_F(PdfTest, NoPictureAtAllGives164) {
    core::ClearLastError();
    // Neither pdf_header.png nor a document picture exists. The error detail names the shared
    // picture, and no PDF is left behind.
    EXPECT_EQ(Print("none.pdf", {"x"}), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), "pdf_header.png");
    EXPECT_FALSE(std::filesystem::exists(Path("none.pdf")));
}

TEST_F(PdfTest, APictureThatIsNoPngFails) {
    Write("pdf_header.png", "not a picture");
    core::ClearLastError();
    // Bytes that are not a PNG give BADINPUTDATA, again without an output file.
    EXPECT_EQ(Print("bad.pdf", {"x"}), core::st::BADINPUTDATA);
    EXPECT_FALSE(std::filesystem::exists(Path("bad.pdf")));
}

TEST_F(PdfTest, EightSlotsThenNoMore) {
    Write("pdf_header.png", PngBytes(10, 10));
    std::array<DeviceOutput, kPdfSlots> open;
    for (int i = 0; i < kPdfSlots; ++i)
        ASSERT_EQ(DeviceOpen(D("slot" + std::to_string(i) + ".pdf"), open[static_cast<std::size_t>(i)]), 0) << i;
    DeviceOutput ninth;
    core::ClearLastError();
    // With kPdfSlots PDFs open, one more open is refused with OUTOFMEMORY and creates no file.
    // Closing the others still saves each, including the last one opened.
    EXPECT_EQ(DeviceOpen(D("ninth.pdf"), ninth), core::st::OUTOFMEMORY);
    for (DeviceOutput& d : open) EXPECT_EQ(DeviceClose(d), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("ninth.pdf")));
    EXPECT_TRUE(std::filesystem::exists(Path("slot7.pdf")));
}

TEST_F(PdfTest, APdfThatCannotBeSavedIsNotPrinted) {
    Write("pdf_header.png", PngBytes(10, 10));
    core::ClearLastError();
    // The folder does not exist, so saving fails with FILE_IO.
    EXPECT_EQ(Print(Path("missing/folder/out.pdf"), {"x\r\n"}), core::st::FILE_IO);
}

TEST_F(PdfTest, TheDrawnPrinterSendsItsPagesAsAPdf) {
    // A stand-in spooler keeps the document it is given.
    Write("lpstat.sh", "#!/bin/sh\ncase \"$1\" in -d) echo 'system default destination: office';; -e) echo office;; esac\n");
    // The lp script records its arguments, and "for last; do :; done" leaves its last argument,
    // the document file, in $last to be copied. The lpstat script names "office" as both the
    // default and an existing destination.
    Write("lp.sh", "#!/bin/sh\necho \"$@\" > " + Path("args.txt") + "\nfor last; do :; done\ncp \"$last\" " +
                       Path("printed.pdf") + "\n");
    // owner_all includes execute, which the scripts need to run.
    std::filesystem::permissions(Path("lpstat.sh"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(Path("lp.sh"), std::filesystem::perms::owner_all);
    setenv(kPrinterStatusVar, Path("lpstat.sh").c_str(), 1);
    setenv(kPrintCommandVar, Path("lp.sh").c_str(), 1);
    (void)lang::SysSetBits(lang::sys::SYSCOMPAT, 128, true);
    DeviceOutput dev;
    ASSERT_EQ(DeviceOpen(D("WINPRN"), dev), 0);
    EXPECT_EQ(dev.lines, kDrawnLinesPortrait);
    for (int i = 1; i <= 70; ++i) ASSERT_EQ(DeviceWrite(dev, D("line " + std::to_string(i) + "\r\n")), 0);
    // 0x1C switches to bold, which pdffonts shows as Courier-Bold. The literal is split because
    // 'b' is a hex digit.
    ASSERT_EQ(DeviceWrite(dev, D("\x1C" "bold\r\n")), 0);
    ASSERT_EQ(DeviceClose(dev), 0);
    unsetenv(kPrinterStatusVar);
    unsetenv(kPrintCommandVar);
    ExpectValid("printed.pdf");
    EXPECT_EQ(Read("args.txt").find("-o raw"), std::string::npos);  // the spooler converts a PDF
    std::string info;
    ASSERT_TRUE(RunCommand("pdfinfo " + Path("printed.pdf"), info));
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
    const std::string text = Text("printed.pdf");
    EXPECT_NE(text.find("line 64"), std::string::npos);
    EXPECT_NE(text.find("bold"), std::string::npos);
    std::string fonts;
    ASSERT_TRUE(RunCommand("pdffonts " + Path("printed.pdf"), fonts));
    EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
    // Unlike PDF files, this printer draws no background picture.
    EXPECT_EQ(Pictures("printed.pdf"), 0);
}

}  // namespace
}  // namespace mq::output::test
