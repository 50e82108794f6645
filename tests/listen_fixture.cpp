// A runner over test-only checks for the listen protocol: names that are hard
// to quote, a check writing to standard output, a check that panics. The
// first argument names the tables to include ("names", "stdout", "panic");
// the rest go to the runner.
#include <cstdio>
#include <string_view>
#include <vector>

#include "vesk_platform/check.hpp"
#include "vesk_platform/runner.hpp"
#include "vesk_platform/safety.hpp"

namespace {

using namespace vesk_platform;

Check passes() { return {}; }

Check writesToStdout() {
    std::printf("written to standard output\n");
    return {};
}

Check panics() {
    const std::size_t index = 3;
    checkIndex(index, 2);
    return {};
}

struct Entry {
    std::string_view key;
    NamedCheck check;
};

const Entry entries[] = {
    {"names", {"odd.test.semi;colon, comma", passes}},
    {"names", {"odd.test.brackets ]] ]=] [==[ and a closing ]", passes}},
    {"names", {"odd.test.quote \" backslash \\ dollar ${HOME} $ENV{PATH} @VAR@ # hash", passes}},
    {"names", {"odd.test.Geodesic: γ(π/2) = v when p ⟂ v, S³/Z (slash)", passes}},
    {"names", {"odd.test.  spaced  out ", passes}},
    {"stdout", {"odd.test.writes to standard output", writesToStdout}},
    {"panic", {"odd.test.passes", passes}},
    {"panic", {"odd.test.panics", panics}},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<NamedCheck> table;
    const std::string_view which = argc > 1 ? argv[1] : "names";
    for (const Entry& e : entries)
        if (which.find(e.key) != std::string_view::npos) table.push_back(e.check);
    if (argc > 1) {
        argv[1] = argv[0];
        return runMain(argc - 1, argv + 1, table);
    }
    return runMain(argc, argv, table);
}
