// The progress display thread and the reports to a parent process.
#include "vesk_platform/progress.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "vesk_platform/print.hpp"

namespace vesk_platform {
namespace {

// Runs a background thread that redraws the running check's position and name on standard error's
// current line, and writes plain-text progress lines to a descriptor named by VESK_PROGRESS_FD.
// The thread holds the stderr lock except inside its timed wait, so the state it shares with the
// runner is read and written under that lock. The runner sets the wanted text with
// setProgressCheckLocked and erases the line before other output. The thread draws only when the
// text has changed and the report sits at a line start. Starting and stopping pair up: stopping
// joins the thread and erases what was shown.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr std::size_t default_columns = 80;

// Everything but the counter is guarded by the stderr lock; the condition
// variable waits on that lock too.
struct Display {
    std::thread thread;
    std::condition_variable wake;
    // Guards against a second thread.
    bool running = false;
    bool stop = false;
    std::string wanted;  // the text for the running check
    // Whether the terminal line now holds drawn text that has to be erased before other output.
    bool shown = false;
    std::string shown_text;
    // Counters read without the lock.
    std::atomic<std::uint64_t> draws{0};
    std::atomic<std::uint64_t> looks{0};
};

Display display;

std::size_t terminalColumns() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return default_columns;
}

// The first `columns` characters of UTF-8 `text`, counting a code point as
// one column.
std::string_view fitColumns(std::string_view text, std::size_t columns) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so a cut falls only before a lead byte:
        // "ab" with 1 column gives "a", and 0 columns give nothing.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == columns) return text.substr(0, i);
        ++seen;
    }
    return text;
}

void drawLocked() {
    // One column spare: writing the last one would wrap on some terminals,
    // and a wrapped line is not erased by a carriage return. A terminal one
    // column wide shows nothing.
    const std::string_view text = fitColumns(display.wanted, terminalColumns() - 1);
    // The carriage return goes to column 0 and ESC [K clears the rest of the line, so a shorter
    // text leaves no tail of the last one.
    writeStderrControlLocked("\r" + std::string(text) + "\x1b[K");
    display.shown = true;
    display.shown_text = display.wanted;
    display.draws.fetch_add(1);
}

void displayLoop() {
    auto lock = lockStderr();
    while (!display.stop) {
        const bool changed = !display.shown || display.shown_text != display.wanted;
        // Draws only on a change, only with text to show, and never in the middle of a report
        // line.
        if (changed && !display.wanted.empty() && stderrAtLineStartLocked()) drawLocked();
        display.looks.fetch_add(1);
        // The wait releases the lock so that other writers can run; the predicate ends it early
        // once stop is set, instead of after up to 100 ms.
        display.wake.wait_for(lock, redraw_interval, [] { return display.stop; });
    }
}

// The descriptor `value` names, or why it is refused.
int parseProgressFd(std::string_view value, std::string& why) {
    int fd = -1;
    const char* last = value.data() + value.size();
    const auto [end, ec] = std::from_chars(value.data(), last, fd);
    // from_chars would accept a leading minus, hence the digit check; a number too big for int
    // gives an error code.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos || ec != std::errc{} ||
        end != last) {
        why = "not a decimal file descriptor number";
        return -1;
    }
    if (fd <= 2) {
        why = "descriptors 0, 1 and 2 are the standard streams";
        return -1;
    }
    // F_GETFL fails on a closed descriptor; one opened read-only is refused as well.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR)) {
        why = "not a descriptor open for writing";
        return -1;
    }
    return fd;
}

std::string position(std::size_t index, std::size_t count) {
    // One-based: index 0 of 5 gives "1/5".
    return std::to_string(index + 1) + "/" + std::to_string(count);
}

}  // namespace

void startProgressDisplay() {
    auto lock = lockStderr();
    // A second start while running changes nothing.
    if (display.running) return;
    display.running = true;
    display.stop = false;
    display.thread = std::thread(displayLoop);
}

void setProgressCheckLocked(std::size_t index, std::size_t count, std::string_view name) {
    display.wanted = "[" + position(index, count) + "] " + std::string(name);
}

void eraseProgressDisplayLocked() {
    if (!display.shown) return;
    writeStderrControlLocked("\r\x1b[K");
    display.shown = false;
}

void stopProgressDisplay() {
    {
        auto lock = lockStderr();
        if (!display.running) return;
        // stop is set under the lock; the notify and join happen after the lock is released,
        // because the thread needs the lock to leave its wait.
        display.stop = true;
    }
    display.wake.notify_all();
    display.thread.join();
    auto lock = lockStderr();
    // Erasing after the join means no draw can follow the erasure.
    eraseProgressDisplayLocked();
    display.running = false;
    display.wanted.clear();
}

bool progressDisplayRunning() {
    auto lock = lockStderr();
    return display.running;
}

std::uint64_t progressDisplayDraws() { return display.draws.load(); }
std::uint64_t progressDisplayLooks() { return display.looks.load(); }

ProgressReports ProgressReports::fromEnvironment() {
    ProgressReports reports;
    const char* value = std::getenv("VESK_PROGRESS_FD");
    if (value == nullptr) return reports;
    std::string why;
    // A refused value is warned about once, and fd_ stays negative, so every later line is
    // dropped.
    reports.fd_ = parseProgressFd(value, why);
    if (reports.fd_ < 0)
        eprint("warning: ignoring VESK_PROGRESS_FD='" + printableExcerpt(value) + "': " + why + "; no progress reports\n");
    return reports;
}

void ProgressReports::start(std::size_t index, std::size_t count, std::string_view name) {
    send("start " + position(index, count) + " " + std::string(name) + "\n");
}

void ProgressReports::end(std::size_t index, std::size_t count, std::string_view outcome) {
    send("end " + position(index, count) + " " + std::string(outcome) + "\n");
}

void ProgressReports::done(std::size_t passed, std::size_t skipped, std::size_t failed, std::size_t leaked) {
    send("done " + std::to_string(passed) + " " + std::to_string(skipped) + " " + std::to_string(failed) + " " +
         std::to_string(leaked) + "\n");
}

void ProgressReports::send(const std::string& line) {
    std::string_view rest = line;
    while (fd_ >= 0 && !rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // A failed or zero-length write turns the reports off for good: fd_ becomes -1 and later
        // lines are dropped without a retry.
        if (n <= 0) {
            fd_ = -1;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace vesk_platform
