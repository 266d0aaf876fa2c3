#pragma once
// One host adapter a back end can use, as the network settings page lists it.

#include <string>

struct AdapterEntry {
    int type = 0; // the "EthApi" value: 1, 2 PCAP, 3 TAP, 4 Sockets
    std::string name;
    std::string guid; // the identifier "EthDevice" stores
};
