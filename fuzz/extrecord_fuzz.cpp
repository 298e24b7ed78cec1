// Fuzzes the reading of external records: import files come from anywhere.
// The first byte picks the kind, the chunk size and the delimiter; the rest
// is the file. Reading ends; every byte is taken; a record is
// never longer than kMaxRecord; and the values of a delimited record that
// splits cleanly, written back as an export writes them (each quoted, the
// quotes inside doubled), split again into the same values.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "transfer/extrecord.h"

namespace {

using namespace mq::transfer;

struct Feed {
    const char* data;
    std::size_t size;
    std::size_t at;
    std::size_t step;
    static long Source(void* context, char* buffer, std::size_t capacity) {
        auto* f = static_cast<Feed*>(context);
        std::size_t n = f->size - f->at;
        if (n > capacity) n = capacity;
        if (n > f->step) n = f->step;
        std::memcpy(buffer, f->data + f->at, n);
        f->at += n;
        return static_cast<long>(n);
    }
};

constexpr std::string_view kDelimiters[] = {",", ";", "\t", "|", "::"};

void check_split(std::string_view record, std::string_view delimiter) {
    SplitValues values;
    SplitDelimited(record, delimiter, &values);
    if (values.size() == 0) __builtin_trap();
    if (values.text.size() > record.size()) __builtin_trap();
    if (values.problem != SplitProblem::None) return;
    std::string written;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) written += delimiter;
        AppendQuoted(written, values.at(i), '"');
    }
    SplitValues again;
    SplitDelimited(written, delimiter, &again);
    if (again.problem != SplitProblem::None || again.size() != values.size()) __builtin_trap();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (again.at(i) != values.at(i)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const RecordKind kind = static_cast<RecordKind>(control % 3);
    const std::size_t step = std::size_t{1} << ((control >> 2) & 7);
    const std::string_view delimiter = kDelimiters[(control >> 5) % 5];
    const std::size_t length = 1 + (control >> 2) % 40;
    Feed feed{reinterpret_cast<const char*>(data) + 1, size - 1, 0, step};
    RecordReader reader(&Feed::Source, &feed, kind, length, delimiter);
    ExtRecord record;
    std::uint64_t raw_bytes = 0, last_line = 0;
    for (;;) {
        const mq::core::Status s = reader.Next(&record);
        if (s == 1) break;
        if (s != 0) __builtin_trap();
        if (record.bytes.size() > kMaxRecord) __builtin_trap();
        if (record.line <= last_line && record.line != 0) __builtin_trap();
        last_line = record.line;
        if (record.problem == RecordProblem::None && record.raw.size() < record.bytes.size()) __builtin_trap();
        raw_bytes += record.raw.size();
        if (kind == RecordKind::Delimited && record.problem == RecordProblem::None) check_split(record.bytes, delimiter);
    }
    if (reader.Consumed() != size - 1) __builtin_trap();
    // Fixed records hand out every byte but a last piece of line ends and
    // end-of-file marks.
    if (kind == RecordKind::Fixed) {
        if (raw_bytes > size - 1) __builtin_trap();
        const std::string_view rest(reinterpret_cast<const char*>(data) + 1 + raw_bytes, size - 1 - raw_bytes);
        if (rest.find_first_not_of("\r\n\x1A") != std::string_view::npos) __builtin_trap();
    }
    return 0;
}
