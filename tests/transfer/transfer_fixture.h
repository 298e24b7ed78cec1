// Test fixture for transactions against the real server: a customer file
// of seven fields of every kind a transfer converts, its table, a folder
// for the external files, and the parameters of a run.
#pragma once

#include <string>
#include <vector>

#include "core/strdesc.h"
#include "tests/support/db_fixture.h"
#include "transfer/engine.h"
#include "transfer/services.h"

namespace mq::test {

// The customers: CODE A6 (key 1), NAME A20, CITY A15, AMOUNT 2 (10 wide,
// two decimals), QTY N5, BORN D8 (key 2), ACTIVE L1; records of 65 bytes.
class TransferTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement; the test fails when the server refuses it.
    void Sql(const std::string& sql);
    // One value of a query ("<none>" when it returns no row).
    std::string One(const std::string& sql);
    // The whole table as text, one line per row ordered by CODE, NULL shown
    // as "~": what a round trip must reproduce.
    std::string Dump();
    std::string Count() { return One("SELECT count(*) FROM \"" + table_ + "\";"); }
    // Inserts rows given as SQL value lists.
    void Insert(const std::vector<std::string>& rows);

    // Sets list 10 from NAME=value pairs (FILE defaults to the table).
    void Keys(const std::vector<std::pair<std::string, std::string>>& keys);
    // Runs a transaction in batch mode (no dialogs, no report) unless the
    // mode says otherwise; the keys set with Keys.
    core::Status Run(std::uint16_t mode, const std::string& target, transfer::TransOutcome* out = nullptr);

    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        return dir_.Write(name, content).string();
    }
    static std::string Read(const std::string& path);

    std::string table_;
    TempDir dir_;
};

// Scripted answers of the Accept dialogs for a test: each call takes the
// next answer (values, status); the titles and field lists asked are kept.
struct AcceptScript {
    struct Answer {
        Answer(std::string v, core::Status s = 0, std::string c = "")
            : values(std::move(v)), status(s), conditions(std::move(c)) {}
        std::string values;
        core::Status status = 0;
        std::string conditions;
    };
    std::vector<Answer> answers;
    std::vector<std::string> titles, fields;
    std::size_t next = 0;
};
// Installs the script as the Accept service (null removes it).
void InstallAcceptScript(AcceptScript* script);

}  // namespace mq::test
