// External records without a database: the reader of fixed, line and
// delimited records over any mix of line ends and chunk boundaries, the
// cutting of delimited values, the export pieces and the progress caption.
#include "transfer/extrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/status.h"
#include "transfer/progress.h"

namespace mq::test {
namespace {

using namespace mq::transfer;

// Bytes handed to the reader `step` at a time, so records straddle chunks.
struct Feed {
    std::string data;
    std::size_t at = 0;
    std::size_t step = 1 << 20;
    static long Source(void* context, char* buffer, std::size_t capacity) {
        auto* f = static_cast<Feed*>(context);
        const std::size_t n = std::min({capacity, f->step, f->data.size() - f->at});
        std::memcpy(buffer, f->data.data() + f->at, n);
        f->at += n;
        return static_cast<long>(n);
    }
};

struct Read {
    std::string bytes;
    std::string raw;
    std::uint64_t line;
    RecordProblem problem;
};

std::vector<Read> ReadAll(const std::string& data, RecordKind kind, std::size_t length = 0, std::size_t step = 1 << 20,
                          const std::string& delimiter = ",") {
    Feed feed{data, 0, step};
    RecordReader reader(&Feed::Source, &feed, kind, length, delimiter);
    std::vector<Read> out;
    ExtRecord r;
    core::Status s;
    while ((s = reader.Next(&r)) == 0)
        out.push_back({std::string(r.bytes), std::string(r.raw), r.line, r.problem});
    EXPECT_EQ(s, 1);
    EXPECT_EQ(reader.Consumed(), data.size());
    return out;
}

TEST(RecordReaderTest, LinesEndInAnyMixOfLineEnds) {
    const std::string data = "one\r\ntwo\nthree\rfour\r\n\x1A\r\n\r\nlast";
    // Small steps split line ends across chunks. With step 2, "one\r\n" arrives as "on", "e\r",
    // "\nt", so a CR ending one chunk must not end the record before the LF in the next chunk is
    // seen, and that LF must not become an empty line.
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
        const std::vector<Read> got = ReadAll(data, RecordKind::Line, 0, step);
        ASSERT_EQ(got.size(), 6u) << step;
        const char* bytes[] = {"one", "two", "three", "four", "", "last"};
        const char* raws[] = {"one\r\n", "two\n", "three\r", "four\r\n", "\r\n", "last"};
        const std::uint64_t lines[] = {1, 2, 3, 4, 6, 7};  // line 5, the end-of-file mark, is skipped
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, bytes[i]) << step << " " << i;
            EXPECT_EQ(got[i].raw, raws[i]) << step << " " << i;
            EXPECT_EQ(got[i].line, lines[i]) << step << " " << i;
        }
    }
}

// Delimited records end at a line end only outside a quoted value. A quote opens a value only at
// its start, and a doubled quote inside a quoted value keeps the value open.
TEST(RecordReaderTest, DelimitedRecordsKeepLineEndsInsideQuotes) {
    const std::string data =
        "\"a\",\"b\r\nc\"\r\n"       // lines 1-2
        "x, \"y\rz\"\n"             // lines 3-4: a lone CR inside quotes
        "p\"q,\"r\"\"\n\"\n"        // line 5-6: a quote inside a value opens nothing; a doubled one stays
        "m;\"n\r\no\"\r\n"          // line 7-8 with ';': the quote after ';' is inside an unquoted value
        "\"open,\r\nnext\r\n";       // 9: never closed: the record is its first line
    for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        const std::vector<Read> got = ReadAll(data, RecordKind::Delimited, 0, step);
        // Seven records come from five groups: the ';' group and the unclosed group each give two,
        // because their line ends fall outside any quoted value.
        ASSERT_EQ(got.size(), 7u) << step;
        EXPECT_EQ(got[0].bytes, "\"a\",\"b\r\nc\"");
        EXPECT_EQ(got[0].line, 1u);
        EXPECT_EQ(got[1].bytes, "x, \"y\rz\"");
        EXPECT_EQ(got[1].line, 3u);
        EXPECT_EQ(got[2].bytes, "p\"q,\"r\"\"\n\"");
        EXPECT_EQ(got[2].line, 5u);
        EXPECT_EQ(got[3].bytes, "m;\"n");
        EXPECT_EQ(got[3].line, 7u);
        EXPECT_EQ(got[4].bytes, "o\"");
        EXPECT_EQ(got[4].line, 8u);
        EXPECT_EQ(got[5].bytes, "\"open,");
        EXPECT_EQ(got[5].raw, "\"open,\r\n");
        EXPECT_EQ(got[5].problem, RecordProblem::UnclosedQuote);
        EXPECT_EQ(got[5].line, 9u);
        EXPECT_EQ(got[6].bytes, "next");
        EXPECT_EQ(got[6].line, 10u);
        EXPECT_EQ(got[6].problem, RecordProblem::None);
    }
    // With ';' as the delimiter the quote after it opens a value.
    const std::vector<Read> semi = ReadAll("m;\"n\r\no\"\r\nz\r\n", RecordKind::Delimited, 0, 3, ";");
    ASSERT_EQ(semi.size(), 2u);
    EXPECT_EQ(semi[0].bytes, "m;\"n\r\no\"");
    EXPECT_EQ(semi[1].line, 3u);
}

// Records longer than kMaxRecord keep only their first kMaxRecord bytes in bytes and are marked
// TooLong, while raw keeps the whole line. Reading resumes at the next line with the right line
// number. Step 4096 makes each long record cross many chunks.
TEST(RecordReaderTest, RecordsTooLongAreRefusedAndReadingGoesOn) {
    const std::string longline(kMaxRecord + 10, 'x');
    for (const RecordKind kind : {RecordKind::Line, RecordKind::Delimited}) {
        // Lines in order: "a" (1), long (2), "b" (3), quoted long (4), "c" (5). For Line records
        // the quotes are ordinary bytes.
        const std::vector<Read> got = ReadAll("a\r\n" + longline + "\r\nb\r\n\"" + longline + "\"\r\nc", kind, 0, 4096);
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[0].bytes, "a");
        EXPECT_EQ(got[1].problem, RecordProblem::TooLong);
        EXPECT_EQ(got[1].bytes.size(), kMaxRecord);
        EXPECT_EQ(got[1].raw, longline + "\r\n");
        EXPECT_EQ(got[2].bytes, "b");
        EXPECT_EQ(got[2].line, 3u);
        EXPECT_EQ(got[3].problem, RecordProblem::TooLong);
        EXPECT_EQ(got[4].bytes, "c");
        EXPECT_EQ(got[4].line, 5u);
    }
}

// Fixed records of 3 bytes fed 2 bytes at a time, so most records span two chunks. Line numbers
// count records from 1.
TEST(RecordReaderTest, FixedRecords) {
    struct Case {
        std::string data;
        std::vector<std::string> records;
        bool short_last;
    };
    // A trailing CR LF or \x1A after whole records yields no record. A leftover shorter than the
    // length is a last record marked Short, and empty input yields nothing.
    const Case cases[] = {
        {"abcdefghi", {"abc", "def", "ghi"}, false},
        {"abcdef\r\n", {"abc", "def"}, false},  // what ends many files is no record
        {"abcdef\x1A", {"abc", "def"}, false},
        {"abcdefgh", {"abc", "def", "gh"}, true},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        const std::vector<Read> got = ReadAll(c.data, RecordKind::Fixed, 3, 2);
        ASSERT_EQ(got.size(), c.records.size()) << c.data;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, c.records[i]);
            EXPECT_EQ(got[i].line, i + 1);
            const bool last = i + 1 == got.size();
            EXPECT_EQ(got[i].problem, last && c.short_last ? RecordProblem::Short : RecordProblem::None);
        }
    }
}

// A source returning a negative count makes the first Next report FILE_IO.
TEST(RecordReaderTest, AFailingSourceIsAnError) {
    RecordReader reader([](void*, char*, std::size_t) -> long { return -1; }, nullptr, RecordKind::Line, 0);
    ExtRecord r;
    EXPECT_EQ(reader.Next(&r), core::st::FILE_IO);
}

TEST(SplitDelimitedTest, ValuesQuotesAndProblems) {
    struct Case {
        const char* record;
        const char* delimiter;
        std::vector<std::string> values;
        SplitProblem problem;
    };
    // A quoted value stops at its closing quote. "\"x\"y,z" gives only "x" and TextAfterQuote, and
    // an unclosed quote keeps the rest, delimiter included. A trailing delimiter, single or
    // multi-byte, adds a final empty value, and "\"\"" is one empty value.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}, SplitProblem::None},
        {"", ",", {""}, SplitProblem::None},
        {"a,", ",", {"a", ""}, SplitProblem::None},
        {",", ",", {"", ""}, SplitProblem::None},
        {"\"Ana\",", ",", {"Ana", ""}, SplitProblem::None},
        {"\"a,b\",c", ",", {"a,b", "c"}, SplitProblem::None},
        {"\"say \"\"hi\"\"\",x", ",", {"say \"hi\"", "x"}, SplitProblem::None},
        {"  \"q\"  , r ", ",", {"q", " r "}, SplitProblem::None},  // blanks around quotes go, others stay
        {"O'Brien,'x,y'", ",", {"O'Brien", "'x", "y'"}, SplitProblem::None},  // apostrophes are no quotes
        {"a\"b,c", ",", {"a\"b", "c"}, SplitProblem::None},  // a quote inside a value
        {"\"\"", ",", {""}, SplitProblem::None},
        {"a||b||", "||", {"a", "b", ""}, SplitProblem::None},
        {"\"x\"y,z", ",", {"x"}, SplitProblem::TextAfterQuote},
        {"\"open,z", ",", {"open,z"}, SplitProblem::UnclosedQuote},
        {"a\t\"b\tc\"", "\t", {"a", "b\tc"}, SplitProblem::None},
    };
    for (const Case& c : cases) {
        SplitValues v;
        SplitDelimited(c.record, c.delimiter, &v);
        EXPECT_EQ(v.problem, c.problem) << c.record;
        std::vector<std::string> got;
        for (std::size_t i = 0; i < v.size(); ++i) got.emplace_back(v.at(i));
        EXPECT_EQ(got, c.values) << c.record;
    }
}

// SplitFixed cuts one piece per width and leaves the remainder in rest. With {3, 2}, "abcdefgh"
// gives "abc", "de" and rest "fgh". A short record yields a cut piece, then empty pieces, and an
// empty rest.
TEST(SplitFixedTest, PiecesByWidth) {
    std::vector<std::string_view> pieces;
    std::string_view rest;
    SplitFixed("abcdefgh", {3, 2}, &pieces, &rest);
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"abc", "de"}));
    EXPECT_EQ(rest, "fgh");
    SplitFixed("ab", {3, 2}, &pieces, &rest);
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"ab", ""}));
    EXPECT_EQ(rest, "");
}

// IsZeroText accepts leading blanks, a sign and decimals ("  0.00", "-0"). It rejects empty text,
// a lone point, two points and any nonzero digit.
TEST(ExportPiecesTest, ZerosQuotesAndWidths) {
    const std::pair<const char*, bool> zeros[] = {{"0", true},     {"  0.00", true}, {"-0", true}, {"", false},
                                                  {"0.01", false}, {"10", false},    {".", false}, {"0.0.0", false}};
    for (const auto& [text, zero] : zeros) EXPECT_EQ(IsZeroText(text), zero) << text;
    std::string out;
    // AppendQuoted wraps the text in the given quote character and doubles each occurrence of that
    // character inside.
    AppendQuoted(out, "a\"b\"", '"');
    EXPECT_EQ(out, "\"a\"\"b\"\"\"");
    out.clear();
    AppendQuoted(out, "d'Or", '\'');
    EXPECT_EQ(out, "'d''Or'");
    out.clear();
    // The last argument chooses the side. With true, AppendPadded keeps the rightmost width bytes
    // and pads on the left ("12345" width 3 gives "345", "7" gives "  7"). With false it pads on
    // the right ("ab" width 4 gives "ab  ").
    AppendPadded(out, "12345", 3, true);
    AppendPadded(out, "ab", 4, false);
    AppendPadded(out, "7", 3, true);
    EXPECT_EQ(out, "345ab    7");
    // For these inputs, 'A' and 'N' keep their width, '2' adds 3 and 'D' adds 2.
    EXPECT_EQ(ListWidth('A', 20), 20);
    EXPECT_EQ(ListWidth('2', 10), 13);
    EXPECT_EQ(ListWidth('D', 8), 10);
    EXPECT_EQ(ListWidth('N', 5), 5);
}

TEST(ProgressCaptionTest, RateAndExpectedEnd) {
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 1;
    when.tm_hour = 14;
    when.tm_min = 30;
    when.tm_sec = 0;
    // tm_isdst -1 lets mktime settle daylight saving, so the built local time reads back as
    // 14:30:00.
    when.tm_isdst = -1;
    const std::time_t now = std::mktime(&when);
    // A quarter done in 10 seconds: 30 seconds to go.
    EXPECT_EQ(ProgressMeter::Caption("Copy", 12500, 250, 1000, 10.0, now), "Copy - 12,500 records, 1,250/s, ends 14:30:30");
    // The rate is 12500 records over 10 s, so 1,250/s. The end time needs a total: with total 0
    // the caption stops after the rate, and with 0 elapsed seconds it shows only the count.
    EXPECT_EQ(ProgressMeter::Caption("Copy", 12500, 250, 0, 10.0, now), "Copy - 12,500 records, 1,250/s");
    EXPECT_EQ(ProgressMeter::Caption("Copy", 0, 0, 1000, 0.0, now), "Copy - 0 records");
    EXPECT_EQ(GroupDigits(1234567), "1,234,567");
    EXPECT_EQ(GroupDigits(999), "999");
}

}  // namespace
}  // namespace mq::test
