/*
 * Checks address validation, dotted-decimal parsing and PingHost against the fake operating
 * system. The table test holds IsValidIP and InvalidAddressReason to one rule: a text is valid
 * exactly when its expected reason is empty, and a refused text names the first rule it breaks.
 * The ping tests reset the fake state before each call and read the echo destinations and timeouts
 * it records. That way each assertion sees only the sends of the call just made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NetChecks.h"
#include "dotted_decimal.h"
#include "fake_os.h"

namespace {

// Only for texts known to be valid: the parse result is unwrapped without a check.
os::IPAddr Address(const char* text) {
    return os::ParseDottedDecimal(text).value();
}

class Checks : public ::testing::Test {
  protected:
    void SetUp() override { os::fake::Reset(); }
    // The reference is bound once, when the fixture is built, so reads after a later Reset rely on
    // Reset clearing that same State object rather than replacing it.
    os::fake::State& system = os::fake::Current();
};

struct AddressCase {
    std::string text;
    std::string reason;  // empty for a valid address
};

// gtest prints parameters through this. Only the first 24 characters are shown, so the
// 10000-character case prints as 24 ones followed by `..."` instead of flooding the log.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.text.substr(0, 24) << (c.text.size() > 24 ? "...\"" : "\"");
}

class AddressTable : public ::testing::TestWithParam<AddressCase> {};

// The verdict and, for a refused text, the first rule it breaks.
TEST_P(AddressTable, AcceptsExactlyDottedDecimalAddressesAndNamesTheBrokenRule) {
    const AddressCase& c = GetParam();
    // Both functions must agree. Validity is exactly the empty reason, and the quoted text in the
    // message shows stray spaces and control characters.
    EXPECT_EQ(IsValidIP(c.text), c.reason.empty()) << '"' << c.text << '"';
    EXPECT_EQ(InvalidAddressReason(c.text), c.reason) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressTable,
    ::testing::Values(AddressCase{"", "Keine Adresse eingegeben"}, AddressCase{"192.168.0.1", ""},
                      AddressCase{"0.0.0.0", ""}, AddressCase{"255.255.255.255", ""},
                      AddressCase{"010.001.000.099", ""}, AddressCase{"000.000.000.000", ""},
                      AddressCase{"192.168.0", "3 statt 4 Gruppen"},
                      AddressCase{"192.168.0.1.5", "5 statt 4 Gruppen"},
                      AddressCase{"1.2.3.4.", "5 statt 4 Gruppen"},
                      AddressCase{"192.168.0.", "Gruppe 4 ist leer"},
                      AddressCase{".168.0.1", "Gruppe 1 ist leer"},
                      AddressCase{"192..0.1", "Gruppe 2 ist leer"},
                      AddressCase{"...", "Gruppe 1 ist leer"},
                      AddressCase{"256.1.1.1", "Gruppe 1: 256 ist größer als 255"},
                      AddressCase{"1.2.3.256", "Gruppe 4: 256 ist größer als 255"},
                      AddressCase{"999.1.1.1", "Gruppe 1: 999 ist größer als 255"},
                      AddressCase{"1.2.3.0004", "Gruppe 4 hat mehr als 3 Ziffern"},
                      AddressCase{std::string(10000, '1'), "Gruppe 1 hat mehr als 3 Ziffern"},
                      AddressCase{"1.1.1.1" + std::string(9993, '1'),
                                  "Gruppe 4 hat mehr als 3 Ziffern"},
                      AddressCase{" 192.168.0.1", "Leerzeichen an Stelle 1"},
                      AddressCase{"192.168.0.1 ", "Leerzeichen an Stelle 12"},
                      AddressCase{"192.168.0.-1", "Zeichen '-' an Stelle 11"},
                      AddressCase{"+1.2.3.4", "Zeichen '+' an Stelle 1"},
                      AddressCase{"1.2.a.4", "Zeichen 'a' an Stelle 5"},
                      // Control characters are named by their code, not shown.
                      AddressCase{"192.168.0.1\n", "Steuerzeichen 0x0A an Stelle 12"},
                      AddressCase{std::string("1.2.3.4\0", 8), "Steuerzeichen 0x00 an Stelle 8"},
                      // Positions count characters, not bytes, and show them whole.
                      AddressCase{"1.2.3.4\xC3\xA4", "Zeichen 'ä' an Stelle 8"},
                      AddressCase{"1.ü.3.4", "Zeichen 'ü' an Stelle 3"},
                      AddressCase{"ü.x", "Zeichen 'ü' an Stelle 1"}));

// The expected value is built by copying the bytes into an IPAddr, so the first group sits in the
// first byte whatever the host's byte order.
TEST(ParseDottedDecimal, ReadsEveryGroupDecimal) {
    // 010.001.000.001 is 10.1.0.1 and 192.168.001.009 is 192.168.1.9.
    const unsigned char tenOneZeroOne[] = {10, 1, 0, 1};
    const unsigned char withLeadingZeros[] = {192, 168, 1, 9};
    os::IPAddr expected = 0;
    std::memcpy(&expected, tenOneZeroOne, 4);
    EXPECT_EQ(os::ParseDottedDecimal("010.001.000.001"), expected);
    std::memcpy(&expected, withLeadingZeros, 4);
    EXPECT_EQ(os::ParseDottedDecimal("192.168.001.009"), expected);
}

TEST_F(Checks, PingHostAimsAtTheTypedHostWithLeadingZerosDecimal) {
    for (const char* text : {"010.001.000.001", "192.168.001.009"}) {
        // Reset inside the loop, so the size check counts only this text's echo.
        os::fake::Reset();
        EXPECT_TRUE(PingHost(text, 1000)) << text;
        ASSERT_EQ(system.echoDestinations.size(), 1u) << text;
    }
    os::fake::Reset();
    PingHost("010.001.000.001", 1000);
    // at(0) fails loudly instead of reading past an empty vector if no echo was recorded.
    EXPECT_EQ(system.echoDestinations.at(0), Address("10.1.0.1"));
    os::fake::Reset();
    PingHost("192.168.001.009", 1000);
    EXPECT_EQ(system.echoDestinations.at(0), Address("192.168.1.9"));
}

TEST_F(Checks, PingHostSendsNothingForTextThatIsNoAddress) {
    // Out-of-range, trailing-character, non-digit, short and empty texts must all be refused
    // before any echo is sent.
    for (const char* text : {"", "192.168.0.256", "255.255.255.255x", "a.b.c.d", "1.2.3"}) {
        os::fake::Reset();
        EXPECT_FALSE(PingHost(text, 1000)) << text;
        EXPECT_TRUE(system.echoDestinations.empty()) << text;
    }
}

// The caller's 1000 ms must reach the echo unchanged, together with the parsed destination.
TEST_F(Checks, PingHostWaitsTheCallersTime) {
    EXPECT_TRUE(PingHost("192.168.0.50", 1000));
    ASSERT_EQ(system.echoTimeouts.size(), 1u);
    EXPECT_EQ(system.echoTimeouts[0], 1000u);
    EXPECT_EQ(system.echoDestinations[0], Address("192.168.0.50"));
}

}  // namespace
