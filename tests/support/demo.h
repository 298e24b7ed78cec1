// The demo application (examples/demo) for end-to-end tests: its files
// copied into a test's folder over a customer table of the test's own.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/core_fixture.h"

namespace mq::test {

// A file's bytes (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// The text with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// Copies the named files of examples/demo into `dir`, with every
// "CUSTOMERS" in them renamed to `table`, writes a parameters file that
// connects as the test does, and creates and fills the demo's customer
// table under that name on the test's connection. False (with the reason
// in `error`) when the table cannot be made.
bool DemoCopy(const TempDir& dir, const std::string& table, std::initializer_list<const char*> files,
              std::string& error);

}  // namespace mq::test
