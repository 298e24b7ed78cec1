// Transactions against the real server: exports in the four formats and
// imports back, refusals, the apply transaction, walks that change the
// file, the counter and the SQL self update.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "tests/support/services.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/transparams.h"
#include "transfer/transrun.h"

namespace mq::test {
namespace {

using namespace mq::transfer;
namespace st = core::st;

constexpr std::uint16_t kBatch = tmode::BatchMode;

// Three customers with every kind of value, one with quotes and a comma.
const std::vector<std::string> kCustomers = {
    "'A1', 'Ana', 'Lisboa', 1234.5, 7, '2017-03-31', 1",
    "'B2', 'Bo \"Big\" Li, Jr', 'Zürich', -0.25, 12345, '1999-12-01', 0",
    "'C3', 'Cé', NULL, 99999999.99, 1, NULL, NULL",
};

TEST_F(TransferTest, DelimitedExportQuotesTextAndLeavesZeroEmpty) {
    Insert({"'K1', 'Ana', NULL, NULL, 0, NULL, NULL"});
    Keys({{"STRUCT$", "NAME{},QTY{}"}});
    const std::string out = Path("ana.csv");
    ASSERT_EQ(Run(tkind::ExportDelimited | kBatch, out), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Read(out), "\"Ana\",\r\n");
    EXPECT_EQ(lang::CounterGet(), 1u);
}

}  // namespace
}  // namespace mq::test
