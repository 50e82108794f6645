// The runner's error-return trace.
#include "vesk_platform/trace.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "vesk_platform/print.hpp"
#include "vesk_platform/runner.hpp"
#include "vesk_platform/style.hpp"

#ifndef VESK_SOURCE_DIR
// When the build defines no source directory this is empty, and readSourceLine then skips that
// directory instead of trying the path "/{file}".
#define VESK_SOURCE_DIR ""
#endif
#ifndef VESK_BUILD_DIR
#define VESK_BUILD_DIR ""
#endif

namespace vesk_platform {
namespace {

// A source line is cut to this many bytes before printing, and its caret is computed on the cut
// text, so a column past the cut gives no caret line.
constexpr std::size_t max_shown_line = 400;

// Line `line` (from 1) of the file at `path`. Plain POSIX reads: the
// iostreams would bring their locale start-up into every run of the program.
std::optional<std::string> lineOf(const std::string& path, std::uint32_t line) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    std::uint32_t current = 1;
    char buf[4096];
    bool found = false;
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried. Any other error is treated like end of file,
        // so only the text gathered so far counts.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // At end of file, a wanted last line with no final newline still counts, but only when
            // it is not empty.
            found = current == line && !text.empty();
            break;
        }
        for (ssize_t i = 0; i < got && !found; ++i) {
            if (buf[i] == '\n') {
                if (current == line) found = true;
                ++current;
            } else if (current == line) {
                text += buf[i];
            }
        }
        if (found) break;
    }
    ::close(fd);
    if (!found) return std::nullopt;
    // Drops the carriage return of a CRLF line end, so it is neither printed nor counted by the
    // caret.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> readSourceLine(std::string_view file, std::uint32_t line) {
    if (file.empty() || line == 0) return std::nullopt;
    if (file.front() == '/') return lineOf(std::string(file), line);
    // A relative name is relative to where the compiler ran: the build tree,
    // or, for a build from inside it, the source tree.
    for (std::string_view dir : {std::string_view(VESK_SOURCE_DIR), std::string_view(VESK_BUILD_DIR)}) {
        if (dir.empty()) continue;
        // The first directory that yields the line wins.
        if (auto text = lineOf(std::string(dir) + "/" + std::string(file), line)) return text;
    }
    return std::nullopt;
}

std::string caretLine(std::string_view source, std::uint32_t column) {
    // Column size+1 is allowed and puts the caret just past the last character. For "ab", column 3
    // gives "  ^" and column 4 gives nothing.
    if (column == 0 || column - 1 > source.size()) return {};
    std::string out;
    for (std::size_t i = 0; i + 1 < column; ++i) {
        const char c = source[i];
        if (c == '\t')
            out += '\t';
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            out += ' ';
    }
    out += '^';
    return out;
}

void printErrorTrace(const Error& error) {
    std::string text;
    for (std::uint32_t i = 0; i < error.trace_len; ++i) {
        const std::source_location& loc = error.trace[i];
        text += coloured(Colour::Bold, std::string(loc.file_name()) + ":" + std::to_string(loc.line()) + ":" +
                                           std::to_string(loc.column()) + ":");
        text += " in ";
        text += loc.function_name();
        text += '\n';
        // An unreadable file or line just omits the source and caret lines, leaving the location
        // line alone.
        if (const auto source = readSourceLine(loc.file_name(), loc.line())) {
            const std::string_view shown = std::string_view(*source).substr(0, max_shown_line);
            text += shown;
            text += '\n';
            if (const std::string caret = caretLine(shown, loc.column()); !caret.empty()) {
                text += caret;
                text += '\n';
            }
        }
    }
    if (error.trace_dropped != 0)
        text += "(" + std::to_string(error.trace_dropped) + " more locations not recorded)\n";
    // The whole trace is built before the stderr lock is taken, so it goes out in one write. The
    // before-print hook runs while the lock is held, ahead of that write.
    auto lock = lockStderr();
    runBeforePrintHook();
    writeStderrLocked(text);
}

}  // namespace vesk_platform
