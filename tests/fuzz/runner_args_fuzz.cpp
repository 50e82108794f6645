// libFuzzer target: the runner's command-line parser. The input is the
// arguments separated by NUL bytes. A simple model says which command lines
// are good and what seed they give; the parser must agree, and its message
// for a bad one must be one short printable line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_platform/runner.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// The value of "--seed=DIGITS", nothing unless it is a u32.
std::optional<std::uint32_t> modelSeed(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\0') {
            if (i < input.size() || start < i) args.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    }

    bool good = true, listen = false;
    std::uint32_t seed = 0;
    for (const std::string_view a : args) {
        if (a.starts_with("--seed=")) {
            const std::optional<std::uint32_t> s = modelSeed(a.substr(7));
            if (!s) {
                good = false;
                break;
            }
            seed = *s;
        } else if (a == "--listen=-") {
            listen = true;
        } else if (!a.starts_with("--cache-dir")) {
            good = false;
            break;
        }
    }

    const vesk_platform::ParsedArgs parsed = vesk_platform::parseRunnerArgs(args);
    require(parsed.error.has_value() == !good);
    if (good) {
        require(parsed.args.seed == seed && parsed.args.listen == listen);
    } else {
        require(!parsed.error->empty() && parsed.error->size() < 400);
        for (const char c : *parsed.error) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    return 0;
}
