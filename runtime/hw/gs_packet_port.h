// Where GS packets leave guest memory's units for the GS packet sink.
#pragma once

#include <cstdint>

class GsPacketPort {
public:
    virtual ~GsPacketPort() = default;
    virtual void reset() = 0;
    virtual void submit(uint32_t path, const uint8_t* data, uint32_t size, uint32_t flags) = 0;
    // Queue for the next flush (flags bit 0: the PATH2 flag of VIF1 DIRECTHL).
    virtual void enqueue(uint32_t path, const uint8_t* data, uint32_t size, uint32_t flags) {
        submit(path, data, size, flags);
    }
    virtual void flush() {}
};
