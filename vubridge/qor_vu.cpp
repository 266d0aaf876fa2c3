// The VU1 library's C exports over its one instance; no exception leaves an export.

#include "vubridge/qor_vu.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "vubridge/instance/vu1_instance.h"

using qor::vubridge::vu1_instance;

namespace {
void report(const char* what) { std::fprintf(stderr, "[qor-vu] internal error: %s\n", what); }

// The result type R comes from the fallback, so callers cast it to the export's own type, as in
// int32_t(1). A throwing body is logged to stderr and the fallback returned; noexcept would
// otherwise end the process.
template <typename F, typename R>
R guarded(F&& body, R fallback) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown exception");
    }
    return fallback;
}
// Chosen by argument count for bodies without a result: the body is wrapped to yield a dummy 0, so
// the catching stays in the two-argument form.
template <typename F>
void guarded(F&& body) noexcept {
    guarded([&] { body(); return 0; }, 0);
}
}  // namespace

extern "C" {

int32_t qor_vu_version(void) { return kVuApiVersion; }

// Engine 0 is kVu1EngineRecompiler.
int32_t qor_vu1_open(qor_vu1_xgkick_fn callback, uint64_t user) { return qor_vu1_open_ex(0, callback, user); }

int32_t qor_vu1_open_ex(uint32_t engine, qor_vu1_xgkick_fn callback, uint64_t user) {
    // An exception during opening comes back as 1.
    return guarded([&] { return vu1_instance().open_engine(engine, callback, user); }, int32_t(1));
}

void qor_vu1_close(void) {
    guarded([] { vu1_instance().close(); });
}

void qor_vu1_reset(void) {
    guarded([] { vu1_instance().reset(); });
}

int32_t qor_vu1_set_option(uint32_t type, uint32_t value) {
    return guarded([&] { return vu1_instance().set_option(type, value); }, int32_t(1));
}

// Gives -1 unless the instance is open, whatever the engine field still holds.
int32_t qor_vu1_engine(void) { return vu1_instance().open ? vu1_instance().engine : -1; }

// Points at the instance's own array, not a copy, so host writes land directly in VU1 data memory.
void* qor_vu1_data(void) { return vu1_instance().vu1_data; }

const void* qor_vu1_micro(void) { return vu1_instance().vu1_micro; }

void qor_vu1_write_micro(uint32_t address, const void* source, uint32_t length) {
    vu1_instance().write_micro(address, source, length);
}

void qor_vu1_set_regs(const float* vf, const VuIntRegs* vi) { vu1_instance().set_regs(vf, vi); }

void qor_vu1_get_regs(float* vf, VuIntRegs* vi) { vu1_instance().get_regs(vf, vi); }

void qor_vu1_get_acc(float* acc) {
    // Copies all four floats of the accumulator; a null pointer makes the call do nothing.
    if (acc) std::memcpy(acc, &vu1_instance().vu1.ACC, 16);
}

void qor_vu1_set_acc(const float* acc) {
    if (acc) std::memcpy(&vu1_instance().vu1.ACC, acc, 16);
}

void qor_vu1_set_top(uint32_t top, uint32_t itop) {
    // Both values keep their low 10 bits, so 0x412 is stored as 0x012. Programs get them through
    // the glue's vif_top and vif_itop.
    vu1_instance().glue.top = top & 0x3FF;
    vu1_instance().glue.itop = itop & 0x3FF;
}

uint32_t qor_vu1_execute(uint32_t address, uint32_t cycles) {
    return guarded([&] { return vu1_instance().execute(address, cycles); }, uint32_t(0));
}

uint32_t qor_vu1_continue(uint32_t cycles) {
    return guarded([&] { return vu1_instance().continue_run(cycles); }, uint32_t(0));
}

int32_t qor_vu1_running(void) { return vu1_instance().running() ? 1 : 0; }

uint64_t qor_vu1_total_cycles(void) { return vu1_instance().total_cycles; }

// The sink's reset() sets this count back to 0; dropped packets are counted separately.
uint64_t qor_vu1_xgkick_count(void) { return vu1_instance().sink.delivered(); }
}
