// Reports printed to PDF: a document of three pages has three pages, each
// with the document's picture (loaded once) and its page number; its ruled
// lines vanish over the picture and stay over the shared one; a line that
// starts with 0x0F is set in 6-point Courier; without any picture nothing
// is written and the run ends with 164. Checked with qpdf, pdfinfo,
// pdfimages, pdftotext and a page rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "output/printdoc.h"
#include "output/printrun.h"
#include "tests/output/output_fixture.h"

namespace mq::output::test {
namespace {

using mq::test::S;

constexpr char F = kFieldMarker;
constexpr char L = kDetailMarker;

class ReportPdfTest : public OutputTest {
protected:
    Status Print(const std::string& device) {
        SetInteger("I", 1);
        PrintRequest r;
        r.device = device;
        r.document = "INV.PDC";
        return PrintRun(r);
    }
    std::string Run(const std::string& command) {
        std::string out;
        EXPECT_TRUE(RunCommand(command, out)) << command << "\n" << out;
        return out;
    }
};

const std::string kInvoice = std::string(" 1  1Pg.\\  \\") + F + "FN$TRIM(_DEVPAG)\r\n" +  //
                             " 2  1====================\r\n" +                          //
                             " 3  1\x0FSmall heading\r\n" +                             //
                             " 4  1Item \\ \\" + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=6'\r\n";

TEST_F(ReportPdfTest, ThreePagesWithTheDocumentsPicture) {
    Write("INV.PDC", kInvoice);
    Write("pdf_INV.png", PngBytes(200, 40));
    Write("pdf_header.png", PngBytes(50, 50));
    // Eight lines a page: items on rows 4 and 5, two a page.
    ASSERT_EQ(Print("INV.PDF /LP:8"), 0);
    const std::string pdf = Path("INV.PDF");
    Run("qpdf --check " + pdf + " 2>&1");
    EXPECT_TRUE(std::regex_search(Run("pdfinfo " + pdf), std::regex(R"(Pages:\s+3\n)")));
    // One picture, the document's (200 x 40), drawn on each page.
    const std::string images = Run("pdfimages -list " + pdf);
    std::set<std::string> objects;
    int drawn = 0;
    const std::regex image(R"(\n\s+(\d)\s+\d+\s+image\s+200\s+40\s+gray\s+1\s+8\s+\S+\s+\S+\s+(\d+))");
    for (std::sregex_iterator it(images.begin(), images.end(), image), end; it != end; ++it, ++drawn)
        objects.insert((*it)[2]);
    EXPECT_EQ(drawn, 3) << images;
    EXPECT_EQ(objects.size(), 1u) << images;

    const std::string text = Run("pdftotext -layout " + pdf + " -");
    for (const char* expected : {"Pg.1", "Pg.2", "Pg.3", "Item 1", "Item 4", "Item 6"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find('='), std::string::npos) << text;
    // 0x0F: the heading and the lines after it in 6-point type.
    const std::string boxes = Run("pdftotext -bbox " + pdf + " -");
    const auto height = [&boxes](const std::string& word) {
        std::smatch m;
        const std::regex r("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">" + word + "<");
        if (!std::regex_search(boxes, m, r)) return -1.0;
        return std::stod(m[2]) - std::stod(m[1]);
    };
    ASSERT_GT(height("Pg.1"), 0) << boxes;
    EXPECT_NEAR(height("Small") / height("Pg.1"), 0.6, 0.05) << boxes;
    EXPECT_NEAR(height("Item") / height("Pg.1"), 0.6, 0.05) << boxes;

    // The last page as an image, one pixel a point: the picture's frame
    // and grey at the top-left corner at its own size, white beside and
    // below it, and the page number in ink at 80/80.
    Run("pdftoppm -gray -r 72 -f 3 -l 3 -singlefile " + pdf + " " + Path("page3"));
    const std::string pgm = Read("page3.pgm");
    int w = 0, h = 0, depth = 0, used = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &depth, &used), 3) << pgm.substr(0, 20);
    ASSERT_EQ(pgm.size(), static_cast<std::size_t>(used + 1 + w * h));
    const auto pixel = [&](int x, int y) { return static_cast<unsigned char>(pgm[used + 1 + y * w + x]); };
    EXPECT_EQ(w, 595);
    EXPECT_NEAR(pixel(0, 0), 0x40, 8);     // the frame's corner
    EXPECT_NEAR(pixel(100, 20), 0xF0, 8);  // inside the picture
    // 200 x 40 points (the renderer may touch one more pixel at the edges).
    int across = 0, down = 0;
    while (across < w && pixel(across, 20) != 255) ++across;
    while (down < h && pixel(100, down) != 255) ++down;
    EXPECT_NEAR(across, 200, 1);
    EXPECT_NEAR(down, 40, 1);
    int ink = 0;
    for (int y = 70; y <= 80; ++y)
        for (int x = 80; x <= 110; ++x) ink += pixel(x, y) < 128;
    EXPECT_GT(ink, 10) << "no text at 80/80";
    int stray = 0;
    for (int y = 45; y < 70; ++y)
        for (int x = 0; x < w; ++x) stray += pixel(x, y) < 128;
    EXPECT_EQ(stray, 0) << "ink between the picture and the first line";
}

TEST_F(ReportPdfTest, RuledLinesStayOverTheSharedPicture) {
    Write("INV.PDC", kInvoice);
    Write("pdf_header.png", PngBytes(50, 50));
    ASSERT_EQ(Print("SHARED.PDF /LP:8"), 0);
    EXPECT_NE(Run("pdftotext -layout " + Path("SHARED.PDF") + " -").find("===================="), std::string::npos);
}

TEST_F(ReportPdfTest, NoPictureAtAllGives164AndNoFile) {
    Write("INV.PDC", kInvoice);
    core::ClearLastError();
    EXPECT_EQ(Print("NONE.PDF /LP:8"), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), "pdf_header.png");
    EXPECT_FALSE(std::filesystem::exists(Path("NONE.PDF")));
}

}  // namespace
}  // namespace mq::output::test
