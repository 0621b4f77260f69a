// The devices an overview watches, in the user's order: a name (may be
// empty) and an address. Filled by hand, by pasting lines as a spreadsheet
// copies them, or from a list file (a CSV as the rest of Linkwart writes
// it: ";" between fields, a header line, CR LF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct WatchedDevice {
    std::string name;     // as the user gave it; empty for none
    std::string address;  // dotted decimal, as ParseDottedDecimal reads it back
    bool operator==(const WatchedDevice&) const = default;
};

// "Presse 3 (192.168.0.50)", or the address alone without a name.
std::string DeviceLabel(const WatchedDevice& device);

// A line that added nothing, and why, as the user reads it.
struct DeviceLineProblem {
    std::size_t line = 0;  // counted from 1
    std::string sentence;  // "Zeile 3: '192.168.0.300' ist keine IPv4-Adresse."
    bool operator==(const DeviceLineProblem&) const = default;
};

struct DeviceLines {
    std::vector<WatchedDevice> devices;  // the new ones, in the text's order
    std::vector<DeviceLineProblem> problems;
};

// One device per line: an address; or a name and an address separated by
// ";" or a tab (either order: the field that is an address is the address,
// the rest is the name). Empty lines are passed over without a word; an
// address already in existing, or earlier in the text, is not added twice.
// A first line that names the columns ("name;adresse") is a header.
DeviceLines ParseDeviceLines(std::string_view text, const std::vector<WatchedDevice>& existing);

// The list file: "name;adresse" and a line per device.
std::string DeviceListFile(const std::vector<WatchedDevice>& devices);
