// The demo command and the package installer, run against stand-ins: the
// installer against a package system that lacks everything, the demo in a
// copy of the tree whose install, build and database scripts only say
// what they were asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/core_fixture.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Executable(const TempDir& dir, const std::string& name, const std::string& script) {
    const fs::path p = dir.Write(name, "#!/bin/sh\n" + script);
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
}

// What `install-deps` installs, with dpkg-query saying nothing is there.
std::string Installed(const TempDir& dir, const std::vector<std::string>& args) {
    const std::string log = (dir.path() / "apt.log").string();
    Executable(dir, "bin/dpkg-query", "exit 1\n");
    Executable(dir, "bin/apt-get", "echo \" $* \" >> '" + log + "'\n");
    Executable(dir, "bin/sudo", "\"$@\"\n");
    const std::string path = (dir.path() / "bin").string() + ":" + std::getenv("PATH");
    const ScopedEnv env("PATH", path.c_str());
    std::vector<std::string> words = {std::string(MQ_SOURCE_DIR) + "/scripts/install-deps"};
    words.insert(words.end(), args.begin(), args.end());
    const RunResult r = RunProgram("/bin/bash", words, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string installed = ReadAll(log);
    fs::remove(log);
    return installed;
}

TEST(ToolScriptsTest, TheRunSetLeavesTheTestToolsOut) {
    TempDir dir;
    const std::string run = Installed(dir, {"run"});
    for (const char* needed : {"g++", "cmake", "ninja-build", "libpq-dev", "postgresql", "libhpdf-dev", "libncurses-dev"})
        EXPECT_NE(run.find(std::string(" ") + needed + " "), std::string::npos) << needed << "\n" << run;
    for (const char* test_only : {"clang", "libgtest-dev", "libbenchmark-dev", "tmux", "socat", "qpdf", "lua5.4"})
        EXPECT_EQ(run.find(std::string(" ") + test_only + " "), std::string::npos) << test_only << "\n" << run;
    // Without an argument (what CI runs) everything is installed.
    const std::string all = Installed(dir, {});
    for (const char* package : {"g++", "postgresql", "clang", "libgtest-dev", "libbenchmark-dev", "tmux"})
        EXPECT_NE(all.find(std::string(" ") + package + " "), std::string::npos) << package << "\n" << all;
}

// The demo says each step, installs the run set, builds the program alone
// with its progress on the screen, starts and stops the database and runs
// the demo with the connection in the environment.
TEST(ToolScriptsTest, TheDemoSaysWhatItDoesAndBuildsOnlyTheProgram) {
    TempDir root;
    fs::create_directories(root.path() / "scripts");
    fs::copy_file(fs::path(MQ_SOURCE_DIR) / "scripts/demo", root.path() / "scripts/demo");
    root.Write("scripts/install-deps", "echo \"install-deps $*\"\n");
    root.Write("scripts/build",
               "echo \"build $*\"\n"
               "echo '[1/2] Building CXX object app/main.cpp.o'\n"
               "mkdir -p build/program\n"
               "printf '#!/bin/sh\\necho \"marlinq $* on $PGHOST:$PGPORT\"\\n' > build/program/marlinq\n"
               "chmod +x build/program/marlinq\n");
    root.Write("scripts/pg", "echo \"pg $1\" >&2\n[ \"$1\" = start ] && echo 'export PGHOST=/sock PGPORT=5999 "
                             "PGUSER=u PGDATABASE=d'\nexit 0\n");
    fs::create_directories(root.path() / "examples/demo");
    const RunResult r = RunProgram("/bin/bash", {(root.path() / "scripts/demo").string(), "/RUN:'ExpEval A=1'"},
                                   root.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string said[] = {
        "== 1/5", "install-deps run", "== 2/5", "build program", "[1/2] Building CXX object",
        "== 3/5", "PostgreSQL on port 5999", "== 4/5", "nothing to load", "== 5/5",
        "marlinq /RUN:'ExpEval A=1' on /sock:5999", "marlinq exited with status 0", "Stopping the demo database"};
    std::size_t at = 0;
    for (const std::string& s : said) {
        const std::size_t found = r.out.find(s, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << s << "\n" << r.out;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(r.err.find("pg stop"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mq::test
