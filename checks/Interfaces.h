// The interface scan: the PC's address table read once into the record.
#pragma once

#include "RunRecord.h"

// Reads the address table (ListIpAddrTable) and what the window shows of
// it: the lines, each address with its mask and interface, the addresses
// joined by "+", whether three lines or more count as several interfaces,
// and the finding.
InterfaceRecord ScanInterfaces();

// The mask's leading one bits; -1 for a mask whose ones are not contiguous.
int PrefixLength(std::uint32_t mask);
