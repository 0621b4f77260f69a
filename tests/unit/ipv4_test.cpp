// IPv4 arithmetic as the checks, the search and the simulator share it:
// byte order, masks and prefix lengths, loopback, networks and dotted text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dotted_decimal.h"
#include "ipv4.h"

namespace {

// The address with its groups in memory order, as the system keeps it.
os::IPAddr Bytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t groups[4] = {a, b, c, d};
    os::IPAddr address = 0;
    // Copying the groups fixes their memory order whatever the machine's byte order, which
    // HostOrder is tested to undo.
    std::memcpy(&address, groups, sizeof address);
    return address;
}

TEST(Ipv4, ByteOrderAndDottedText) {
    struct Case {
        os::IPAddr address;
        std::uint32_t value;
        const char* text;
    };
    for (const Case& c : {Case{Bytes(198, 18, 1, 7), 0xC6120107u, "198.18.1.7"},
                          Case{Bytes(0, 0, 0, 0), 0u, "0.0.0.0"},
                          Case{Bytes(255, 255, 255, 255), 0xFFFFFFFFu, "255.255.255.255"},
                          Case{Bytes(10, 0, 200, 1), 0x0A00C801u, "10.0.200.1"}}) {
        EXPECT_EQ(os::HostOrder(c.address), c.value) << c.text;
        EXPECT_EQ(os::NetworkOrder(c.value), c.address) << c.text;
        EXPECT_EQ(os::DottedText(c.address), c.text);
        // ParseDottedDecimal returns an optional, compared here with the address it should hold.
        EXPECT_EQ(os::ParseDottedDecimal(c.text), c.address) << c.text;
    }
}

TEST(Ipv4, MasksAndPrefixLengths) {
    struct Case {
        os::IPAddr mask;
        int leadingOnes;
        int prefixLength;  // -1: a mask with gaps
    };
    for (const Case& c :
         {Case{Bytes(255, 255, 255, 0), 24, 24}, Case{Bytes(0, 0, 0, 0), 0, 0},
          Case{Bytes(255, 255, 255, 255), 32, 32}, Case{Bytes(255, 255, 224, 0), 19, 19},
          Case{Bytes(255, 255, 255, 254), 31, 31}, Case{Bytes(128, 0, 0, 0), 1, 1},
          Case{Bytes(255, 0, 255, 0), 8, -1}, Case{Bytes(0, 0, 0, 255), 0, -1}}) {
        const std::string text = os::DottedText(c.mask);
        EXPECT_EQ(os::LeadingOnes(c.mask), c.leadingOnes) << text;
        EXPECT_EQ(os::PrefixLength(c.mask), c.prefixLength) << text;
        // Only masks without gaps have a length to rebuild them from.
        if (c.prefixLength >= 0) {
            EXPECT_EQ(os::MaskOf(c.prefixLength), c.mask) << text;
        }
    }
    // Lengths outside 0 to 32 are clamped: below zero gives no bits and above 32 gives all bits.
    EXPECT_EQ(os::MaskOf(-3), 0u);
    EXPECT_EQ(os::MaskOf(40), 0xFFFFFFFFu);
}

TEST(Ipv4, LoopbackAndNetworks) {
    EXPECT_TRUE(os::IsLoopback(Bytes(127, 0, 0, 1)));
    EXPECT_TRUE(os::IsLoopback(Bytes(127, 255, 255, 255)));
    EXPECT_FALSE(os::IsLoopback(Bytes(126, 255, 255, 255)));
    EXPECT_FALSE(os::IsLoopback(Bytes(128, 0, 0, 0)));
    // Only the first group decides loopback, so 127 in the last group does not count.
    EXPECT_FALSE(os::IsLoopback(Bytes(1, 0, 0, 127)));

    const os::IPAddr tests = Bytes(198, 18, 0, 0);
    EXPECT_TRUE(os::InNetwork(Bytes(198, 18, 0, 1), tests, 15));
    EXPECT_TRUE(os::InNetwork(Bytes(198, 19, 255, 255), tests, 15));
    EXPECT_FALSE(os::InNetwork(Bytes(198, 20, 0, 0), tests, 15));
    EXPECT_FALSE(os::InNetwork(Bytes(198, 17, 255, 255), tests, 15));
    // Prefix length 0 matches every address.
    EXPECT_TRUE(os::InNetwork(Bytes(8, 8, 8, 8), 0, 0));
}

}  // namespace
