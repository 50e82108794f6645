// Standard-error output and float formatting.
#include "vesk_platform/print.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unistd.h>

namespace vesk_platform {
namespace {

// Serialises writes to standard error behind one function-local mutex and tracks whether the
// report's text ends a line. Callers take lockStderr and then use the Locked writers; eprint does
// both, running the before-print hook first so the progress line can be cleared. Control text has
// its own writer, which leaves the line-start flag alone. formatFloat takes std::to_chars'
// shortest scientific form and trims its exponent.
std::mutex& stderrMutex() {
    static std::mutex m;
    return m;
}

// Atomic, so setting the hook takes no lock; it is run under the stderr lock.
std::atomic<BeforePrintHook> before_print_hook{nullptr};

bool at_line_start = true;  // guarded by the stderr lock

// An error other than EINTR drops the rest of the text without a report.
void writeAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Turns to_chars' "d.ddde+XX" exponent into "eX": no plus, no leading zeros.
template <class F>
std::string formatScientific(F value) {
    // NaN and infinities are spelled out here and never reach to_chars.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc{}) return "?";
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, e + 1));
    std::size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') out += '-';
        ++i;
    }
    while (i + 1 < text.size() && text[i] == '0') ++i;
    out += text.substr(i);
    return out;
}

}  // namespace

std::unique_lock<std::mutex> lockStderr() { return std::unique_lock<std::mutex>(stderrMutex()); }

std::unique_lock<std::mutex> lockStderr(std::try_to_lock_t) {
    return std::unique_lock<std::mutex>(stderrMutex(), std::try_to_lock);
}

void writeStderrLocked(std::string_view text) {
    if (text.empty()) return;
    // Only the last byte of non-empty text sets the flag; empty text leaves it as it was.
    at_line_start = text.back() == '\n';
    writeAll(text);
}

void writeStderrControlLocked(std::string_view text) { writeAll(text); }

bool stderrAtLineStartLocked() { return at_line_start; }

void setBeforePrintHook(BeforePrintHook hook) { before_print_hook.store(hook); }

void runBeforePrintHook() {
    if (BeforePrintHook hook = before_print_hook.load()) hook();
}

void eprint(std::string_view text) {
    auto lock = lockStderr();
    runBeforePrintHook();
    writeStderrLocked(text);
}

std::string printableExcerpt(std::string_view text) {
    constexpr std::size_t max_shown = 64;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < max_shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control bytes and DEL are escaped, so a tab shows as \x09; bytes 0x80 and up are copied
        // unchanged, which keeps UTF-8 intact.
        if (c < 0x20 || c == 0x7f) {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > max_shown) out += "...";
    return out;
}

std::string formatFloat(double value) { return formatScientific(value); }
std::string formatFloat(float value) { return formatScientific(value); }

}  // namespace vesk_platform
