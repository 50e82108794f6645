// Progress reports to a parent process through VESK_PROGRESS_FD.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "report_text.hpp"
#include "subprocess.hpp"

namespace {

using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;

// A pipe (or a socket pair, open for reading and writing) whose write end
// the child inherits.
struct Pipe {
    int read_end = -1, write_end = -1;
    // If pipe or socketpair fails, both ends stay -1 and the destructor closes nothing.
    explicit Pipe(bool socket = false) {
        int fds[2];
        // Only the read end is marked close-on-exec, so the child inherits the write end alone.
        if ((socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds)) == 0) {
            read_end = fds[0];
            write_end = fds[1];
            ::fcntl(read_end, F_SETFD, FD_CLOEXEC);
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void closeWrite() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    // Everything written once the write end is closed here too.
    std::string drain() {
        // This process's own write end must be closed first, or read would never return 0 while it
        // still holds a writer.
        closeWrite();
        std::string out;
        char buf[4096];
        // Reads until end of file. EINTR retries; any other error stops with what was read so far.
        for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

ProcessResult fixture(const std::string& table, const char* progress_fd, bool terminal = false) {
    ProcessOptions options;
    options.pseudo_terminal = terminal;
    // The runner's colour and progress variables are removed, so only what each call passes in
    // takes effect.
    options.unset_env = {"NO_COLOR", "CLICOLOR_FORCE", "VESK_PROGRESS_FD"};
    options.set_env = {{"TERM", terminal ? "xterm" : "dumb"}};
    // nullptr leaves the variable unset, giving the plain run to compare against.
    if (progress_fd != nullptr) options.set_env.emplace_back("VESK_PROGRESS_FD", progress_fd);
    ProcessResult r = runProcess({VESK_RUNNER_FIXTURE_EXE, table}, options);
    // Carriage returns are removed before comparing, as output through a pseudo-terminal can carry
    // them.
    std::erase(r.err, '\r');
    return r;
}

// Four distinct counts in the done line, so that no two can swap unseen;
// a socket is open for reading and writing, and serves like a pipe.
TEST(ProgressFd, OneLinePerEventAndTheReportUnchanged) {
    // Each word names a fixture test. The done line's counts match the summary's 4 passed, 1
    // skipped, 3 failed and 2 leaked.
    const std::string table = "pass tolerance expect skip leak log print lost-block";
    const ProcessResult plain = fixture(table, nullptr);
    for (const bool socket : {false, true}) {
        Pipe pipe(socket);
        // The child gets the number of the write end it inherits.
        const std::string fd = std::to_string(pipe.write_end);
        const ProcessResult r = fixture(table, fd.c_str());
        // Any failed test makes the run exit with 1.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(pipe.drain(),
                  "start 1/8 fixture.test.passes\n"
                  "end 1/8 OK\n"
                  "start 2/8 fixture.test.fails a tolerance\n"
                  "end 2/8 FAIL\n"
                  "start 3/8 fixture.test.fails an expectation\n"
                  "end 3/8 FAIL\n"
                  "start 4/8 fixture.test.skips\n"
                  "end 4/8 SKIP\n"
                  "start 5/8 fixture.test.leaks\n"
                  "end 5/8 OK\n"
                  "start 6/8 fixture.test.logs an error\n"
                  "end 6/8 OK\n"
                  "start 7/8 fixture.test.prints then passes\n"
                  "end 7/8 OK\n"
                  "start 8/8 fixture.test.leaks then fails\n"
                  "end 8/8 FAIL\n"
                  "done 4 1 3 2\n")
            << (socket ? "socket" : "pipe");
        // The progress channel must not change stderr; only hex addresses in leak reports may
        // differ between runs.
        EXPECT_EQ(vesk_test::withoutHexAddresses(r.err), vesk_test::withoutHexAddresses(plain.err));
    }
    EXPECT_TRUE(plain.err.ends_with("4 passed; 1 skipped; 3 failed.\n1 errors were logged.\n2 tests leaked memory.\n"))
        << plain.err;
}

TEST(ProgressFd, ReportsInsteadOfTheDisplayOnATerminal) {
    Pipe pipe;
    const std::string fd = std::to_string(pipe.write_end);
    // On a terminal with a progress descriptor, stderr carries the plain one-line form, with the
    // test's own print inline.
    const ProcessResult r = fixture("display", fd.c_str(), /*terminal=*/true);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "1/1 fixture.test.prints under the display...printed while the display is up\n"
              "OK\n"
              "All 1 tests passed.\n");
    EXPECT_EQ(pipe.drain(), "start 1/1 fixture.test.prints under the display\nend 1/1 OK\ndone 1 0 0 0\n");
}

TEST(ProgressFd, RefusedValuesWarnOnceAndTheRunGoesOn) {
    // A pipe's read end is open but refuses writes.
    Pipe read_only;  // its read end is open, but not for writing
    const std::string read_end = std::to_string(read_only.read_end);
    const int unopened = 900;
    // Descriptor 900 must really be closed here, or that case would test nothing.
    ASSERT_EQ(::fcntl(unopened, F_GETFD), -1);
    const struct {
        std::string value;
        const char* why;
    } cases[] = {
        {"", "not a decimal file descriptor number"},
        {"abc", "not a decimal file descriptor number"},
        {"7x", "not a decimal file descriptor number"},
        {" 7", "not a decimal file descriptor number"},
        {"-4", "not a decimal file descriptor number"},
        {"+4", "not a decimal file descriptor number"},
        {"99999999999", "not a decimal file descriptor number"},
        {"\x1b[2J", "not a decimal file descriptor number"},
        {"0", "descriptors 0, 1 and 2 are the standard streams"},
        {"1", "descriptors 0, 1 and 2 are the standard streams"},
        {"002", "descriptors 0, 1 and 2 are the standard streams"},
        {"99999999999999999999999", "not a decimal file descriptor number"},
        {"\x1b[2J\xff\xfe" + std::string(5000, 'j'), "not a decimal file descriptor number"},
        {std::to_string(unopened), "not a descriptor open for writing"},
        {read_end, "not a descriptor open for writing"},
    };
    for (const auto& c : cases) {
        // Each refused value must give one warning, and the test must still run and pass.
        const ProcessResult r = fixture("pass", c.value.c_str());
        EXPECT_EQ(r.exit_code, 0) << c.value;
        std::string shown = c.value;
        // A leading escape byte is shown as the four characters \x1b. Later bytes such as 0xff and
        // 0xfe appear raw.
        if (shown.starts_with("\x1b[2J")) shown = "\\x1b[2J" + shown.substr(4);
        // 64 bytes of the value are shown; the escape takes three more.
        if (c.value.size() > 64) shown = shown.substr(0, 64 + 3) + "...";
        EXPECT_EQ(r.err, "warning: ignoring VESK_PROGRESS_FD='" + shown + "': " + c.why +
                             "; no progress reports\n"
                             "1/1 fixture.test.passes...OK\n"
                             "All 1 tests passed.\n");
    }
}

TEST(ProgressFd, AParentThatClosesItsEndDoesNotStopTheRun) {
    Pipe pipe;
    pipe.closeRead();  // writes now fail with EPIPE, or raise SIGPIPE
    const std::string fd = std::to_string(pipe.write_end);
    const ProcessResult r = fixture("pass expect skip", fd.c_str());
    // The child must not die of SIGPIPE.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    // With the reader gone, stderr must equal a run with no progress descriptor.
    EXPECT_EQ(r.err, fixture("pass expect skip", nullptr).err);
}

}  // namespace
