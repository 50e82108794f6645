// Runs a program with captured output, through pipes or a pseudo-terminal.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesk_test {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;     // standard output, unless it shares the pty with standard error
    std::string err;     // standard error, or everything on the pty when both are on it
    bool timed_out = false;
};

// Where the child's standard error goes when it is not on a pty.
enum class StderrMode {
    Pipe,     // captured in ProcessResult::err
    DevFull,  // /dev/full: every write fails with ENOSPC
    Closed,   // descriptor 2 closed: every write fails with EBADF
    BrokenPipe,  // a pipe whose reader is gone: writes raise SIGPIPE (EPIPE when ignored)
};

// With pseudo_terminal, the standard stream (if any) that goes to a pipe
// instead, so that standard output and standard error are different kinds.
enum class OffTerminal { Neither, Stdout, Stderr };

struct ProcessOptions {
    std::vector<std::pair<std::string, std::string>> set_env;
    std::vector<std::string> unset_env;
    std::string stdin_data;
    bool pseudo_terminal = false;  // standard error and output on a pty
    OffTerminal off_terminal = OffTerminal::Neither;
    unsigned short terminal_columns = 0;  // the pty's width; 0 leaves it unset
    StderrMode stderr_mode = StderrMode::Pipe;
    int timeout_seconds = 60;  // then the child is killed and timed_out set
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vesk_test
