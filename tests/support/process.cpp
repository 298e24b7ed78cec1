// Running programs for end-to-end tests.
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mq::test {
namespace {

// Whatever the file holds, read in binary; empty when it cannot be opened.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string MarlinqPath() {
    const char* p = std::getenv("MQ_MARLINQ");
    // MQ_MARLINQ overrides the path; without it the path comes from MQ_BINARY_DIR, fixed when this
    // file is compiled.
    return p ? p : MQ_BINARY_DIR "/marlinq";
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd) {
    // mkstemp needs writable arrays ending in XXXXXX and overwrites them with the real names,
    // which the parent later uses to read and remove the files.
    char out_tmpl[] = "/tmp/mqout.XXXXXX";
    char err_tmpl[] = "/tmp/mqerr.XXXXXX";
    const int out_fd = mkstemp(out_tmpl);
    const int err_fd = mkstemp(err_tmpl);
    RunResult r;
    const pid_t pid = fork();
    // In the child, standard input comes from /dev/null so the program cannot wait for typing, and
    // its output and errors go into the two temporary files.
    if (pid == 0) {
        const int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Exit code 126 means the folder could not be entered and 127 that execv failed, both set
        // before the program itself runs.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Killed by a signal, the program leaves exit_code at -1.
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    // The parent closes its own descriptors and then reads the files again by name.
    close(out_fd);
    close(err_fd);
    r.out = slurp(out_tmpl);
    r.err = slurp(err_tmpl);
    std::remove(out_tmpl);
    std::remove(err_tmpl);
    return r;
}

}  // namespace mq::test
