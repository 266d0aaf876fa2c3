// Frames of a classic pcap file (Ethernet link type) and a writer of one, for the packet tests.
#pragma once

#include "common/Types.h"

#include <cstring>
#include <string>
#include <vector>

namespace dev9_test {

inline std::vector<std::vector<u8>> pcap_frames(const std::string& file) {
    std::vector<std::vector<u8>> frames;
    size_t at = 24;
    while (at + 16 <= file.size()) {
        u32 captured;
        std::memcpy(&captured, file.data() + at + 8, 4);
        at += 16;
        if (at + captured > file.size()) break;
        frames.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + captured));
        at += captured;
    }
    return frames;
}

inline std::string pcap_file(const std::vector<std::vector<u8>>& frames) {
    std::string out;
    auto put = [&](u32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    put(0xA1B2C3D4);
    put(0x00040002); // version 2.4
    put(0);
    put(0);
    put(65535);
    put(1); // Ethernet
    for (const auto& f : frames) {
        put(0);
        put(0);
        put(static_cast<u32>(f.size()));
        put(static_cast<u32>(f.size()));
        out.append(f.begin(), f.end());
    }
    return out;
}

} // namespace dev9_test
