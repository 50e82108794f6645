// The listen protocol: message coding and the runner's loop.
#include "vesk_platform/listen.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vesk_platform/check_allocator.hpp"
#include "vesk_platform/print.hpp"
#include "vesk_platform/safety.hpp"

namespace vesk_platform::listen {
namespace {

// Codes and decodes the listen protocol's framed messages and runs the runner's side of it. Every
// outgoing message is built by message(), which puts a little-endian u32 tag and body length
// before the body; strings inside a body are a u32 length plus bytes, read back by takeString, and
// each decoder refuses short bodies and trailing bytes. serve() sends hello first, then loops:
// readParentMessage judges the buffered bytes, each whole message is answered before any more
// input is read, and a NeedMore result moves the leftover bytes to the front and reads again.
// runListenMode moves the protocol onto a private copy of standard output before serve runs.
constexpr std::size_t run_check_body_bytes = 4;
// A check_result body starts with these 12 bytes: u32 index at 0, outcome byte at 4, leaked byte
// at 5, zero pad bytes at 6 and 7, u32 errors_logged at 8; the error name string follows at 12.
constexpr std::size_t result_fixed_bytes = 12;  // index, outcome, leaked, two pad bytes, errors

// Little-endian: the byte at at + i fills bits 8i to 8i + 7, so bytes 01 02 00 00 read as 513.
// Every caller first checks that four bytes remain from `at`.
std::uint32_t loadU32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

void appendU32(std::string& out, std::uint32_t v) {
    // Lowest byte first, the inverse of loadU32: 513 is written as 01 02 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
}

std::uint32_t toU32(std::size_t n) {
    // Sizes go on the wire as u32; a size above UINT32_MAX goes to panicIntegerOverflow instead of
    // being truncated into a wrong length field.
    if (n > UINT32_MAX) panicIntegerOverflow();
    return static_cast<std::uint32_t>(n);
}

void appendString(std::string& out, std::string_view s) {
    appendU32(out, toU32(s.size()));
    out += s;
}

// A whole frame: tag, body length, then the body, so the header is header_bytes (8) long.
std::string message(std::uint32_t tag, std::string_view body) {
    std::string out;
    appendU32(out, tag);
    appendU32(out, toU32(body.size()));
    out += body;
    return out;
}

// Reads a length-prefixed string at `at`, moving `at` past it.
std::optional<std::string> takeString(std::string_view body, std::size_t& at) {
    // Both checks subtract from the size instead of adding to `at`, so a huge length cannot
    // overflow; callers keep at <= body.size(), so the difference never wraps.
    if (body.size() - at < 4) return std::nullopt;
    const std::uint32_t len = loadU32(body, at);
    at += 4;
    // On this failure `at` has already moved past the length field; callers give up on nullopt, so
    // that position is never used.
    if (body.size() - at < len) return std::nullopt;
    std::string s(body.substr(at, len));
    at += len;
    return s;
}

// Names used in fault lines, matching the protocol's spelling.
std::string_view parentTagName(ParentTag tag) {
    switch (tag) {
        case ParentTag::Exit: return "exit";
        case ParentTag::ListChecks: return "list_checks";
        case ParentTag::RunCheck: return "run_check";
    }
    // readParentMessage casts only tags up to RunCheck, so every value reaching here returns from
    // the switch.
    unreachable();
}

// A Bad result; the message and consumed fields keep their defaults.
ReadResult bad(std::string fault) {
    ReadResult r;
    r.status = ReadStatus::Bad;
    r.fault = std::move(fault);
    return r;
}

// Loops because write may take only part of the bytes. An interrupted call is retried; any other
// error returns false, and writeFault reads errno right after.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Names the problem in one "listen: ..." line on standard error and gives exit status 1.
int fault(std::string_view text) {
    eprint("listen: " + std::string(text) + "\n");
    return 1;
}

int writeFault() { return fault(std::string("cannot write to standard output: ") + std::strerror(errno)); }

// Runs one check as a normal run does, minus the report lines: what the check
// prints, its trace and its leak report reach standard error before the
// answer, so the parent has all of them once it holds the result.
CheckResultMessage runCheck(const NamedCheck& check, std::uint32_t index) {
    const CheckReport report = runOneCheck(check);
    // In listen mode descriptor 1 has been pointed at standard error, so flushing the C stream
    // here puts the check's printed output ahead of its trace and the answer.
    std::fflush(stdout);
    if (report.outcome == Outcome::Failed) printErrorTrace(*report.error);
    // The return value is dropped: the leak flag already goes into the result.
    if (report.leaked) (void)checkAllocator().reportLeaks();
    CheckResultMessage result;
    result.index = index;
    result.outcome = report.outcome;
    result.leaked = report.leaked;
    result.errors_logged = report.errors_logged;
    // For any other outcome error_name stays empty, which decodeCheckResult requires.
    if (report.outcome == Outcome::Failed) result.error_name = std::string(report.error->name());
    return result;
}

}  // namespace

ReadResult readParentMessage(std::string_view bytes, bool at_end, std::size_t check_count) {
    // No bytes: a clean end once input has closed, otherwise a wait for more.
    if (bytes.empty()) {
        ReadResult r;
        r.status = at_end ? ReadStatus::End : ReadStatus::NeedMore;
        return r;
    }
    // A partial header with input still open returns the default result, which is NeedMore.
    if (bytes.size() < header_bytes) {
        if (at_end)
            return bad("input ended inside a message header (" + std::to_string(bytes.size()) + " of " +
                       std::to_string(header_bytes) + " bytes)");
        return {};
    }
    const Header header = decodeHeader(bytes);
    // Tags above RunCheck (2) are refused here, so the cast below always gives an enumerator.
    if (header.tag > static_cast<std::uint32_t>(ParentTag::RunCheck))
        return bad("unknown message tag " + std::to_string(header.tag));
    const auto tag = static_cast<ParentTag>(header.tag);
    if (header.length > max_body_bytes)
        return bad("body length " + std::to_string(header.length) + " above the limit of " +
                   std::to_string(max_body_bytes) + " bytes");
    // Each parent message has one fixed body length: 4 bytes (the index) for run_check, none for
    // exit and list_checks. A run_check header declaring 5 is refused at once, before any body
    // arrives.
    const std::size_t expected = tag == ParentTag::RunCheck ? run_check_body_bytes : 0;
    if (header.length != expected)
        return bad("body length " + std::to_string(header.length) + " wrong for " + std::string(parentTagName(tag)) +
                   " (expected " + std::to_string(expected) + ")");
    // `have` may exceed `expected` when the next message is already buffered; only this message's
    // bytes are counted as consumed.
    const std::size_t have = bytes.size() - header_bytes;
    if (have < expected) {
        if (at_end)
            return bad("input ended inside a " + std::string(parentTagName(tag)) + " body (" + std::to_string(have) +
                       " of " + std::to_string(expected) + " bytes)");
        return {};
    }
    ReadResult r;
    r.status = ReadStatus::Message;
    r.message.tag = tag;
    r.consumed = header_bytes + expected;
    if (tag == ParentTag::RunCheck) {
        r.message.index = loadU32(bytes, header_bytes);
        // Refuses an index at or past the table size, so serve can index the table: with 3 checks,
        // index 3 is bad.
        if (r.message.index >= check_count)
            return bad("run_check index " + std::to_string(r.message.index) + " outside the table of " +
                       std::to_string(check_count) + " checks");
    }
    return r;
}

// The parent's side of readParentMessage: only run_check carries a body, its index.
std::string encodeParentMessage(ParentMessage m) {
    std::string body;
    if (m.tag == ParentTag::RunCheck) appendU32(body, m.index);
    return message(static_cast<std::uint32_t>(m.tag), body);
}

std::string encodeHello() {
    std::string body;
    appendString(body, protocol_hello);
    return message(static_cast<std::uint32_t>(RunnerTag::Hello), body);
}

// Names go in table order, so a name's position in the list is the index run_check takes.
std::string encodeCheckList(std::span<const NamedCheck> table) {
    std::string body;
    appendU32(body, toU32(table.size()));
    for (const NamedCheck& check : table) appendString(body, check.name);
    return message(static_cast<std::uint32_t>(RunnerTag::CheckList), body);
}

// Laid out as result_fixed_bytes describes, with the outcome written as its enumerator value in
// one byte.
std::string encodeCheckResult(const CheckResultMessage& result) {
    std::string body;
    appendU32(body, result.index);
    body += static_cast<char>(result.outcome);
    body += static_cast<char>(result.leaked ? 1 : 0);
    body += '\0';
    body += '\0';
    appendU32(body, result.errors_logged);
    appendString(body, result.error_name);
    return message(static_cast<std::uint32_t>(RunnerTag::CheckResult), body);
}

Header decodeHeader(std::string_view bytes) {
    // checkIndex guards the precondition that `bytes` holds at least header_bytes.
    checkIndex(header_bytes - 1, bytes.size());
    return {loadU32(bytes, 0), loadU32(bytes, 4)};
}

// Unlike readParentMessage, this judges no tag: it only waits until header.length body bytes are
// present, and the reader of the runner's messages judges the tag itself.
std::optional<Frame> splitFrame(std::string_view bytes) {
    if (bytes.size() < header_bytes) return std::nullopt;
    const Header header = decodeHeader(bytes);
    // Subtracting rather than adding, so a length near UINT32_MAX cannot overflow the sum.
    if (bytes.size() - header_bytes < header.length) return std::nullopt;
    return Frame{header.tag, bytes.substr(header_bytes, header.length), header_bytes + header.length};
}

std::optional<std::string> decodeHello(std::string_view body) {
    std::size_t at = 0;
    std::optional<std::string> s = takeString(body, at);
    // A hello body must be exactly one string; trailing bytes make it malformed.
    if (!s || at != body.size()) return std::nullopt;
    return s;
}

std::optional<std::vector<std::string>> decodeCheckList(std::string_view body) {
    if (body.size() < 4) return std::nullopt;
    const std::uint32_t count = loadU32(body, 0);
    std::size_t at = 4;
    // Each name takes at least its four length bytes: a count the body cannot
    // hold is refused before anything is built for it.
    if ((body.size() - at) / 4 < count) return std::nullopt;
    std::vector<std::string> names;
    // With 8 bytes left after the count, at most 2 names fit, so a count of 3 was already refused
    // above.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<std::string> name = takeString(body, at);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
    }
    // Bytes left after the last name make the list malformed.
    if (at != body.size()) return std::nullopt;
    return names;
}

std::optional<CheckResultMessage> decodeCheckResult(std::string_view body) {
    if (body.size() < result_fixed_bytes) return std::nullopt;
    const auto outcome = static_cast<unsigned char>(body[4]);
    const auto leaked = static_cast<unsigned char>(body[5]);
    // Outcome at most Failed's value, leaked 0 or 1, both pad bytes zero; anything else is refused
    // before a field is stored.
    if (outcome > static_cast<unsigned char>(Outcome::Failed) || leaked > 1 || body[6] != '\0' || body[7] != '\0')
        return std::nullopt;
    CheckResultMessage r;
    r.index = loadU32(body, 0);
    r.outcome = static_cast<Outcome>(outcome);
    r.leaked = leaked == 1;
    r.errors_logged = loadU32(body, 8);
    std::size_t at = result_fixed_bytes;
    std::optional<std::string> name = takeString(body, at);
    if (!name || at != body.size()) return std::nullopt;
    // Only a failed result may name an error, as runCheck writes it.
    if (r.outcome != Outcome::Failed && !name->empty()) return std::nullopt;
    r.error_name = std::move(*name);
    return r;
}

int serve(std::span<const NamedCheck> table, int in_fd, int out_fd) {
    // Hello goes out before any input is read.
    if (!writeAll(out_fd, encodeHello())) return writeFault();

    // Messages are judged from their header, so a whole one never needs more
    // than a few bytes; a chunk of input is answered message by message.
    std::array<char, 4096> buffer{};
    // Unread input lies in buffer[begin, end).
    std::size_t begin = 0, end = 0;
    bool at_end = false;
    for (;;) {
        const ReadResult r =
            readParentMessage(std::string_view(buffer.data() + begin, end - begin), at_end, table.size());
        switch (r.status) {
            case ReadStatus::End: return 0;
            case ReadStatus::Bad: return fault(r.fault);
            case ReadStatus::Message: {
                // The message's bytes are dropped before it is answered. continue returns to
                // readParentMessage without reading, so every message already buffered is answered
                // before more input is read.
                begin += r.consumed;
                std::string answer;
                switch (r.message.tag) {
                    // Exit ends the loop with status 0 and writes no answer.
                    case ParentTag::Exit: return 0;
                    case ParentTag::ListChecks: answer = encodeCheckList(table); break;
                    case ParentTag::RunCheck:
                        // readParentMessage already refused an index past the table; checkIndex
                        // guards the indexing again.
                        checkIndex(r.message.index, table.size());
                        answer = encodeCheckResult(runCheck(table[r.message.index], r.message.index));
                        break;
                }
                if (!writeAll(out_fd, answer)) return writeFault();
                continue;
            }
            case ReadStatus::NeedMore: break;
        }
        // Keep the unread prefix at the front and fill the rest.
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        const ssize_t n = ::read(in_fd, buffer.data() + end, buffer.size() - end);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fault(std::string("cannot read standard input: ") + std::strerror(errno));
        }
        // A zero read marks the end of input; the next readParentMessage call then ends cleanly on
        // an empty buffer or names the cut-off message.
        if (n == 0) at_end = true;
        end += static_cast<std::size_t>(n);
    }
}

int runListenMode(const RunnerArgs& args, std::span<const NamedCheck> table) {
    setCheckSeed(args.seed);
    // The protocol keeps a private copy of standard output; descriptor 1
    // becomes standard error for everything else.
    int out_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up, clear of the standard streams
    // and closed across exec. If the copy or the dup2 fails, the copy is closed and the protocol
    // uses descriptor 1 itself.
    if (out_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (out_fd >= 0) ::close(out_fd);
        out_fd = STDOUT_FILENO;
    }
    const int status = serve(table, STDIN_FILENO, out_fd);
    // After the dup2, anything still held by the C stdout buffer goes to standard error.
    std::fflush(stdout);
    return status;
}

}  // namespace vesk_platform::listen
