// Progress while the checks run: a one-line display at the bottom of a
// terminal, drawn by a thread of its own, or line reports to a descriptor
// that a parent process names in VESK_PROGRESS_FD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk_platform {

// Starts the display thread. It draws "[{i}/{n}] {name}" for the running
// check at most ten times a second, only when that changed or was erased,
// and only while the report's text ends a line.
void startProgressDisplay();

// The check that now runs (0-based index). The caller holds the stderr lock.
void setProgressCheckLocked(std::size_t index, std::size_t count, std::string_view name);

// Erases the display if it is drawn; the next tick draws it again. Every
// print runs this first, with the stderr lock held.
void eraseProgressDisplayLocked();

// Stops and joins the thread and leaves the display erased.
void stopProgressDisplay();

// Whether the thread runs, how many times it has drawn, and how many times
// it has looked whether to draw (tests wait on these).
[[nodiscard]] bool progressDisplayRunning();
[[nodiscard]] std::uint64_t progressDisplayDraws();
[[nodiscard]] std::uint64_t progressDisplayLooks();

// Reports to a parent process, one line per event:
//   "start {i}/{n} {name}", "end {i}/{n} {OK|SKIP|FAIL}",
//   "done {passed} {skipped} {failed} {leaked}".
class ProgressReports {
public:
    // Reads VESK_PROGRESS_FD. A value that is not a decimal number, names 0,
    // 1 or 2, or names no descriptor open for writing prints one warning line
    // and gives reports that send nothing.
    [[nodiscard]] static ProgressReports fromEnvironment();

    [[nodiscard]] bool active() const { return fd_ >= 0; }
    void start(std::size_t index, std::size_t count, std::string_view name);
    void end(std::size_t index, std::size_t count, std::string_view outcome);
    void done(std::size_t passed, std::size_t skipped, std::size_t failed, std::size_t leaked);

private:
    // A failed write (the parent closed its end) ends the reports.
    void send(const std::string& line);

    int fd_ = -1;
};

}  // namespace vesk_platform
