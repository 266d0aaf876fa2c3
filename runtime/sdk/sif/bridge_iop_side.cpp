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

IopModuleLoad BridgeIopSide::iopLoadModule(std::string_view path, const uint8_t* args, uint32_t argLength) {
    const kiro::iop::IrxLoadResult r = runtime_.iop().iopLoadModule(path, args, argLength);
    return {r.id > 0, r.id};
}
bool BridgeIopSide::iopStopModule(int32_t id, int32_t& result) {
    return runtime_.iop().iopStopModule(id, &result);
}
bool BridgeIopSide::iopHasRpcServer(uint32_t sid) {
    return runtime_.iop().iopHasRpcServer(sid);
}
void BridgeIopSide::iopCallRpc(IopRpcReply& reply, uint8_t* rdram, IopRpcRequest& request) {
    kiro::iop::IopRpcCall call;
    call.sid = request.sid;
    call.function = request.function;
    call.mode = request.mode;
    call.sendAddress = request.sendBuffer;
    call.sendSize = request.sendSize;
    call.receiveAddress = request.receiveBuffer;
    call.receiveSize = request.receiveSize;
    const kiro::iop::IopRpcResult r = runtime_.iop().iopCallRpc(rdram, call);
    request.callNumber = call.callToken;
    reply = {};
    reply.handled = r.handled;
    reply.replyAddress = r.replyAddress;
    reply.signalIfNoWait = r.completion[0];
    reply.signal = r.completion[1];
    reply.endFunctionDone = r.words[0];
    reply.serverDone = r.words[1];
    reply.guestFunction = r.words[2];
    for (int i = 0; i < 4; ++i)
        reply.arguments[i] = r.words[3 + i];
    reply.fallbackReply = r.words[7];
}
