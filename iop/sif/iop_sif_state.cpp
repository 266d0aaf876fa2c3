/*
 * Carries data, commands and RPC calls between the IOP and the EE. Guest calls enter through the
 * two export handlers, which copy memory at once or record servers and queues in maps.
 * callGuestServer later looks a server up there and runs its function for the EE side. In the
 * other direction callEeServer enters the client in eeCalls_ and may put its thread to sleep,
 * until completeEeRpc stores the reply, drops the entry and wakes the thread. A server must be
 * registered before it is called, and an answer counts only while its entry exists.
 */
#include "iop/sif/iop_sif_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kiro::iop {
namespace {

constexpr uint32_t kMaxDmaDescriptors = 32;
// The minimum leaves space for the three header words that sendCommand writes, and the maximum
// fits in the low 8 bits of the first of them.
constexpr uint32_t kMinCommandPacket = 16;
constexpr uint32_t kMaxCommandPacket = 112;
constexpr uint64_t kQueueThreadCycles = 200000;

namespace sifman {
constexpr uint32_t init_unnamed = 4, init = 5, set_dma = 7, dma_stat = 8, check_init = 29;
} // namespace sifman
namespace sifcmd {
constexpr uint32_t first = 4, last = 29, send_cmd = 12, isend_cmd = 13, bind_rpc = 15, call_rpc = 16,
                   register_rpc = 17, check_stat_rpc = 18, set_rpc_queue = 19, rpc_loop = 22, remove_rpc = 24;
} // namespace sifcmd

// The client record's words that the IOP's RPC calls use, and the mode bit of a call that does not wait.
constexpr uint32_t kClientServer = 36, kClientMode = 12, kClientFunction = 16;
constexpr uint32_t kNoWait = 1;

} // namespace

void IopSifState::log_failure(uint32_t sid, const char* what) {
    char line[128];
    std::snprintf(line, sizeof line, "[IOP] RPC server of sid 0x%x %s: the call failed", sid, what);
    host_.log(log_level::error, line);
}

int32_t IopSifState::takeTransferId() {
    const int32_t id = nextTransferId_;
    // Ids run from 1 to 0x7FFFFFFF and then start at 1 again. 0 is left out because the callers
    // return it for failure, and the limit is tested first so that id + 1 cannot overflow.
    nextTransferId_ = id >= 0x7FFFFFFF || id + 1 < 2 ? 1 : id + 1;
    return id;
}

uint32_t IopSifState::stackArgument(const IopContext& ctx, uint32_t index) const {
    // Under the MIPS calling convention four arguments travel in registers and the stack keeps 16
    // bytes for them, so index 0 is the fifth argument at sp + 16 and index 2 the seventh at sp +
    // 24.
    return memory_.read32(ctx.gpr[reg::sp] + 16 + 4 * index);
}

bool IopSifState::handleSifmanExport(uint32_t number, IopContext& ctx) {
    // A reference into the register file: assigning it sets the guest's result.
    uint32_t& v0 = ctx.gpr[reg::v0];
    switch (number) {
    case sifman::init_unnamed:
    case sifman::init: initialized_ = 1; v0 = 0; break;
    case sifman::set_dma: v0 = setDma(ctx.gpr[reg::a0], ctx.gpr[reg::a1]); break;
    // setDma finishes its copies before it returns, so no transfer id can still be in progress.
    case sifman::dma_stat: v0 = uint32_t(-1); break;
    case sifman::check_init: v0 = initialized_; break;
    // Other numbers count as handled with result 0, whereas handleSifcmdExport refuses numbers
    // outside its range.
    default: v0 = 0; break;
    }
    return true;
}

// Copies a list of blocks from IOP RAM to the EE and returns a transfer id, or 0 on failure.
// Sources and destinations are checked for the whole list before the first write.
uint32_t IopSifState::setDma(uint32_t array, uint32_t count) {
    if (!array || count == 0 || count > kMaxDmaDescriptors) return 0;
    struct Descriptor {
        uint32_t source, destination;
        int32_t size;
        uint32_t attributes;
    };
    std::vector<Descriptor> all(count);
    if (!iop_ram_range_valid(array, uint64_t(count) * 16) || !memory_.readBlock(array, all.data(), count * 16))
        return 0;
    std::vector<Descriptor> kept;
    uint32_t largest = 0;
    for (const Descriptor& d : all) {
        // Empty and negative sizes are skipped, not treated as errors; a list of nothing else
        // still gets an id.
        if (d.size <= 0) continue;
        if (!iop_ram_range_valid(d.source, uint32_t(d.size))) return 0;
        kept.push_back(d);
        largest = std::max(largest, uint32_t(d.size));
    }
    // Sized for the largest block, so that one buffer serves every descriptor in both passes.
    std::vector<uint8_t> buffer(largest);
    // Reading each destination first tests it: if the third cannot be read, the call fails before
    // the first two have been written.
    for (const Descriptor& d : kept)
        if (!host_.readGuest(d.destination, buffer.data(), uint32_t(d.size))) return 0;
    for (const Descriptor& d : kept) {
        if (!memory_.readBlock(d.source, buffer.data(), uint32_t(d.size)) ||
            !host_.writeGuest(d.destination, buffer.data(), uint32_t(d.size)))
            return 0;
    }
    return uint32_t(takeTransferId());
}

uint32_t IopSifState::sendCommand(const IopContext& ctx) {
    const uint32_t command = ctx.gpr[reg::a0], packet = ctx.gpr[reg::a1], size = ctx.gpr[reg::a2];
    const uint32_t extra = ctx.gpr[reg::a3];
    const uint32_t extraDestination = stackArgument(ctx, 0);
    const int32_t extraSigned = int32_t(stackArgument(ctx, 1));
    // A size of zero or below means no extra data, and then the extra pointers are not checked.
    const uint32_t extraSize = extraSigned > 0 ? uint32_t(extraSigned) : 0;
    if (!packet || size < kMinCommandPacket || size > kMaxCommandPacket || !iop_ram_range_valid(packet, size))
        return 0;
    std::vector<uint8_t> copy(size);
    if (!memory_.readBlock(packet, copy.data(), size)) return 0;
    // The extra data is written before the command goes out, so the receiver finds it in place.
    if (extraSize) {
        if (!extra || !extraDestination || !iop_ram_range_valid(extra, extraSize)) return 0;
        std::vector<uint8_t> bytes(extraSize);
        if (!memory_.readBlock(extra, bytes.data(), extraSize) ||
            !host_.writeGuest(extraDestination, bytes.data(), extraSize))
            return 0;
    }
    // The first word packs both sizes: a 32-byte packet with 64 extra bytes gives 0x4020. The
    // header goes into the copy, so the guest's own packet stays unchanged.
    const uint32_t header[3] = {size | (extraSize << 8), extraDestination, command};
    std::memcpy(copy.data(), header, sizeof header);
    host_.sendSifCommand(int32_t(command), copy.data(), size);
    return uint32_t(takeTransferId());
}

// sceSifCallRpc (client, function, mode, send, send size, receive, receive size, end function, end parameter)
// of a client bound to an EE server: the EE side runs the server on its own thread and answers later.
uint32_t IopSifState::callEeServer(const IopContext& ctx) {
    const uint32_t client = ctx.gpr[reg::a0], mode = ctx.gpr[reg::a2], send = ctx.gpr[reg::a3];
    const uint32_t sendSize = stackArgument(ctx, 0);
    // A client can have one call under way; a second one before the answer is refused.
    if (client == 0 || eeCalls_.count(client)) return uint32_t(-1);
    IopEeRpcCall call;
    call.client = client;
    call.server = memory_.read32(client + kClientServer);
    call.function = ctx.gpr[reg::a1];
    call.receive = stackArgument(ctx, 1);
    call.receiveSize = stackArgument(ctx, 2);
    // 0 is what a bind without a matching EE server leaves in the client record.
    if (call.server == 0) return uint32_t(-1);
    if (send && sendSize) {
        call.send.resize(sendSize);
        if (!memory_.readBlock(send, call.send.data(), sendSize)) return uint32_t(-1);
    }
    memory_.write32(client + kClientFunction, call.function);
    const IopThreadRecord* running = threads_.current();
    // 0 stands for nobody to wake: the call does not wait, or no thread is running.
    const int32_t waiter = (mode & kNoWait) == 0 && running ? running->id : 0;
    // The entry exists before the host gets the call, so the client already counts as pending. A
    // refused call must take it out again, or later calls of this client would be turned away.
    eeCalls_[client] = waiter;
    if (!host_.callEeRpc(call)) {
        eeCalls_.erase(client);
        return uint32_t(-1);
    }
    if (waiter) threads_.sleepCurrent();
    return 0;
}

void IopSifState::completeEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply) {
    // Only the pending call's answer lands: a late or repeated one must not write over memory.
    const auto it = eeCalls_.find(client);
    if (it == eeCalls_.end()) return;
    if (receive && !reply.empty()) memory_.writeBlock(receive, reply.data(), reply.size());
    // Copied out because the erase invalidates the iterator. The entry goes before the wake, so
    // the thread finds its client free for another call.
    const int32_t waiter = it->second;
    eeCalls_.erase(it);
    if (waiter) threads_.wakeThread(waiter);
}

bool IopSifState::handleSifcmdExport(uint32_t number, IopContext& ctx) {
    if (number < sifcmd::first || number > sifcmd::last) return false;
    uint32_t& v0 = ctx.gpr[reg::v0];
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1];
    switch (number) {
    case sifcmd::send_cmd:
    case sifcmd::isend_cmd: v0 = sendCommand(ctx); break;
    case sifcmd::bind_rpc:
        // Only the EE side's own servers are bound from here; 0 leaves the client unbound.
        if (a0) {
            memory_.write32(a0 + kClientServer, host_.eeRpcServer(a1));
            memory_.write32(a0 + kClientMode, ctx.gpr[reg::a2]);
        }
        v0 = 0;
        break;
    case sifcmd::call_rpc: v0 = callEeServer(ctx); break;
    // 1 while the call is pending, 0 once completeEeRpc has removed it.
    case sifcmd::check_stat_rpc: v0 = eeCalls_.count(a0) ? 1 : 0; break;
    case sifcmd::register_rpc: {
        // The registering caller's gp is kept because callGuestServer runs the function later,
        // from another context, and has to pass it on.
        const IopRpcServer server{a1,          a0, ctx.gpr[reg::a2],       ctx.gpr[reg::gp], ctx.gpr[reg::a3],
                                  stackArgument(ctx, 0), stackArgument(ctx, 1), stackArgument(ctx, 2)};
        // Registering a sid again replaces its earlier server.
        servers_[a1] = server;
        if (a0) {
            memory_.write32(a0 + 32, server.sid);
            memory_.write32(a0 + 40, server.function);
            memory_.write32(a0 + 44, server.buffer);
        }
        v0 = a0;
        break;
    }
    case sifcmd::set_rpc_queue:
        queues_[a0] = int32_t(a1);
        v0 = a0;
        break;
    case sifcmd::rpc_loop: {
        const IopThreadRecord* running = threads_.current();
        // try_emplace keeps a thread that set_rpc_queue has already given for this queue.
        if (running && running->id != 0) queues_.try_emplace(a0, running->id);
        v0 = 0;
        // The thread only sleeps here; requests are not handed to it, because callGuestServer runs
        // the server function through the executor.
        threads_.sleepCurrent();
        break;
    }
    case sifcmd::remove_rpc:
        // The map is keyed by sid but the guest passes the descriptor, hence the search. The loop
        // must end after the erase, which invalidates the iterator.
        for (auto it = servers_.begin(); it != servers_.end(); ++it) {
            if (it->second.descriptor == a0) {
                servers_.erase(it);
                break;
            }
        }
        v0 = 0;
        break;
    default: v0 = 0; break;
    }
    return true;
}

bool IopSifState::hasGuestServer(uint32_t sid) const {
    const auto it = servers_.find(sid);
    return it != servers_.end() && it->second.function != 0;
}

IopRpcResult IopSifState::callGuestServer(const IopRpcCall& call, detail::IopGuestExecutor& executor) {
    IopRpcResult result;
    const auto it = servers_.find(call.sid);
    if (it == servers_.end() || it->second.function == 0) return result;
    // A copy, because the guest code run below can register or remove servers and so invalidate
    // the iterator.
    const IopRpcServer server = it->second;
    if (call.sendSize && server.buffer && server.buffer <= kIopRamSize) {
        // Input is cut at the end of RAM: with a buffer at 0x1FFFF0, 64 bytes sent become 16
        // written.
        const uint32_t n = std::min(kIopRamSize - server.buffer, call.sendSize);
        std::vector<uint8_t> bytes(n);
        if (host_.readGuest(call.sendAddress, bytes.data(), n)) memory_.writeBlock(server.buffer, bytes.data(), n);
    }
    const auto queue = queues_.find(server.queue);
    if (queue != queues_.end()) {
        const IopThreadRecord* t = threads_.thread(queue->second);
        // Gives guest threads a bounded run, at the priority of the queue's thread, before the
        // server function is called. An unknown queue or a deleted thread skips this.
        if (t && t->state != IopThreadState::Deleted) executor.runThreads(t->priority, kQueueThreadCycles);
    }
    uint32_t reply = executor.callGuest(server.function, call.function, server.buffer, call.sendSize, 0, server.gp);
    if (!executor.lastCallReturned()) {
        // A server that never returns has written no reply: the caller must not take one.
        if (!budgetReported_) log_failure(call.sid, "did not return within its budget");
        budgetReported_ = true;
        return result;
    }
    // A function that returns 0 has its registered buffer taken as the reply.
    if (reply == 0) reply = server.buffer;
    if (call.receiveAddress && call.receiveSize && reply) {
        if ((reply & kPhysicalMask) > kIopRamSize - 1) {
            if (!replyReported_) log_failure(call.sid, "replied outside IOP RAM");
            replyReported_ = true;
            return result;
        }
        const uint32_t p = reply & kPhysicalMask;
        // The reply is cut at the end of RAM too, and the rest of the caller's area is cleared: at
        // 0x1FFFC0 with 256 bytes wanted, 64 are copied and 192 cleared.
        const uint32_t n = std::min(kIopRamSize - p, call.receiveSize);
        std::vector<uint8_t> bytes(n);
        memory_.readBlock(p, bytes.data(), n);
        host_.writeGuest(call.receiveAddress, bytes.data(), n);
        if (call.receiveSize > n) host_.clearGuest(call.receiveAddress + n, call.receiveSize - n);
    }
    result.handled = 1;
    result.replyAddress = call.receiveAddress;
    result.completion[0] = result.completion[1] = 1;
    result.words[1] = 1;
    return result;
}

void IopSifState::removeServersInRange(uint32_t base, uint32_t size) {
    std::erase_if(servers_, [&](const auto& entry) {
        // Guest function addresses can carry segment bits, so they are masked before the
        // comparison with the range.
        const uint32_t f = entry.second.function & kPhysicalMask;
        // The sum is made in 64 bits, because base + size could wrap in 32.
        return f >= base && uint64_t(f) < uint64_t(base) + size;
    });
}

void IopSifState::reset() {
    servers_.clear();
    queues_.clear();
    // Clearing the pending calls makes completeEeRpc ignore answers to calls from before the
    // reset.
    eeCalls_.clear();
    nextTransferId_ = 1;
    initialized_ = 0;
    budgetReported_ = replyReported_ = false;
}

} // namespace kiro::iop
