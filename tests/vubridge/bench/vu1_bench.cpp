// Instruction pairs per second of the VU1 library's engines on a transform-and-kick loop: each vertex is
// loaded, multiplied by a 4x4 matrix, divided by w, converted to fixed point and stored into a GIF packet that
// one XGKICK sends at the end; beside it the same program on the runtime's own VU1 (the host's VU interpreter,
// with its own timing model), started as VIF1 starts it and kicking into the GS packet path. The rates compare
// the library's VU recompiler (steady state, and its first run with the compile) and its interpreter with the
// host's; the last benchmark gives the recompiler's compile rate over a whole micro memory.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "runtime/hw/runtime_vu1.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/base/guest_memory_map.h"
#include "tests/core/vu/vu_encode.h"
#include "tests/vubridge/vu1_library.h"

namespace {

using namespace vu_encode;

constexpr uint32_t kVertices = 64;
constexpr uint32_t kOutput = 0x200;  // quadword of the GIF tag; vertices follow it
constexpr uint32_t kMatrix = 0x300;  // quadwords of the matrix rows, loaded into VF4-VF7

std::vector<std::pair<uint32_t, uint32_t>> transform_and_kick() {
    return {
        {LQ(XYZW, 4, 0, kMatrix), NOP},
        {LQ(XYZW, 5, 0, kMatrix + 1), NOP},
        {LQ(XYZW, 6, 0, kMatrix + 2), NOP},
        {LQ(XYZW, 7, 0, kMatrix + 3), NOP},
        {IADDIU(1, 0, 0), NOP},
        {IADDIU(2, 0, kOutput + 1), NOP},
        {IADDIU(3, 0, kVertices), NOP},
        {LQI(XYZW, 1, 1), NOP},                          // 7: loop
        {LNOP, upper_ext(60, 6, XYZW, 4, 1)},            // MULAx  ACC = VF4 * VF1.x
        {LNOP, upper_ext(61, 2, XYZW, 5, 1)},            // MADDAy
        {LNOP, upper_ext(62, 2, XYZW, 6, 1)},            // MADDAz
        {LNOP, upper(11, XYZW, 2, 7, 1)},                // MADDw  VF2 = ACC + VF7 * VF1.w
        {DIV(0, 3, 2, 3), NOP},                          // Q = 1 / VF2.w
        {WAITQ, NOP},
        {LNOP, MULq(XYZ, 3, 2)},
        {ISUBIU(3, 3, 1), upper_ext(61, 5, XYZW, 3, 3)},  // FTOI4
        {SQI(XYZW, 3, 2), NOP},
        {IBNE(3, 0, 3 - 14), NOP},
        {LNOP, NOP},
        {IADDIU(4, 0, kOutput), NOP},
        {XGKICK(4), NOP | kE},
        {LNOP, NOP},
    };
}
constexpr uint64_t kPairsPerRun = 4 + 3 + 12 * kVertices + 3;

void count_packet(uint64_t user, const void*, uint32_t) { ++*reinterpret_cast<uint64_t*>(user); }

void write_program(const std::function<void(uint32_t, const uint32_t*)>& put_pair) {
    uint32_t at = 0;
    for (const auto& [lower, upper_word] : transform_and_kick()) {
        const uint32_t words[2] = {lower, upper_word};
        put_pair(at, words);
        at += 8;
    }
}

void write_data(uint8_t* mem) {
    for (uint32_t v = 0; v < kVertices; v++) {
        const float vertex[4] = {float(v), float(v) * 0.5f, 10.0f + float(v), 1.0f};
        std::memcpy(mem + v * 16, vertex, 16);
    }
    const uint32_t tag[4] = {kVertices | 0x8000, 1u << 28, 0xE, 0};  // PACKED, one register per loop, EOP
    std::memcpy(mem + kOutput * 16, tag, 16);
    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 5, 5, 0, 1};
    std::memcpy(mem + kMatrix * 16, matrix, sizeof(matrix));
}

void set_counters(benchmark::State& state, uint64_t cycles, uint64_t packets) {
    state.counters["pairs/s"] = benchmark::Counter(double(kPairsPerRun) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["vu_cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["packets"] = double(packets);
}

// The library opened on `engine` with the transform-and-kick program and its data in place; false after
// reporting why not.
bool open_library(benchmark::State& state, vu1_test::Vu1Library& lib, uint32_t engine, uint64_t& packets) {
    if (const std::string error = vu1_test::load_vu1_library(lib, QOR_VU_LIBRARY); !error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    if (lib.open_ex(engine, count_packet, reinterpret_cast<uint64_t>(&packets)) != 0) {
        state.SkipWithError("the engine was refused");
        return false;
    }
    lib.reset();
    write_program([&](uint32_t at, const uint32_t* words) { lib.write_micro(at, words, 8); });
    write_data(static_cast<uint8_t*>(lib.data()));
    return true;
}

void transform_and_kick_on(benchmark::State& state, uint32_t engine) {
    vu1_test::Vu1Library lib;
    uint64_t packets = 0;
    if (!open_library(state, lib, engine, packets)) return;
    lib.execute(0, 1'000'000);  // the recompiler compiles here: the loop below is its steady state
    const uint64_t cycles_before = lib.total_cycles(), packets_before = packets;
    for (auto _ : state) benchmark::DoNotOptimize(lib.execute(0, 1'000'000));
    set_counters(state, lib.total_cycles() - cycles_before, packets - packets_before);
    lib.close();
}

void BM_Vu1InterpreterTransformAndKick(benchmark::State& state) { transform_and_kick_on(state, kVu1EngineInterpreter); }
BENCHMARK(BM_Vu1InterpreterTransformAndKick);

void BM_Vu1RecompilerTransformAndKick(benchmark::State& state) { transform_and_kick_on(state, kVu1EngineRecompiler); }
BENCHMARK(BM_Vu1RecompilerTransformAndKick);

// The first run of the program after a reset, which drops every compiled program: compile and run.
void BM_Vu1RecompilerFirstRun(benchmark::State& state) {
    vu1_test::Vu1Library lib;
    uint64_t packets = 0;
    if (!open_library(state, lib, kVu1EngineRecompiler, packets)) return;
    for (auto _ : state) {
        lib.reset();
        benchmark::DoNotOptimize(lib.execute(0, 1'000'000));
    }
    set_counters(state, lib.total_cycles(), packets);
    lib.close();
}
BENCHMARK(BM_Vu1RecompilerFirstRun);

// A whole micro memory of arithmetic, loads and stores in one block, compiled after each reset and run once.
void BM_Vu1RecompilerCompileFullMicroMemory(benchmark::State& state) {
    vu1_test::Vu1Library lib;
    uint64_t packets = 0;
    if (!open_library(state, lib, kVu1EngineRecompiler, packets)) return;
    constexpr uint32_t kPairs = 0x4000 / 8;
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < kPairs; k++) {
        const uint32_t r = 1 + k % 8;
        const uint32_t lower = k % 3 == 0 ? LQ(XYZW, r, 0, int(k % 64)) : k % 3 == 1 ? SQ(XYZW, r + 8, 0, int(k % 64)) : IADDIU(r, r, 1);
        words.push_back(lower);
        words.push_back(k + 2 == kPairs ? (upper(40, XYZW, r + 8, r, r + 1) | kE) : upper(40 + k % 4, XYZW, r + 8, r, r + 1));
    }
    lib.write_micro(0, words.data(), uint32_t(words.size() * 4));
    for (auto _ : state) {
        lib.reset();
        benchmark::DoNotOptimize(lib.execute(0, 1'000'000));
    }
    state.counters["pairs_compiled/s"] = benchmark::Counter(double(kPairs) * double(state.iterations()),
                                                            benchmark::Counter::kIsRate);
    lib.close();
}
BENCHMARK(BM_Vu1RecompilerCompileFullMicroMemory);

struct CountingPort final : GsPacketPort {
    void reset() override {}
    void submit(uint32_t, const uint8_t*, uint32_t, uint32_t) override { ++packets; }
    uint64_t packets = 0;
};

void BM_RuntimeVu1TransformAndKick(benchmark::State& state) {
    PS2Memory memory;
    if (!memory.initialize(kRdramSize)) {
        state.SkipWithError("no guest memory");
        return;
    }
    CountingPort port;
    memory.setGsPacketPort(&port);
    write_program([&](uint32_t at, const uint32_t* words) { std::memcpy(memory.vu1Micro() + at, words, 8); });
    write_data(memory.vu1Data());
    for (auto _ : state) memory.startVu1At(0);
    set_counters(state, memory.runtimeVu1().cycles(), port.packets);
}
BENCHMARK(BM_RuntimeVu1TransformAndKick);

}  // namespace
