// vesk_listen_client: a parent of the check runner. It starts
// `RUNNER [ARG...] --listen=-`, lists the checks and runs the chosen ones one
// by one, reporting each outcome on standard error like the runner itself;
// or it writes a CTest file with one test per check.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vesk_platform/listen.hpp"
#include "vesk_platform/runner.hpp"

namespace {

namespace listen = vesk_platform::listen;
using vesk_platform::Outcome;

constexpr std::string_view usage =
    "usage: vesk_listen_client [--list] [--all] [--index=N]... [--name=NAME]... [--ctest-file=FILE] RUNNER [ARG...]\n"
    "  --list             print the runner's checks, one '{index} {name}' a line\n"
    "  --all              run every check\n"
    "  --index=N          run the check at index N (from 0)\n"
    "  --name=NAME        run the check with this full name\n"
    "  --ctest-file=FILE  write one CTest test per check to FILE\n"
    "The exit status is 0 when no check run failed, leaked memory or logged an error.\n";

// Writes straight to stderr and ignores a short write. Progress lines and errors go through here.
void say(std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), stderr); }

// Exits with 1, the same status as a failed check. Usage errors exit with 2 instead.
[[noreturn]] void die(std::string_view text) {
    say("vesk_listen_client: " + std::string(text) + "\n");
    std::exit(1);
}

// A check to run: by index, by name, or every check.
struct Selector {
    // Index uses only index, Name uses only name, and All ignores both.
    enum class Kind : std::uint8_t { Index, Name, All };
    Kind kind = Kind::All;
    std::uint32_t index = 0;
    std::string name;
};

struct Options {
    bool list = false;
    // Checks run in this order. Duplicates are kept, so naming a check twice runs it twice.
    std::vector<Selector> selectors;  // in command-line order
    std::optional<std::string> ctest_file;
    std::vector<std::string> runner;  // the runner's path and its arguments
};

// Rejects an empty string, more than 10 characters, and any non-digit, so "-1" and "+1" both fail.
// Ten digits cannot overflow strtoull, but they can still exceed 32 bits: "9999999999" is caught
// by the next test.
std::optional<std::uint32_t> parseIndex(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const unsigned long long v = std::strtoull(std::string(digits).c_str(), nullptr, 10);
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options end at the first argument without "--". Everything from there on, including
        // later "--" arguments, belongs to the runner.
        if (!arg.starts_with("--")) break;
        if (arg == "--list") {
            o.list = true;
        } else if (arg == "--all") {
            o.selectors.push_back({Selector::Kind::All, 0, ""});
        } else if (arg.starts_with("--index=")) {
            const std::optional<std::uint32_t> index = parseIndex(arg.substr(8));
            if (!index) die("bad index in " + std::string(arg));
            o.selectors.push_back({Selector::Kind::Index, *index, ""});
        } else if (arg.starts_with("--name=")) {
            o.selectors.push_back({Selector::Kind::Name, 0, std::string(arg.substr(7))});
        } else if (arg.starts_with("--ctest-file=") && arg.size() > 13) {
            o.ctest_file = std::string(arg.substr(13));
        } else if (arg == "--help") {
            say(usage);
            std::exit(0);
        } else {
            say("vesk_listen_client: unknown option " + std::string(arg) + "\n");
            say(usage);
            std::exit(2);
        }
    }
    for (; i < argc; ++i) o.runner.emplace_back(argv[i]);
    // The command needs a runner and at least one thing to do: list, run or write a file.
    if (o.runner.empty() || (!o.list && o.selectors.empty() && !o.ctest_file)) {
        say(usage);
        std::exit(2);
    }
    return o;
}

// The runner as a child: its standard input and output are our pipes, its
// standard error is ours.
class Runner {
public:
    explicit Runner(const std::vector<std::string>& command) {
        int to_child[2], from_child[2];
        // O_CLOEXEC keeps all four ends out of the exec'd runner. The dup2 copies on stdin and
        // stdout do not carry the flag, so they survive.
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
            die(std::string("cannot make a pipe: ") + std::strerror(errno));
        std::vector<std::string> args = command;
        args.emplace_back("--listen=-");
        std::vector<char*> argv;
        // argv points into the strings of args, which stay alive until execv.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) die(std::string("cannot fork: ") + std::strerror(errno));
        // In the child, execv returns only on failure. The message then goes out through write and
        // the child ends with _exit(127), so the parent's stdio buffers and exit handlers do not
        // run a second time.
        if (pid_ == 0) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            const std::string line =
                "vesk_listen_client: cannot run " + args[0] + ": " + std::strerror(errno) + "\n";
            (void)!::write(STDERR_FILENO, line.data(), line.size());
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // The child's ends were closed just above. Without that, readExactly would never see end
        // of file once the runner exits, because this process would still hold the write end.
        to_ = to_child[1];
        from_ = from_child[0];
    }

    void send(listen::ParentMessage message) {
        const std::string bytes = listen::encodeParentMessage(message);
        std::string_view rest = bytes;
        while (!rest.empty()) {
            // Partial writes are resumed and EINTR is retried. Any other error, such as EPIPE from
            // a runner that has exited, goes to stopped.
            const ssize_t n = ::write(to_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) stopped("while sending it a message");
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The next message, which must carry `tag`.
    std::string receive(listen::RunnerTag tag) {
        const std::string header = readExactly(listen::header_bytes);
        const listen::Header h = listen::decodeHeader(header);
        if (h.tag != static_cast<std::uint32_t>(tag))
            die("runner sent message tag " + std::to_string(h.tag) + ", expected " +
                std::to_string(static_cast<std::uint32_t>(tag)));
        // The length is bounded before readExactly allocates a buffer of that size.
        if (h.length > listen::max_body_bytes) die("runner sent a body of " + std::to_string(h.length) + " bytes");
        return readExactly(h.length);
    }

    // Sends exit and returns the runner's exit status; 1 and a message when
    // it did not end cleanly.
    int finish() {
        // Closing both pipes after Exit lets a runner that reads on see end of file, so the wait
        // below can return.
        send({listen::ParentTag::Exit, 0});
        ::close(to_);
        ::close(from_);
        const int status = wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
        say("vesk_listen_client: runner " + describe(status) + "\n");
        return 1;
    }

private:
    std::string readExactly(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(from_, out.data() + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            // A return of 0 is end of file, meaning the runner closed its output or ended. It is
            // treated like a read error.
            if (r <= 0) stopped("before it answered");
            got += static_cast<std::size_t>(r);
        }
        return out;
    }

    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) die(std::string("cannot wait for the runner: ") + std::strerror(errno));
        }
        return status;
    }

    static std::string describe(int status) {
        if (WIFSIGNALED(status))
            return "stopped by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }

    // The pipes are closed before waiting, so a runner still reading gets end of file. The exit
    // then names how the runner ended.
    [[noreturn]] void stopped(std::string_view when) {
        ::close(to_);
        ::close(from_);
        die("runner " + describe(wait()) + " " + std::string(when));
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// A CMake bracket argument holding `text` verbatim: as many '=' as it takes
// for the closing bracket not to occur earlier.
std::string bracket(std::string_view text) {
    // Tries "]]", then "]=]", "]==]", and so on, until the closing bracket is first found at the
    // appended end. For example, text "a]]b" finds "]]" at 1 rather than 4, so it becomes
    // "[=[a]]b]=]".
    for (std::string eq;; eq += '=') {
        const std::string close = "]" + eq + "]";
        if ((std::string(text) + close).find(close) == text.size()) return "[" + eq + "[" + std::string(text) + close;
    }
}

void writeCtestFile(const std::string& path, const std::vector<std::string>& names, const std::vector<std::string>& runner) {
    // Each test reruns this same program. Both paths are made absolute so the tests work from any
    // directory.
    const std::string client = std::filesystem::canonical("/proc/self/exe").string();
    const std::string runner_path = std::filesystem::absolute(runner[0]).string();
    std::string text = "# One test per check of " + runner_path + ", written by vesk_listen_client.\n";
    for (const std::string& name : names) {
        // Control bytes would make names CTest cannot list or report on one line.
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) die("check name with a control byte: " + name);
        if (name.empty()) die("a check without a name");
        // Each test selects its check with --name, so the tests stay right if the runner reorders
        // its checks.
        text += "add_test(" + bracket(name) + " " + bracket(client) + " " + bracket("--name=" + name) + " " +
                bracket(runner_path);
        for (std::size_t i = 1; i < runner.size(); ++i) text += " " + bracket(runner[i]);
        text += ")\n";
    }
    // Written whole or not at all: a half file would drop tests silently.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // close flushes the stream, so write errors that surface only at the flush also set the
        // failure state checked next.
        out.close();
        if (!out) die("cannot write " + tmp);
    }
    // tmp sits in the same directory as path, so rename swaps in the complete file in one step.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) die("cannot rename " + tmp + ": " + std::strerror(errno));
}

// Ends the progress line started before the check. A value outside the three outcomes prints "?".
std::string reportLine(Outcome outcome, const std::string& error_name) {
    switch (outcome) {
        case Outcome::Passed: return "OK\n";
        case Outcome::Skipped: return "SKIP\n";
        case Outcome::Failed: return "FAIL (" + error_name + ")\n";
    }
    return "?\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Ignoring SIGPIPE makes a write to an exited runner return EPIPE, which send reports, instead
    // of ending the client silently.
    std::signal(SIGPIPE, SIG_IGN);
    const Options options = parseOptions(argc, argv);
    Runner runner(options.runner);

    // The first message must be Hello with the expected protocol string. A hello that does not
    // decode compares unequal to it and ends the run.
    const std::optional<std::string> hello = listen::decodeHello(runner.receive(listen::RunnerTag::Hello));
    if (hello != listen::protocol_hello) die("runner does not speak \"" + std::string(listen::protocol_hello) + "\"");

    // The list is always fetched, because --list, the CTest file, index checks, name lookup and
    // progress lines all need it.
    runner.send({listen::ParentTag::ListChecks, 0});
    const std::optional<std::vector<std::string>> listed =
        listen::decodeCheckList(runner.receive(listen::RunnerTag::CheckList));
    if (!listed) die("runner sent a malformed check list");
    const std::vector<std::string>& names = *listed;

    if (options.list) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) text += std::to_string(i) + " " + names[i] + "\n";
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    // The file is written before any check runs, and is written even when a selector later fails.
    if (options.ctest_file) writeCtestFile(*options.ctest_file, names, options.runner);

    std::vector<std::uint32_t> chosen;
    // Every selector is resolved before the first check runs. A bad index or name exits with 1
    // without running anything.
    for (const Selector& s : options.selectors) {
        switch (s.kind) {
            case Selector::Kind::All:
                for (std::size_t i = 0; i < names.size(); ++i) chosen.push_back(static_cast<std::uint32_t>(i));
                break;
            case Selector::Kind::Index:
                if (s.index >= names.size())
                    die("no check at index " + std::to_string(s.index) + "; the runner has " +
                        std::to_string(names.size()));
                chosen.push_back(s.index);
                break;
            case Selector::Kind::Name: {
                std::size_t i = 0;
                while (i < names.size() && names[i] != s.name) ++i;
                if (i == names.size()) die("no check named '" + s.name + "'");
                chosen.push_back(static_cast<std::uint32_t>(i));
                break;
            }
        }
    }

    std::size_t passed = 0, skipped = 0, failed = 0, leaked = 0;
    std::uint64_t errors_logged = 0;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::uint32_t index = chosen[k];
        // Prints "k/N name..." without a newline. reportLine finishes the line.
        say(std::to_string(k + 1) + "/" + std::to_string(chosen.size()) + " " + names[index] + "...");
        runner.send({listen::ParentTag::RunCheck, index});
        const std::optional<listen::CheckResultMessage> result =
            listen::decodeCheckResult(runner.receive(listen::RunnerTag::CheckResult));
        // The reply must name the requested index, which catches a runner that has fallen out of
        // step.
        if (!result || result->index != index) die("runner sent a malformed check result");
        say(reportLine(result->outcome, result->error_name));
        // Each comparison adds 1 or 0 to its count.
        passed += result->outcome == Outcome::Passed;
        skipped += result->outcome == Outcome::Skipped;
        failed += result->outcome == Outcome::Failed;
        leaked += result->leaked;
        errors_logged += result->errors_logged;
    }
    if (!chosen.empty()) {
        const std::string summary = vesk_platform::summaryText(
            {.passed = passed, .skipped = skipped, .failed = failed, .errors_logged = errors_logged, .leaked = leaked});
        say(summary);
    }
    // The runner is shut down even after failures. The status is 1 if any check failed, leaked or
    // logged errors, or if the runner ended badly.
    const int runner_status = runner.finish();
    return failed != 0 || leaked != 0 || errors_logged != 0 || runner_status != 0 ? 1 : 0;
}
