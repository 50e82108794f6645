// Process helpers for tests.
#include "subprocess.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk_test {
namespace {

// Runs in the child between fork and exec, so the environment changes and signal dispositions
// reach only the program that is about to start. setenv with 1 replaces any value already
// inherited.
void applyEnv(const ProcessOptions& options) {
    for (const auto& name : options.unset_env) ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.set_env) ::setenv(name.c_str(), value.c_str(), 1);
    // The test process ignores SIGPIPE; the program must start as usual.
    std::signal(SIGPIPE, SIG_DFL);
    // A leaking test check must not turn into LeakSanitizer's exit status.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // This process ignores SIGPIPE, and an ignored signal stays ignored across
    // exec: give the child the default a shell would.
    std::signal(SIGPIPE, SIG_DFL);
}

// execv does not search PATH, so argv[0] must be a path. The c_str pointers stay valid because
// argv outlives the call. If exec fails, _exit(127) ends the child without running the parent's
// atexit handlers or flushing its copied stdio buffers, and the test sees 127 as the exit status.
[[noreturn]] void execArgv(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 so poll is never given a negative timeout, which would mean waiting forever; once
// the deadline has passed, poll returns at once.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child until the deadline, then kills it.
void finish(pid_t pid, ProcessResult& result, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, so this loop checks every millisecond
        // until it exits or the deadline passes.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        // On a real error such as ECHILD, result keeps exit_code -1 and signal 0.
        if (got < 0 && errno != EINTR) return;
        if (millisecondsLeft(deadline) == 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            // After SIGKILL, a blocking wait reaps the child so it is not left as a zombie; its
            // status then reports SIGKILL through WTERMSIG.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Reads both descriptors to their end while feeding `input` to `in_fd`, until
// the deadline.
void pump(int out_fd, int err_fd, int in_fd, const std::string& input, ProcessResult& result,
          Clock::time_point deadline) {
    std::size_t written = 0;
    // With nothing to send, standard input is closed at once, so the child reads end of file
    // instead of waiting.
    if (in_fd >= 0 && input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    // The loop runs until both output streams have ended. Standard input alone never keeps it
    // going; if still open, it is closed afterwards.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        // The poll set is rebuilt each round because descriptors drop out as they close; the saved
        // indices map revents back to each stream.
        if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; out_i = n++; }
        if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; err_i = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
        // A timeout or poll error ends pumping. The deadline is then left to finish, which kills
        // the child.
        if (::poll(fds, static_cast<nfds_t>(n), millisecondsLeft(deadline)) <= 0) break;
        char buf[4096];
        auto drain = [&](int& fd, int i, std::string& into) {
            // revents also reports POLLHUP, so a hung-up stream gets one last read. That read
            // returns 0, or on a pty master an error (EIO on Linux), and either closes the
            // descriptor.
            if (i < 0 || fds[i].revents == 0) return;
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                into.append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        };
        drain(out_fd, out_i, result.out);
        drain(err_fd, err_i, result.err);
        if (in_i >= 0 && fds[in_i].revents != 0) {
            // written is the offset of the first byte not yet sent, so partial writes resume where
            // they stopped. Because SIGPIPE is ignored here, a child that has exited makes write
            // fail with EPIPE, which closes the pipe.
            const ssize_t put = ::write(in_fd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if (put < 0 || written == input.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) ::close(in_fd);
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    // Ignoring SIGPIPE lasts for the whole test process, so writing to a child that has gone gives
    // an error instead of killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    // One deadline is shared by pump and finish, so the timeout limits reading and waiting
    // together.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
    if (options.pseudo_terminal) {
        const OffTerminal off = options.off_terminal;
        int piped[2] = {-1, -1};
        // The pipe ends carry O_CLOEXEC. Only a descriptor made by dup2 in the child survives
        // exec, because dup2 clears that flag on its target.
        if (off != OffTerminal::Neither && ::pipe2(piped, O_CLOEXEC) != 0) std::abort();
        winsize size{};
        size.ws_row = 24;
        size.ws_col = options.terminal_columns;
        int master = -1;
        // forkpty makes the pty's slave the child's standard input, output and error, and gives
        // the parent the master. The size is applied only when a width was asked for.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, options.terminal_columns != 0 ? &size : nullptr);
        if (pid == 0) {
            if (off == OffTerminal::Stdout) ::dup2(piped[1], 1);
            if (off == OffTerminal::Stderr) ::dup2(piped[1], 2);
            applyEnv(options);
            execArgv(argv);
        }
        // The parent drops its write end so that reading the pipe reaches end of file once the
        // child exits. With Neither, piped[1] stays -1.
        if (piped[1] >= 0) ::close(piped[1]);
        switch (off) {
            // No input is written to the master. With Neither, output and error both arrive on it
            // and all of it goes into result.err.
            case OffTerminal::Neither: pump(-1, master, -1, "", result, deadline); break;
            case OffTerminal::Stdout: pump(piped[0], master, -1, "", result, deadline); break;
            case OffTerminal::Stderr: pump(master, piped[0], -1, "", result, deadline); break;
        }
        finish(pid, result, deadline);
        return result;
    }
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        // err_pipe's write end is O_CLOEXEC, so in every mode but Pipe the child holds no copy
        // after exec. The parent's read end then simply reaches end of file.
        switch (options.stderr_mode) {
            case StderrMode::Pipe: ::dup2(err_pipe[1], 2); break;
            case StderrMode::DevFull: {
                const int full = ::open("/dev/full", O_WRONLY);
                // Status 126 marks a failed setup, kept apart from the 127 of a failed exec.
                if (full < 0) ::_exit(126);
                ::dup2(full, 2);
                ::close(full);
                break;
            }
            case StderrMode::Closed: ::close(2); break;
            case StderrMode::BrokenPipe: {
                int gone[2];
                // The read end is closed at once, so every write to descriptor 2 meets a pipe with
                // no reader. applyEnv restores SIGPIPE's default, so the child gets the signal
                // unless it ignores it itself.
                if (::pipe(gone) != 0) ::_exit(126);
                ::close(gone[0]);
                ::dup2(gone[1], 2);
                ::close(gone[1]);
                break;
            }
        }
        applyEnv(options);
        execArgv(argv);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The child's ends were closed just above, so end of file and EPIPE are seen once the child
    // itself has finished with them.
    pump(out_pipe[0], err_pipe[0], in_pipe[1], options.stdin_data, result, deadline);
    finish(pid, result, deadline);
    return result;
}

}  // namespace vesk_test
