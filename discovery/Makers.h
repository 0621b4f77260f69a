// The makers of the responders' network cards, from the IEEE list of
// organisationally unique identifiers as Debian's ieee-data keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace discovery {

inline constexpr const char* kDefaultOuiFiles[] = {"/usr/share/ieee-data/oui.txt",
                                                   "/usr/share/ieee-data/oui.csv"};

// The makers of these MACs' first three bytes, from the first of the files
// there is (oui.txt, else oui.csv); empty where none is there.
std::map<std::uint32_t, std::string> MakersOf(const std::set<std::uint32_t>& prefixes,
                                              const std::vector<std::string>& files);
std::uint32_t OuiOf(const std::array<std::uint8_t, 6>& mac);

}  // namespace discovery
