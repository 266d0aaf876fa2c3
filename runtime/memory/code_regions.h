// Where the boot executable's code lies in guest memory. The code runs translated, so a guest write into
// it is only reported, word by word.
#pragma once

#include <cstdint>
#include <vector>

class CodeRegions {
public:
    void registerRegion(uint32_t start, uint32_t end);
    void markModified(uint32_t address, uint32_t length);
    bool contains(uint32_t address) const;
    bool wasModified(uint32_t address) const;
    void clear() { regions_.clear(); }
    bool empty() const { return regions_.empty(); }

private:
    struct Region {
        uint32_t start;
        uint32_t end;
        std::vector<uint8_t> modified; // one mark per word
    };
    std::vector<Region> regions_;
};
