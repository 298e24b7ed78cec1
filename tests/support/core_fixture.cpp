// Shared test fixtures.
#include "tests/support/core_fixture.h"

#include <cstdlib>
#include <fstream>

#include "core/runtime.h"
#include "core/status.h"
#include "platform/msgbox.h"
#include "shell/wiring.h"

namespace mq::test {

// The reset comes before CoreInit, so each test starts from the same state however the last one
// ended.
void CoreTest::SetUp() {
    shell::RuntimeReset();
    platform::SetMessageBoxEcho(false);
    ASSERT_EQ(core::CoreInit(), 0);
}

// CoreShutdown reports the owner of a block still allocated, which names the leak in the failure
// message.
void CoreTest::TearDown() {
    std::uint16_t owner = 0;
    EXPECT_EQ(core::CoreShutdown(&owner), 0) << "block left allocated by owner " << owner;
    shell::RuntimeReset();
}

std::string S(core::StrDesc d) {
    // StrCheck supplies the number shown for an error descriptor.
    if (!d.ok()) return "<error " + std::to_string(core::StrCheck(d)) + ">";
    return std::string(d.data, d.length);
}

core::StrDesc D(const std::string& s) {
    return core::StrMake(s.data(), static_cast<std::uint16_t>(s.size()));
}

// mkdtemp fills in the XXXXXX in place, so tmpl becomes the real name; without a folder no test
// can run, hence the abort.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mqtest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

// The previous value is kept only if the variable existed, so the destructor can tell whether to
// restore or remove it.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_ = true;
    }
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing in the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view content) const {
    // Parent folders are created so names like "elsewhere/v.cfg" work; an existing file is
    // overwritten.
    const std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
}

}  // namespace mq::test
