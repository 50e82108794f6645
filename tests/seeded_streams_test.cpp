// The first values of every seeded stream the tests draw from, pinned bit
// for bit: the same seed must give the same inputs under every compiler, so
// that a failure under one replays under the other.
#include <cstdint>
#include <cstring>
#include <ios>

#include <gtest/gtest.h>

#include "hostile.hpp"
#include "streams.hpp"

namespace {

using vesk_test::Entries;
using vesk_test::Hostile;
using vesk_test::Ordinary;

// FNV-1a over the object bits of the first 64 values that draw gives from a
// fresh stream: enough draws to pass through every branch of each kind.
template <class Stream, class Draw>
std::uint64_t digest(Draw draw) {
    Stream in(0x5eed);
    std::uint64_t h = 0xcbf29ce484222325u;
    for (int i = 0; i < 64; ++i) {
        const auto value = draw(in);
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const unsigned char b : bytes) h = (h ^ b) * 0x100000001b3u;
    }
    return h;
}

TEST(SeededStreams, FirstValuesAreTheSameUnderEveryCompiler) {
    // A tangent at the unit vector drawn just before it.
    const auto tangent = [](auto& in) {
        const vesk_kernel::HomVec4 p = in.unit();
        return in.tangent(p);
    };
    struct Pin {
        const char* what;
        std::uint64_t got, expected;
    };
    const Pin pins[] = {
        {"Hostile::next", digest<Hostile>([](auto& in) { return in.next(); }), 0x21ffedd277aeba05u},
        {"Hostile::nextFloat", digest<Hostile>([](auto& in) { return in.nextFloat(); }), 0x4dc904839262c870u},
        {"Hostile::lanes", digest<Hostile>([](auto& in) { return in.lanes(); }), 0x219085c329c3b07fu},
        {"Hostile::vec", digest<Hostile>([](auto& in) { return in.vec(); }), 0x592a8712b56e3075u},
        {"Hostile::tangent", digest<Hostile>(tangent), 0xb50999444dcd16f1u},
        {"Hostile::time", digest<Hostile>([](auto& in) { return in.time(); }), 0xe6a0d6e4ecb8cfceu},
        {"Hostile::state", digest<Hostile>([](auto& in) { return in.state(); }), 0x8beacdc7ca7c3f03u},
        {"Hostile::matrix", digest<Hostile>([](auto& in) { return in.matrix(); }), 0x1b20230c2b75f22bu},
        {"Ordinary::value", digest<Ordinary>([](auto& in) { return in.value(); }), 0x1a576f42cba33164u},
        {"Ordinary::tangent", digest<Ordinary>(tangent), 0xb50999444dcd16f1u},
        {"Ordinary::matrix", digest<Ordinary>([](auto& in) { return in.matrix(); }), 0xaf20d4e5ae0c4addu},
        {"Ordinary::lanes", digest<Ordinary>([](auto& in) { return in.lanes(); }), 0x171717da723e88a9u},
        {"Ordinary::state", digest<Ordinary>([](auto& in) { return in.state(); }), 0x7dfb898db93e7648u},
        {"Entries::next", digest<Entries>([](auto& in) { return in.next(); }), 0xe0ac4698928f7e91u},
        {"Entries::moderate", digest<Entries>([](auto& in) { return in.moderate(); }), 0x93dc237e36b3b847u},
        {"Entries::matrix", digest<Entries>([](auto& in) { return in.matrix(); }), 0x6e9f2635dee0ee43u},
        {"Entries::state", digest<Entries>([](auto& in) { return in.state(); }), 0x833bdc9a7afd2ad5u},
    };
    for (const Pin& pin : pins) EXPECT_EQ(pin.expected, pin.got) << pin.what << " gave 0x" << std::hex << pin.got;
}

}  // namespace
