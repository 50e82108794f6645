// The runner's machine-readable mode, "--listen=-": a parent lists and runs
// the checks through messages on standard input and output.
//
// Every message, both ways: tag (u32), body length (u32), body; integers
// little-endian, strings a u32 length and UTF-8 bytes without terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_platform/check.hpp"
#include "vesk_platform/runner.hpp"

namespace vesk_platform::listen {

// The body of hello: protocol name and version.
inline constexpr std::string_view protocol_hello = "vesk-check 1";

inline constexpr std::size_t header_bytes = 8;

// No body in either direction may be longer.
inline constexpr std::uint32_t max_body_bytes = 1u << 20;

enum class RunnerTag : std::uint32_t { Hello = 0, CheckList = 1, CheckResult = 2 };
enum class ParentTag : std::uint32_t { Exit = 0, ListChecks = 1, RunCheck = 2 };

struct ParentMessage {
    ParentTag tag = ParentTag::Exit;
    std::uint32_t index = 0;  // run_check only
};

struct CheckResultMessage {
    std::uint32_t index = 0;
    Outcome outcome = Outcome::Passed;
    bool leaked = false;
    std::uint32_t errors_logged = 0;
    std::string error_name;  // empty unless failed

    friend bool operator==(const CheckResultMessage&, const CheckResultMessage&) = default;
};

enum class ReadStatus : std::uint8_t {
    Message,   // a whole message: `message`, `consumed` bytes
    NeedMore,  // a proper prefix of a message; read more input
    End,       // no bytes and the input has ended: a clean end
    Bad,       // bad input: `fault` names it
};

struct ReadResult {
    ReadStatus status = ReadStatus::NeedMore;
    ParentMessage message;
    std::size_t consumed = 0;
    std::string fault;  // one line without newline, e.g. "unknown message tag 7"
};

// Reads the parent message at the front of `bytes` for a table of
// `check_count` checks; `at_end` says no more input will follow. A header is
// judged as soon as it is whole, so no caller ever needs more than one
// header and a four-byte body buffered.
[[nodiscard]] ReadResult readParentMessage(std::string_view bytes, bool at_end, std::size_t check_count);

[[nodiscard]] std::string encodeParentMessage(ParentMessage message);
[[nodiscard]] std::string encodeHello();
[[nodiscard]] std::string encodeCheckList(std::span<const NamedCheck> table);
[[nodiscard]] std::string encodeCheckResult(const CheckResultMessage& result);

struct Header {
    std::uint32_t tag = 0;
    std::uint32_t length = 0;
};

// The header at the front of `bytes`, which holds at least header_bytes.
[[nodiscard]] Header decodeHeader(std::string_view bytes);

// One message split off the front of a byte stream.
struct Frame {
    std::uint32_t tag = 0;
    std::string_view body;
    std::size_t consumed = 0;
};

// The first message of `bytes`; nothing while the bytes hold less than one.
[[nodiscard]] std::optional<Frame> splitFrame(std::string_view bytes);

// Bodies of the runner's messages; nothing when a body is malformed (short,
// trailing bytes, a field out of its range).
[[nodiscard]] std::optional<std::string> decodeHello(std::string_view body);
[[nodiscard]] std::optional<std::vector<std::string>> decodeCheckList(std::string_view body);
[[nodiscard]] std::optional<CheckResultMessage> decodeCheckResult(std::string_view body);

// Serves the protocol: sends hello on `out_fd`, then answers messages read
// from `in_fd` until exit, a clean end of input or bad input, which is named
// in one "listen: ..." line on standard error. Returns the exit status.
[[nodiscard]] int serve(std::span<const NamedCheck> table, int in_fd, int out_fd);

// The runner's listen mode over standard input and output. Standard output is
// kept for the protocol alone: whatever else writes to it lands on standard
// error.
[[nodiscard]] int runListenMode(const RunnerArgs& args, std::span<const NamedCheck> table);

}  // namespace vesk_platform::listen
