// The game thread: the EE scheduler's run loop from the entry point until the game ends or fails.
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/base/hex_text.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/base/runtime_log.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"
#include "runtime/sdk/sound/sd_remote.h"
#include "runtime/syscalls/sif_commands.h"
#include "common/Threading.h"

#include <cstdio>
#include <exception>
#include <system_error>

// Body of the game thread. The steps after the try block also run when the game fails, because
// both handlers swallow the exception; one that left this function would end the process.
// gameFinished_ is set last, so isGameThreadRunning stays true until the host's end hook has
// returned.
void game_thread_main(PS2Runtime* runtime) {
    Threading::SetCurrentThreadName("GameThread");
    if (const qor_runtime::GsHostCallbacks* gs = runtime->hostGsCallbacks(); gs && gs->thread_begin)
        gs->thread_begin(gs->context);
    runtime->memory().attachVu1();
    try {
        EeScheduler& k = *runtime->eeScheduler();
        k.reset(runtime->memory().rdram(), runtime->context());
        // The flag is read after the reset, so a stop requested while the thread was starting
        // still reaches the scheduler before it runs.
        if (runtime->stopRequested()) k.requestStop();
        k.run();
        runtime_log_line("Game thread returned. PC=0x" + hex_text(runtime->lastGuestRegisters().pc) +
                         " RA=0x" + hex_text(runtime->context().r[kRegRa].uw[0]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error during program execution: %s\n", e.what());
        runtime->gameFailed_.store(1);
    } catch (...) {
        std::fprintf(stderr, "Error during program execution: unknown exception\n");
        runtime->gameFailed_.store(1);
    }
    runtime->memory().detachVu1();
    // The IOP thread follows the game thread: it ends first, so the end hook may remove the sound device.
    runtime->iop().stopIopThread();
    if (const qor_runtime::GsHostCallbacks* gs = runtime->hostGsCallbacks(); gs && gs->thread_end)
        gs->thread_end(gs->context);
    runtime->gameFinished_.store(1);
}

bool PS2Runtime::startExecution() {
    // A thread that has ended stays joinable until it is joined, so a second start is refused
    // until then.
    if (gameThread_.joinable()) return false;
    gameFailed_.store(0);
    std::atomic_ref<uint8_t>(start_.stop_requested).store(0);
    sif_reset_registers_locked();
    sd_remote_reset();
    ps2_stubs::mpeg_reset_all();
    installKernelWords(memory_.rdram());
    context_.r[kRegA0] = {};
    context_.r[kRegA1] = {};
    context_.r[kRegSp] = {};
    // The stack starts 16 bytes below the end of the 32 MiB of main RAM: 0x2000000 - 0x10.
    context_.r[kRegSp].ud[0] = 0x01FFFFF0;
    lastGuest_ = {context_.pc, context_.r[kRegRa].uw[0], 0x01FFFFF0, context_.r[kRegGp].uw[0]};
    runtime_log_line("Starting execution at address 0x" + hex_text(context_.pc));
    // This has to precede the thread's creation; otherwise a game that ends at once could have its
    // 1 overwritten with 0.
    gameFinished_.store(0);
    gameThread_ = std::thread(game_thread_main, this);
    return true;
}

bool PS2Runtime::isGameThreadRunning() const {
    return gameThread_.joinable() && gameFinished_.load() == 0;
}
