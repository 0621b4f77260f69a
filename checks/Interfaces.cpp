#include "Interfaces.h"

#include <cstdlib>
#include <map>

#include "IPHelper.h"
#include "InterfaceLine.h"
#include "TStringList.h"
#include "dotted_decimal.h"
#include "os.h"

namespace {

constexpr int kSeveralInterfaces = 3;
constexpr const char* kNoEntries = "no entries.";  // lines that count as several interfaces

// The fields of one line "index|address|mask|broadcast|reassembly"; nothing
// for a line that holds no address ("no entries.", a system text).
std::optional<LocalAddress> AddressOfLine(const std::string& line) {
    const std::size_t first = line.find('|');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = line.find('|', first + 1);
    const std::size_t third = second == std::string::npos ? second : line.find('|', second + 1);
    if (third == std::string::npos) return std::nullopt;
    const std::string index = line.substr(0, first);
    char* end = nullptr;
    const unsigned long value = std::strtoul(index.c_str(), &end, 16);
    const auto address = os::ParseDottedDecimal(line.substr(first + 1, second - first - 1));
    const auto mask = os::ParseDottedDecimal(line.substr(second + 1, third - second - 1));
    if (index.empty() || end == nullptr || *end != '\0' || !address || !mask) return std::nullopt;
    LocalAddress local;
    local.address = *address;
    local.mask = *mask;
    local.prefixLength = PrefixLength(*mask);
    local.interfaceIndex = static_cast<std::uint32_t>(value);
    return local;
}

Finding InterfacesFinding(const InterfaceRecord& record) {
    Finding finding;
    const std::size_t count = record.addresses.size();
    if (count == 0)
        finding.Text = "Das System nannte keine Adressen.";
    else
        finding.Text = count == 1 ? "1 Adresse auf diesem PC."
                                  : std::to_string(count) + " Adressen auf diesem PC.";
    std::size_t next = 0;
    for (const std::string& line : record.lines) {
        if (!AddressOfLine(line)) {
            // The table's own words, or the system's text for its failure.
            if (line == kNoEntries)
                finding.Facts.push_back(line);
            else if (line.empty())
                finding.Facts.push_back(
                    "Die Abfrage der Adresstabelle schlug fehl, ohne Text des Systems.");
            else
                finding.Facts.push_back("Systemmeldung: " + line);
            continue;
        }
        const LocalAddress& local = record.addresses[next++];
        // The prefix length tells which addresses share a network.
        std::string fact = IpAddrToText(local.address);
        if (local.prefixLength >= 0) fact += "/" + std::to_string(local.prefixLength);
        fact += " an Schnittstelle " + std::to_string(local.interfaceIndex);
        if (!local.interfaceName.empty()) fact += " (" + local.interfaceName + ")";
        finding.Facts.push_back(fact);
    }
    if (record.severalInterfaces)
        finding.Facts.push_back(
            "Ab 3 Adressen (Loopback mitgezählt) gilt der PC als an mehrere Netze angeschlossen: "
            "Pakete an das Gerät könnten über die falsche Schnittstelle gehen.");
    return finding;
}

}  // namespace

int PrefixLength(std::uint32_t mask) {
    // Network byte order: the first group is the least significant byte.
    const std::uint32_t host =
        ((mask & 0xFF) << 24) | ((mask & 0xFF00) << 8) | ((mask >> 8) & 0xFF00) | (mask >> 24);
    int ones = 0;
    while (ones < 32 && (host & (0x80000000u >> ones)) != 0) ++ones;
    const std::uint32_t expected = ones == 0 ? 0 : ~std::uint32_t{0} << (32 - ones);
    return host == expected ? ones : -1;
}

InterfaceRecord ScanInterfaces() {
    TStringList lines;
    ListIpAddrTable(&lines);
    InterfaceRecord record;
    record.scanned = true;
    std::map<std::uint32_t, std::string> names;  // one look-up per interface, not per address
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        record.lines.push_back(line);
        if (i > 0) record.addressesText += '+';
        record.addressesText += AddressOfTableLine(line);
        if (auto local = AddressOfLine(line)) {
            const auto [place, unknown] = names.try_emplace(local->interfaceIndex);
            if (unknown) place->second = os::InterfaceName(local->interfaceIndex);
            local->interfaceName = place->second;
            record.addresses.push_back(*local);
        }
    }
    record.severalInterfaces = lines.Count() >= kSeveralInterfaces;
    record.finding = InterfacesFinding(record);
    return record;
}
