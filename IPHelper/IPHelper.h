// The PC's own IPv4 addresses as text lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TStringList.h"
#include "os.h"

// Dotted text of an address stored in network byte order.
std::string IpAddrToText(std::uint32_t address);

// What one read of the system's address table gave: its rows, or why
// there are none.
struct IpAddrTableScan {
    std::vector<os::MIB_IPADDRROW> rows;  // in the system's order
    // The size query's code when it did not ask for a buffer: nothing more
    // was read.
    std::optional<os::DWORD> sizeQueryCode;
    // The table query's code when it failed.
    std::optional<os::DWORD> tableQueryCode;
};

// Queries the table twice, for its size and then into one buffer of that
// size.
IpAddrTableScan ReadIpAddrTable();

// The lines of a scan, as ListIpAddrTable gives them.
std::vector<std::string> IpAddrTableLines(const IpAddrTableScan& scan);

// One line per local address, "index|address|mask|broadcast|reassembly"
// ("%8.8X|%s|%s|%s|%8.8d"), in address order; or the one line "no entries.";
// or the system's text for a failing table query. Replaces the list's lines.
void ListIpAddrTable(TStringList* list);

// The system's message for a code, without trailing blanks, control
// characters and full stops; empty when the system has none.
std::string SystemErrorText(std::uint32_t code);
