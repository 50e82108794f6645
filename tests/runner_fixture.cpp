// A runner over test-only checks: one of each outcome the runner reports,
// and faults it must survive or stop on. The first argument names the table
// ("all" for the outcomes, or the keys of the checks to run); the rest go to
// the runner.
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "platform/check.hpp"
#include "platform/runner.hpp"
#include "platform/safety.hpp"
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

Check logsError() {
    logError("something went wrong");
    return {};
}

Check printsThenPasses() {
    eprint("a message\n");
    return {};
}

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
    {"pass", {"fixture.test.passes", passes}},
    {"tolerance", {"fixture.test.fails a tolerance", failsTolerance}},
    {"expect", {"fixture.test.fails an expectation", failsExpectation}},
    {"skip", {"fixture.test.skips", skips}},
    {"leak", {"fixture.test.leaks", leaks}},
    {"log", {"fixture.test.logs an error", logsError}},
    {"print", {"fixture.test.prints then passes", printsThenPasses}},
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
