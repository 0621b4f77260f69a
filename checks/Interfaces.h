// The interface scan: the PC's address table read once into the record.
#pragma once

#include "RunRecord.h"

// Reads the address table (ListIpAddrTable) and what the window shows of
// it: the lines, each address with its mask and interface, the addresses
// joined by "+", whether three lines or more count as several interfaces,
// and the finding.
InterfaceRecord ScanInterfaces();
