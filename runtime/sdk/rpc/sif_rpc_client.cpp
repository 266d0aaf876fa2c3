// SIF RPC clients: every call is answered before the guest's SifCallRpc returns; guest server, reply and
// end functions run as continuations on the calling thread.
#include "runtime/sdk/rpc/sif_rpc.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/sif/rpc_guest_bytes.h"
#include "runtime/sdk/rpc/rpc_tables.h"
#include "runtime/sdk/sif/iop_side.h"
#include "runtime/syscalls/sif_module_registry.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

using namespace ee_ctx;

namespace {

// 32 MiB; a size of exactly this much still passes.
constexpr uint32_t kSizeLimit = 0x2000000;
constexpr size_t kUnhandledLines = 128;
constexpr size_t kListedModules = 6;

// Serialises SifCallRpc. It is recursive so that a nested call on the same host thread does not
// block on itself.
std::recursive_mutex& sif_rpc_call_mutex() {
    static std::recursive_mutex m;
    return m;
}

// The IOP side's answer: handled and reply address, then the signal-if-no-wait and signal flags, then the
// end-function-done and server-done words, a guest function with its four arguments, and its fallback reply.
struct RpcReply {
    uint8_t handled = 0;
    uint32_t replyAddress = 0;
    uint8_t signalIfNoWait = 0, signal = 0;
    uint32_t endFunctionDone = 0, serverDone = 0;
    uint32_t guestFunction = 0, arguments[4] = {};
    uint32_t fallbackReply = 0;

    // SifCallRpc keeps this empty reply when there is no IOP side: not handled, no guest function,
    // nothing to signal.
    RpcReply() = default;
    explicit RpcReply(const kiro::iop::IopRpcResult& r)
        : handled(r.handled), replyAddress(r.replyAddress), signalIfNoWait(r.completion[0]),
          signal(r.completion[1]), endFunctionDone(r.words[0]), serverDone(r.words[1]), guestFunction(r.words[2]),
          arguments{r.words[3], r.words[4], r.words[5], r.words[6]}, fallbackReply(r.words[7]) {}
};

// One call's arguments and answer. The continuations capture it by value, since they run after
// SifCallRpc's own locals are gone.
struct RpcCall {
    uint32_t client = 0, sid = 0, function = 0, mode = 0;
    uint32_t send = 0, sendSize = 0, receive = 0, receiveSize = 0;
    uint32_t endFunction = 0, endParameter = 0;
    uint32_t semaphore = 0; // 0: none
    // The reply address to use when the guest function returns 0. SifCallRpc fills it to match the
    // function it picked.
    uint32_t fallbackReply = 0;
    RpcReply reply;
};

// Drops the top three address bits and the low 16, then asks for 64 KiB up to 32 MiB. 0x80100000
// becomes 0x00100000 and passes; 0x00008000 becomes 0 and fails, as does 0x02000000.
bool plausible_address(uint32_t a) {
    const uint32_t masked = a & 0x1FFF0000u;
    return masked >= 0x00010000u && masked < 0x02000000u;
}

// The five arguments after the send address, read from one of the two places a caller may have put
// them. endParameter can hold any value, so it plays no part in the test; 0 is accepted for the
// receive address and the end function, meaning none.
struct Layout {
    uint32_t sendSize, receive, receiveSize, endFunction, endParameter;
    bool plausible() const {
        return sendSize <= kSizeLimit && receiveSize <= kSizeLimit && (receive == 0 || plausible_address(receive)) &&
               (endFunction == 0 || plausible_address(endFunction));
    }
};

uint32_t stack_word(uint8_t* rdram, PS2Runtime* runtime, uint32_t address) {
    // Stays 0 when there is no guest memory to read.
    uint32_t w = 0;
    if (rdram) read_guest_u32(rdram, runtime, address, w);
    return w;
}

EeScheduler* scheduler_of(PS2Runtime* runtime) {
    return runtime ? runtime->eeScheduler() : nullptr;
}

void signal_semaphore(PS2Runtime* runtime, uint32_t id) {
    EeScheduler* k = scheduler_of(runtime);
    // Ids outside 1 to 0xFFFF are ignored, and so is the call when there is no scheduler.
    if (k && id >= 1 && id <= 0xFFFF) k->signalSema(id, true);
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

void report_unhandled(uint8_t* rdram, const RpcCall& call, const R5900Context& ctx) {
    static std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> reported;
    // One line per combination of server, function and the two sizes, so a call the game repeats
    // in a loop is reported once.
    if (!reported.insert({call.sid, call.function, call.sendSize, call.receiveSize}).second) return;
    // The check follows the insert, so the 128th combination is still printed and the 129th is
    // not.
    if (reported.size() > kUnhandledLines) return;
    std::string bytes;
    if (call.send && call.sendSize && rdram) {
        for (uint32_t i = 0; i < std::min<uint32_t>(call.sendSize, 16); ++i) {
            const uint8_t* p = guest_byte_pointer(rdram, call.send + i);
            // Addresses are resolved byte by byte; the dump ends at the first one out of reach, or
            // after 16 bytes.
            if (!p) break;
            char b[4];
            std::snprintf(b, sizeof b, "%s%02X", bytes.empty() ? "" : " ", *p);
            bytes += b;
        }
    }
    std::string modules;
    for (const std::string& m : sif_module_loaded_names(kListedModules))
        modules += (modules.empty() ? "" : "; ") + m;
    std::fprintf(stderr,
                 "[IOP/RPC trace:unhandled] sid=0x%s rpc=0x%s pc=0x%s ra=0x%s send=0x%s/%u recv=0x%s/%u "
                 "sendBytes=[%s] loadedModules=[%s]\n",
                 hex(call.sid).c_str(), hex(call.function).c_str(), hex(ctx.pc).c_str(),
                 hex(gpr_u32(ctx, kRa)).c_str(), hex(call.send).c_str(), call.sendSize, hex(call.receive).c_str(),
                 call.receiveSize, bytes.c_str(), modules.c_str());
    std::fflush(stderr);
}

// Every way out of finish_rpc_call ends here, directly or through the end function's continuation.
// Until then SifCheckStatRpc reports the client as busy.
void close_rpc_call(uint8_t* rdram, const RpcCall& call, const R5900Context& ctx, bool handled) {
    SifRpcTables& t = sif_rpc_tables();
    {
        // The lock covers just the table write, so the report is printed without holding it.
        std::lock_guard lk(t.mutex);
        t.clients[call.client].busy = 0;
    }
    if (!handled) report_unhandled(rdram, call, ctx);
}

// Runs `function` on the calling thread; `then` gets the returned context and the thread's own.
[[noreturn]] void run_guest(PS2Runtime* runtime, uint8_t* rdram, R5900Context& ctx, uint32_t function,
                            const uint32_t (&args)[4],
                            std::function<void(const R5900Context&, R5900Context&)> then) {
    // The scheduler is used unchecked, so callers must have had true from can_run_guest first.
    EeScheduler& k = *scheduler_of(runtime);
    k.ensureCurrentThread(&ctx, rdram);
    EeContinuation c;
    // Starts from a copy of the caller's registers; the program counter, a0 to a3, sp and ra are
    // then replaced for the new function.
    c.context = ctx;
    set_pc(c.context, function);
    for (unsigned i = 0; i < 4; ++i)
        set_gpr_s32(c.context, kA0 + i, static_cast<int32_t>(args[i]));
    set_gpr_u64(c.context, kSp, k.invocationStack());
    set_gpr_u64(c.context, kRa, 0);
    c.callable = [&k, then = std::move(then)](R5900Context& thread) {
        // Copied, because `then` may change the thread's context or start another guest function
        // through finish_rpc_call.
        const R5900Context returned = k.finishedContext() ? *k.finishedContext() : thread;
        then(returned, thread);
    };
    // Control does not come back here. Callers rely on that: the statements after a run_guest call
    // are for the case where no guest function could run.
    k.suspendWithContinuation(std::move(c));
}

bool can_run_guest(PS2Runtime* runtime, uint32_t function) {
    return scheduler_of(runtime) && guest_function_exists(runtime, function);
}

// Fills the receive buffer, sets the result and sees to the end function. `returned` holds the
// server function's registers, or is null when no guest function ran and the IOP side's answer
// counts.
void finish_rpc_call(PS2Runtime* runtime, uint8_t* rdram, const RpcCall& call, const R5900Context* returned,
                     R5900Context& ctx) {
    bool handled;
    uint32_t source;
    if (returned) {
        handled = true;
        source = gpr_u32(*returned, kV0);
        // A server that returns 0 names no reply address, so the one chosen beforehand is used.
        if (source == 0) source = call.fallbackReply;
    } else {
        handled = call.reply.handled != 0;
        source = call.reply.replyAddress;
    }
    if (call.receive && call.receiveSize) {
        if (handled) {
            // Nothing to copy when there is no reply address or the reply already lies in the
            // receive buffer.
            if (source && source != call.receive) rpc_copy_guest_bytes(rdram, call.receive, source, call.receiveSize);
        } else if (call.send && call.send != call.receive && call.sendSize) {
            // An unhandled call gets its own request back, up to the smaller size: 16 bytes sent
            // and 64 expected fill the first 16 and leave the other 48 alone. With no usable send
            // data the whole buffer is zeroed instead.
            rpc_copy_guest_bytes(rdram, call.receive, call.send, std::min(call.receiveSize, call.sendSize));
        } else {
            rpc_zero_guest_bytes(rdram, call.receive, call.receiveSize);
        }
    }
    // SifCallRpc's result of 0 is set before the end function starts, because the continuation
    // that closes the call does not set it.
    set_gpr_u128(ctx, kV0, 0, 0);
    uint32_t end = call.endFunction;
    if (end == 0) return close_rpc_call(rdram, call, ctx, handled);
    // The IOP side reports that the end function has been dealt with; starting it here would run
    // it twice.
    if (call.reply.endFunctionDone == 1) return close_rpc_call(rdram, call, ctx, true);
    // If no function exists at the address but one does 0x10000 below, that one is taken:
    // 0x00210000 can become 0x00200000. An address that exists is left as it is.
    if (!guest_function_exists(runtime, end) && end >= 0x10000 && guest_function_exists(runtime, end - 0x10000))
        end -= 0x10000;
    if (can_run_guest(runtime, end)) {
        const uint32_t args[4] = {call.endParameter, 0, 0, 0};
        // The client stays busy until the end function has returned, since the call is closed in
        // the continuation.
        run_guest(runtime, rdram, ctx, end, args,
                  [rdram, call](const R5900Context&, R5900Context& thread) { close_rpc_call(rdram, call, thread, true); });
    }
    // The end function cannot run, so a thread waiting on the client's semaphore is woken from
    // here.
    signal_semaphore(runtime, call.semaphore);
    close_rpc_call(rdram, call, ctx, false);
}

} // namespace

namespace ps2_syscalls {

void SifInitRpc(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    SifRpcTables& t = sif_rpc_tables();
    bool first = false;
    {
        std::lock_guard lk(t.mutex);
        // Later calls keep all registrations and answer 0 just the same. rpc_pool_reset takes no
        // lock, so it can be called with the table mutex held.
        if (!t.initialised) {
            t.servers.clear();
            t.clients.clear();
            t.packetId = 1;
            t.queueHead = 0;
            t.initialised = first = true;
            rpc_pool_reset();
        }
    }
    if (first) runtime_log_line("[SifInitRpc] Initialized");
    set_result(*ctx, 0);
}

void SifBindRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t client = arg_u32(*ctx, 0), sid = arg_u32(*ctx, 1), mode = arg_u32(*ctx, 2);
    uint8_t* c = rdram ? guest_span(rdram, client, kClientBytes) : nullptr;
    if (!c) return set_result(*ctx, -1);
    std::memset(c, 0, kClientBytes);
    // Word 8 is the client's semaphore; SifCallRpc treats this value, like 0, as none.
    rpc_set_word(c, 8, 0xFFFFFFFFu);
    rpc_set_word(c, 12, mode);
    SifRpcTables& t = sif_rpc_tables();
    uint32_t server = 0;
    {
        std::lock_guard lk(t.mutex);
        rpc_set_word(c, 4, t.packetId++);
        if (auto it = t.servers.find(sid); it != t.servers.end()) server = it->second.server;
        // Binding again replaces the old entry, busy flag included. The SID is kept because
        // SifCallRpc looks the server up by it.
        t.clients[client] = {0, 0, sid};
    }
    if (server == 0) {
        IopSide* iop = runtime ? runtime->iopSide() : nullptr;
        // An unknown server is no error: the result is 0 and word 36 of the client record stays 0,
        // which shows the guest that nothing was bound. Without a runtime there is nobody to ask,
        // so a record is made regardless.
        if (runtime && !(iop && iop->iopHasRpcServer(sid))) return set_result(*ctx, 0);
        // Taken with the table mutex released, because rpc_pool_take locks it for server slots.
        server = rpc_pool_take(RpcPool::Server);
        if (uint8_t* s = guest_span(rdram, server, kRpcServerSlot)) {
            std::memset(s, 0, kRpcServerSlot);
            rpc_set_word(s, 0, sid);
        }
        std::lock_guard lk(t.mutex);
        // Registered so that the next bind to this SID finds the same record and the pool passes
        // its slot over.
        t.servers[sid] = {sid, server};
    }
    rpc_set_word(c, 36, server);
    const uint8_t* s = guest_span(rdram, server, kServerBytes);
    // Words 8 and 20 of the server record are mirrored into the client record, or 0 if the record
    // cannot be reached.
    rpc_set_word(c, 20, s ? rpc_word(s, 8) : 0);
    rpc_set_word(c, 24, s ? rpc_word(s, 20) : 0);
    set_result(*ctx, 0);
}

void SifCallRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    std::lock_guard callLock(sif_rpc_call_mutex());
    RpcCall call;
    call.client = arg_u32(*ctx, 0);
    call.function = arg_u32(*ctx, 1);
    call.mode = arg_u32(*ctx, 2);
    call.send = arg_u32(*ctx, 3);
    const uint32_t sp = gpr_u32(*ctx, kSp);
    // Callers pass the last five arguments in one of two ways: registers 8 to 11 plus the word at
    // sp, or five stack words from sp + 16 to sp + 32. Both are read before one is chosen.
    const Layout registers{gpr_u32(*ctx, 8), gpr_u32(*ctx, 9), gpr_u32(*ctx, 10), gpr_u32(*ctx, 11),
                           stack_word(rdram, runtime, sp)};
    const Layout stack{stack_word(rdram, runtime, sp + 16), stack_word(rdram, runtime, sp + 20),
                       stack_word(rdram, runtime, sp + 24), stack_word(rdram, runtime, sp + 28),
                       stack_word(rdram, runtime, sp + 32)};
    // No IOP service of ours gives a layout hint: the choice rests on plausibility alone.
    bool useRegisters = true;
    // The stack is considered only if the registers look wrong and the stack looks right. Even
    // then the registers win when theirs is the only plausible end function: a register send size
    // of 0x7FFFFFFF with end function 0x00200000 beats a stack end function of 0.
    if (!registers.plausible() && stack.plausible())
        useRegisters = plausible_address(registers.endFunction) && !plausible_address(stack.endFunction);
    const Layout& l = useRegisters ? registers : stack;
    call.sendSize = l.sendSize;
    call.receive = l.receive;
    call.receiveSize = l.receiveSize;
    call.endFunction = l.endFunction;
    call.endParameter = l.endParameter;

    uint8_t* c = rdram ? guest_span(rdram, call.client, kClientBytes) : nullptr;
    // Left before the busy flag is set, so a bad client address leaves no call open.
    if (!c) return set_result(*ctx, -1);
    rpc_set_word(c, 16, call.function);
    rpc_set_word(c, 28, call.endFunction);
    rpc_set_word(c, 32, call.endParameter);
    rpc_set_word(c, 12, call.mode);
    SifRpcTables& t = sif_rpc_tables();
    {
        std::lock_guard lk(t.mutex);
        // A client that was not bound gets a new entry with SID 0; its record's word 36 is then
        // used as the guest left it.
        SifRpcClientEntry& e = t.clients[call.client];
        e.busy = 1;
        e.lastFunction = call.function;
        call.sid = e.boundSid;
        // Looked up on each call, so a server registered again since the bind replaces the address
        // in the client record.
        if (e.boundSid != 0)
            if (auto it = t.servers.find(e.boundSid); it != t.servers.end() && it->second.server != 0)
                rpc_set_word(c, 36, it->second.server);
    }
    const uint32_t server = rpc_word(c, 36);
    uint8_t* s = server ? guest_span(rdram, server, kServerBytes) : nullptr;
    const uint32_t serverFunction = s ? rpc_word(s, 4) : 0, serverBuffer = s ? rpc_word(s, 8) : 0;
    if (s) {
        rpc_set_word(s, 28, call.client);
        rpc_set_word(s, 32, rpc_word(c, 0));
        rpc_set_word(s, 36, call.function);
        rpc_set_word(s, 12, call.sendSize);
        rpc_set_word(s, 40, call.receive);
        rpc_set_word(s, 44, call.receiveSize);
        // 0 only for a call with mode bit 0 set and no end function: mode 1 with end function 0
        // gives 0, mode 1 with an end function gives 1, and mode 0 gives 1.
        rpc_set_word(s, 48, ((call.mode & 1) == 0 || call.endFunction != 0) ? 1 : 0);
        rpc_set_word(s, 52, 0);
        // The server function receives its own buffer's address, so the request has to be there
        // before it starts.
        if (call.send && serverBuffer && call.sendSize)
            rpc_copy_guest_bytes(rdram, serverBuffer, call.send, call.sendSize);
    }
    // Only the client's own semaphore is ever signalled.
    const uint32_t sema = rpc_word(c, 8);
    call.semaphore = (sema == 0 || sema == 0xFFFFFFFFu) ? 0 : sema;

    IopSide* iop = runtime ? runtime->iopSide() : nullptr;
    if (iop) {
        kiro::iop::IopRpcCall request;
        request.sid = call.sid;
        request.function = call.function;
        request.mode = call.mode;
        request.sendAddress = call.send;
        request.sendSize = call.sendSize;
        request.receiveAddress = call.receive;
        request.receiveSize = call.receiveSize;
        call.reply = RpcReply(iop->iopCallRpc(rdram, request));
        // The first flag counts only for calls with mode bit 0 set, the second in any mode.
        if ((call.mode & 1) && call.reply.signalIfNoWait) signal_semaphore(runtime, call.semaphore);
        if (call.reply.signal) signal_semaphore(runtime, call.semaphore);
    }

    uint32_t function = 0;
    uint32_t args[4] = {};
    // A guest function named by the IOP side goes before the registered server's. Without a server
    // record this branch is taken too, and the function may then be 0, meaning none to run.
    if (call.reply.guestFunction != 0 || !s) {
        function = call.reply.guestFunction;
        std::memcpy(args, call.reply.arguments, sizeof args);
        call.fallbackReply = call.reply.fallbackReply;
    } else if (serverFunction != 0 && call.reply.serverDone != 1) {
        function = serverFunction;
        // The function number, buffer and size go in a0 to a2, as in serve_iop_rpc_call.
        args[0] = call.function;
        args[1] = serverBuffer;
        args[2] = call.sendSize;
        args[3] = call.reply.arguments[3];
        // With no server buffer the receive buffer itself is the fallback; finish_rpc_call then
        // sees equal addresses and copies nothing.
        call.fallbackReply = serverBuffer ? serverBuffer : call.receive;
    }
    if (function != 0 && can_run_guest(runtime, function)) {
        run_guest(runtime, rdram, *ctx, function, args, [runtime, rdram, call](const R5900Context& returned, R5900Context& thread) {
            finish_rpc_call(runtime, rdram, call, &returned, thread);
        });
    }
    // Reached when there is no guest function or it cannot be run; the call is then finished from
    // the IOP side's answer.
    finish_rpc_call(runtime, rdram, call, nullptr, *ctx);
}

void SifCheckStatRpc(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    SifRpcTables& t = sif_rpc_tables();
    std::lock_guard lk(t.mutex);
    const auto it = t.clients.find(arg_u32(*ctx, 0));
    // A client the table does not know counts as idle. find is used so that asking does not add an
    // entry.
    set_result(*ctx, it == t.clients.end() ? 0 : it->second.busy);
}

} // namespace ps2_syscalls
