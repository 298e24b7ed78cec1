// PDF output through the PDF library: slots, the background picture, the
// character-cell pages of PDF devices and the drawn printer's pages.
#include "output/pdf.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "core/environ.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/streams.h"
#include "output/outfile.h"
#include "output/printers.h"

namespace mq::output {
namespace {

// Right-hand and bottom room kept free when a wide or long report is fitted.
constexpr double kFitMargin = 20;
// Courier's advance is 0.6 of its size.
constexpr double kCourierAdvance = 0.6;

// Font sizes chosen by control characters at the ends of a line.
struct SizeControl {
    unsigned char ch;
    double points;
};
// Four control bytes each pick a type size in points, and two of them pick the same 10 points. For
// any other byte SizeOf gives 0, which callers take as "not a size control".
constexpr auto kSizeControls = std::to_array<SizeControl>({{0x0F, 6}, {0x12, 10}, {0x0E, 14}, {0x14, 10}});
static_assert(kSizeControls.size() == 4);

double SizeOf(unsigned char c) {
    for (const SizeControl& s : kSizeControls)
        if (s.ch == c) return s.points;
    return 0;
}

// The drawn printer's font styles.
constexpr unsigned kBold = 1, kItalic = 2, kUnderline = 4;
// DrawPiece turns the pitch into horizontal scaling: 100, 60 or 200 percent.
enum class Pitch : std::uint8_t { Normal, Condensed, Wide };

// One open PDF document. The error field is sticky: once it is set, StartPage, EndLine and the
// drawing steps skip their library calls, and PdfWrite returns the error.
struct Slot {
    bool used = false;
    PdfSetup setup;
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Image image = nullptr;
    std::array<HPDF_Font, 4> fonts{};  // regular, bold, oblique, bold oblique
    bool text_open = false;
    Status error = 0;
    int pages = 0;
    bool specific_background = false;
    // Character cells.
    std::string line;
    // The position of the previous piece. A piece placed before it starts a new page.
    int prev_line = 1;
    int prev_column = 1;
    // FitCells sets this. SetSize multiplies every size chosen by a control byte by it, so a
    // fitted report shrinks all its sizes alike.
    double scale = 1;  // fitted size / 10 points
    double step = kLineStep;
    double size = kTextSize;
    double page_width = kA4Width;
    double page_height = kA4Height;
    // Drawn pages (points from the top-left corner).
    double x = 0;
    double y = 0;
    double line_height = 0;
    double left = 0;
    double first = 0;
    double bottom = 0;
    double base_size = 0;
    Pitch pitch = Pitch::Normal;
    unsigned style = 0;
};

// A fixed table shared by all devices. A device keeps the index of its slot as its handle.
std::array<Slot, kPdfSlots> g_slots;

// Records a failed library call once; later calls of the document do nothing.
bool Check(Slot& s, HPDF_STATUS rc, const char* what) {
    if (rc == HPDF_OK) return true;
    if (!s.error) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "PDF %s: error 0x%04X", what, static_cast<unsigned>(rc));
        s.error = DeviceFail(core::st::DEVICEIOERROR, detail);
    }
    return false;
}

bool CheckPtr(Slot& s, const void* p, const char* what) {
    if (p) return true;
    // A null pointer takes the document's last error with 0x10000 added. That code is never
    // HPDF_OK, so Check always records a failure for it.
    return Check(s, s.doc ? HPDF_GetError(s.doc) | 0x10000 : 0x10000, what);
}

// Resetting the slot also clears used, so the slot becomes free for PdfOpen.
void Free(Slot& s) {
    if (s.doc) HPDF_Free(s.doc);
    s = Slot{};
}

// Sizes for the character cells: the fixed layout when the report fits an
// upright A4 page at 10 points, else a turned page for wide reports and
// type and line steps made small enough for every column and line.
void FitCells(Slot& s) {
    // The upright test checks width × 0.6 × kTextSize against the page width and lines × kLineStep
    // against the page height, each less the margins. When width is 0 or lines is 0, that
    // dimension always fits.
    const int width = s.setup.width;
    const int lines = s.setup.lines;
    const auto fits = [](double room, int count, double each) { return count <= 0 || count * each <= room; };
    const bool upright_fits = fits(kA4Width - kTextLeft - kFitMargin, width, kTextSize * kCourierAdvance) &&
                              fits(kA4Height - kTextTop - kFitMargin, lines, kLineStep);
    if (upright_fits) return;
    // Only the width turns the page. A long but narrow report stays upright and gets a smaller
    // line step.
    const bool turn = !fits(kA4Width - kTextLeft - kFitMargin, width, kTextSize * kCourierAdvance);
    s.page_width = turn ? kA4Height : kA4Width;
    s.page_height = turn ? kA4Width : kA4Height;
    double size = kTextSize;
    if (width > 0) size = std::min(size, (s.page_width - kTextLeft - kFitMargin) / (width * kCourierAdvance));
    if (lines > 0) s.step = std::min(kLineStep, (s.page_height - kTextTop - kFitMargin) / lines);
    // The type size is also held to the line step, so lines do not overlap.
    size = std::min(size, s.step);
    s.scale = size / kTextSize;
    s.size = size;
}

// The drawn printer's page: lines of 92% of the page height shared out,
// the first at 5%, the left margin at 4% of the height, a font whose
// advance lets the line fit the page width.
void FitDrawn(Slot& s) {
    s.page_width = s.setup.landscape ? kA4Height : kA4Width;
    s.page_height = s.setup.landscape ? kA4Width : kA4Height;
    const double v = s.page_height;
    const double h = s.page_width;
    const int lines = s.setup.landscape ? kDrawnLinesLandscape : kDrawnLinesPortrait;
    // The line height is 92% of the page height divided by the line count for the orientation.
    s.line_height = v * 92 / 100 / lines;
    s.first = v * 5 / 100;
    s.left = v * 4 / 100;
    s.bottom = v * 97 / 100;
    // The character cell's width is half of 3/4 of the printer's unit
    // (H x 175 / 8000 upright, H x 175 / 13600 turned).
    const double unit = h * 175 / (s.setup.landscape ? 13600 : 8000);
    // This is the font size whose Courier advance equals half the unit. A set width can shrink it
    // further, so that many columns fit between the left margin and 20 points from the right edge.
    s.base_size = (unit / 2) / kCourierAdvance;
    if (s.setup.width > 0)
        s.base_size = std::min(s.base_size, (h - s.left - kFitMargin) / (s.setup.width * kCourierAdvance));
}

HPDF_Font FontFor(Slot& s, unsigned style) {
    // Bold adds 1 and italic adds 2, matching the order of fonts. Underline is drawn by DrawPiece,
    // not chosen as a font.
    const std::size_t i = (style & kBold ? 1u : 0u) + (style & kItalic ? 2u : 0u);
    if (!s.fonts[i]) {
        static constexpr std::array<const char*, 4> kNames = {"Courier", "Courier-Bold", "Courier-Oblique",
                                                              "Courier-BoldOblique"};
        // Each font is loaded once per document, in CP1252, and later calls reuse it. A failed
        // load stays null and records the error.
        s.fonts[i] = HPDF_GetFont(s.doc, kNames[i], "CP1252");
        (void)CheckPtr(s, s.fonts[i], "GetFont");
    }
    return s.fonts[i];
}

// An open text object must be ended before the next page. The cell layout keeps one text object
// open for the whole page, so EndLine's ShowText and MoveTextPos calls need no BeginText.
void StartPage(Slot& s) {
    if (s.error) return;
    if (s.page && s.text_open) {
        s.text_open = false;
        if (!Check(s, HPDF_Page_EndText(s.page), "EndText")) return;
    }
    s.page = HPDF_AddPage(s.doc);
    if (!CheckPtr(s, s.page, "AddPage")) return;
    ++s.pages;
    // The landscape size is set only when the page is wider than it is tall. Otherwise the page
    // keeps the library's default size.
    if (s.page_width > s.page_height &&
        !Check(s, HPDF_Page_SetSize(s.page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE), "SetSize"))
        return;
    // The height is read from the page so that top-left positions can be turned into PDF's
    // bottom-up coordinates.
    const double height = HPDF_Page_GetHeight(s.page);
    // Drawn pages open no text object here. DrawPiece opens and ends one for each piece.
    if (s.setup.drawn) {
        s.x = s.left;
        s.y = s.first;
        return;
    }
    if (s.image) {
        const double w = HPDF_Image_GetWidth(s.image);
        const double h = HPDF_Image_GetHeight(s.image);
        // The picture is drawn at the top-left corner, one point per pixel, before the text
        // begins, so the text lies on top of it.
        if (!Check(s, HPDF_Page_DrawImage(s.page, s.image, 0, static_cast<HPDF_REAL>(height - h),
                                          static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h)),
                   "DrawImage"))
            return;
    }
    if (!Check(s, HPDF_Page_BeginText(s.page), "BeginText")) return;
    s.text_open = true;
    if (!Check(s, HPDF_Page_MoveTextPos(s.page, kTextLeft, static_cast<HPDF_REAL>(height - kTextTop)), "MoveTextPos"))
        return;
    const HPDF_Font font = FontFor(s, 0);
    if (font) (void)Check(s, HPDF_Page_SetFontAndSize(s.page, font, static_cast<HPDF_REAL>(s.size)), "SetFontAndSize");
}

// Text the library can show: control bytes have no glyphs in Courier.
std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    return out;
}

// The size is stored even when no text object is open, so the next StartPage applies it.
void SetSize(Slot& s, double points) {
    s.size = points * s.scale;
    if (s.error || !s.text_open) return;
    const HPDF_Font font = FontFor(s, 0);
    if (font) (void)Check(s, HPDF_Page_SetFontAndSize(s.page, font, static_cast<HPDF_REAL>(s.size)), "SetFontAndSize");
}

// Shows the buffered line (trailing blanks dropped, a size control at its
// end applied after it) and moves down one line.
void EndLine(Slot& s) {
    // If the line is "ABC", a 0x0F byte and blanks, the blanks are trimmed first. "ABC" is shown
    // at the current size, the text moves down by step, and only then does the size become 6 ×
    // scale.
    std::string_view text = s.line;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double after = 0;
    if (!text.empty() && SizeOf(static_cast<unsigned char>(text.back()))) {
        after = SizeOf(static_cast<unsigned char>(text.back()));
        text.remove_suffix(1);
    }
    const std::string shown = Shown(text);
    if (!s.error && !shown.empty()) (void)Check(s, HPDF_Page_ShowText(s.page, shown.c_str()), "ShowText");
    if (!s.error) (void)Check(s, HPDF_Page_MoveTextPos(s.page, 0, static_cast<HPDF_REAL>(-s.step)), "MoveTextPos");
    s.line.clear();
    if (after) SetSize(s, after);
}

// True for a piece made of '=' and blanks with at least one '='. A piece of blanks alone does not
// count.
bool OnlyRules(std::string_view piece) {
    return piece.find('=') != std::string_view::npos && piece.find_first_not_of("= ") == std::string_view::npos;
}

void WriteCells(Slot& s, int line, int column, std::string_view piece) {
    std::string blanked;
    // The piece is replaced only when the picture is the document's own background.
    if (s.specific_background && OnlyRules(piece)) {
        // Ruled lines vanish over the picture; the blanks keep what follows
        // on the line in its column.
        blanked.assign(piece.size(), ' ');
        piece = blanked;
    }
    // A size control counts only as the first byte of the piece. It changes the size before the
    // text, and the byte itself is not shown.
    if (!piece.empty() && SizeOf(static_cast<unsigned char>(piece.front()))) {
        SetSize(s, SizeOf(static_cast<unsigned char>(piece.front())));
        piece.remove_prefix(1);
    }
    // If the previous piece was at (60,1) and this one is at (1,1), the pending line is shown and
    // a new page starts.
    if (line < s.prev_line || (line == s.prev_line && column < s.prev_column)) {
        if (!s.line.empty()) EndLine(s);
        StartPage(s);
    }
    s.prev_line = line;
    s.prev_column = column;
    // Each CR LF shows the collected line. Text after the last CR LF waits in line for the next
    // piece or for PdfClose.
    for (;;) {
        const std::size_t end = piece.find("\r\n");
        if (end == std::string_view::npos) {
            s.line.append(piece);
            return;
        }
        s.line.append(piece.substr(0, end));
        EndLine(s);
        piece.remove_prefix(end + 2);
    }
}

void DrawPiece(Slot& s, std::string_view text) {
    const std::string shown = Shown(text);
    if (shown.empty() || s.error) return;
    // The page break is checked before each piece. Once y reaches bottom (97% of the height),
    // StartPage puts x and y back at the left margin and first line.
    if (s.y >= s.bottom) StartPage(s);
    if (s.error) return;
    double size = s.base_size;
    double scaling = 100;
    if (s.pitch == Pitch::Condensed) scaling = 60;
    if (s.pitch == Pitch::Wide) scaling = 200;
    const HPDF_Font font = FontFor(s, s.style);
    if (!font) return;
    const double height = HPDF_Page_GetHeight(s.page);
    // PDF's y axis grows upward, so the top offset is taken from the page height and lowered by
    // 0.8 of the size for the letters' rise.
    const double base = height - s.y - size * 0.8;
    if (!Check(s, HPDF_Page_BeginText(s.page), "BeginText")) return;
    if (!Check(s, HPDF_Page_SetFontAndSize(s.page, font, static_cast<HPDF_REAL>(size)), "SetFontAndSize")) return;
    if (!Check(s, HPDF_Page_SetHorizontalScalling(s.page, static_cast<HPDF_REAL>(scaling)), "SetHorizontalScalling"))
        return;
    if (!Check(s, HPDF_Page_TextOut(s.page, static_cast<HPDF_REAL>(s.x), static_cast<HPDF_REAL>(base), shown.c_str()),
               "TextOut"))
        return;
    if (!Check(s, HPDF_Page_EndText(s.page), "EndText")) return;
    // Ten characters at size 8 in condensed pitch take 10 × 8 × 0.6 × 0.6 = 28.8 points.
    const double width = shown.size() * size * kCourierAdvance * scaling / 100;
    if (s.style & kUnderline) {
        // The rule sits 0.15 of the size below the baseline and is size/15 thick.
        const auto under = static_cast<HPDF_REAL>(base - size * 0.15);
        if (!Check(s, HPDF_Page_SetLineWidth(s.page, static_cast<HPDF_REAL>(size / 15)), "SetLineWidth")) return;
        if (!Check(s, HPDF_Page_MoveTo(s.page, static_cast<HPDF_REAL>(s.x), under), "MoveTo")) return;
        if (!Check(s, HPDF_Page_LineTo(s.page, static_cast<HPDF_REAL>(s.x + width), under), "LineTo")) return;
        if (!Check(s, HPDF_Page_Stroke(s.page), "Stroke")) return;
    }
    // x advances so that the next piece on the same line continues after this one.
    s.x += width;
}

void WriteDrawn(Slot& s, std::string_view piece) {
    // Control characters at the start choose the piece's font.
    bool chosen = false;
    // A run of leading bytes that the printer control table knows resets pitch and style once,
    // then applies each byte. Bytes with no case below are consumed without effect. A piece with
    // no leading controls keeps the previous font. The bytes 0x1C, 0x0F, "Total" draw Total in
    // bold, condensed.
    while (!piece.empty() && ControlEntry(static_cast<unsigned char>(piece.front())) >= 0) {
        if (!chosen) {
            s.pitch = Pitch::Normal;
            s.style = 0;
            chosen = true;
        }
        switch (static_cast<unsigned char>(piece.front())) {
            case 0x0F: s.pitch = Pitch::Condensed; break;
            case 0x0E: s.pitch = Pitch::Wide; break;
            case 0x12:
            case 0x14: s.pitch = Pitch::Normal; break;
            case 0x10: s.style |= kUnderline; break;
            case 0x1C: s.style |= kBold; break;
            case 0x1E: s.style |= kItalic; break;
            default: break;
        }
        piece.remove_prefix(1);
    }
    // Each CR LF moves down one line height and back to the left margin. Text after the last CR LF
    // stays on the line, so the next piece continues at x.
    for (;;) {
        const std::size_t end = piece.find("\r\n");
        DrawPiece(s, piece.substr(0, end));
        if (end == std::string_view::npos) return;
        s.y += s.line_height;
        s.x = s.left;
        piece.remove_prefix(end + 2);
    }
}

// Returns null for an index out of range or a free slot. PdfWrite and PdfClose report that as a
// bad file number.
Slot* SlotOf(std::uint16_t slot) {
    if (slot >= kPdfSlots || !g_slots[slot].used) return nullptr;
    return &g_slots[slot];
}

// The folder and the last extension are removed, so "/r/INV.DOC" gives "INV".
std::string BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    return std::string(path.substr(0, dot));
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A name with "@" standing for any one character, compared without case.
bool WildMatch(std::string_view pattern, std::string_view target) {
    if (pattern.size() != target.size()) return false;
    const std::string p = Upper(std::string(pattern));
    const std::string t = Upper(std::string(target));
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] != '@' && p[i] != t[i]) return false;
    return true;
}

}  // namespace

// The search order is: pdf_<b>_<d>.png, where b is item 2 of the connection value; then
// pdf_<d>.png; then any pdf_*.png that matches with '@'. For document "INV.DOC" and b "X" that is
// pdf_X_INV.png first, then pdf_INV.png. The result is stored even when empty, which it always is
// for an empty document name.
Status PdfFindBackground(StrDesc document) {
    if (const Status c = core::StrCheck(document)) return c;
    core::AreaGuard guard;
    const std::string folder(core::AppFolder(core::folder::Default).view());
    const std::string d = BaseName(core::StrTrim(document).view());
    const std::string b(core::StrTrim(core::ListItem(core::EnvValue(core::env::Connection), ',', 2)).view());
    const std::string wanted = "pdf_" + d + ".png";
    const auto in_folder = [&folder](const std::string& name) {
        core::AreaGuard inner;
        return std::string(core::PathJoin(View(folder), View(name)).view());
    };
    std::string found;
    if (!d.empty()) {
        if (!b.empty() && core::PathExists(View(in_folder("pdf_" + b + "_" + wanted.substr(4)))))
            found = core::PathLocate(View(in_folder("pdf_" + b + "_" + wanted.substr(4)))).view();
        if (found.empty() && core::PathExists(View(in_folder(wanted))))
            found = core::PathLocate(View(in_folder(wanted))).view();
        if (found.empty()) {
            const StrDesc names = core::FileFind(View(in_folder("pdf_*.png")));
            // FileFind gives the names separated by NUL bytes.
            std::string_view rest = names.ok() ? names.view() : std::string_view();
            while (!rest.empty() && found.empty()) {
                const std::size_t nul = rest.find('\0');
                const std::string_view name = rest.substr(0, nul);
                if (WildMatch(name, wanted)) found = in_folder(std::string(name));
                if (nul == std::string_view::npos) break;
                rest.remove_prefix(nul + 1);
            }
        }
    }
    return core::StoreSet(core::lists::Messages, kBackgroundItem, View(found));
}

// The first free slot is taken. Character-cell devices need a picture: the stored background if it
// still exists, else kDefaultBackground in the default folder. Without either the open fails with
// 164 and the slot stays free.
Status PdfOpen(const PdfSetup& setup, std::uint16_t& slot) {
    slot = core::kNone;
    std::uint16_t free_slot = 0;
    while (free_slot < kPdfSlots && g_slots[free_slot].used) ++free_slot;
    if (free_slot == kPdfSlots) return DeviceFail(core::st::OUTOFMEMORY, "PDF");
    Slot& s = g_slots[free_slot];
    s = Slot{};
    s.setup = setup;
    std::string picture;
    if (!setup.drawn) {
        core::AreaGuard guard;
        picture = std::string(core::StoreGet(core::lists::Messages, kBackgroundItem).view());
        if (!picture.empty() && !core::PathExists(View(picture))) picture.clear();
        // This is set only for the stored background, and it decides whether WriteCells blanks
        // ruled lines.
        s.specific_background = !picture.empty();
        if (picture.empty()) {
            const std::string fallback(core::PathJoin(core::AppFolder(core::folder::Default), View(kDefaultBackground)).view());
            if (core::PathExists(View(fallback))) picture = core::PathLocate(View(fallback)).view();
        }
        if (picture.empty())
            return DeviceFail(core::st::FILE_NOT_FOUND, kDefaultBackground);
    }
    s.doc = HPDF_New(nullptr, nullptr);
    if (!s.doc) return DeviceFail(core::st::OUTOFMEMORY, "PDF");
    // The slot is marked used only once the document exists, so the earlier returns leave it free.
    s.used = true;
    (void)Check(s, HPDF_SetCompressionMode(s.doc, HPDF_COMP_ALL), "SetCompressionMode");
    if (!picture.empty() && !s.error) {
        // Loaded once: every page draws the same image object.
        s.image = HPDF_LoadPngImageFromFile(s.doc, picture.c_str());
        if (!s.image) {
            const Status c = DeviceFail(core::st::BADINPUTDATA, picture);
            Free(s);
            return c;
        }
    }
    // Fitting must come before the first page, because StartPage uses the page size and the type
    // size.
    if (setup.drawn) FitDrawn(s);
    else FitCells(s);
    StartPage(s);
    if (s.error) {
        const Status c = s.error;
        Free(s);
        return c;
    }
    slot = free_slot;
    return core::st::OK;
}

// The line and column are used only by the cell layout. The drawn printer places text by its own x
// and y.
Status PdfWrite(std::uint16_t slot, int line, int column, StrDesc piece) {
    Slot* s = SlotOf(slot);
    if (!s) return DeviceFail(core::st::BADFILENUMBER, "PDF");
    if (const Status c = core::StrCheck(piece)) return c;
    if (s->error) return s->error;
    if (s->setup.drawn) WriteDrawn(*s, piece.view());
    else WriteCells(*s, line, column, piece.view());
    return s->error;
}

Status PdfClose(std::uint16_t slot, std::string_view path) {
    Slot* s = SlotOf(slot);
    if (!s) return DeviceFail(core::st::BADFILENUMBER, "PDF");
    // Only the cell layout collects a pending line, so it is shown before saving.
    if (!s->setup.drawn && !s->line.empty() && !s->error) EndLine(*s);
    if (s->text_open && !s->error) (void)Check(*s, HPDF_Page_EndText(s->page), "EndText");
    Status c = s->error;
    // The document is saved only without an earlier error. A failed save removes any partial file
    // and reports 131 with the path.
    if (!c && HPDF_SaveToFile(s->doc, std::string(path).c_str()) != HPDF_OK) {
        (void)std::remove(std::string(path).c_str());
        c = core::FileFail(core::st::FILE_IO, View(path));
    }
    // Once the slot is found, it is freed and the background item is cleared whatever the outcome,
    // so the next PDF device searches for its picture again.
    Free(*s);
    (void)core::StoreSet(core::lists::Messages, kBackgroundItem, core::Lit(""));
    return c;
}

// Frees the slot without saving anything.
void PdfAbandon(std::uint16_t slot) {
    if (Slot* s = SlotOf(slot)) Free(*s);
}

int PdfSlotsInUse() {
    return static_cast<int>(std::count_if(g_slots.begin(), g_slots.end(), [](const Slot& s) { return s.used; }));
}

}  // namespace mq::output
