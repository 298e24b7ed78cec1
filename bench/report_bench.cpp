// The report engine against bare writers: a columnar report of 50,000
// records on 1,000 pages (50 detail lines a page), printed by the engine
// from a PostgreSQL table to a PDF file and to a text file, and the same
// text written by a bare program that reads the rows with libpq (pages of
// 512 rows by key, as the engine's scan reads them) and writes the lines
// with bare libharu calls or plain file writes. Both sides of a pair run
// back to back, the first alternating, in the same run; the ratios are
// printed by wall and CPU time. A second pair of measurements leaves the
// database out: the engine's detail loop counts with ATEND$ and computes
// its fields, the bare program formats the same fields itself. The text
// files of both sides must be identical.
//
// Needs a server (PGHOST, PGDATABASE...). MQ_BENCH_ROWS changes the count;
// MQ_BENCH_ONLY=text or =pdf measures only those pairs (for profiling).
#include <hpdf.h>
#include <libpq-fe.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "core/environ.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/variables.h"
#include "output/printdoc.h"
#include "output/report.h"
#include "platform/msgbox.h"
#include "shell/wiring.h"

namespace {

using namespace mq::core;

int kRows = 50000;
constexpr int kRounds = 3;
constexpr int kPageLines = 56;
constexpr int kDetailFirst = 5;
constexpr int kDetailLast = 54;  // 50 lines a page
constexpr char kTitle[] = "Customer balances";

// The report's lines, as both sides lay them out.
std::string Header1(int page) {
    char b[16];
    std::snprintf(b, sizeof b, "Pg.%-4d", page);
    return b;
}
std::string Header2() { return std::string(30, ' ') + kTitle; }
std::string Header3() { return "Code     Name                           City                       Balance"; }
std::string Detail(const char* code, const char* name, const char* city, const char* amount) {
    char b[128];
    std::snprintf(b, sizeof b, "%-8.8s %-30.30s %-20.20s %12s", code, name, city, amount);
    return b;
}

// The print document of the report: a page header, and a detail line of
// the four fields (from the record, or computed from I without a table).
std::string Document(bool computed) {
    std::string d = std::string(" 1  1Pg.\\  \\") + mq::output::kFieldMarker + "FN$TRIM(_DEVPAG)\r\n";
    d += " 2  1" + Header2() + "\r\n";
    d += " 3  1" + Header3() + "\r\n";
    d += " 5  1\\      \\|\\                            \\|\\                  \\|#########.##";
    d += mq::output::kDetailMarker;
    if (computed)
        d += "'C'+FN$MIDS('000000'+FN$TRIM(I#);-7),'Customer '+FN$TRIM(I#),'City '+FN$TRIM(I#-((I#-3)/7!0)*7),I#*1.25 "
             "/ATEND$='I#=I#+1;I#<=" + std::to_string(kRows) + "':MAXLINE%=" + std::to_string(kDetailLast);
    else
        d += " /MAXLINE%=" + std::to_string(kDetailLast);
    return d + "\r\n";
}

// The fields of row i (1-based), as the table holds them.
struct Row {
    std::string code, name, city, amount;
};
Row RowOf(long i) {
    char code[32], amount[48];
    std::snprintf(code, sizeof code, "C%07ld", i);
    const long cents = i * 125;
    std::snprintf(amount, sizeof amount, "%ld.%02ld", cents / 100, cents % 100);
    return Row{code, "Customer " + std::to_string(i), "City " + std::to_string(i % 7), amount};
}

// A grey picture of w x h pixels, as a PNG file.
void WritePng(const std::string& path, unsigned w, unsigned h) {
    std::string raw;
    for (unsigned y = 0; y < h; ++y) {
        raw += '\0';
        raw.append(w, static_cast<char>(y % 16 == 0 ? 0x80 : 0xF0));
    }
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    z.resize(n);
    const auto be32 = [](std::string& s, std::uint32_t v) {
        for (int k = 24; k >= 0; k -= 8) s += static_cast<char>((v >> k) & 0xFF);
    };
    const auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
    };
    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

// The bare writers: pages of lines to a text file or a PDF.
class BareText {
public:
    explicit BareText(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
    ~BareText() { std::fclose(f_); }
    void NewPage() {}
    void Line(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f_);
        std::fwrite("\r\n", 1, 2, f_);
    }
    void Blank(int n) {
        for (int i = 0; i < n; ++i) std::fwrite("\r\n", 1, 2, f_);
    }

private:
    std::FILE* f_;
};

class BarePdf {
public:
    BarePdf(const std::string& path, const std::string& picture) : path_(path) {
        doc_ = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
        image_ = HPDF_LoadPngImageFromFile(doc_, picture.c_str());
        font_ = HPDF_GetFont(doc_, "Courier", "CP1252");
    }
    ~BarePdf() {
        if (page_) HPDF_Page_EndText(page_);
        HPDF_SaveToFile(doc_, path_.c_str());
        HPDF_Free(doc_);
    }
    void NewPage() {
        if (page_) HPDF_Page_EndText(page_);
        page_ = HPDF_AddPage(doc_);
        const HPDF_REAL h = HPDF_Page_GetHeight(page_);
        HPDF_Page_DrawImage(page_, image_, 0, h - static_cast<HPDF_REAL>(HPDF_Image_GetHeight(image_)),
                            static_cast<HPDF_REAL>(HPDF_Image_GetWidth(image_)),
                            static_cast<HPDF_REAL>(HPDF_Image_GetHeight(image_)));
        HPDF_Page_BeginText(page_);
        HPDF_Page_MoveTextPos(page_, 80, h - 80);
        HPDF_Page_SetFontAndSize(page_, font_, 10);
    }
    void Line(std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        if (!s.empty()) HPDF_Page_ShowText(page_, s.c_str());
        HPDF_Page_MoveTextPos(page_, 0, -10);
    }
    void Blank(int n) {
        for (int i = 0; i < n; ++i) HPDF_Page_MoveTextPos(page_, 0, -10);
    }

private:
    std::string path_;
    HPDF_Doc doc_ = nullptr;
    HPDF_Page page_ = nullptr;
    HPDF_Image image_ = nullptr;
    HPDF_Font font_ = nullptr;
};

// The bare report: rows from `next` until it gives false, in pages.
template <typename Writer, typename Next>
void BareReport(Writer& w, Next&& next, bool pdf) {
    Row row;
    bool more = next(row);
    for (int page = 1; more; ++page) {
        w.NewPage();
        w.Line(Header1(page));
        w.Line(Header2());
        w.Line(Header3());
        w.Blank(kDetailFirst - 4);
        int line = kDetailFirst;
        for (; line <= kDetailLast && more; ++line) {
            w.Line(Detail(row.code.c_str(), row.name.c_str(), row.city.c_str(), row.amount.c_str()));
            more = next(row);
        }
        if (!pdf) w.Blank(kPageLines - line + 1);
    }
}

// Rows read with bare libpq in pages of 512 by key.
struct PagedRows {
    PGconn* conn;
    std::string table;
    PGresult* result = nullptr;
    int at = 0;
    std::string last;
    bool Next(Row& row) {
        if (!result || at >= PQntuples(result)) {
            const bool done = result && PQntuples(result) < 512;
            if (result) PQclear(result);
            result = nullptr;
            if (done) return false;
            std::string sql = "SELECT * FROM \"" + table + "\"";
            if (!last.empty()) sql += " WHERE \"CODE\">'" + last + "'";
            sql += " ORDER BY \"CODE\" LIMIT 512;";
            result = PQexec(conn, sql.c_str());
            at = 0;
            if (PQntuples(result) == 0) {
                PQclear(result);
                result = nullptr;
                return false;
            }
        }
        row.code = PQgetvalue(result, at, 0);
        row.name = PQgetvalue(result, at, 1);
        row.city = PQgetvalue(result, at, 2);
        row.amount = PQgetvalue(result, at, 3);
        last = row.code;
        ++at;
        return true;
    }
    ~PagedRows() {
        if (result) PQclear(result);
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
    if (!std::getenv("PGHOST") && !std::getenv("PGDATABASE")) {
        std::printf("bench_report: no database configured (PGHOST, PGDATABASE); nothing measured\n");
        return 0;
    }
    if (const char* rows = std::getenv("MQ_BENCH_ROWS")) kRows = std::max(100, std::atoi(rows));
    mq::platform::SetMessageBoxEcho(false);
    mq::shell::WireRuntime();
    if (CoreInit() != 0 || mq::lang::VarsInit() != 0) return 1;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    (void)SetEnvValue(env::DefaultFolder, Lit(dir.string()));
    WritePng((dir / "pdf_header.png").string(), 595, 60);
    std::ofstream("TABLE.PDC", std::ios::binary) << Document(false);
    std::ofstream("COMPUTED.PDC", std::ios::binary) << Document(true);

    if (mq::db::Connect(Lit(""), Lit(""), Lit(""), Lit(""), 0) != 0) {
        std::printf("bench_report: cannot connect: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }
    const std::string table = "BENCH_REPORT_" + std::to_string(::getpid());
    const auto exec = [](const std::string& sql) {
        return mq::db::Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
    };
    if (exec("CREATE TABLE \"" + table + "\" (\"CODE\" varchar(8) PRIMARY KEY, \"NAME\" varchar(30), "
             "\"CITY\" varchar(20), \"BALANCE\" numeric(12,2));") ||
        exec("INSERT INTO \"" + table + "\" SELECT 'C' || lpad(g::text, 7, '0'), 'Customer ' || g, 'City ' || (g % 7), "
             "g * 1.25 FROM generate_series(1, " + std::to_string(kRows) + ") g;") ||
        exec("ANALYZE \"" + table + "\";")) {
        std::printf("bench_report: set-up failed: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }
    // The dictionary: file 1 CUSTOMERS is the table.
    mq::data::DictReset();
    const mq::data::KeyPart code[] = {{0, 8}};
    if (mq::data::DictDefineFile(0, Lit(table), Lit("")) || mq::data::DictAddField(Lit("CODE"), 8, 'A') ||
        mq::data::DictAddField(Lit("NAME"), 30, 'A') || mq::data::DictAddField(Lit("CITY"), 20, 'A') ||
        mq::data::DictAddField(Lit("BALANCE"), 12, '2') || mq::data::DictAddKey(1, 1, code) ||
        mq::data::DictCompleteKeys(1)) {
        std::printf("bench_report: dictionary set-up failed\n");
        return 1;
    }
    // OPEN$ names the file by its name in the dictionary.
    const std::string open_name = table;

    PGconn* raw = PQconnectdb("client_encoding=WIN1252");
    if (PQstatus(raw) != CONNECTION_OK) {
        std::printf("bench_report: bare connection failed: %s", PQerrorMessage(raw));
        return 1;
    }
    const auto engine = [&](const std::string& device, bool computed) {
        AreaGuard guard;
        (void)mq::lang::VarAssign(Lit("I#"), mq::lang::VarConvert(mq::lang::vt::Number, Lit("1")));
        mq::output::ReportRequest r;
        r.device = device;
        r.document = computed ? "COMPUTED.PDC" : "TABLE.PDC";
        r.open = computed ? "" : open_name;
        const Status c = mq::output::ReportRun(r);
        if (c) std::printf("bench_report: the report failed with %u: %.*s\n", c, ErrorDetail().length, ErrorDetail().data);
    };
    const std::string picture = (dir / "pdf_header.png").string();
    const auto bare = [&](const std::string& path, bool pdf, bool computed) {
        long i = 0;
        PagedRows paged{raw, table, nullptr, 0, {}};
        const auto next = [&](Row& row) {
            if (computed) {
                if (++i > kRows) return false;
                row = RowOf(i);
                return true;
            }
            return paged.Next(row);
        };
        if (pdf) {
            BarePdf w(path, picture);
            BareReport(w, next, true);
        } else {
            BareText w(path);
            BareReport(w, next, false);
        }
    };

    struct Pair {
        const char* label;
        bool pdf, computed;
        mq::bench::Rounds ours, bare;
    };
    Pair pairs[] = {{"PDF from the table", true, false, {}, {}},
                    {"text from the table", false, false, {}, {}},
                    {"PDF, no table", true, true, {}, {}},
                    {"text, no table", false, true, {}, {}}};
    const char* only = std::getenv("MQ_BENCH_ONLY");
    const auto wanted = [only](const Pair& p) {
        if (!only || !*only) return true;
        return std::string(only) == (p.pdf ? "pdf" : "text");
    };
    for (int round = 0; round < kRounds; ++round) {
        for (Pair& p : pairs) {
            if (!wanted(p)) continue;
            const std::string ext = p.pdf ? ".PDF" : ".TXT";
            const std::string ours = std::string("OURS") + (p.computed ? "C" : "T") + ext;
            const std::string theirs = std::string("BARE") + (p.computed ? "C" : "T") + ext;
            std::filesystem::remove(ours);
            for (mq::bench::Rounds* r : {&p.ours, &p.bare}) {
                r->wall.emplace_back();
                r->cpu.emplace_back();
            }
            // The first of the pair alternates from round to round.
            const auto run_ours = [&] {
                mq::bench::TimePiece(p.ours, [&] {
                    engine(ours + " /LP:" + std::to_string(kPageLines) + " /WD:80", p.computed);
                });
            };
            const auto run_bare = [&] { mq::bench::TimePiece(p.bare, [&] { bare(theirs, p.pdf, p.computed); }); };
            if (round % 2 == 0) {
                run_ours();
                run_bare();
            } else {
                run_bare();
                run_ours();
            }
        }
    }
    PQfinish(raw);
    bool same = true;
    for (const char* which : {"T", "C"}) {
        if (only && *only && std::string(only) != "text") break;
        const std::string a = ReadFile(std::string("OURS") + which + ".TXT"), b = ReadFile(std::string("BARE") + which + ".TXT");
        if (a != b) {
            same = false;
            std::size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
            std::printf("bench_report: the text files %s differ at byte %zu of %zu / %zu\n", which, at, a.size(), b.size());
        }
    }
    const int pages = (kRows + (kDetailLast - kDetailFirst)) / (kDetailLast - kDetailFirst + 1);
    std::printf("bench_report: %d records on %d pages, %d rounds%s\n", kRows, pages, kRounds,
                same ? ", text files identical" : "");
    std::printf("  engine / bare program, per record (the target is at most 1.30):\n");
    for (const Pair& p : pairs)
        if (wanted(p)) (void)mq::bench::PrintComparison(p.label, static_cast<std::size_t>(kRows), p.ours, p.bare);
    (void)exec("DROP TABLE \"" + table + "\";");
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    mq::db::DisconnectAll();
    return same ? 0 : 1;
}
