// Test fixtures shared by every subsystem's tests.
//
// CoreTest starts each test from the runtime reset (every subsystem as a
// fresh process has it, nothing wired), creates the runtime core and frees
// it after the test, failing the test when a block was left allocated, and
// resets again. Message boxes are answered from the headless script and
// stay silent.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::test {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A descriptor's text as a std::string ("<error N>" for an error descriptor),
// so failures print readably.
std::string S(core::StrDesc d);

// A descriptor over a std::string that the caller keeps alive.
core::StrDesc D(const std::string& s);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder and returns its full path.
    std::filesystem::path Write(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// Sets (or, with a null value, removes) an environment variable, for this
// process and the programs it starts, until the object goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace mq::test
