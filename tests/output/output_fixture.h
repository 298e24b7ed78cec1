// Fixture for the output devices' tests: the core and the system variables,
// a clean window system on the headless backend, and a temporary folder
// that is both the current and the default folder, left again afterwards
// with every device, port and PDF slot closed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/core_fixture.h"
#include "tests/support/lang_fixture.h"

namespace mq::output::test {

class OutputTest : public mq::test::LangTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file below the folder: its path, its bytes.
    [[nodiscard]] std::string Path(std::string_view name) const;
    [[nodiscard]] std::string Read(std::string_view name) const;
    void Write(std::string_view name, std::string_view bytes) const;
    // Assigns a string or integer variable (a configuration value).
    void SetString(const std::string& name, const std::string& value) const;
    void SetInteger(const std::string& name, int value) const;

    mq::test::TempDir dir_;

private:
    std::filesystem::path old_cwd_;
};

// A printer file: the header's labels, then records of 12 entries given as
// sequences (entries 0-9), width and lines.
struct PrinterRecordSpec {
    std::string sequences[10];
    int width;
    int lines;
};
[[nodiscard]] std::string PrinterFileBytes(std::initializer_list<PrinterRecordSpec> records);

// A small PNG picture (a white rectangle of w x h pixels with a frame).
[[nodiscard]] std::string PngBytes(int w, int h);

// What a command prints (standard output), and whether it exited with 0.
bool RunCommand(const std::string& command, std::string& out);

}  // namespace mq::output::test
