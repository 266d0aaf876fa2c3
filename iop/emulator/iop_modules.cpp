// Loading, starting and unloading IRX modules, and the dispatch of their imports to the kernel modules.
#include "iop/emulator/iop_emulator_impl.h"

#include "iop/emulator/irx_loader.h"

#include <algorithm>
#include <cstdio>

namespace kiro::iop {

using Impl = detail::IopEmulator::Impl;

namespace {

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Keeps what follows the last slash, backslash or colon, so "cdrom0:\DRV\PAD.IRX;1" gives
// "PAD.IRX;1". A version suffix stays in the name, a path without a separator comes back whole,
// and one that ends in a separator gives an empty name.
std::string irx_module_name(std::string_view path) {
    const size_t cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Places the image in IOP RAM, runs its entry to the end or to the wait limit, and only then
// records the module. A refused image returns the default result and uses up no module id.
IrxLoadResult Impl::loadImage(const std::vector<uint8_t>& image, const std::string& path, const uint8_t* args,
                              uint32_t argLength) {
    IrxLoadResult result;
    const IrxImagePlacement placement = load_irx_image(image, memory, arenaCursor);
    // Taken before the status is looked at: an image refused early returns the cursor unchanged,
    // but one refused while its contents are copied has already claimed its arena space, and that
    // space is not given back.
    arenaCursor = placement.next_cursor;
    if (placement.status == kIrxNotElf) {
        host.log(log_level::error, "[IOP] rejected invalid/non-MIPS IRX ELF");
        return result;
    }
    if (placement.status == kIrxArenaExhausted) {
        host.log(log_level::error, "[IOP] module arena exhausted");
        return result;
    }
    if (placement.status != kIrxLoaded) {
        // A damaged image is refused visibly, whatever part of it does not fit.
        host.log(log_level::error, "[IOP] IRX image does not fit its file or IOP RAM: not loaded");
        return result;
    }
    // A relocation that could not be applied does not stop the load: the entry still runs, and
    // this warning is the only sign of it.
    if (!placement.relocations_ok)
        host.log(log_level::warning, "[IOP] one or more IRX relocations were unsupported");

    IrxModuleRecord record;
    record.id = int32_t(nextModuleId++);
    record.path = path;
    record.name = irx_module_name(path);
    record.base = placement.base;
    record.size = placement.size;
    record.entry = placement.entry;
    record.gp = placement.gp;

    uint32_t argBlock = 0;
    if (args && argLength) {
        // The extra byte holds the terminating zero written below. If the allocation fails, the
        // entry still runs, with a length and an address of 0.
        argBlock = memory.allocate(argLength + 1, 16);
        if (argBlock) {
            memory.writeBlock(argBlock, args, argLength);
            memory.write8(argBlock + argLength, 0);
            scheduleDmaCompletion();
        }
    }
    int32_t start = 0;
    // The argument block lives only as long as the entry call, so it is freed on both ways out. If
    // the entry throws, the module is never added to the table.
    try {
        start = runEntry(record, argBlock ? argLength : 0, argBlock);
    } catch (...) {
        if (argBlock) memory.free(argBlock);
        throw;
    }
    if (argBlock) memory.free(argBlock);

    // Start values 0 and 2 mark the module as resident. Any other value, such as 1, clears the
    // flag, but the record is stored all the same and stays until unloadModule.
    record.resident = start == 0 || start == 2;
    result.id = record.id;
    result.start = start;
    modules[record.id] = record;
    host.log(log_level::info, "[IOP] loaded IRX id=" + std::to_string(record.id) + " entry=0x" +
                                  hex(record.entry) + " base=0x" + hex(record.base) +
                                  " start=" + std::to_string(start));
    return result;
}

// From the host the entry runs as a kernel thread, so that the threads it starts can preempt it and it can
// block; nested in guest code it runs in a temporary context.
int32_t Impl::runEntry(const IrxModuleRecord& record, uint32_t a0, uint32_t a1) {
    if (!current && callDepth == 0 && !inIrqDispatch && !inCallbackDelivery) {
        // An id of 0 means that no thread could be started; control then falls through to the
        // nested call below.
        if (const int32_t id = threads.startEntryThread(record.entry, record.gp, a0, a1)) {
            try {
                return runEntryThread(id);
            } catch (...) {
                threads.removeThread(id);
                throw;
            }
        }
    }
    return int32_t(callGuestWithBudget(record.entry, a0, a1, 0, 0, record.gp, kGuestCallBudget));
}

// Runs the IOP until the entry thread returns; one that still waits after the budget keeps running as a
// thread, and its v0 of the moment is the start value.
int32_t Impl::runEntryThread(int32_t id) {
    const uint64_t firstStep = steps;
    // The wait ends at the earlier of the usual allowance and entryWaitLimit. The inner max keeps
    // a limit that has already passed from lying behind the clock: with cycles at 1000 and a limit
    // of 400, end is 1000 and the loop gives up at its first check.
    const uint64_t end = std::min(cycles + kEntryWaitCycles, std::max(cycles, entryWaitLimit));
    for (;;) {
        // Looked up again on each pass, because a scheduling round can delete the thread. A thread
        // that is gone counts as start value 1, which loadImage treats as not resident.
        IopThreadRecord* thread = threads.thread(id);
        if (!thread || thread->state == IopThreadState::Deleted) return 1;
        const int32_t v0 = int32_t(thread->context.gpr[reg::v0]);
        // Dormant means that the entry has returned. Its v0 was copied out above, since
        // removeThread ends the life of the record.
        if (thread->state == IopThreadState::Dormant) {
            threads.removeThread(id);
            return v0;
        }
        if (steps - firstStep >= kGuestCallBudget || cycles >= end || !hasPendingWork()) return v0;
        scheduleRound(end);
    }
}

// Removes what lies in the module's address range: threads, registered libraries and SIF servers.
// The record is a reference into the map, so the erase must come after the last use of base and
// size. An unknown id returns false and leaves status untouched.
bool Impl::unloadModule(int32_t id, int32_t* status) {
    auto it = modules.find(id);
    if (it == modules.end()) return false;
    const IrxModuleRecord& record = it->second;
    threads.deleteThreadsInRange(record.base, record.size);
    registry.removeLibrariesInRange(record.base, record.size);
    sif.removeServersInRange(record.base, record.size);
    modules.erase(it);
    threads.reapDeletedThreads();
    if (status) *status = 0;
    return true;
}

// Host implementations are tried first, then libraries registered by guest modules. For thbase,
// threadman, thsemap, thevent and sysclib the host's answer is final; for the other libraries an
// export number the host does not take goes on to the registry, so a loaded module can supply it.
int Impl::dispatchImport(const IopImportRef& import, IopContext& ctx) {
    const std::string& lib = import.name;
    const uint32_t n = import.exportNumber;
    auto is = [&](std::string_view name) { return iop_names_equal(lib, name); };

    if (is("sysmem") && iop_sysmem_export(sysmem, n, ctx)) return kImportHandled;
    if (is("loadcore") && iop_loadcore_export(loadcore, n, ctx)) return kImportHandled;
    if (is("thbase") || is("threadman"))
        return threads.handleThreadExport(n, ctx, cycles) ? kImportHandled : kImportUnhandled;
    if (is("thsemap")) return threads.handleSemaphoreExport(n, ctx) ? kImportHandled : kImportUnhandled;
    if (is("thevent")) return threads.handleEventFlagExport(n, ctx) ? kImportHandled : kImportUnhandled;
    if (is("intrman") && iop_intrman_export(intrman, n, ctx, *this, threads.inInterrupt())) {
        scheduleVblank();
        return kImportHandled;
    }
    if (is("secrman") && (n == 4 || n == 5)) {
        ctx.gpr[reg::v0] = 0;
        return kImportHandled;
    }
    if (is("modload") && n == 13) {
        ctx.gpr[reg::v0] = 0;
        return kImportHandled;
    }
    if (is("cdvdman") && cdvd.handleExport(n, ctx)) {
        const IopCdvdCompletion done = cdvd.takePendingCompletion();
        // The completion is queued for kCdCallbackDelay cycles from now instead of being run here,
        // so the guest gets back from the import before its callback is called.
        if (done.isPending) callbacks.emplace(cycles + kCdCallbackDelay, IopGuestCallback{done.function, done.gp, done.reason});
        return kImportHandled;
    }
    if (is("ioman") && iop_ioman_export(ioman, n, ctx, *this)) return kImportHandled;
    if (is("vblank") && iop_vblank_export(threads, n, ctx, cycles)) return kImportHandled;
    if (is("timrman") && iop_timrman_export(timers, n, ctx, cycles, *this, threads.inInterrupt()))
        return kImportHandled;
    // Every export of this library answers 0 and does nothing else, so the registry is never asked
    // for it.
    if (is("dmacman")) {
        ctx.gpr[reg::v0] = 0;
        return kImportHandled;
    }
    if (is("stdio") && iop_stdio_export(stdio, n, ctx)) return kImportHandled;
    if (is("sifman") && sif.handleSifmanExport(n, ctx)) return kImportHandled;
    if (is("sifcmd") && sif.handleSifcmdExport(n, ctx)) return kImportHandled;
    if (is("sysclib")) return iop_sysclib_export(sysclib, n, ctx) ? kImportHandled : kImportUnhandled;
    if (is("heaplib") && iop_heaplib_export(heaplib, n, ctx)) return kImportHandled;

    if (const uint32_t address = registry.exportAddress(lib, uint16_t(n), import.version + 0x10000u)) {
        // The export is guest code: execution moves to its address, with no branch left pending
        // from the stub. kImportJumped tells the caller that the pc has been set.
        ctx.pc = address;
        ctx.branch_pending = 0;
        return kImportJumped;
    }
    host.log(log_level::warning, "[IOP] unhandled import " + lib + ":" + std::to_string(n) + " version=0x" +
                                     hex(import.version) + " pc=0x" + hex(ctx.pc));
    ctx.gpr[reg::v0] = 0;
    return kImportUnhandled;
}

namespace detail {

IrxLoadResult IopEmulator::loadModuleFile(std::string_view path, const uint8_t* args, uint32_t argLength) {
    std::vector<uint8_t> bytes;
    if (!read_host_module_file(impl_->host, path, bytes)) {
        impl_->host.log(log_level::warning, "[IOP] failed to open IRX '" + std::string(path) + "'");
        return IrxLoadResult{};
    }
    return impl_->loadImage(bytes, std::string(path), args, argLength);
}

// The address is tried in IOP RAM first and in EE memory second, so an ELF header found at the
// same address in both is taken from the IOP if its image can be read whole. If neither holds one,
// the default result comes back without a log line.
IrxLoadResult IopEmulator::loadModuleBuffer(uint32_t address, const uint8_t* args, uint32_t argLength) {
    std::vector<uint8_t> bytes;
    if (!read_iop_elf_image(impl_->memory, address, bytes) && !read_ee_elf_image(impl_->host, address, bytes))
        return IrxLoadResult{};
    return impl_->loadImage(bytes, "buffer@0x" + hex(address), args, argLength);
}

bool IopEmulator::unloadModule(int32_t id, int32_t* status) {
    return impl_->unloadModule(id, status);
}

} // namespace detail
} // namespace kiro::iop
