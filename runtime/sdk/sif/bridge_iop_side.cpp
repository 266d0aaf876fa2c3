/*
 * Forwards the IOP operations of the SIF handlers to the bridge that the runtime's iop() returns,
 * asked for anew on each call, and passes results back unchanged. It keeps no state of its own
 * beyond the runtime reference.
 */
#include "runtime/sdk/sif/bridge_iop_side.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/runtime_iop_bridge.h"

bool BridgeIopSide::iopRangeValid(uint32_t address, uint32_t size) {
    return runtime_.iop().iopRangeValid(address, size);
}
bool BridgeIopSide::iopReadMemory(uint32_t address, void* out, uint32_t size) {
    return runtime_.iop().iopReadMemory(address, out, size);
}
bool BridgeIopSide::iopWriteMemory(uint32_t address, const void* bytes, uint32_t size) {
    return runtime_.iop().iopWriteMemory(address, bytes, size);
}
// The IOP's services take the notice as an opaque word: its host address.
void BridgeIopSide::sendTransferNotice(const SifTransferNotice& notice) {
    // The address is that of the caller's object, often a temporary that ends with the call, so a
    // receiver must read the notice before sendBlock returns and not keep the pointer.
    runtime_.iop().sendBlock(runtime_.memory().rdram(), reinterpret_cast<uintptr_t>(&notice));
}
uint32_t BridgeIopSide::iopAllocHeap(uint32_t size, uint32_t alignment) {
    return runtime_.iop().iopAllocHeap(size, alignment);
}
bool BridgeIopSide::iopFreeHeap(uint32_t address) {
    return runtime_.iop().iopFreeHeap(address);
}
void BridgeIopSide::iopReset() {
    runtime_.iop().resetIopServices();
}
bool BridgeIopSide::iopHasRpcServer(uint32_t sid) {
    return runtime_.iop().iopHasRpcServer(sid);
}
kiro::iop::IopRpcResult BridgeIopSide::iopCallRpc(uint8_t* rdram, kiro::iop::IopRpcCall& request) {
    return runtime_.iop().iopCallRpc(rdram, request);
}
