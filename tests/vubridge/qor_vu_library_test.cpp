// The VU1 library's exports, loaded from the built file as the host loads it.

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/vu/vu_encode.h"
#include "tests/vubridge/vu1_library.h"

namespace {

using namespace vu_encode;
using vu1_test::Vu1Library;

const Vu1Library& library() {
    static Vu1Library lib;
    static const std::string error = vu1_test::load_vu1_library(lib, QOR_VU_LIBRARY);
    EXPECT_EQ(error, "");
    return lib;
}

const uint32_t kInterp = uint32_t(vu1_test::engine_for_setting("zamrixinterp"));
const uint32_t kRecompiler = uint32_t(vu1_test::engine_for_setting("recompiler"));
const uint32_t kEngines[] = {kRecompiler, kInterp};
std::string engine_name(const testing::TestParamInfo<uint32_t>& info) {
    return info.param == kRecompiler ? "recompiler" : "interpreter";
}

struct Kicks {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> mxcsr;
    static void take(uint64_t user, const void* p, uint32_t bytes) {
        auto* self = reinterpret_cast<Kicks*>(user);
        const auto* b = static_cast<const uint8_t*>(p);
        self->packets.emplace_back(b, b + bytes);
        self->mxcsr.push_back(_mm_getcsr());
    }
};

// Each test on both engines.
class Vu1LibraryTest : public ::testing::TestWithParam<uint32_t> {
protected:
    const Vu1Library& lib = library();
    Kicks kicks;
    void SetUp() override { ASSERT_EQ(lib.open_ex(GetParam(), Kicks::take, reinterpret_cast<uint64_t>(&kicks)), 0); }
    void TearDown() override { lib.close(); }
    void program(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint32_t at = 0) {
        for (const auto& [lower, upper] : pairs) {
            const uint32_t words[2] = {lower, upper};
            lib.write_micro(at, words, 8);
            at += 8;
        }
    }
};

TEST(Vu1Library, FileNameVersionAndEngines) {
    const Vu1Library& lib = library();
    EXPECT_EQ(std::filesystem::path(QOR_VU_LIBRARY).filename(), kVuLibraryFileName);
    EXPECT_EQ(lib.version(), 1);
    EXPECT_EQ(lib.engine(), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.open_ex(2, nullptr, 0), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qor-vu] unknown engine 2\n"), std::string::npos);
    EXPECT_EQ(lib.engine(), -1);
    EXPECT_EQ(lib.execute(0, 100), 0u) << "closed";
    // Open without an engine is the VU recompiler's; closing and opening again places its cache again.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(lib.open(nullptr, 0), 0);
        EXPECT_EQ(lib.engine(), int32_t(kRecompiler));
        lib.close();
        EXPECT_EQ(lib.engine(), -1);
    }
    ASSERT_EQ(lib.open_ex(kInterp, nullptr, 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.open_ex(kInterp, nullptr, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor-vu] a VU1 is already open\n");
    EXPECT_EQ(lib.engine(), int32_t(kInterp));
    lib.close();
    EXPECT_EQ(lib.engine(), -1);
}

class Vu1LibraryEngine : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Vu1LibraryEngine, OptionsAreCheckedAndKept) {
    const Vu1Library& lib = library();
    EXPECT_EQ(lib.set_option(0, 4), 1);
    EXPECT_EQ(lib.set_option(1, 2), 1);
    EXPECT_EQ(lib.set_option(7, 0), 1);
    // Clamp mode 0 set while closed takes effect at the next open: infinity times 10 stays infinite.
    EXPECT_EQ(lib.set_option(0, 0), 0);
    ASSERT_EQ(lib.open_ex(GetParam(), nullptr, 0), 0);
    float vf[128] = {};
    vf[4] = std::bit_cast<float>(0x7F800000u);
    vf[8] = 10.0f;
    lib.set_regs(vf, nullptr);
    const uint32_t words[4] = {LNOP, MULx(X, 3, 1, 2) | kE, LNOP, NOP};
    lib.write_micro(0, words, 16);
    lib.execute(0, 1000);
    float out[128];
    VuIntRegs vi;
    lib.get_regs(out, &vi);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[12]), 0x7F800000u);
    // The VU recompiler sets no overflow flag: only its overflow option computes it, which the library keeps off.
    EXPECT_EQ(vi.words[17], GetParam() == kRecompiler ? 0u : 0x8000u);
    EXPECT_EQ(lib.set_option(0, 1), 0);
    lib.execute(0, 1000);
    lib.get_regs(out, &vi);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[12]), 0x7F7FFFFFu);
    lib.close();
}

TEST_P(Vu1LibraryTest, WriteMicroWrapsAndIsCut) {
    std::vector<uint8_t> src(20000);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + 1);
    lib.write_micro(0x3FF8, src.data(), 16);
    const auto* micro = static_cast<const uint8_t*>(lib.micro());
    EXPECT_EQ(micro[0x3FF8], src[0]);
    EXPECT_EQ(micro[0], src[8]);
    EXPECT_EQ(micro[7], src[15]);
    lib.write_micro(0, src.data(), 20000);
    EXPECT_EQ(micro[0x3FFF], src[0x3FFF]);
    lib.write_micro(0, nullptr, 16);
}

TEST_P(Vu1LibraryTest, RegistersRoundTripWithoutVf0OrVi0) {
    float vf[128];
    for (int i = 0; i < 128; i++) vf[i] = float(i + 1);
    VuIntRegs vi{};
    for (uint32_t n = 0; n < 32; n++) vi.words[n] = 0x10000 + n;
    vi.words[26] = 0x1234;
    lib.set_regs(vf, &vi);
    float out[128];
    VuIntRegs got;
    lib.get_regs(out, &got);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[4], 5.0f);
    EXPECT_EQ(got.words[0], 0u);
    EXPECT_EQ(got.words[1], 1u) << "16-bit";
    EXPECT_EQ(got.words[16], 0x10010u);
    EXPECT_EQ(got.words[22], 0x10016u);
    EXPECT_EQ(got.words[26], 0x1234u & 0x7FF);
    EXPECT_EQ(got.words[19], 0u);
    EXPECT_EQ(got.words[31], 0u);
    const float acc[4] = {1, 2, 3, 4};
    float acc_out[4];
    lib.set_acc(acc);
    lib.get_acc(acc_out);
    EXPECT_EQ(std::memcmp(acc, acc_out, 16), 0);
}

TEST_P(Vu1LibraryTest, ExecuteContinueAndStartAddresses) {
    // Pair 2 starts a ten-pair countdown loop in VI1.
    program({{IADDIU(2, 0, 7), NOP},
             {LNOP, NOP},
             {IADDIU(1, 0, 10), NOP},
             {ISUBIU(1, 1, 1), NOP},
             {LNOP, NOP},
             {IBNE(1, 0, -3), NOP},
             {LNOP, NOP},
             {LNOP, NOP | kE},
             {LNOP, NOP}});
    const uint32_t ran = lib.execute(0x10, 5);
    EXPECT_EQ(ran, 5u);
    EXPECT_EQ(lib.running(), 1);
    uint32_t total = ran;
    while (lib.running()) total += lib.continue_run(5);
    EXPECT_EQ(lib.continue_run(5), 0u);
    EXPECT_EQ(lib.running(), 0);
    EXPECT_EQ(lib.total_cycles(), total);
    VuIntRegs vi;
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[1], 0u);
    EXPECT_EQ(vi.words[2], 0u) << "started at pair 2";
    EXPECT_EQ(vi.words[29] & 0x100, 0u);

    vi.words[26] = 0;
    lib.set_regs(nullptr, &vi);
    lib.execute(0xFFFFFFFF, 1000);
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[2], 7u) << "resumed at the TPC set";
}

TEST_P(Vu1LibraryTest, TopAndItop) {
    lib.set_top(0x412, 0x7FF);
    program({{XTOP(1), NOP}, {XITOP(2), NOP | kE}, {LNOP, NOP}});
    lib.execute(0, 100);
    VuIntRegs vi;
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[1], 0x12u);
    EXPECT_EQ(vi.words[2], 0x3FFu);
}

TEST_P(Vu1LibraryTest, UnendingProgramIsForceStoppedByTheNextExecute) {
    program({{B(-1), NOP}, {LNOP, NOP}});
    EXPECT_EQ(lib.execute(0, 10000), 10000u);
    EXPECT_EQ(lib.running(), 1);
    program({{IADDIU(3, 0, 1), NOP | kE}, {LNOP, NOP}}, 0x100);
    testing::internal::CaptureStderr();
    lib.execute(0x100, 100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-vu] force-stopping the previous VU1 program, it ran for too long\n");
    EXPECT_EQ(lib.running(), 0);
    VuIntRegs vi;
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[3], 1u);
}

TEST_P(Vu1LibraryTest, ResetKeepsMicroAndTotalsButNotPackets) {
    program({{LNOP, NOP | kE}, {LNOP, NOP}});
    lib.execute(0, 100);
    const uint64_t total = lib.total_cycles();
    lib.reset();
    EXPECT_EQ(lib.total_cycles(), total);
    EXPECT_EQ(static_cast<const uint8_t*>(lib.micro())[4], NOP & 0xFF);
    EXPECT_EQ(lib.xgkick_count(), 0u);
    float vf[128];
    lib.get_regs(vf, nullptr);
    EXPECT_EQ(vf[3], 1.0f);
}

// GIF tags in data memory: a PACKED tag of two quadwords, then an EOP IMAGE tag of one quadword.
void write_packet(void* data, uint32_t at) {
    const uint32_t first[4] = {1, 1u << 28, 0, 0};  // NLOOP 1, PACKED, NREG 1
    const uint32_t last[4] = {0x8001, 2u << 26, 0, 0};  // NLOOP 1, EOP, IMAGE
    auto* mem = static_cast<uint8_t*>(data);
    std::memcpy(mem + at, first, 16);
    std::memset(mem + ((at + 16) & 0x3FFF), 0xAB, 16);
    std::memcpy(mem + ((at + 32) & 0x3FFF), last, 16);
    std::memset(mem + ((at + 48) & 0x3FFF), 0xCD, 16);
}

TEST_P(Vu1LibraryTest, XgkickDeliversThePacketUnderTheHostsControlWord) {
    write_packet(lib.data(), 0x100);
    program({{IADDIU(1, 0, 0x10), NOP}, {LNOP, NOP}, {XGKICK(1), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
    const uint32_t host_word = 0x1F80 | 0x6000;  // the caller's own: round toward zero
    _mm_setcsr(host_word);
    lib.execute(0, 1000);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(0x1F80);
    EXPECT_EQ(after, host_word);
    ASSERT_EQ(kicks.packets.size(), 1u);
    EXPECT_EQ(kicks.packets[0].size(), 64u);
    EXPECT_EQ(kicks.packets[0][16], 0xAB);
    EXPECT_EQ(kicks.packets[0][63], 0xCD);
    EXPECT_EQ(kicks.mxcsr[0] & 0xFFC0, host_word & 0xFFC0);
    EXPECT_EQ(lib.xgkick_count(), 1u);
    VuIntRegs vi;
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[29] & 0x1000, 0u) << "the transfer has finished";
}

TEST_P(Vu1LibraryTest, XgkickAcrossTheEndOfMemoryAndTwoKicks) {
    write_packet(lib.data(), 0x3FE0);
    write_packet(lib.data(), 0x200);
    program({{IADDIU(1, 0, 0x3FE), NOP},
             {IADDIU(2, 0, 0x20), NOP},
             {XGKICK(1), NOP},
             {XGKICK(2), NOP},  // completes the first at once
             {LNOP, NOP | kE},
             {LNOP, NOP}});
    lib.execute(0, 1000);
    ASSERT_EQ(kicks.packets.size(), 2u);
    EXPECT_EQ(kicks.packets[0][16], 0xAB);
    EXPECT_EQ(kicks.packets[0][63], 0xCD);
    EXPECT_EQ(kicks.packets[1].size(), 64u);
}

TEST_P(Vu1LibraryTest, TimedXgkickDeliversThePacketsOfImmediateOnes) {
    // The timed transfer sends a packet in pieces as cycles pass, finishing it at the next kick or the end.
    for (uint32_t timed : {0u, 1u}) {
        SCOPED_TRACE(timed ? "timed" : "immediate");
        ASSERT_EQ(lib.set_option(3, timed), 0);
        kicks.packets.clear();
        write_packet(lib.data(), 0x3FE0);
        write_packet(lib.data(), 0x200);
        program({{IADDIU(1, 0, 0x3FE), NOP},
                 {IADDIU(2, 0, 0x20), NOP},
                 {XGKICK(1), NOP},
                 {LNOP, NOP},
                 {XGKICK(2), NOP},
                 {LNOP, NOP | kE},
                 {LNOP, NOP}});
        lib.execute(0, 1000);
        EXPECT_EQ(lib.running(), 0);
        ASSERT_EQ(kicks.packets.size(), 2u);
        for (const auto& packet : kicks.packets) {
            ASSERT_EQ(packet.size(), 64u);
            EXPECT_EQ(packet[16], 0xAB);
            EXPECT_EQ(packet[63], 0xCD);
        }
    }
    ASSERT_EQ(lib.set_option(3, 0), 0);
}

TEST_P(Vu1LibraryTest, OversizedGifPacketIsDroppedWithOneReport) {
    // A chain of non-EOP tags filling the whole memory never ends: it is given up and said so once.
    auto* mem = static_cast<uint8_t*>(lib.data());
    const uint32_t chain[4] = {0, 1u << 28, 0, 0};
    for (uint32_t at = 0; at < 0x4000; at += 16) std::memcpy(mem + at, chain, 16);
    program({{XGKICK(0), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
    testing::internal::CaptureStderr();
    lib.execute(0, 100000);
    lib.execute(0, 100000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lib.running(), 0) << "bounded";
    EXPECT_TRUE(kicks.packets.empty());
    EXPECT_NE(err.find("[qor-vu] a GIF packet larger than VU1 data memory was dropped (1 so far)"), std::string::npos);
    EXPECT_NE(err.find("(2 so far)"), std::string::npos);
    // The next good packet still arrives whole.
    write_packet(lib.data(), 0);
    lib.execute(0, 1000);
    EXPECT_EQ(kicks.packets.size(), 1u);
}

TEST_P(Vu1LibraryTest, AProgramWrittenOverAnotherRunsAsWritten) {
    // Two programs at one address, each run twice: the cached one never runs for the other.
    for (int round = 0; round < 4; round++) {
        const uint32_t value = round % 2 ? 9 : 5;
        program({{IADDIU(1, 0, value), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
        lib.execute(0, 100);
        VuIntRegs vi;
        lib.get_regs(nullptr, &vi);
        EXPECT_EQ(vi.words[1], value) << "round " << round;
    }
    // A write into the middle of a program, through the end of micro memory and round to its start.
    program({{IADDIU(2, 0, 1), NOP}, {IADDIU(3, 0, 1), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}}, 0x3FF0);
    lib.execute(0x3FF0, 100);
    program({{IADDIU(3, 0, 4), NOP}}, 0x3FF8);
    lib.execute(0x3FF0, 100);
    VuIntRegs vi;
    lib.get_regs(nullptr, &vi);
    EXPECT_EQ(vi.words[3], 4u);
}

TEST_P(Vu1LibraryTest, AnOptionChangeRecompiles) {
    // Clamp mode 0 keeps infinity; mode 1 clamps it. The same program runs under each in turn.
    float vf[128] = {};
    vf[4] = std::bit_cast<float>(0x7F800000u);
    vf[8] = 10.0f;
    program({{LNOP, MULx(X, 3, 1, 2) | kE}, {LNOP, NOP}});
    for (uint32_t mode : {0u, 1u, 0u}) {
        ASSERT_EQ(lib.set_option(0, mode), 0);
        lib.set_regs(vf, nullptr);
        lib.execute(0, 1000);
        float out[128];
        lib.get_regs(out, nullptr);
        EXPECT_EQ(std::bit_cast<uint32_t>(out[12]), mode ? 0x7F7FFFFFu : 0x7F800000u) << "clamp mode " << mode;
    }
    ASSERT_EQ(lib.set_option(0, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Vu1LibraryTest, ::testing::ValuesIn(kEngines), engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, Vu1LibraryEngine, ::testing::ValuesIn(kEngines), engine_name);

// Seeded programs of arithmetic, moves, integer work, loads and stores, half of them in a counted loop, with a
// closing XGKICK, run
// on both engines from the same registers and data: registers, flags, data memory, TPC and the kicked bytes
// are equal. Every flag update is computed whole (flag option off) so that the flags compare too, and the
// full clamp mode makes results beyond the float range those of the interpreter, which has no infinities.
// Known difference: the recompiler sets no overflow or underflow flags (only its overflow option computes
// them, which the library keeps off), so those bits are not compared.
TEST(Vu1Library, RandomProgramsGiveTheInterpretersResultsOnTheRecompiler) {
    const Vu1Library& lib = library();
    ASSERT_EQ(lib.set_option(1, 0), 0);
    ASSERT_EQ(lib.set_option(0, 3), 0);
    struct Result {
        float vf[128];
        VuIntRegs vi;
        std::vector<uint8_t> data;
        std::vector<std::vector<uint8_t>> packets;
    };
    const auto run_on = [&lib](uint32_t engine, const std::vector<uint32_t>& words, uint32_t seed) {
        Kicks kicks;
        Result r{};
        EXPECT_EQ(lib.open_ex(engine, Kicks::take, reinterpret_cast<uint64_t>(&kicks)), 0);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        auto* data = static_cast<uint8_t*>(lib.data());
        for (uint32_t a = 0; a < 0x4000; a += 4) {
            const float f = value(rng);
            std::memcpy(data + a, &f, 4);
        }
        const uint32_t tag[4] = {0x8002, 1u << 28, 0xE, 0};  // PACKED, two loops of one register, EOP
        std::memcpy(data + 0x3000, tag, 16);
        float vf[128];
        for (float& f : vf) f = value(rng);
        VuIntRegs vi{};
        for (uint32_t n = 1; n < 16; n++) vi.words[n] = rng() & 0xFF;
        lib.set_regs(vf, &vi);
        lib.write_micro(0, words.data(), uint32_t(words.size() * 4));
        lib.execute(0, 100000);
        EXPECT_EQ(lib.running(), 0);
        lib.get_regs(r.vf, &r.vi);
        r.data.assign(data, data + 0x4000);
        r.packets = kicks.packets;
        lib.close();
        return r;
    };
    std::mt19937 rng(77);
    const auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    const uint32_t uppers[] = {40, 41, 42, 43, 44, 45, 47};  // ADD MADD MUL MAX SUB MSUB MINI
    int failures = 0;
    for (uint32_t seed = 0; seed < 100 && failures < 3; seed++) {
        std::vector<uint32_t> words;
        const uint32_t pairs = 6 + pick(40);
        // Half of them run their body as a counted loop (VI10, set well before the branch reads it).
        const bool loop = pick(2);
        if (loop) {
            words.push_back(IADDIU(10, 0, 1 + pick(3)));
            words.push_back(NOP);
        }
        for (uint32_t k = 0; k < pairs; k++) {
            const uint32_t dest = 1 + pick(15), fd = 1 + pick(15), fs = 1 + pick(31), ft = 1 + pick(31);
            const uint32_t upper_word = pick(4) ? upper(uppers[pick(7)], dest, fd, fs, ft) : NOP;
            uint32_t lower;
            switch (pick(6)) {
                case 0: lower = IADDIU(1 + pick(7), 1 + pick(7), pick(64)); break;
                case 1: lower = IADD(1 + pick(7), 1 + pick(7), 1 + pick(7)); break;
                case 2: lower = LQ(1 + pick(15), 16 + pick(16), 0, int(pick(0x300))); break;
                case 3: lower = SQ(1 + pick(15), 1 + pick(31), 0, int(pick(0x300))); break;
                case 4: lower = MOVE(1 + pick(15), 16 + pick(16), 1 + pick(31)); break;
                default: lower = LNOP; break;
            }
            words.push_back(lower);
            words.push_back(upper_word);
        }
        if (loop) {
            words.push_back(ISUBIU(10, 10, 1));
            words.push_back(NOP);
            words.push_back(LNOP);
            words.push_back(NOP);
            words.push_back(IBNE(10, 0, -int(pairs) - 3));
            words.push_back(NOP);
            words.push_back(LNOP);
            words.push_back(NOP);
        }
        words.push_back(IADDIU(12, 0, 0x300));
        words.push_back(NOP);
        words.push_back(XGKICK(12));
        words.push_back(NOP | kE);
        words.push_back(LNOP);
        words.push_back(NOP);
        const Result rec = run_on(kRecompiler, words, seed), interp = run_on(kInterp, words, seed);
        std::string diff;
        for (int i = 0; i < 128; i++)
            if (std::memcmp(&rec.vf[i], &interp.vf[i], 4)) diff += " VF" + std::to_string(i / 4) + "." + "xyzw"[i % 4];
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 18u, 26u})
            if (rec.vi.words[n] != interp.vi.words[n]) diff += " VI" + std::to_string(n);
        constexpr uint32_t kUnderOverStatus = 0x30C, kOverflowMac = 0xF000;
        if ((rec.vi.words[16] ^ interp.vi.words[16]) & ~kUnderOverStatus) diff += " status " + std::to_string(rec.vi.words[16]) + " " + std::to_string(interp.vi.words[16]);
        if ((rec.vi.words[17] ^ interp.vi.words[17]) & ~kOverflowMac) diff += " MAC " + std::to_string(rec.vi.words[17]) + " " + std::to_string(interp.vi.words[17]);
        if (rec.data != interp.data) diff += " data";
        if (rec.packets != interp.packets) diff += " packets";
        if (!diff.empty()) {
            failures++;
            ADD_FAILURE() << "program " << seed << " differs in" << diff;
        }
    }
    ASSERT_EQ(lib.set_option(0, 1), 0);
    ASSERT_EQ(lib.set_option(1, 1), 0);
}

// Takes every free page of [low, high) of this process's address space for as long as it lives.
class AddressSpaceFill {
public:
    AddressSpaceFill(uintptr_t low, uintptr_t high) {
        std::ifstream maps("/proc/self/maps");
        std::vector<std::pair<uintptr_t, uintptr_t>> used;
        for (std::string line; std::getline(maps, line);) {
            std::istringstream in(line);
            uintptr_t from = 0, to = 0;
            char dash = 0;
            in >> std::hex >> from >> dash >> to;
            used.emplace_back(from, to);
        }
        uintptr_t at = low;
        for (const auto& [from, to] : used) {
            if (to <= at) continue;
            if (from >= high) break;
            if (from > at) take(at, from);
            at = std::max(at, to);
        }
        if (at < high) take(at, high);
    }
    ~AddressSpaceFill() {
        for (const auto& [p, bytes] : taken_) munmap(p, bytes);
    }
    AddressSpaceFill(const AddressSpaceFill&) = delete;
    AddressSpaceFill& operator=(const AddressSpaceFill&) = delete;

private:
    void take(uintptr_t from, uintptr_t to) {
        void* p = mmap(reinterpret_cast<void*>(from), to - from, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != MAP_FAILED) taken_.emplace_back(p, to - from);
    }
    std::vector<std::pair<void*, size_t>> taken_;
};

// The alignment of a shared object's thread-local block (0 without one; ~0 for a file it cannot read).
uint64_t tls_alignment(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr eh;
    if (file.size() < sizeof eh) return ~0ull;
    std::memcpy(&eh, file.data(), sizeof eh);
    for (uint32_t i = 0; i < eh.e_phnum; i++) {
        Elf64_Phdr ph;
        const uint64_t at = eh.e_phoff + uint64_t(i) * eh.e_phentsize;
        if (at + sizeof ph > file.size()) return ~0ull;
        std::memcpy(&ph, file.data() + at, sizeof ph);
        if (ph.p_type == PT_TLS) return ph.p_align;
    }
    return 0;
}

TEST(Vu1Library, ItsThreadLocalBlockNeverStartsWhereTheLeakCheckerExpectsAHeader) {
    // Loaded at run time, the library's thread-local block is allocated on first use. The sanitizers' leak
    // checker reads a block that starts 16 bytes into a page as one with a header in front, takes its
    // bounds from that header and faults scanning them; a block aligned to 64 bytes never starts there.
    const uint64_t align = tls_alignment(QOR_VU_LIBRARY);
    ASSERT_NE(align, ~0ull);
    if (align) EXPECT_EQ(align % 64, 0u) << align;
}

TEST(Vu1Library, TheRecompilerIsRefusedWhenItsCodeCannotLieNearTheVuState) {
    const Vu1Library& lib = library();
    const auto near = reinterpret_cast<uintptr_t>(lib.data()) & ~uintptr_t(0xFFFF);
    constexpr uintptr_t kAround = 0x48000000;  // past the reach of a 32-bit displacement, and the cache's size
    {
        const AddressSpaceFill fill(near > kAround ? near - kAround : 0x10000, near + kAround);
        testing::internal::CaptureStderr();
        EXPECT_EQ(lib.open_ex(kRecompiler, nullptr, 0), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[qor-vu] the VU recompiler's code cache could not be placed within 1 GiB of the VU state; engine 0 is "
                  "refused\n");
        EXPECT_EQ(lib.engine(), -1);
        ASSERT_EQ(lib.open_ex(kInterp, nullptr, 0), 0) << "the interpreter needs no code cache";
        lib.close();
    }
    ASSERT_EQ(lib.open_ex(kRecompiler, nullptr, 0), 0);
    lib.close();
}

}  // namespace
