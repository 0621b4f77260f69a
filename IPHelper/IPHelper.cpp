#include "IPHelper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ipv4.h"
#include "os.h"

std::string IpAddrToText(std::uint32_t address) {
    return os::DottedText(address);
}

std::string SystemErrorText(std::uint32_t code) {
    // At most 255 bytes, as a 256-byte buffer holds them, and never part of
    // a character.
    constexpr std::size_t kLongest = 255;
    std::string text = os::SystemMessage(code);
    if (text.size() > kLongest) {
        std::size_t end = kLongest;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

namespace {
std::string RowLine(const os::MIB_IPADDRROW& row) {
    char line[128];
    std::snprintf(line, sizeof line, "%8.8X|%s|%s|%s|%8.8d", static_cast<unsigned>(row.dwIndex),
                  IpAddrToText(row.dwAddr).c_str(), IpAddrToText(row.dwMask).c_str(),
                  IpAddrToText(row.dwBCastAddr).c_str(),
                  static_cast<int>(static_cast<std::int32_t>(row.dwReasmSize)));
    return line;
}
}  // namespace

IpAddrTableScan ReadIpAddrTable() {
    IpAddrTableScan scan;
    os::ULONG size = 0;
    if (const os::DWORD result = os::GetIpAddrTable(nullptr, &size, 1);
        result != os::ERROR_INSUFFICIENT_BUFFER) {
        scan.sizeQueryCode = result;
        return scan;
    }

    // One allocation of the size asked for, DWORD-aligned for the table,
    // counted in 64 bits: a size near 4 GiB must not wrap round to a small
    // buffer. What a vector cannot hold (on a 32-bit system, half the
    // address space) is a shortage of memory like any other.
    const std::uint64_t words = (std::max<std::uint64_t>(size, sizeof(os::DWORD)) + 3) / 4;
    if (words > std::vector<os::DWORD>().max_size()) throw std::bad_alloc();
    std::vector<os::DWORD> buffer(static_cast<std::size_t>(words));
    auto* table = reinterpret_cast<os::MIB_IPADDRTABLE*>(buffer.data());
    // No third query when the table grew in between: its code is the answer.
    if (const os::DWORD result = os::GetIpAddrTable(table, &size, 1); result != os::NO_ERROR) {
        scan.tableQueryCode = result;
        return scan;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    os::DWORD entries = 0;
    std::memcpy(&entries, bytes, sizeof entries);
    // Never read past the buffer, whatever count the system stored.
    const std::size_t room = (buffer.size() * sizeof(os::DWORD) - os::kIpAddrTableHeaderSize) /
                             sizeof(os::MIB_IPADDRROW);
    scan.rows.resize(std::min<std::size_t>(entries, room));
    if (!scan.rows.empty())
        std::memcpy(scan.rows.data(), bytes + os::kIpAddrTableHeaderSize,
                    scan.rows.size() * sizeof(os::MIB_IPADDRROW));
    return scan;
}

std::vector<std::string> IpAddrTableLines(const IpAddrTableScan& scan) {
    std::vector<std::string> lines;
    if (scan.sizeQueryCode) return lines;
    if (scan.tableQueryCode) {
        lines.push_back(SystemErrorText(*scan.tableQueryCode));
        return lines;
    }
    if (scan.rows.empty()) {
        lines.emplace_back("no entries.");
        return lines;
    }
    for (const os::MIB_IPADDRROW& row : scan.rows) lines.push_back(RowLine(row));
    return lines;
}

void ListIpAddrTable(TStringList* list) {
    if (list == nullptr) return;
    list->Clear();
    for (std::string& line : IpAddrTableLines(ReadIpAddrTable())) list->Add(std::move(line));
}
