// Reading the runner's report text in the tests: lines, trace locations,
// and a normalised form in which the parts that carry paths and addresses
// become markers, so that a whole report compares byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_test {

// The lines of `text` without their newlines; a last line without one
// counts too.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        out.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

inline bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

inline bool allHex(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One location of an error-return trace: "FILE:LINE:COLUMN: in FUNCTION".
struct Location {
    std::string file;
    std::size_t line = 0, column = 0;
    std::string function;
};

inline std::optional<Location> parseLocation(std::string_view text) {
    const std::size_t in = text.find(": in ");
    if (in == std::string_view::npos) return std::nullopt;
    const std::string_view head = text.substr(0, in);
    const std::size_t col_at = head.rfind(':');
    if (col_at == std::string_view::npos) return std::nullopt;
    const std::size_t line_at = head.rfind(':', col_at - 1);
    if (line_at == std::string_view::npos || line_at == 0) return std::nullopt;
    const std::string_view line = head.substr(line_at + 1, col_at - line_at - 1);
    const std::string_view column = head.substr(col_at + 1);
    if (!allDigits(line) || !allDigits(column)) return std::nullopt;
    return Location{std::string(head.substr(0, line_at)), std::stoul(std::string(line)),
                    std::stoul(std::string(column)), std::string(text.substr(in + 5))};
}

// The caret under a source line's column: blanks, then "^".
inline bool isCaretLine(std::string_view s) {
    return !s.empty() && s.back() == '^' && s.substr(0, s.size() - 1).find_first_not_of(" \t") == std::string_view::npos;
}

// "leak: N bytes at 0xADDR still allocated, allocated at:"; gives N.
inline std::optional<std::string> leakBytes(std::string_view s) {
    constexpr std::string_view head = "leak: ", mid = " bytes at 0x", tail = " still allocated, allocated at:";
    if (!s.starts_with(head) || !s.ends_with(tail)) return std::nullopt;
    s.remove_prefix(head.size());
    s.remove_suffix(tail.size());
    const std::size_t at = s.find(mid);
    if (at == std::string_view::npos || !allDigits(s.substr(0, at)) || !allHex(s.substr(at + mid.size())))
        return std::nullopt;
    return std::string(s.substr(0, at));
}

// One frame of a leak report's allocation backtrace: "... [0xADDR]".
inline bool isLeakFrame(std::string_view s) {
    const std::size_t at = s.rfind("[0x");
    return at != std::string_view::npos && s.ends_with(']') && allHex(s.substr(at + 3, s.size() - at - 4));
}

// One frame of a stop's stack trace: "#N 0xADDR in ...".
inline bool isStackFrame(std::string_view s) {
    if (!s.starts_with('#')) return false;
    const std::size_t sp = s.find(" 0x");
    return sp != std::string_view::npos && allDigits(s.substr(1, sp - 1));
}

// `text` with each trace location (and its source line and caret) as
// "<trace>", each leak line as "leak: N bytes <at>" followed by "<frames>"
// for its backtrace, and each run of stack frames as "<stack>". A trace or
// leak line may follow a "{i}/{n} {name}..." prefix on the same line.
inline std::string normalizedReport(std::string_view text) {
    const std::vector<std::string> lines = splitLines(text);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::string prefix;
        if (const std::size_t dots = line.find("..."); dots != std::string_view::npos) {
            const std::string_view rest = line.substr(dots + 3);
            if (parseLocation(rest) || leakBytes(rest)) {
                prefix = std::string(line.substr(0, dots + 3));
                line = rest;
            }
        }
        if (parseLocation(line)) {
            out += prefix + "<trace>\n";
            if (i + 2 < lines.size() && isCaretLine(lines[i + 2])) i += 2;
        } else if (const auto bytes = leakBytes(line)) {
            out += prefix + "leak: " + *bytes + " bytes <at>\n";
            bool frames = false;
            while (i + 1 < lines.size() && isLeakFrame(lines[i + 1])) {
                frames = true;
                ++i;
            }
            if (frames) out += "<frames>\n";
        } else if (isStackFrame(line)) {
            while (i + 1 < lines.size() && isStackFrame(lines[i + 1])) ++i;
            out += prefix + "<stack>\n";
        } else {
            out += prefix + std::string(line) + "\n";
        }
    }
    if (!text.empty() && !text.ends_with('\n') && !out.empty()) out.pop_back();
    return out;
}

// Every "0x" followed by hex digits as "0x".
inline std::string withoutHexAddresses(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            out += 'x';
            i += 2;
            while (i < text.size() && std::string_view("0123456789abcdef").find(text[i]) != std::string_view::npos) ++i;
            --i;
        }
    }
    return out;
}

}  // namespace vesk_test
