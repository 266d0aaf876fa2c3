// An IOP of 2 MiB of plain memory and a bump heap, recording the transfer notices it is sent; RPC servers
// are host functions by SID.
#pragma once

#include "runtime/sdk/sif/iop_side.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

class IopMemoryDouble : public IopSide {
public:
    static constexpr uint32_t kRamSize = 0x200000;
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize);
    std::vector<SifTransferNotice> notices;
    uint32_t heapNext = 0x100000;
    int resets = 0;
    // Makes writes fail even in a valid range; reads go on working.
    bool failWrites = false;

    // The 64-bit sum stops a large address from wrapping: 0xFFFFFFFF with size 2 is refused.
    bool iopRangeValid(uint32_t address, uint32_t size) override {
        return uint64_t{address} + size <= kRamSize;
    }
    bool iopReadMemory(uint32_t address, void* out, uint32_t size) override {
        if (!iopRangeValid(address, size)) return false;
        std::memcpy(out, ram.data() + address, size);
        return true;
    }
    bool iopWriteMemory(uint32_t address, const void* bytes, uint32_t size) override {
        if (failWrites || !iopRangeValid(address, size)) return false;
        std::memcpy(ram.data() + address, bytes, size);
        return true;
    }
    void sendTransferNotice(const SifTransferNotice& n) override { notices.push_back(n); }
    // The alignment must be a power of two: from 0x100001 with 16 the block starts at 0x100010. A
    // full heap gives 0 and leaves heapNext unchanged.
    uint32_t iopAllocHeap(uint32_t size, uint32_t alignment) override {
        const uint32_t at = (heapNext + alignment - 1) & ~(alignment - 1);
        if (uint64_t{at} + size > kRamSize) return 0;
        heapNext = at + size;
        return at;
    }
    // Nothing is given back: it only tells whether the address lies in the part handed out so far,
    // so freeing twice also answers true.
    bool iopFreeHeap(uint32_t address) override { return address >= 0x100000 && address < heapNext; }
    // Only counted; memory, heap and recorded notices stay as they were.
    void iopReset() override { ++resets; }

    std::map<uint32_t, std::function<kiro::iop::IopRpcResult(const kiro::iop::IopRpcCall&)>> servers;
    std::vector<kiro::iop::IopRpcCall> calls;

    bool iopHasRpcServer(uint32_t sid) override { return servers.contains(sid); }
    kiro::iop::IopRpcResult iopCallRpc(uint8_t*, kiro::iop::IopRpcCall& request) override {
        // Set before the request is copied, so the record carries its token, counted from 1. A
        // call to an unknown SID is recorded too and gets a default result.
        request.callToken = calls.size() + 1;
        calls.push_back(request);
        const auto it = servers.find(request.sid);
        return it == servers.end() ? kiro::iop::IopRpcResult{} : it->second(request);
    }
};
