/*
 * Builds, wires up and tears down the emulated machine, and runs the branches that guest code
 * makes through the host. The constructor fills the start block and creates the kernel host,
 * scheduler, sound cache and IOP bridge; setHostOwnsWindow(true) and then initialize() must
 * follow, which sets up memory and binds the GS link. The stop flag lives in the start block,
 * where requestStop sets it and guestBranch checks it after a guest call, so a stop travels back
 * to the caller as false. stop() and the destructor then join the game thread.
 */
#include "runtime/sdk/pad/pad_handlers.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/core/ps2_runtime.h"

#include "runtime/gs_link/gs_link.h"
#include "runtime/sound/vag_sample_cache.h"
#include "runtime/sdk/fio/vag_capture.h"
#include "runtime/sdk/sif/bridge_iop_side.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/core/runtime_kernel_host.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/sdk/native_overrides.h"

namespace {

// Base 0 lets the prefix choose: "10" gives 10, "0x10" gives 16 and "010" gives 8. On failure
// value is left as it was.
bool parse_auto_base_u64(const char* text, uint64_t& value) {
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a failure here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text) return false;
    value = v;
    return true;
}

} // namespace

void reset_r5900_context(R5900Context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    // VF0 is the constant (0, 0, 0, 1) on the vector unit; after the memset only its w lane needs
    // a value.
    ctx.vf[0][3] = 1.0f;
    ctx.vu0_q = 1.0f;
    const float one = 1.0f;
    // The lanes are integers, so the bits of 1.0f (0x3F800000) are copied; an assignment would
    // store the integer 1.
    for (uint32_t& lane : ctx.vu0_r)
        std::memcpy(&lane, &one, 4);
    // The index of the last of the 48 TLB entries, where the Random register starts counting down.
    ctx.cop0_random = 47;
    ctx.cop0_status = 0x00010001; // IE and EIE
    ctx.cop0_prid = 0x2E20;
    ctx.fcr0 = 0x2E30;
    ctx.fcr31 = 0x01000001; // rounding toward zero
}

PS2Runtime::PS2Runtime() {
    // The game module reads the start block through the runtime pointer. A member placed before
    // start_, or a first virtual function, would shift it and make the module read wrong fields,
    // so this ends the process at once.
    if (static_cast<void*>(&start_) != static_cast<void*>(this)) {
        std::fprintf(stderr, "[qor] the runtime's start block is not at its start\n");
        std::abort();
    }
    memory_.setRuntime(this);
    start_.timer_countdown = ~uint64_t{0};
    start_.dispatch_history = dispatch_history_enabled() ? 1 : 0;
    start_.table_base = kFunctionTableBase;
    start_.table_end = kFunctionTableEnd;
    start_.table_slots = kFunctionTableSlots;
    start_.zero = 0;
    start_.function_table = dense_function_table();
    // Memory receives pointers into start_, so its timer code and the start block share the same
    // three fields.
    memory_.setTimingRecord({&start_.pending_timer_bits, &start_.timer_cycles, &start_.timer_countdown});
    install_function_table(loaded_function_table());
    // The kernel host must exist first, as the scheduler is built on a reference to it.
    kernelHost_ = std::make_unique<RuntimeKernelHost>(*this);
    ownedScheduler_ = std::make_unique<EeScheduler>(*kernelHost_);
    scheduler_ = ownedScheduler_.get();
    vagSamples_ = std::make_unique<qor_runtime::VagSampleCache>();
    // VAG files that the game reads through fio go into this runtime's sample bank when it closes them.
    set_vag_sample_sink([cache = vagSamples_.get()](const uint8_t* data, size_t length, uint32_t guestAddress) {
        qor_runtime::vag_cache_store(*cache, data, length, guestAddress);
    });
    iop_ = std::make_unique<qor_runtime::RuntimeIopBridge>(*this);
    bridgeSide_ = std::make_unique<BridgeIopSide>(*this);
    iopSide_ = bridgeSide_.get();
    reset_r5900_context(context_);
    heap_.reset();
    if (const char* epoch = std::getenv("QOR_SESSION_EPOCH"); epoch && *epoch) {
        uint64_t seconds = 0;
        if (parse_auto_base_u64(epoch, seconds)) setSessionEpoch(seconds);
    }
}

// The game thread is joined first because it uses the members torn down afterwards, and destroying
// a joinable std::thread ends the process. Exceptions are caught because one leaving a destructor
// would do the same.
PS2Runtime::~PS2Runtime() {
    try {
        requestStop();
        if (gameThread_.joinable()) gameThread_.join();
        set_vag_sample_sink(nullptr); // the sink reaches this runtime's bank
        iop_.reset(); // stops the IOP thread, then the registry goes before the host adapter
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[~PS2Runtime] cleanup exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[~PS2Runtime] cleanup exception: unknown\n");
    }
}

bool PS2Runtime::initialize() {
    try {
        if (!memory_.initialize(kRdramSize)) {
            std::fprintf(stderr, "Failed to initialize PS2 memory\n");
            return false;
        }
        if (!syncCoreSubsystems()) {
            std::fprintf(stderr, "Failed to bind runtime core subsystems\n");
            return false;
        }
        // Checked last, so a false from here leaves memory set up and the GS link bound.
        if (!hostOwnsWindow_) {
            std::fprintf(stderr, "[qor] this build of the runtime has no window of its own: call "
                                 "setHostOwnsWindow(true) before initialize()\n");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: unknown exception\n");
    }
    return false;
}

void PS2Runtime::setPadInputProvider(const qor_runtime::PadInputProvider* provider) {
    qor_runtime::set_pad_input_provider(padInput_, provider);
    static const uint32_t kOneSlotEach[2] = {1, 1};
    // Asks the stored slot, not the provider pointer, because set_pad_input_provider decides
    // whether the input counts as enabled.
    if (padInput_.enabled)
        ps2_stubs::pad_configure_ports(padInput_.provider.ports, padInput_.provider.slots);
    else
        ps2_stubs::pad_configure_ports(2, kOneSlotEach);
}

bool PS2Runtime::syncCoreSubsystems() {
    uint8_t* rdram = memory_.rdram();
    uint8_t* gs = memory_.gsLocalMemory();
    if (!rdram || !gs) return false;
    // Binds again only when either buffer has moved, so repeated calls cost little. Null buffers
    // were refused above, so the initial null pair cannot match.
    if (boundCore_.first == rdram && boundCore_.second == gs) return true;
    // The VU interpreters and the IOP services bind here once they exist.
    gsLink().bind(memory_);
    boundCore_ = {rdram, gs};
    return true;
}

void PS2Runtime::setHostHooks(const qor_runtime::GsHostCallbacks* host) {
    // A table without a gif callback counts as no host at all, even if its vsync is set.
    if (host && host->gif) {
        hostGs_ = *host;
        hostGsSet_ = true;
    } else {
        hostGs_ = {};
        hostGsSet_ = false;
    }
    // Passes the address of the member copy, so the caller's table need not outlive this call.
    gsLink().install_host(hostGsSet_ ? &hostGs_ : nullptr, memory_);
}

qor_runtime::RuntimeGsLink& PS2Runtime::gsLink() {
    if (!gsLink_) gsLink_ = std::make_unique<qor_runtime::RuntimeGsLink>();
    return *gsLink_;
}

void PS2Runtime::setSessionEpoch(uint64_t seconds) {
    sessionEpoch_ = seconds;
    hasEpoch_ = true;
}

uint64_t PS2Runtime::guestClockSeconds() const {
    if (!hasEpoch_) return 0;
    // Counts 60 vblanks to the second: epoch 1000 after 150 vblanks gives 1002.
    return scheduler_ ? sessionEpoch_ + scheduler_->vblankCount() / 60 : sessionEpoch_;
}

bool PS2Runtime::stopRequested() const {
    return std::atomic_ref<const uint8_t>(start_.stop_requested).load(std::memory_order_acquire) != 0;
}

void PS2Runtime::requestStop() {
    // The flag is set before the scheduler is told, so code that this call lets run already finds
    // it. The release store pairs with the acquire load in stopRequested.
    std::atomic_ref<uint8_t>(start_.stop_requested).store(1, std::memory_order_release);
    if (scheduler_) scheduler_->requestStop();
}

EeKernelHost& PS2Runtime::kernelHost() { return *kernelHost_; }

void PS2Runtime::stop() {
    requestStop();
    if (!gameThread_.joinable()) return;
    // A thread cannot join itself. The stop request has already been made when this throws.
    if (gameThread_.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    gameThread_.join();
}

bool PS2Runtime::guestBranch(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target,
                             uint32_t source, uint32_t returnAddress, uint32_t kind, const char* op) {
    if (kind == kBranchHostHandler) return run_handler_by_name(runtime, rdram, ctx, target, op);
    uint32_t index;
    const bool hasSlot = function_slot_index(target, index);
    NativeGuestFunction f = hasSlot ? dense_function_table()[index] : nullptr;
    if (kind == kBranchDirectCall || kind == kBranchIndirectCall) {
        if (!f) {
            report_missing_branch_target(runtime, rdram, ctx, target, source, kind, op);
            ctx->pc = target;
            return false;
        }
        if (dispatch_history_enabled()) record_dispatch(target);
        const uint32_t before = ctx->pc;
        f(rdram, ctx, runtime);
        // Must come before the pc fix-up below: with a stop or a thread switch pending, an
        // unchanged pc would otherwise be replaced and reported as a normal return.
        if (runtime->stopRequested() || ctx->pc == 0 ||
            std::atomic_ref<uint8_t>(runtime->start_.switch_pending).load(std::memory_order_relaxed))
            return false;
        // A function that leaves pc alone has simply returned. With pc 0x1000 before and after and
        // a return address of 0x1008, pc becomes 0x1008 and the result is true; had it set pc to
        // 0x2000, the result would be false.
        if (ctx->pc == before) ctx->pc = returnAddress;
        return ctx->pc == returnAddress;
    }
    if (!f) report_missing_branch_target(runtime, rdram, ctx, target, source, kind, op);
    // Other kinds do not call the target here; it is left in pc for whoever continues from the
    // context.
    ctx->pc = target;
    return false;
}
