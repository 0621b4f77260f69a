#include "Interfaces.h"

#include <map>

#include "IPHelper.h"
#include "InterfaceLine.h"
#include "ipv4.h"
#include "os.h"

namespace {

constexpr std::size_t kSeveralInterfaces = 3;  // lines that count as several interfaces

Finding InterfacesFinding(const InterfaceRecord& record) {
    Finding finding;
    const std::size_t count = record.addresses.size();
    if (count == 0)
        finding.Text = "Das System nannte keine Adressen.";
    else
        finding.Text = count == 1 ? "1 Adresse auf diesem PC."
                                  : std::to_string(count) + " Adressen auf diesem PC.";
    if (record.noEntries) finding.Facts.emplace_back("no entries.");
    // A failed size query leaves the list empty and says nothing more.
    if (record.failure && !record.failure->sizeQuery) {
        if (record.failure->text.empty())
            finding.Facts.emplace_back(
                "Die Abfrage der Adresstabelle schlug fehl, ohne Text des Systems.");
        else
            finding.Facts.push_back("Systemmeldung: " + record.failure->text);
    }
    for (const LocalAddress& local : record.addresses) {
        // The prefix length tells which addresses share a network.
        std::string fact = IpAddrToText(local.address);
        if (local.prefixLength >= 0) fact += "/" + std::to_string(local.prefixLength);
        fact += " an Schnittstelle " + std::to_string(local.interfaceIndex);
        if (!local.interfaceName.empty()) fact += " (" + local.interfaceName + ")";
        finding.Facts.push_back(fact);
    }
    if (record.severalInterfaces)
        finding.Facts.emplace_back(
            "Ab 3 Adressen (Loopback mitgezählt) gilt der PC als an mehrere Netze angeschlossen: "
            "Pakete an das Gerät könnten über die falsche Schnittstelle gehen.");
    return finding;
}

}  // namespace

InterfaceRecord ScanInterfaces() {
    // One read of the table: the window's lines and the record's addresses
    // both come from its rows.
    const IpAddrTableScan scan = ReadIpAddrTable();
    InterfaceRecord record;
    record.scanned = true;
    record.lines = IpAddrTableLines(scan);
    if (scan.sizeQueryCode)
        record.failure = AddressTableFailure{true, *scan.sizeQueryCode, {}};
    else if (scan.tableQueryCode)
        record.failure = AddressTableFailure{false, *scan.tableQueryCode, record.lines.front()};
    else
        record.noEntries = scan.rows.empty();

    std::map<std::uint32_t, std::string> names;  // one look-up per interface, not per address
    for (const os::MIB_IPADDRROW& row : scan.rows) {
        LocalAddress local;
        local.address = row.dwAddr;
        local.mask = row.dwMask;
        local.prefixLength = os::PrefixLength(row.dwMask);
        local.interfaceIndex = row.dwIndex;
        const auto [place, unknown] = names.try_emplace(row.dwIndex);
        if (unknown) place->second = os::InterfaceName(row.dwIndex);
        local.interfaceName = place->second;
        record.addresses.push_back(std::move(local));
    }
    // The window's list: the second field of every line, joined by "+".
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
        if (i > 0) record.addressesText += '+';
        record.addressesText += AddressOfTableLine(record.lines[i]);
    }
    record.severalInterfaces = record.lines.size() >= kSeveralInterfaces;
    record.finding = InterfacesFinding(record);
    return record;
}
