// The demo application for end-to-end tests.
#include "tests/support/demo.h"

#include <fstream>
#include <sstream>

#include "core/status.h"
#include "db/connection.h"

namespace mq::test {

namespace fs = std::filesystem;

// Binary mode keeps CR LF line ends and any non-ASCII bytes of the demo files exactly as they are
// on disk.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes after the text just inserted, so a `to` that contains `from` is not replaced
// again; for example ReplaceAll("CUSTOMERS x CUSTOMERS", "CUSTOMERS", "T1") gives "T1 x T1".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool DemoCopy(const TempDir& dir, const std::string& table, std::initializer_list<const char*> files,
              std::string& error) {
    const fs::path demo = fs::path(MQ_SOURCE_DIR) / "examples" / "demo";
    // The result of each Write is ignored, so a file that could not be written shows up only when
    // the test uses it.
    for (const char* name : files) (void)dir.Write(name, ReplaceAll(ReadFile(demo / name), "CUSTOMERS", table));
    (void)dir.Write("sqlparams.dat", "sqlhost=\r\ndatabase=\r\nuser=\r\npassw=\r\n");
    // In the SQL script only the quoted identifier is renamed, so the word CUSTOMERS elsewhere in
    // the script stays as it is.
    const std::string sql = ReplaceAll(ReadFile(demo / "customers.sql"), "\"CUSTOMERS\"", "\"" + table + "\"");
    // An even status from Execute counts as success; otherwise the script text and the core's
    // error detail go into `error`.
    if (db::Execute(D(sql)) % 2 == 0) return true;
    error = sql + ": " + S(core::ErrorDetail());
    return false;
}

}  // namespace mq::test
