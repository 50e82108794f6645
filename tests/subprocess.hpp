// Runs a program with captured output, through pipes or a pseudo-terminal.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesk_test {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;     // standard output (through pipes only)
    std::string err;     // standard error, or everything on the terminal
};

struct ProcessOptions {
    std::vector<std::pair<std::string, std::string>> set_env;
    std::vector<std::string> unset_env;
    std::string stdin_data;
    bool pseudo_terminal = false;  // standard error (and out) on a pty
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vesk_test
