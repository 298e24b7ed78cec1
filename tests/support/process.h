// Running the real marlinq binary from end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace mq::test {

struct RunResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The marlinq binary under test (MQ_MARLINQ, set by ctest).
std::string MarlinqPath();

// Runs a program with arguments in a folder, with standard input from
// /dev/null, and collects its exit code and output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = ".");

}  // namespace mq::test
