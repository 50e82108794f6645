// libFuzzer target: the listen reader over any input stream, and the
// parent's decoders of the runner's messages over any body.
//
// The first byte is the size of the check table, the rest the stream. The
// stream is read twice, whole and one byte at a time as from a slow pipe;
// both reads must yield the same messages and end the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_platform/listen.hpp"

namespace {

using namespace vesk_platform::listen;

void require(bool ok) {
    if (!ok) std::abort();
}

struct Outcome {
    std::vector<std::string> messages;  // the bytes of each message read
    ReadStatus last = ReadStatus::End;
    std::string fault;
};

// Checks what any single read promises.
void checkRead(const ReadResult& r, std::string_view bytes, bool at_end, std::size_t checks) {
    switch (r.status) {
        case ReadStatus::Message:
            require(r.consumed == header_bytes || r.consumed == header_bytes + 4);
            require(r.consumed <= bytes.size());
            require(r.message.tag != ParentTag::RunCheck || r.message.index < checks);
            require(encodeParentMessage(r.message) == bytes.substr(0, r.consumed));
            break;
        case ReadStatus::NeedMore:
            require(!at_end && bytes.size() < header_bytes + 4);
            break;
        case ReadStatus::End:
            require(at_end && bytes.empty());
            break;
        case ReadStatus::Bad:
            require(!r.fault.empty() && r.fault.size() < 200);
            for (const char c : r.fault) require(static_cast<unsigned char>(c) >= 0x20);
            break;
    }
}

Outcome readWhole(std::string_view stream, std::size_t checks) {
    Outcome o;
    for (;;) {
        const ReadResult r = readParentMessage(stream, true, checks);
        checkRead(r, stream, true, checks);
        if (r.status != ReadStatus::Message) {
            o.last = r.status;
            o.fault = r.fault;
            return o;
        }
        o.messages.emplace_back(stream.substr(0, r.consumed));
        stream.remove_prefix(r.consumed);
    }
}

Outcome readByteByByte(std::string_view stream, std::size_t checks) {
    Outcome o;
    std::string buffered;
    std::size_t next = 0;
    for (;;) {
        const bool at_end = next == stream.size();
        const ReadResult r = readParentMessage(buffered, at_end, checks);
        checkRead(r, buffered, at_end, checks);
        switch (r.status) {
            case ReadStatus::Message:
                o.messages.push_back(buffered.substr(0, r.consumed));
                buffered.erase(0, r.consumed);
                break;
            case ReadStatus::NeedMore: buffered += stream[next++]; break;
            case ReadStatus::End:
            case ReadStatus::Bad:
                o.last = r.status;
                o.fault = r.fault;
                return o;
        }
    }
}

// A body that decodes must be the one its value encodes to.
void decodeBodies(std::string_view body) {
    if (const auto hello = decodeHello(body)) require(hello->size() + 4 == body.size());
    if (const auto names = decodeCheckList(body)) {
        std::vector<vesk_platform::NamedCheck> table;
        for (const std::string& n : *names) table.push_back({n, nullptr});
        require(encodeCheckList(table).substr(header_bytes) == body);
    }
    if (const auto result = decodeCheckResult(body)) require(encodeCheckResult(*result).substr(header_bytes) == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t checks = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = readWhole(stream, checks);
    const Outcome bytewise = readByteByByte(stream, checks);
    require(whole.messages == bytewise.messages);
    require(whole.last == bytewise.last && whole.fault == bytewise.fault);
    decodeBodies(stream);
    return 0;
}
