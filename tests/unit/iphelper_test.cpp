/*
 * Checks the IP helper layer against the os::fake system state: how IpAddrToText orders bytes, the
 * pipe-separated line ListIpAddrTable writes into a TStringList for each address row, how each
 * outcome of its size query and buffer query becomes lines, and how SystemErrorText trims system
 * messages. Each fixture test starts from os::fake::Reset, then sets rows, results or messages on
 * the shared os::fake::Current state before calling the code under test. ReadIpAddrTable and
 * IpAddrTableLines are checked to give the same outcome as the listing, once as data and once as
 * lines.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "IPHelper.h"
#include "fake_os.h"

namespace {

// Copies a TStringList into a vector so whole lists compare with EXPECT_EQ and print on failure;
// an empty list gives an empty vector.
std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

TEST(IpAddrToText, ReadsTheBytesFromLeastSignificantUp) {
    // The lowest byte is the first group: 127 in bits 0 to 7 and 1 in bits 24 to 31 read as
    // 127.0.0.1.
    EXPECT_EQ(IpAddrToText(127u | (0u << 8) | (0u << 16) | (1u << 24)), "127.0.0.1");
    EXPECT_EQ(IpAddrToText(0), "0.0.0.0");
    EXPECT_EQ(IpAddrToText(0xFFFFFFFFu), "255.255.255.255");
    // A round trip through the dwAddr of a row built by os::fake::Row, which must hold the address
    // in the order IpAddrToText reads.
    EXPECT_EQ(IpAddrToText(os::fake::Row(1, "198.18.10.200").dwAddr), "198.18.10.200");
}

class AddressTable : public ::testing::Test {
  protected:
    void SetUp() override { os::fake::Reset(); }
    // A reference to the one shared state, so what a test assigns here is what the code under test
    // reads; SetUp resets it before each test.
    os::fake::State& system = os::fake::Current();
    TStringList list;
};

TEST_F(AddressTable, FormatsEachRowInTheFixedLineFormat) {
    const struct {
        os::MIB_IPADDRROW row;
        const char* line;
    } cases[] = {
        {os::fake::Row(11, "192.168.0.5", "255.255.255.0", 1, 65535),
         "0000000B|192.168.0.5|255.255.255.0|1.0.0.0|00065535"},
        {os::fake::Row(1, "127.0.0.1", "255.0.0.0", 1, 0),
         "00000001|127.0.0.1|255.0.0.0|1.0.0.0|00000000"},
        {os::fake::Row(0xFFFFFFFFu, "10.0.0.1", "255.255.255.255", 0xFFFFFFFFu, 65535),
         "FFFFFFFF|10.0.0.1|255.255.255.255|255.255.255.255|00065535"},
        // The reassembly size is read as a signed 32-bit value.
        {os::fake::Row(0xABCDEFu, "10.0.0.2", "0.0.0.0", 1, static_cast<os::DWORD>(-5)),
         "00ABCDEF|10.0.0.2|0.0.0.0|1.0.0.0|-00000005"},
        {os::fake::Row(2, "10.0.0.3", "255.0.0.0", 1, 0x80000000u),
         "00000002|10.0.0.3|255.0.0.0|1.0.0.0|-2147483648"},
    };
    // The list is reused across cases, so expecting a single line also shows that the previous
    // case's line was removed.
    for (const auto& c : cases) {
        os::fake::Reset();
        system.table.rows = {c.row};
        ListIpAddrTable(&list);
        EXPECT_EQ(Lines(list), std::vector<std::string>{c.line});
    }
}

TEST_F(AddressTable, ListsRowsInAddressOrderAndReplacesOldLines) {
    list.Add("left over");
    list.Add("from before");
    system.table.rows = {os::fake::Row(3, "198.18.0.10"),
                         os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                         os::fake::Row(2, "198.18.0.9")};
    ListIpAddrTable(&list);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"00000001|127.0.0.1|255.0.0.0|1.0.0.0|00065535",
                                        "00000002|198.18.0.9|255.255.255.0|1.0.0.0|00065535",
                                        "00000003|198.18.0.10|255.255.255.0|1.0.0.0|00065535"}));
    EXPECT_EQ(system.tableQueries, 2) << "a size query, then one query into the buffer";
}

// A first result of ERROR_INSUFFICIENT_BUFFER with no rows is an empty table and gives "no
// entries."; any other first result, NO_ERROR included, ends with sizeQueryCode set and no lines;
// a failing second query gives one line, its trimmed message or an empty line when none is
// registered.
TEST_F(AddressTable, ReportsEveryOutcomeOfTheTwoQueriesAsLines) {
    const struct {
        const char* what;
        os::DWORD firstResult;
        bool secondFails;
        os::DWORD secondResult;
        std::vector<std::string> lines;
        // The scan as data: which query failed, with its code.
        std::optional<os::DWORD> sizeQueryCode;
        std::optional<os::DWORD> tableQueryCode;
    } cases[] = {
        {"empty table", os::ERROR_INSUFFICIENT_BUFFER, false, 0, {"no entries."}, {}, {}},
        {"first query fails", os::ERROR_NOT_SUPPORTED, false, 0, {}, os::ERROR_NOT_SUPPORTED, {}},
        {"first query succeeds without a buffer", os::NO_ERROR, false, 0, {}, os::NO_ERROR, {}},
        {"second query fails with a code that has no text",
         os::ERROR_INSUFFICIENT_BUFFER,
         true,
         4711,
         {""},
         {},
         4711},
        {"table grew between the queries",
         os::ERROR_INSUFFICIENT_BUFFER,
         true,
         os::ERROR_INSUFFICIENT_BUFFER,
         {"The data area passed to a system call is too small"},
         {},
         os::ERROR_INSUFFICIENT_BUFFER},
        {"second query fails with a text",
         os::ERROR_INSUFFICIENT_BUFFER,
         true,
         os::ERROR_NOT_SUPPORTED,
         {"The request is not supported"},
         {},
         os::ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        os::fake::Reset();
        // The messages end in full stops, blanks and CR LF, so the expected lines show the
        // trimming: everything after "supported" in ". . \r\n" goes.
        system.messages = {{os::ERROR_INSUFFICIENT_BUFFER,
                            "The data area passed to a system call is too small.\r\n"},
                           {os::ERROR_NOT_SUPPORTED, "The request is not supported. . \r\n"}};
        system.table.firstResult = c.firstResult;
        system.table.secondOverride = c.secondFails;
        system.table.secondResult = c.secondResult;
        // A stale line before each call checks that every outcome, even one giving no lines,
        // clears the list first.
        list.Add("stale");
        ListIpAddrTable(&list);
        EXPECT_EQ(Lines(list), c.lines) << c.what;
        // The scan runs its own queries after the listing and is expected to meet the same
        // scripted results.
        const IpAddrTableScan scan = ReadIpAddrTable();
        EXPECT_EQ(scan.sizeQueryCode, c.sizeQueryCode) << c.what;
        EXPECT_EQ(scan.tableQueryCode, c.tableQueryCode) << c.what;
        EXPECT_TRUE(scan.rows.empty()) << c.what;
        EXPECT_EQ(IpAddrTableLines(scan), c.lines) << c.what;
    }
}

TEST_F(AddressTable, NeverReadsPastTheBufferWhateverCountTheSystemStores) {
    system.table.rows = {os::fake::Row(7, "198.18.0.1")};
    // The stored count claims far more entries than the buffer holds; only the one row actually in
    // the buffer is expected back.
    system.table.claimedEntries = 100000;
    ListIpAddrTable(&list);
    EXPECT_EQ(Lines(list),
              std::vector<std::string>{"00000007|198.18.0.1|255.255.255.0|1.0.0.0|00065535"});
    const IpAddrTableScan scan = ReadIpAddrTable();
    ASSERT_EQ(scan.rows.size(), 1u);
    EXPECT_EQ(scan.rows[0].dwIndex, 7u);
}

TEST_F(AddressTable, NoListIsNoWork) {
    // A null list returns before any table query.
    ListIpAddrTable(nullptr);
    EXPECT_EQ(system.tableQueries, 0);
}

TEST(SystemErrorText, DropsTrailingBlanksControlCharactersAndFullStops) {
    os::fake::Reset();
    os::fake::Current().messages = {{1, "Text.\r\n"},           {2, "Ende...\t \r\n"},
                                    {3, "Mitte. Ende\r\n"},     {4, "...\r\n"},
                                    {5, std::string(300, 'x')}, {6, std::string(254, 'x') + "ü"}};
    EXPECT_EQ(SystemErrorText(1), "Text");
    EXPECT_EQ(SystemErrorText(2), "Ende");
    EXPECT_EQ(SystemErrorText(3), "Mitte. Ende");
    EXPECT_EQ(SystemErrorText(4), "");
    EXPECT_EQ(SystemErrorText(5), std::string(255, 'x')) << "the 256-byte buffer bounds the text";
    // A character the bound would cut goes whole.
    EXPECT_EQ(SystemErrorText(6), std::string(254, 'x'));
    // A code with no message gives an empty string.
    EXPECT_EQ(SystemErrorText(99), "");
}

}  // namespace
