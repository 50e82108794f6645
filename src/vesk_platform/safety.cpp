// Panic: one message line, a symbolised stack trace, abort.
#include "vesk_platform/safety.hpp"

#include <chrono>
#include <cstdlib>
#include <execinfo.h>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>

#include "vesk_platform/print.hpp"
#include "vesk_platform/style.hpp"
#include "vesk_platform/symbolize.hpp"

namespace vesk_platform {
namespace {

// Another thread may hold the lock for a moment (a progress redraw); wait a
// little, then write regardless: a panic must always be seen.
std::unique_lock<std::mutex> tryLockStderr() {
    std::unique_lock<std::mutex> lock = lockStderr(std::try_to_lock);
    for (int i = 0; i < 200 && !lock.owns_lock(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock = lockStderr(std::try_to_lock);
    }
    return lock;
}

}  // namespace

[[noreturn]] void panic(std::string_view message) {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    auto lock = tryLockStderr();
    runBeforePrintHook();
    writeStderrLocked(coloured(Colour::Red, "panic: " + std::string(message)) + "\n");
    // Frame 0 is this function; the caller's frames follow. The lock stays
    // held to the end, so that nothing is drawn over the trace.
    if (n > 1) writeStderrLocked(symbolizeStack(std::span<void* const>(frames + 1, static_cast<std::size_t>(n - 1))));
    std::abort();
}

[[noreturn]] void panicIndexOutOfBounds(std::size_t index, std::size_t len) {
    panic("index out of bounds: index " + std::to_string(index) + ", len " + std::to_string(len));
}

[[noreturn]] void panicIntegerOverflow() { panic("integer overflow"); }

[[noreturn]] void panicUnreachable() { panic("reached unreachable code"); }

}  // namespace vesk_platform
