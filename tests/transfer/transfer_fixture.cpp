// Test fixture for transactions against the real server.
#include "tests/transfer/transfer_fixture.h"

#include <fstream>
#include <sstream>

#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "shell/wiring.h"
#include "tests/support/services.h"
#include "transfer/transparams.h"
#include "transfer/transrun.h"

namespace mq::test {

namespace {

using core::Lit;

// The script that scripted reads; InstallAcceptScript sets it together with the Accept service, so
// scripted only runs while a non-null script is installed through that function.
AcceptScript* g_script = nullptr;

// Answers an Accept dialog from the script. Every title and field list asked is recorded, even
// after the answers run out. Answers are then handed out in order, and any call past the last one
// reports USER_CANCELED with empty values, so a test that asks more than it scripted sees a
// cancelled dialog.
transfer::AcceptAnswer scripted(core::StrDesc title, core::StrDesc fields) {
    transfer::AcceptAnswer a;
    g_script->titles.push_back(S(title));
    g_script->fields.push_back(S(fields));
    if (g_script->next >= g_script->answers.size()) {
        a.status = core::st::USER_CANCELED;
        return a;
    }
    const AcceptScript::Answer& answer = g_script->answers[g_script->next++];
    core::StrDesc values = core::StrCopy(D(answer.values));
    core::StrDesc conditions = core::StrCopy(D(answer.conditions));
    a.values = values;
    a.conditions = conditions;
    a.status = answer.status;
    return a;
}

}  // namespace

// Null clears the pointer and the Accept service together, so scripted is never left installed
// without a script; TearDown relies on this.
void InstallAcceptScript(AcceptScript* script) {
    g_script = script;
    ChangeServices<transfer::Services>([&](transfer::Services& s) { s.accept = script ? &scripted : nullptr; });
}

void TransferTest::SetUp() {
    DbTest::SetUp();
    // A skipped or failed database set-up stops here, so no dictionary, table or file work runs
    // without a server.
    if (IsSkipped() || HasFatalFailure()) return;
    data::DictReset();
    shell::WireRuntime();
    // The tests answer the dialogs themselves: no window of the choosers
    // or of the progress waits for keys that never come.
    ChangeServices<transfer::Services>([](transfer::Services& s) {
        s.choose = nullptr;
        s.choose_file = nullptr;
        s.progress = nullptr;
    });
    platform::SetMessageBoxEcho(false);
    table_ = UniqueUpperName("cust");
    ASSERT_EQ(data::DictDefineFile(0, D(table_), D(dir_.path().string())), 0);
    ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("NAME"), 20, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("CITY"), 15, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("AMOUNT"), 10, '2'), 0);
    ASSERT_EQ(data::DictAddField(Lit("QTY"), 5, 'N'), 0);
    ASSERT_EQ(data::DictAddField(Lit("BORN"), 8, 'D'), 0);
    ASSERT_EQ(data::DictAddField(Lit("ACTIVE"), 1, 'L'), 0);
    // Key 1 covers bytes 0 to 5 of the record, the CODE field.
    const data::KeyPart code[] = {{0, 6}};
    ASSERT_EQ(data::DictAddKey(1, 1, code), 0);
    // Key 2 starts at offset 56: CODE 6 + NAME 20 + CITY 15 + AMOUNT 10 + QTY 5 = 56, so it covers
    // the 8 bytes of BORN; ACTIVE then ends the record at 65 bytes.
    const data::KeyPart born[] = {{56, 8}};
    ASSERT_EQ(data::DictAddKey(1, 1, born), 0);
    (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
    // CODE uses the C collation, so its ordering (used by Dump's ORDER BY) is by bytes and not by
    // locale.
    Sql("CREATE TABLE \"" + table_ +
        "\" (\"CODE\" varchar(6) COLLATE \"C\" PRIMARY KEY, \"NAME\" varchar(20), \"CITY\" varchar(15), "
        "\"AMOUNT\" numeric(10,2), \"QTY\" numeric(5), \"BORN\" date, \"ACTIVE\" numeric(1));");
    ASSERT_EQ(db::OpenFiles(D(table_ + ";8")), 0);
    // Clears errors left by set-up, so the first ErrorDetail a test reads comes from its own
    // calls.
    core::ClearLastError();
}

void TransferTest::TearDown() {
    // Removed first, because the scripts are local to each test and must not outlive it as the
    // Accept service.
    InstallAcceptScript(nullptr);
    // The drop needs a live connection, and a skipped test never created the table.
    if (!IsSkipped() && db::Connected()) {
        (void)lang::SysSet(lang::sys::SQLSTK, 0);
        (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
    }
    data::DictReset();
    DbTest::TearDown();
}

void TransferTest::Sql(const std::string& sql) {
    // Any even status counts as accepted; an odd one fails the test and prints the statement with
    // the server's detail.
    ASSERT_EQ(db::Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail());
}

std::string TransferTest::One(const std::string& sql) {
    if (db::Execute(D(sql)) != 0) return "<none>";
    return S(db::Value(0, 0));
}

std::string TransferTest::Dump() {
    // Each NULL becomes '~', fields are joined with '|', and rows are joined with newlines in CODE
    // order; for example a row A1, Ana, NULL, NULL, 1, NULL, NULL dumps as A1|Ana|~|~|1|~|~.
    const std::string sql = "SELECT string_agg(concat_ws('|', coalesce(\"CODE\", '~'), coalesce(\"NAME\", '~'), "
                            "coalesce(\"CITY\", '~'), coalesce(\"AMOUNT\"::text, '~'), coalesce(\"QTY\"::text, '~'), "
                            "coalesce(\"BORN\"::text, '~'), coalesce(\"ACTIVE\"::text, '~')), E'\\n' ORDER BY \"CODE\") "
                            "FROM \"" + table_ + "\";";
    return One(sql);
}

void TransferTest::Insert(const std::vector<std::string>& rows) {
    // Each row is its own INSERT through Sql, so a refused row is reported together with its full
    // statement.
    for (const std::string& r : rows) Sql("INSERT INTO \"" + table_ + "\" VALUES (" + r + ");");
}

void TransferTest::Keys(const std::vector<std::pair<std::string, std::string>>& keys) {
    // Clearing first keeps keys from an earlier call out of this run; FILE is always set to the
    // table, and a later pair naming FILE is set after it.
    transfer::TransParamsClear();
    ASSERT_EQ(transfer::TransParamSet(transfer::tkey::File, D(table_)), 0);
    for (const auto& [name, value] : keys) {
        // An unknown name gives 0, which fails the assertion with that name.
        const std::uint16_t k = transfer::KeyByName(D(name));
        ASSERT_NE(k, 0) << name;
        ASSERT_EQ(transfer::TransParamSet(k, D(value)), 0);
    }
}

core::Status TransferTest::Run(std::uint16_t mode, const std::string& target, transfer::TransOutcome* out) {
    core::AreaGuard guard;
    // mode and target pass to TransRun unchanged; out may be null.
    return transfer::TransRun(D(target), mode, out);
}

std::string TransferTest::Read(const std::string& path) {
    // Binary mode keeps the \r\n line ends that tests compare byte for byte; a file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mq::test
