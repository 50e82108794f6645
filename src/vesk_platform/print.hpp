// Output to standard error under one lock, and the float format of reports:
// the shortest decimal that reads back to the same value, in scientific form.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vesk_platform {

// The one lock that every write to standard error takes.
[[nodiscard]] std::unique_lock<std::mutex> lockStderr();
[[nodiscard]] std::unique_lock<std::mutex> lockStderr(std::try_to_lock_t);

// Writes all of `text` to standard error; the caller holds the lock. Write
// errors (a closed or full stream) are ignored: the report is best effort and
// the exit status must not depend on it.
void writeStderrLocked(std::string_view text);

// Writes terminal control text (the progress display's draws and erasures),
// which leaves the report's own line position as it was. The caller holds
// the lock.
void writeStderrControlLocked(std::string_view text);

// Whether the report's text so far ends a line (true before any text); the
// progress display is drawn only then. The caller holds the lock.
[[nodiscard]] bool stderrAtLineStartLocked();

// Called with the lock held before any text that is not the runner's own
// progress line (a check's message, a trace, a panic): the runner uses it to
// finish or erase what it had on the line.
using BeforePrintHook = void (*)();
void setBeforePrintHook(BeforePrintHook hook);
void runBeforePrintHook();

// Takes the lock, runs the hook, writes `text`.
void eprint(std::string_view text);

// `text` as it may stand on one line of a message: control bytes escaped as
// \xNN, anything past 64 bytes cut and marked with "...".
[[nodiscard]] std::string printableExcerpt(std::string_view text);

// 5838.4 -> "5.8384e3", 1.0 -> "1e0", -0.0 -> "-0e0", NaN -> "nan",
// infinities -> "inf" and "-inf". A float prints as the shortest float.
[[nodiscard]] std::string formatFloat(double value);
[[nodiscard]] std::string formatFloat(float value);

}  // namespace vesk_platform
