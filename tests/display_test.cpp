// The runner on a terminal: the progress display, colours, the source lines
// of a trace and a symbolised stop.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report_text.hpp"
#include "subprocess.hpp"

namespace {

using vesk_test::OffTerminal;
using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;
using vesk_test::splitLines;

struct Run {
    bool terminal = true;
    std::vector<std::pair<std::string, std::string>> env = {{"TERM", "xterm"}};
    std::vector<std::string> unset = {};
    OffTerminal off_terminal = OffTerminal::Neither;
    unsigned short columns = 0;
};

ProcessResult fixture(const std::string& table, const Run& run = {}) {
    ProcessOptions options;
    options.pseudo_terminal = run.terminal;
    options.off_terminal = run.off_terminal;
    options.terminal_columns = run.columns;
    options.unset_env = {"NO_COLOR", "CLICOLOR_FORCE", "VESK_PROGRESS_FD", "TERM"};
    options.unset_env.insert(options.unset_env.end(), run.unset.begin(), run.unset.end());
    options.set_env = run.env;
    return runProcess({VESK_RUNNER_FIXTURE_EXE, table}, options);
}

// What a terminal shows once the output is applied: carriage returns move to
// the line's start, ESC[K erases to its end, colour codes show nothing.
std::string screen(const std::string& raw) {
    std::vector<std::string> lines(1);
    std::size_t col = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        std::string& line = lines.back();
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            col = 0;
        } else if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < raw.size() && !(raw[end] >= '@' && raw[end] <= '~')) ++end;
            if (end < raw.size() && raw[end] == 'K') line.resize(std::min(line.size(), col));
            i = end;
        } else {
            if (col < line.size())
                line[col] = c;
            else
                line += c;
            ++col;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A frame of a stop's stack trace in the check that stopped, named with its
// file and line: "#N 0x... in (anonymous namespace)::stopsOnASafetyCheck()
// at /.../tests/runner_fixture.cpp:LINE".
bool hasLocatedFrame(const std::string& text) {
    constexpr std::string_view in = " in (anonymous namespace)::stopsOnASafetyCheck() at /";
    for (const std::string& line : splitLines(text)) {
        const std::size_t at = line.find(in);
        if (!vesk_test::isStackFrame(line) || at == std::string::npos) continue;
        const std::string_view place = std::string_view(line).substr(at + in.size() - 1);
        const std::size_t colon = place.rfind(':');
        if (colon != std::string_view::npos && place.substr(0, colon).ends_with("tests/runner_fixture.cpp") &&
            vesk_test::allDigits(place.substr(colon + 1)))
            return true;
    }
    return false;
}

constexpr const char* display_report =
    "1/3 fixture.test.prints under the display...printed while the display is up\n"
    "OK\n"
    "2/3 fixture.test.skips...SKIP\n"
    "3/3 fixture.test.logs an error...error: something went wrong\n"
    "OK\n"
    "2 passed; 1 skipped; 0 failed.\n"
    "1 errors were logged.\n";

TEST(Display, ShowsTheRunningCheckAndLeavesOnlyTheReport) {
    const ProcessResult r = fixture("display skip log");
    EXPECT_EQ(r.exit_code, 1);
    // Drawn for the check that waits for it, erased before every print.
    EXPECT_NE(r.err.find("\r[1/3] fixture.test.prints under the display\x1b[K"), std::string::npos) << r.err;
    EXPECT_EQ(screen(r.err), display_report) << r.err;
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
}

TEST(Display, ColoursAndDisplayFollowTheEnvironment) {
    const struct {
        bool terminal;
        std::vector<std::pair<std::string, std::string>> env;
        bool colour, display;
    } cases[] = {
        {true, {{"TERM", "xterm"}}, true, true},
        {true, {}, true, true},  // TERM unset
        {true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false, true},
        {true, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},  // empty is unset
        {true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false, true},
        {true, {{"TERM", "dumb"}}, false, false},
        {true, {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, false, false},
        {false, {{"TERM", "xterm"}}, false, false},
        {false, {{"CLICOLOR_FORCE", "1"}}, true, false},
        {false, {{"CLICOLOR_FORCE", ""}}, false, false},
        {false, {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, false, false},
        {false, {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, false, false},
    };
    for (const auto& c : cases) {
        std::string label = c.terminal ? "terminal" : "pipe";
        for (const auto& [name, value] : c.env) label += " " + name + "=" + value;
        const ProcessResult r = fixture("display skip log", {c.terminal, c.env});
        EXPECT_EQ(screen(r.err), display_report) << label;
        EXPECT_EQ(r.err.find("\x1b[33mSKIP\x1b[0m") != std::string::npos, c.colour) << label;
        EXPECT_EQ(r.err.find("[1/3] fixture.test.prints under the display") != std::string::npos, c.display)
            << label;
        // Neither: the plain text, byte for byte.
        if (!c.colour && !c.display) {
            EXPECT_EQ(withoutCarriageReturns(r.err), display_report) << label;
        }
    }
}

// Standard output and standard error of different kinds: the report, its
// form (a quiet pass leaves no line on a terminal) and its colours follow
// standard error alone, and nothing goes to standard output.
TEST(Display, FormFollowsStandardErrorNotOutput) {
    const std::string plain =
        "1/4 fixture.test.prints under the display...printed while the display is up\n"
        "OK\n"
        "2/4 fixture.test.passes...OK\n"
        "3/4 fixture.test.skips...SKIP\n"
        "4/4 fixture.test.logs an error...error: something went wrong\n"
        "OK\n"
        "3 passed; 1 skipped; 0 failed.\n"
        "1 errors were logged.\n";
    std::string on_terminal = plain;
    on_terminal.erase(on_terminal.find("2/4 "), std::string_view("2/4 fixture.test.passes...OK\n").size());
    const struct {
        const char* label;
        bool terminal;
        OffTerminal off;
        bool stderr_terminal;
    } cases[] = {
        {"stderr on the terminal, stdout a pipe", true, OffTerminal::Stdout, true},
        {"stdout on the terminal, stderr a pipe", true, OffTerminal::Stderr, false},
        {"both pipes", false, OffTerminal::Neither, false},
        {"both on the terminal", true, OffTerminal::Neither, true},
    };
    for (const auto& c : cases) {
        const ProcessResult r = fixture("display pass skip log", {.terminal = c.terminal, .off_terminal = c.off});
        EXPECT_EQ(r.exit_code, 1) << c.label;
        if (c.off != OffTerminal::Neither) {
            EXPECT_EQ(r.out, "") << c.label;
        }
        EXPECT_EQ(r.err.find("\x1b[33mSKIP\x1b[0m") != std::string::npos, c.stderr_terminal) << c.label;
        EXPECT_EQ(r.err.find("[1/4] fixture.test.prints under the display") != std::string::npos, c.stderr_terminal)
            << c.label;
        if (c.stderr_terminal) {
            EXPECT_EQ(screen(r.err), on_terminal) << c.label;
        } else {
            EXPECT_EQ(r.err, plain) << c.label;  // byte for byte
        }
    }
}

// The texts the display drew: what each "\r...ESC[K" left on its line.
std::vector<std::string> displayDraws(const std::string& raw) {
    std::vector<std::string> draws;
    for (std::size_t end = raw.find("\x1b[K"); end != std::string::npos; end = raw.find("\x1b[K", end + 1)) {
        const std::size_t start = raw.rfind('\r', end);
        if (start != std::string::npos) draws.push_back(raw.substr(start + 1, end - start - 1));
    }
    return draws;
}

// At any width the display stops a column short of the edge: a character in
// the last column would wrap the line, and a carriage return would then not
// reach its start.
TEST(Display, NeverReachesTheLastColumn) {
    const std::string wanted =
        "[1/1] fixture.test.a check whose name runs on well past the edge of a narrow terminal";
    const unsigned short widths[] = {1, 2, 16, 40};
    for (const unsigned short columns : widths) {
        const ProcessResult r = fixture("narrow", {.columns = columns});
        EXPECT_EQ(r.exit_code, 0) << columns;
        std::size_t drawn = 0;
        for (const std::string& text : displayDraws(r.err)) {
            EXPECT_LT(text.size(), columns) << columns << ": " << text;
            if (text.empty()) continue;
            ++drawn;
            EXPECT_EQ(text, wanted.substr(0, columns - 1u)) << columns;
        }
        EXPECT_EQ(drawn != 0, columns > 1) << columns << ":\n" << r.err;
    }
}

// A line the check has not finished is never drawn over: the display comes
// back only once the line has ended.
TEST(Display, WaitsForAPartialLineToEnd) {
    const ProcessResult r = fixture("partial");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("...the start of a line, its end\r\n"), std::string::npos) << r.err;
    std::size_t drawn = 0;
    for (const std::string& text : displayDraws(r.err)) drawn += text == "[1/1] fixture.test.prints a partial line";
    EXPECT_GE(drawn, 2u) << r.err;  // before the line and after it
    EXPECT_EQ(screen(r.err),
              "1/1 fixture.test.prints a partial line...the start of a line, its end\n"
              "OK\n"
              "All 1 tests passed.\n")
        << r.err;
}

TEST(Display, ColouredFailAndTraceLocations) {
    const ProcessResult r = fixture("expect");
    EXPECT_NE(r.err.find("...\x1b[31mFAIL\x1b[0m (TestUnexpectedResult)"), std::string::npos) << r.err;
    // A location in bold: "ESC[1m/...tests/runner_fixture.cpp:L:C:ESC[0m in ...".
    bool bold_location = false;
    for (const std::string& line : splitLines(r.err)) {
        const std::size_t end = line.find(":\x1b[0m in ");
        if (!line.starts_with("\x1b[1m/") || end == std::string::npos) continue;
        const auto loc = vesk_test::parseLocation(line.substr(4, end + 1 - 4) + line.substr(end + 5));
        bold_location = bold_location || (loc && loc->file.ends_with("tests/runner_fixture.cpp"));
    }
    EXPECT_TRUE(bold_location) << r.err;
}

// Every location line is followed by the line it names, read from the file,
// and a caret under its column.
TEST(Trace, SourceLinesAndCarets) {
    const ProcessResult r = fixture("tolerance unreadable", {false, {}});
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> lines = splitLines(r.err);
    const auto location = [](const std::string& text) {
        auto loc = vesk_test::parseLocation(text);
        if (loc && !loc->file.starts_with("/") && loc->file != "no/such/dir/vanished.cpp") loc.reset();
        return loc;
    };
    int located = 0;
    bool fixture_line_seen = false, unreadable_seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto loc = location(lines[i]);
        if (!loc) continue;
        ++located;
        const std::string& file = loc->file;
        const std::size_t line = loc->line, column = loc->column;
        if (file.front() != '/') {
            // Not readable: the next line is the next location or the outcome.
            unreadable_seen = true;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(location(lines[i + 1]) || lines[i + 1].starts_with("2/2 ")) << lines[i + 1];
            continue;
        }
        std::ifstream in(file);
        std::string source;
        for (std::size_t k = 0; k < line; ++k) std::getline(in, source);
        ASSERT_LT(i + 2, lines.size());
        EXPECT_EQ(lines[i + 1], source) << lines[i];
        EXPECT_EQ(lines[i + 2], std::string(column - 1, ' ') + "^") << lines[i];
        if (file.ends_with("tests/runner_fixture.cpp")) {
            fixture_line_seen = true;
            EXPECT_EQ(lines[i + 1], "    TRY(expectApproxEqAbs(1.0, 1.5, 0.25));");
#ifdef __clang__
            // Clang gives a location inside a macro the column where its use ends.
            EXPECT_EQ(lines[i + 2], std::string(41, ' ') + "^");
#else
            EXPECT_EQ(lines[i + 2], "    ^");
#endif
        }
    }
    EXPECT_EQ(located, 4) << r.err;
    EXPECT_TRUE(fixture_line_seen) << r.err;
    EXPECT_TRUE(unreadable_seen) << r.err;
}

TEST(Display, SafetyStopOnATerminal) {
    const ProcessResult r = fixture("panic");
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_NE(r.err.find("[1/1] fixture.test.stops on a safety check"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\x1b[31mpanic: index out of bounds: index 5, len 3\x1b[0m"), std::string::npos);
    const std::string shown = screen(r.err);
    EXPECT_TRUE(shown.starts_with("1/1 fixture.test.stops on a safety check...panic: index out of bounds: "
                                  "index 5, len 3\n#0 0x"))
        << shown;
    EXPECT_EQ(shown.find("[1/1]"), std::string::npos) << shown;  // erased, never drawn again
#ifdef VESK_HAVE_LIBDW
    EXPECT_TRUE(hasLocatedFrame(shown)) << shown;
#else
    // Without libdw a frame has its symbol, offset and object.
    bool named = false;
    for (const std::string& line : splitLines(shown))
        named = named || (vesk_test::isStackFrame(line) && line.find(" in vesk_platform::runOneCheck(") != std::string::npos &&
                          line.find(")+0x") != std::string::npos && line.find(" (/") != std::string::npos);
    EXPECT_TRUE(named) << shown;
#endif
}

#ifdef VESK_HAVE_LIBDW
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A copy of the fixture without its debug information finds it by build-id
// in the debuginfod cache the environment names, and nowhere else.
TEST(StackTrace, SeparateDebugInfoFromTheCache) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vesk_debuginfo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = (dir / "fixture").string();
    fs::copy_file(VESK_RUNNER_FIXTURE_EXE, exe);
    const std::string debug = (dir / "fixture.debug").string();
    ASSERT_EQ(std::system(("objcopy --only-keep-debug " + exe + " " + debug + " && strip -g " + exe).c_str()), 0);
    const std::string notes = commandOutput("readelf -n " + exe);
    const std::size_t id_at = notes.find("Build ID: ");
    ASSERT_NE(id_at, std::string::npos) << notes;
    const std::size_t id_start = id_at + 10;
    const std::string build_id = notes.substr(id_start, notes.find_first_not_of("0123456789abcdef", id_start) - id_start);
    ASSERT_FALSE(build_id.empty()) << notes;
    for (const char* cache : {"explicit", "xdg/debuginfod_client", "home/.cache/debuginfod_client"}) {
        fs::create_directories(dir / cache / build_id);
        fs::copy_file(debug, dir / cache / build_id / "debuginfo");
    }

    const std::string d = dir.string();
    const struct {
        std::vector<std::pair<std::string, std::string>> env;
        bool found;
    } cases[] = {
        {{{"DEBUGINFOD_CACHE_PATH", d + "/explicit"}, {"XDG_CACHE_HOME", d + "/none"}, {"HOME", d + "/none"}}, true},
        {{{"DEBUGINFOD_CACHE_PATH", ""}, {"XDG_CACHE_HOME", d + "/xdg"}, {"HOME", d + "/none"}}, true},
        {{{"XDG_CACHE_HOME", ""}, {"HOME", d + "/home"}}, true},
        {{{"DEBUGINFOD_CACHE_PATH", d + "/none"}, {"XDG_CACHE_HOME", d + "/xdg"}, {"HOME", d + "/home"}}, false},
        {{{"HOME", d + "/none"}}, false},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.unset_env = {"DEBUGINFOD_CACHE_PATH", "XDG_CACHE_HOME", "HOME", "DEBUGINFOD_URLS", "CLICOLOR_FORCE"};
        options.set_env = c.env;
        const ProcessResult r = runProcess({exe, "panic"}, options);
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(hasLocatedFrame(r.err), c.found) << r.err;
        // Without debug information a frame still has its symbol's name.
        EXPECT_NE(r.err.find("in vesk_platform::runOneCheck(vesk_platform::NamedCheck const&)"), std::string::npos)
            << r.err;
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
