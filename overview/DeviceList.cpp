/*
 * Reads pasted or loaded lines into new devices plus one problem per refused line, and writes the
 * list file. ParseDeviceLines splits each line on a tab or ";", passes over empty lines and a
 * first-line header, and takes the rightmost field that ReadAddress accepts as a device. The other
 * fields are joined into the name, and an address already in existing or earlier in the text is
 * refused. DeviceListFile writes the header and one line per device.
 */
#include "DeviceList.h"

#include <algorithm>
#include <optional>

#include "CsvFields.h"
#include "dotted_decimal.h"
#include "ipv4.h"

namespace {

constexpr const char* kHeader = "name;adresse";

// The address as the list keeps it; nothing for a text that is none, or for
// an address no single device can have (this network, broadcast, multicast).
enum class AddressReading { Device, NotAnAddress, NotADevice };
AddressReading ReadAddress(std::string_view text, std::string& address) {
    const std::optional<os::IPAddr> parsed = os::ParseDottedDecimal(text);
    if (!parsed) return AddressReading::NotAnAddress;
    const std::uint32_t number = os::HostOrder(*parsed);
    if (number == 0 || number == 0xFFFFFFFFu || (number >> 28) == 0xE)
        return AddressReading::NotADevice;
    // Only a Device reading writes address; the other readings leave it as it was.
    address = os::DottedText(*parsed);
    return AddressReading::Device;
}

std::string LineStart(std::size_t line) {
    return "Zeile " + std::to_string(line) + ": ";
}

bool IsHeader(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        std::string lower;
        // Only ASCII capitals are lowered (by 32), so "Adresse" or "IP" match while other bytes
        // stay as they are.
        for (const char c : field) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == "adresse" || lower == "address" || lower == "ip" || lower == "ip-adresse")
            return true;
    }
    return false;
}

}  // namespace

std::string DeviceLabel(const WatchedDevice& device) {
    return device.name.empty() ? device.address : device.name + " (" + device.address + ")";
}

DeviceLines ParseDeviceLines(std::string_view text, const std::vector<WatchedDevice>& existing) {
    DeviceLines result;
    // A byte order mark, as an editor may save a list file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t number = 0;
    const auto known = [&](const std::string& address) {
        const auto same = [&](const WatchedDevice& d) { return d.address == address; };
        return std::any_of(existing.begin(), existing.end(), same) ||
               std::any_of(result.devices.begin(), result.devices.end(), same);
    };
    while (!text.empty() || number == 0) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        // A CR LF line loses its CR so that its last field reads clean.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A tab where there is one (a spreadsheet's copy), else ";".
        const char separator = line.find('\t') != std::string_view::npos ? '\t' : ';';
        const std::optional<std::vector<std::string>> split = SplitCsvFields(line, separator);
        if (!split) {
            result.problems.push_back(
                {number, LineStart(number) + "Ein Anführungszeichen wird nicht geschlossen."});
            continue;
        }
        std::vector<std::string> fields;
        for (const std::string& field : *split)
            if (!field.empty()) fields.push_back(field);
        if (fields.empty()) continue;
        if (number == 1 && IsHeader(fields)) continue;

        std::optional<std::size_t> addressField;
        AddressReading worst = AddressReading::NotAnAddress;
        std::string address;
        // The last field first: "Name;Adresse" is the common order.
        for (std::size_t i = fields.size(); i-- > 0 && !addressField;) {
            const AddressReading reading = ReadAddress(fields[i], address);
            if (reading == AddressReading::Device)
                addressField = i;
            else if (reading == AddressReading::NotADevice)
                worst = reading;
        }
        if (!addressField) {
            // Name the field that was meant as the address: the last one.
            const std::string& shown = fields.back();
            result.problems.push_back(
                {number, LineStart(number) + "'" + shown + "' ist " +
                             (worst == AddressReading::NotADevice ? "keine Geräteadresse."
                                                                  : "keine IPv4-Adresse.")});
            continue;
        }
        // known looks at existing and at the devices already taken from this text.
        if (known(address)) {
            result.problems.push_back(
                {number, LineStart(number) + address + " steht schon in der Liste."});
            continue;
        }
        std::string name;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i == *addressField) continue;
            if (!name.empty()) name += ' ';
            name += fields[i];
        }
        result.devices.push_back({name, address});
    }
    return result;
}

std::string DeviceListFile(const std::vector<WatchedDevice>& devices) {
    // Every line ends in CR LF; the name goes through CsvField, the address as it stands, and the
    // header is one that IsHeader knows on reading back.
    std::string text = std::string(kHeader) + "\r\n";
    for (const WatchedDevice& device : devices)
        text += CsvField(device.name) + ";" + device.address + "\r\n";
    return text;
}
