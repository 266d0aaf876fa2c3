/*
 * Joins the runtime's VU1 table to a single instance in the VU1 library. The constructor fills the
 * table with lambdas that turn the context back into the glue; apart from the two thread entries,
 * they reach the library only while open_ is set and otherwise do nothing or return 0 or null.
 * thread_begin opens the library and thread_end closes it, with state_ recording how far that
 * went. Packets travel the other way, from the library through library_sink to the runtime's sink.
 */
#include "host/devices/vu/vu_glue.h"

#include <cstdio>
#include <cstdlib>

namespace qor_host {
namespace {

VuGlue& glue_of(void* context) {
    return *static_cast<VuGlue*>(context);
}

} // namespace

VuGlue::VuGlue(const VuLibrary& library, int library_engine) : library_(library), engine_(library_engine) {
    const char* log = std::getenv("QOR_VU_LOG");
    log_ = log && log[0] == '1';
    // The table and the library both hold this object's address, so the glue has to stay in place
    // while either can call it.
    backend_.context = this;
    backend_.thread_begin = [](void* c, VuRuntimeSink sink, void* user) { glue_of(c).thread_begin(sink, user); };
    backend_.thread_end = [](void* c) { glue_of(c).thread_end(); };
    backend_.data = [](void* c) -> uint8_t* {
        VuGlue& g = glue_of(c);
        return g.is_open() ? static_cast<uint8_t*>(g.library_.data()) : nullptr;
    };
    backend_.write_micro = [](void* c, uint32_t offset, const uint8_t* source, uint32_t length) {
        VuGlue& g = glue_of(c);
        if (g.is_open()) g.library_.write_micro(offset, source, length);
    };
    backend_.set_top = [](void* c, uint32_t top, uint32_t itop) {
        VuGlue& g = glue_of(c);
        if (g.is_open()) g.library_.set_top(top, itop);
    };
    backend_.execute = [](void* c, uint32_t start, uint32_t budget) -> uint32_t {
        VuGlue& g = glue_of(c);
        if (!g.is_open()) return 0;
        // Programs and continuations are counted whether or not logging is on; packets are counted
        // only with it.
        ++g.programs_;
        return g.library_.execute(start, budget);
    };
    backend_.continue_run = [](void* c, uint32_t budget) -> uint32_t {
        VuGlue& g = glue_of(c);
        if (!g.is_open()) return 0;
        ++g.continuations_;
        return g.library_.continue_run(budget);
    };
    backend_.running = [](void* c) -> int {
        VuGlue& g = glue_of(c);
        return g.is_open() ? g.library_.running() : 0;
    };
    backend_.reset = [](void* c) {
        VuGlue& g = glue_of(c);
        if (g.is_open()) g.library_.reset();
    };
    backend_.set_regs = [](void* c, const float* vf, const void* vi) {
        VuGlue& g = glue_of(c);
        if (g.is_open()) g.library_.set_regs(vf, vi);
    };
    backend_.get_regs = [](void* c, float* vf, void* vi) {
        VuGlue& g = glue_of(c);
        if (g.is_open()) g.library_.get_regs(vf, vi);
    };
}

VuGlue::~VuGlue() {
    // The library stays loaded and, without thread_end, open: closing it here would be off the game thread.
    if (open_.load())
        std::fprintf(stderr,
                     "[qor-vu] the VU1 was still open: thread_end was not called before the glue was destroyed\n");
}

// The library hands back the integer given to open_ex, which is this glue's address. Without a
// runtime sink the packet is dropped.
void VuGlue::library_sink(uint64_t user, const void* packet, uint32_t bytes) {
    VuGlue& g = *reinterpret_cast<VuGlue*>(static_cast<uintptr_t>(user));
    if (g.log_) {
        ++g.packets_;
        g.packet_bytes_ += bytes;
    }
    if (g.sink_) g.sink_(g.sink_user_, static_cast<const uint8_t*>(packet), bytes);
}

void VuGlue::thread_begin(VuRuntimeSink sink, void* user) {
    // Works once per glue: after a failed open or a thread_end the state is no longer kNotBegun,
    // so a further call is refused as well.
    if (state_ != kNotBegun) {
        std::fprintf(stderr, "[qor-vu] thread_begin called again (%s): the VU1 that is already open is kept\n",
                     state_ == kOpen ? "open" : "not open");
        return;
    }
    // Stored before open_ex receives library_sink, so that no packet can arrive ahead of its
    // receiver.
    sink_ = sink;
    sink_user_ = user;
    const auto self = uint64_t(reinterpret_cast<uintptr_t>(this));
    int32_t result = library_.open_ex(uint32_t(engine_), &VuGlue::library_sink, self);
    // Only engine 0 gets a second try, with engine 1. If that fails too, result still holds the
    // first attempt's code, and that is the one reported.
    if (result != 0 && engine_ == 0 && library_.open_ex(1, &VuGlue::library_sink, self) == 0) {
        // The recompiler is refused where its code cannot be placed (the library says why): its interpreter runs.
        engine_ = 1;
        result = 0;
    }
    if (result != 0) {
        open_failure_ = "[qor-vu] the VU1 could not be opened (qor_vu1_open_ex returned " + std::to_string(result) +
                        "); the runtime's interpreter will run the microprograms";
        std::fprintf(stderr, "%s\n", open_failure_.c_str());
        state_ = kOpenFailed;
        return;
    }
    open_.store(true);
    opened_once_ = true;
    state_ = kOpen;
    if (log_)
        std::fprintf(stderr, "[qor-vu] VU1 opened on %s\n",
                     engine_ == 0 ? "the VU recompiler" : "the ZAMRIX interpreter");
}

void VuGlue::thread_end() {
    // The exchange makes a repeated call skip the library. The cycle total is fetched while the
    // instance is still open, because the statistics line is written after the close.
    if (open_.exchange(false)) {
        cycles_ = library_.total_cycles();
        library_.close();
    }
    // A failed open stays visible in state(); every other state becomes kEnded, even if
    // thread_begin was never called.
    state_ = state_ == kOpenFailed ? kOpenFailed : kEnded;
    log_stats();
}

void VuGlue::log_stats() {
    // Nothing is written for a VU1 that never opened, and stats_written_ keeps a later call from
    // repeating the line.
    if (!log_ || !opened_once_ || stats_written_) return;
    stats_written_ = true;
    std::fprintf(
        stderr,
        "[qor-vu] VU1 (%s): %llu programs started, %llu continuations, %llu cycles, %llu XGKICK packets, "
        "%llu bytes\n",
        engine_ == 1 ? "zamrixinterp" : "recompiler", static_cast<unsigned long long>(programs_),
        static_cast<unsigned long long>(continuations_), static_cast<unsigned long long>(cycles_),
        static_cast<unsigned long long>(packets_), static_cast<unsigned long long>(packet_bytes_));
}

} // namespace qor_host
