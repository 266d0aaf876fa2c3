/*
 * Advances the IOP by batches of EE cycles and keeps EE-side calls from overlapping a batch.
 * runIop() either steps the registry on the spot or hands the batch to the IOP thread, after
 * waiting for the previous one. pendingCycles_, workPending_ and quit_ pass to that thread under
 * handOver_, and changed_ signals in both directions. Most operations start with syncIop(), and
 * those that load or stop modules, call an RPC or send a block also hold the host lock through
 * HostScope.
 */
#include "runtime/iop_link/runtime_iop_bridge.h"

#include "common/Threading.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/iop_thread_flag.h"
#include "runtime/kernel/ee_scheduler.h"

#include "iop/cpu/iop_spu2_device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qor_runtime {
namespace {

// Scope of one EE-side entry into the IOP under the host lock.
struct HostScope {
    PS2IopHostAdapter::Scope scope;
    HostScope(PS2IopHostAdapter& adapter, uint8_t* rdram) : scope(lock_iop_host(adapter, rdram)) {}
    ~HostScope() { unlock_iop_host(scope); }
};

void sleep_microseconds(uint64_t us) {
    // Rounds up to whole milliseconds: 1 becomes 1 ms, 1500 becomes 2 ms.
    if (us) std::this_thread::sleep_for(std::chrono::milliseconds((us + 999) / 1000));
}

} // namespace

RuntimeIopBridge::RuntimeIopBridge(PS2Runtime& runtime)
    : runtime_(runtime), host_(std::make_unique<PS2IopHostAdapter>(&runtime)),
      registry_(kiro::iop::IopModuleRegistry::create(*host_)) {
    kiro::iop::rom_image_init(rom_);
}

bool RuntimeIopBridge::selectRomProfile(const kiro::iop::RomProfileRequest& request, std::string* error) {
    return kiro::iop::select_rom_profile(rom_, request, error);
}

RuntimeIopBridge::~RuntimeIopBridge() {
    // The thread uses the registry, and the registry was created on the host adapter, so they go
    // in this order.
    stopIopThread();
    registry_.reset();
    host_.reset();
}

void RuntimeIopBridge::waitForHandOver() {
    std::unique_lock lock(handOver_);
    // workPending_ stays true until the batch has finished, not just until it is picked up, so
    // false means the IOP is idle.
    changed_.wait(lock, [&] { return !workPending_; });
}

void RuntimeIopBridge::syncIop() {
    // Calls coming from the IOP's own step go straight through. On the IOP thread a wait would
    // never end, as only that thread clears workPending_.
    if (inlineStepActive_ || on_iop_thread()) return;
    // Flushed before the wait, so that a batch handed over here is waited for too.
    if (EeScheduler* scheduler = runtime_.eeScheduler()) scheduler->flushIopCycles();
    if (!threadMode_) return;
    if (thread_.joinable()) waitForHandOver();
    host_->flushDeferred();
}

void RuntimeIopBridge::runIop(uint64_t eeCycles) {
    if (!modeDecided_) {
        modeDecided_ = true;
        const char* mode = std::getenv("QOR_IOP_THREAD");
        // Decided at the first run and kept until stopIopThread(); unset, or a value not starting
        // with 1, means inline.
        threadMode_ = mode && mode[0] == '1';
        if (threadMode_) {
            thread_ = std::thread([this] { threadMain(); });
            std::fprintf(stderr, "[qor] IOP on its own thread (QOR_IOP_THREAD=1)\n");
        }
    }
    if (!threadMode_) {
        inlineStepActive_ = true;
        registry_->advanceEeCycles(eeCycles);
        inlineStepActive_ = false;
        return;
    }
    // At most one batch is outstanding. Without this wait the new count could overwrite one that
    // the thread has not finished, and deferred work would be flushed while the IOP runs.
    waitForHandOver();
    host_->flushDeferred();
    {
        std::lock_guard lock(handOver_);
        pendingCycles_ = eeCycles;
        workPending_ = true;
    }
    changed_.notify_all();
}

void RuntimeIopBridge::threadMain() {
    set_on_iop_thread(true);
    Threading::SetCurrentThreadName("IopThread");
    const char* stress_text = std::getenv("QOR_IOP_STRESS_US");
    const uint64_t stress = stress_text ? std::strtoull(stress_text, nullptr, 10) : 0;
    // The low bit keeps the xorshift state from being zero, which would stay zero for good.
    uint64_t x = uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()) | 1;
    // The sound device is opened by the thread that drives it, once the host has installed it.
    bool soundOpened = false;
    std::unique_lock lock(handOver_);
    for (;;) {
        // Tested before quit_, so a batch already handed over still runs when the thread is told
        // to stop.
        if (workPending_) {
            const uint64_t cycles = pendingCycles_;
            // The batch runs unlocked; workPending_, still true, is what holds the other side
            // back.
            lock.unlock();
            if (!soundOpened) {
                if (const kiro::iop::IopSpu2Device* sound = kiro::iop::get_iop_spu2_device()) {
                    if (sound->threadBegin) sound->threadBegin(sound->context);
                    soundOpened = true;
                }
            }
            if (stress) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                // A stress value of 500 draws 0 to 500 microseconds, so a batch starts at once or
                // after a 1 ms sleep.
                sleep_microseconds(x % (stress + 1));
            }
            registry_->advanceEeCycles(cycles);
            lock.lock();
            workPending_ = false;
            changed_.notify_all();
        } else if (quit_) {
            // The host removes the device only after this thread has been joined, so it is still there.
            lock.unlock();
            const kiro::iop::IopSpu2Device* sound = soundOpened ? kiro::iop::get_iop_spu2_device() : nullptr;
            if (sound && sound->threadEnd) sound->threadEnd(sound->context);
            return;
        } else {
            // Needs no predicate: the loop tests both flags again after any wakeup.
            changed_.wait(lock);
        }
    }
}

void RuntimeIopBridge::stopIopThread() {
    // Makes a second stop, or one in inline mode, do nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(handOver_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // A later run decides the mode again and starts a fresh thread.
    quit_ = false;
    modeDecided_ = false;
}

kiro::iop::IrxLoadResult RuntimeIopBridge::iopLoadModule(std::string_view path, const uint8_t* args,
                                                         uint32_t argLength) {
    syncIop();
    HostScope scope(*host_, nullptr);
    return registry_->loadModule(path, args, argLength);
}

kiro::iop::IrxLoadResult RuntimeIopBridge::iopLoadModuleBuffer(uint32_t address, const uint8_t* args,
                                                               uint32_t argLength) {
    syncIop();
    HostScope scope(*host_, nullptr);
    return registry_->loadModuleBuffer(address, args, argLength);
}

bool RuntimeIopBridge::iopStopModule(int32_t id, int32_t* result) {
    syncIop();
    HostScope scope(*host_, nullptr);
    return registry_->unloadModule(id, result);
}

uint32_t RuntimeIopBridge::iopQueryServices(const kiro::iop::IopRpcCall& call) {
    syncIop();
    return uint32_t(registry_->queryRpc(call));
}

bool RuntimeIopBridge::iopHasRpcServer(uint32_t sid) {
    syncIop();
    return registry_->isSidServed(sid);
}

kiro::iop::IopRpcResult RuntimeIopBridge::iopCallRpc(uint8_t* rdram, kiro::iop::IopRpcCall& request) {
    syncIop();
    HostScope scope(*host_, rdram);
    // Set before the call, so the registry sees the token of the scope that is held now.
    request.callToken = scope.scope.token;
    kiro::iop::IopRpcResult result;
    registry_->callRpc(result, request);
    return result;
}

void RuntimeIopBridge::sendBlock(uint8_t* rdram, uint64_t descriptor) {
    syncIop();
    HostScope scope(*host_, rdram);
    registry_->notifyTransfer(descriptor);
}

void RuntimeIopBridge::readStatus(kiro::iop::IopStatusRecord& out) {
    // Unlike syncIop(), flushes neither cycles nor deferred work, so reading the status does not
    // itself advance the IOP.
    if (thread_.joinable() && !on_iop_thread()) waitForHandOver();
    registry_->readStatus(out);
}

void RuntimeIopBridge::resetIopServices() {
    if (thread_.joinable() && !on_iop_thread()) waitForHandOver();
    registry_->reset();
}

// The heap and memory operations from here on take no host lock; the wait in syncIop() is what
// keeps them apart from a batch.
uint32_t RuntimeIopBridge::iopAllocHeap(uint32_t size, uint32_t alignment) {
    syncIop();
    return registry_->allocateIopHeap(size, alignment);
}

bool RuntimeIopBridge::iopFreeHeap(uint32_t address) {
    syncIop();
    return registry_->freeIopHeap(address);
}

bool RuntimeIopBridge::iopReadMemory(uint32_t address, void* destination, uint64_t size) {
    syncIop();
    return registry_->readIopMemory(address, destination, size);
}

bool RuntimeIopBridge::iopWriteMemory(uint32_t address, const void* source, uint64_t size) {
    syncIop();
    return registry_->writeIopMemory(address, source, size);
}

void RuntimeIopBridge::iopCompleteEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply) {
    syncIop();
    registry_->completeEeRpc(client, receive, reply);
}

bool RuntimeIopBridge::iopClearMemory(uint32_t address, uint64_t size) {
    syncIop();
    return registry_->clearIopMemory(address, size);
}

bool RuntimeIopBridge::iopRangeValid(uint32_t address, uint64_t size) {
    syncIop();
    return registry_->isIopRangeValid(address, size);
}

} // namespace qor_runtime

kiro::iop::IopStatusRecord& runtime_iop_read_status(PS2Runtime& runtime, kiro::iop::IopStatusRecord& out) {
    runtime.iop().readStatus(out);
    return out;
}
