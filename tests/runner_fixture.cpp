// A runner over test-only checks: one of each outcome the runner reports.
// The first argument names the table ("all", "pass", or one check's key);
// the rest go to the runner.
#include <memory_resource>
#include <string_view>
#include <vector>

#include "platform/check.hpp"
#include "platform/runner.hpp"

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

struct Entry {
    std::string_view key;
    NamedCheck check;
};

const Entry entries[] = {
    {"pass", {"fixture.test.passes", passes}},
    {"tolerance", {"fixture.test.fails a tolerance", failsTolerance}},
    {"expect", {"fixture.test.fails an expectation", failsExpectation}},
    {"skip", {"fixture.test.skips", skips}},
    {"leak", {"fixture.test.leaks", leaks}},
    {"log", {"fixture.test.logs an error", logsError}},
    {"print", {"fixture.test.prints then passes", printsThenPasses}},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<NamedCheck> table;
    const std::string_view which = argc > 1 ? argv[1] : "all";
    for (const Entry& e : entries) {
        if (which == "all" || which.find(e.key) != std::string_view::npos) table.push_back(e.check);
    }
    // argv[1] is ours; the runner sees the program name and what follows.
    if (argc > 1) {
        argv[1] = argv[0];
        return runMain(argc - 1, argv + 1, table);
    }
    return runMain(argc, argv, table);
}
