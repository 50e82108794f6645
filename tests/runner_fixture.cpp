// A runner over test-only checks: one of each outcome the runner reports,
// and faults it must survive or stop on. The first argument names the table
// ("all" for the outcomes, or the keys of the checks to run); the rest go to
// the runner. The checks that wait for the progress display or stop the
// program run only when named.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <thread>
#include <vector>

#include "vesk_platform/check.hpp"
#include "vesk_platform/progress.hpp"
#include "vesk_platform/runner.hpp"
#include "vesk_platform/safety.hpp"
#include "vesk_geodesic/checks.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace {

using namespace vesk_platform;

Check passes() {
    TRY(expectApproxEqAbs(1.0, 1.0, 0.0));
    return {};
}

Check failsTolerance() {
    TRY(expectApproxEqAbs(1.0, 1.5, 0.25));
    return {};
}

Check failsExpectation() {
    TRY(expectTrue(false));
    return {};
}

Check skips() { return skipCheck(); }

Check leaks() {
    void* p = checkAllocator().allocate(24, 8);
    (void)p;
    return {};
}

// A zero-byte block freed again, then one left live: only the second leaks.
Check leaksAZeroByteBlock() {
    void* freed = checkAllocator().allocate(0, 8);
    checkAllocator().deallocate(freed, 0, 8);
    void* p = checkAllocator().allocate(0, 8);
    (void)p;
    return {};
}

Check logsError() {
    logError("something went wrong");
    return {};
}

// Fails after an allocation it never returns: failed and leaking at once.
Check leaksThenFails() {
    void* p = checkAllocator().allocate(16, 8);
    (void)p;
    TRY(expectTrue(false));
    return {};
}

// An error passed on through more places than its trace records.
Check failsDeepDown(int depth) {
    if (depth == 0) return expectTrue(false);
    TRY(failsDeepDown(depth - 1));
    return {};
}

Check failsFortyLevelsDown() { return failsDeepDown(40); }

Check printsThenPasses() {
    eprint("a message\n");
    return {};
}

// While the display runs, waits (ten seconds at most) until it has been
// drawn `draws` times in all.
void waitForDisplayDraws(std::uint64_t draws) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progressDisplayRunning() && progressDisplayDraws() < draws && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Prints while the display is up and waits for it to come back.
Check printsUnderTheDisplay() {
    waitForDisplayDraws(1);
    eprint("printed while the display is up\n");
    waitForDisplayDraws(2);
    return {};
}

// Waits (ten seconds at most) until the display's thread has looked twice
// more whether to draw: it has surely looked at what was printed before.
void waitForDisplayLooks() {
    const std::uint64_t until = progressDisplayLooks() + 2;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progressDisplayRunning() && progressDisplayLooks() < until && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A name far wider than a narrow terminal, shown while the check waits.
Check waitsUnderALongName() {
    waitForDisplayDraws(1);
    return {};
}

// Leaves a line unfinished while the display has its chances to draw, then
// ends it and waits for the display to come back.
Check printsAPartialLine() {
    waitForDisplayDraws(1);
    eprint("the start of a line,");
    waitForDisplayLooks();
    eprint(" its end\n");
    waitForDisplayDraws(2);
    return {};
}

volatile std::size_t bad_index = 5;

Check stopsOnASafetyCheck() {
    waitForDisplayDraws(1);
    checkIndex(bad_index, 3);
    return {};
}

Check failsInAnUnreadableFile();

// The three safety stops, each from the code that takes it.
Check stopsOnIndex() {
    volatile std::size_t row = 4;
    (void)vesk_kernel::PGL4::identity().get(row, 0);
    return {};
}

Check stopsOnOverflow() {
    // The largest step count: the state count no longer fits in 32 bits.
    std::pmr::monotonic_buffer_resource arena{&checkAllocator()};
    (void)vesk_geodesic::rk4Integrate(vesk_geodesic::freeGeodesicRhs, 0.0, 1.0, {}, UINT32_MAX, arena);
    return {};
}

Check stopsOnUnreachable() { unreachable(); }

Check freesTwice() {
    void* p = checkAllocator().allocate(16, 8);
    checkAllocator().deallocate(p, 16, 8);
    checkAllocator().deallocate(p, 16, 8);
    return {};
}

Check freesForeign() {
    static int not_from_the_allocator = 0;
    checkAllocator().deallocate(&not_from_the_allocator, sizeof not_from_the_allocator, alignof(int));
    return {};
}

// The integrator's named check when the check allocator refuses everything.
Check rk4WithAllocationRefused() {
    checkAllocator().refuseAfter(0);
    TRY(vesk_geodesic::checks::rk4VsExact());
    return {};
}

struct Entry {
    std::string_view key;
    NamedCheck check;
    bool in_all = true;  // one of the outcomes that "all" shows
};

const Entry entries[] = {
    {"display", {"fixture.test.prints under the display", printsUnderTheDisplay}, false},
    {"panic", {"fixture.test.stops on a safety check", stopsOnASafetyCheck}, false},
    {"unreadable", {"fixture.test.fails in an unreadable file", failsInAnUnreadableFile}, false},
    {"pass", {"fixture.test.passes", passes}},
    {"tolerance", {"fixture.test.fails a tolerance", failsTolerance}},
    {"expect", {"fixture.test.fails an expectation", failsExpectation}},
    {"skip", {"fixture.test.skips", skips}},
    {"leak", {"fixture.test.leaks", leaks}},
    {"log", {"fixture.test.logs an error", logsError}},
    {"print", {"fixture.test.prints then passes", printsThenPasses}},
    {"narrow", {"fixture.test.a check whose name runs on well past the edge of a narrow terminal", waitsUnderALongName},
     false},
    {"partial", {"fixture.test.prints a partial line", printsAPartialLine}, false},
    {"zero-byte", {"fixture.test.leaks a zero-byte block", leaksAZeroByteBlock}, false},
    {"lost-block", {"fixture.test.leaks then fails", leaksThenFails}, false},
    {"deep", {"fixture.test.fails forty levels down", failsFortyLevelsDown}, false},
    {"stop-index", {"fixture.test.stops on an index", stopsOnIndex}, false},
    {"stop-overflow", {"fixture.test.stops on an overflow", stopsOnOverflow}, false},
    {"stop-unreachable", {"fixture.test.stops on unreachable code", stopsOnUnreachable}, false},
    {"double-free", {"fixture.test.frees twice", freesTwice}, false},
    {"foreign-free", {"fixture.test.frees what it never allocated", freesForeign}, false},
    {"rk4-refused", {"fixture.test.RK4 vs exact solution, allocation refused", rk4WithAllocationRefused}, false},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<NamedCheck> table;
    const std::string_view which = argc > 1 ? argv[1] : "all";
    for (const Entry& e : entries) {
        const bool chosen = which == "all" ? e.in_all : which.find(e.key) != std::string_view::npos;
        if (chosen) table.push_back(e.check);
    }
    // argv[1] is ours; the runner sees the program name and what follows.
    if (argc > 1) {
        argv[1] = argv[0];
        return runMain(argc - 1, argv + 1, table);
    }
    return runMain(argc, argv, table);
}

// A location in a file that is not there: its trace line stands alone.
#line 1 "no/such/dir/vanished.cpp"
namespace {
Check failsInAnUnreadableFile() {
    TRY(expectTrue(false));
    return {};
}
}  // namespace
