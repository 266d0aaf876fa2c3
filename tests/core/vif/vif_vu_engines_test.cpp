// A VU1 transform-and-kick program loaded and fed through VIF1 (MPG, UNPACK, MSCAL) and run by the VU
// glue, against the same program and data in the VU1 library on both of its engines: the same VU memory
// and the same kicked packet.
#include "tests/core/vif/vif_machine.h"

#include "tests/core/vu/vu_encode.h"
#include "tests/vubridge/vu1_library.h"

#include <bit>
#include <utility>

namespace {

using namespace vif_test;
namespace enc = vu_encode;

std::vector<u8> g_glue_kick;
std::vector<u8> g_lib_kick;

// Doubles eight vertices after a GIF tag, then kicks tag and vertices as one packet.
std::vector<u32> program() {
    using enc::ADD, enc::IADDIU, enc::IBNE, enc::ISUBIU, enc::LNOP, enc::LQ, enc::SQ, enc::XGKICK, enc::XYZW;
    constexpr u32 nop = enc::NOP;
    const std::vector<std::pair<u32, u32>> pairs = {
        {IADDIU(1, 0, 8), nop},     {IADDIU(2, 0, 1), nop},   {LQ(XYZW, 1, 2, 0), nop},
        {LNOP, ADD(XYZW, 2, 1, 1)}, {SQ(XYZW, 2, 2, 0), nop}, {ISUBIU(1, 1, 1), nop},
        {IADDIU(2, 2, 1), nop},     {IBNE(1, 0, -6), nop},    {LNOP, nop},
        {XGKICK(0), nop},           {LNOP, nop | enc::kE},    {LNOP, nop},
    };
    std::vector<u32> w;
    for (auto [lower, upper] : pairs) w.push_back(lower), w.push_back(upper);
    return w;
}

std::vector<u32> data() {
    std::vector<u32> d = {8 | 1u << 15, 1u << 28, 0xE, 0}; // NLOOP 8, EOP, PACKED, one register
    for (u32 i = 0; i < 32; i++) d.push_back(std::bit_cast<u32>(static_cast<float>(i) * 0.5f - 3.0f));
    return d;
}

class VifVuEngines : public VifMachine {
protected:
    void SetUp() override {
        VifMachine::SetUp();
        g_glue_kick.clear();
        qor::vu::VuSetPath1Sink([](const u8* p, u32 n) { g_glue_kick.insert(g_glue_kick.end(), p, p + n); });
    }
    void TearDown() override {
        qor::vu::VuSetPath1Sink(nullptr);
        qor::vu::VuSelectBackEnds(false, false);
    }
    // The program loaded, its vertices unpacked and the program started through VIF1 on the glue's VU1.
    void run_on_glue(bool recompiler) {
        ASSERT_TRUE(qor::vu::VuSelectBackEnds(false, recompiler));
        ASSERT_TRUE(EeMachineReset(false));
        VtlbWrite32(DmacReg::D_CTRL, 1);
        g_glue_kick.clear();
        const std::vector<u32> prog = program(), vertices = data();
        Stream st;
        st << MPG(0, static_cast<u32>(prog.size() / 2));
        st.add(prog) << STCYCL(1, 1) << UNPACK(12, false, false, 9, 0);
        st.add(vertices) << MSCAL(0) << NOP;
        feed(1, st.w, 1 << 20);
        qor::vu::vu1WaitFinish(false);
        ASSERT_FALSE(qor::vu::Vu1Running());
    }
};

// The glue on each of its back ends.
class VifVuGlueEngines : public VifVuEngines, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(BackEnds, VifVuGlueEngines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Recompiler" : "Interpreter"; });

TEST_F(VifVuEngines, TheGluesTwoBackEndsLeaveTheSameRegistersMemoryAndPacket) {
    struct Outcome {
        std::vector<u8> vf, vi, mem, kick;
    } o[2];
    for (bool rec : {false, true}) {
        SCOPED_TRACE(rec);
        run_on_glue(rec);
        const qor::vu::VuState& r = qor::vu::vu1Regs;
        Outcome& out = o[rec];
        out.vf.assign(reinterpret_cast<const u8*>(r.VF), reinterpret_cast<const u8*>(r.VF) + sizeof(r.VF));
        // The integer registers; the flags follow the flag options, which differ between the back ends.
        for (u32 i = 0; i < 16; i++) {
            out.vi.push_back(static_cast<u8>(r.VI[i].u[0]));
            out.vi.push_back(static_cast<u8>(r.VI[i].u[0] >> 8));
        }
        out.mem.assign(vu_data(1), vu_data(1) + 0x4000);
        out.kick = g_glue_kick;
    }
    EXPECT_EQ(o[0].vf, o[1].vf);
    EXPECT_EQ(o[0].vi, o[1].vi);
    EXPECT_EQ(o[0].mem, o[1].mem);
    EXPECT_EQ(o[0].kick, o[1].kick);
    EXPECT_EQ(o[1].kick.size(), 9u * 16);
}

TEST_P(VifVuGlueEngines, ATransformAndKickRunsAsInTheVu1Library) {
    const std::vector<u32> prog = program(), vertices = data();
    run_on_glue(GetParam());
    const std::vector<u8> glue_mem(vu_data(1), vu_data(1) + 9 * 16);
    ASSERT_EQ(g_glue_kick.size(), 9u * 16);
    EXPECT_EQ(std::memcmp(g_glue_kick.data(), glue_mem.data(), 9 * 16), 0);
    const float first = std::bit_cast<float>(reinterpret_cast<const u32*>(glue_mem.data())[4]);
    EXPECT_EQ(first, -6.0f) << "the first vertex doubled";

    vu1_test::Vu1Library lib;
    const std::string err = vu1_test::load_vu1_library(lib, QOR_VU_LIBRARY);
    ASSERT_TRUE(err.empty()) << err;
    for (u32 engine : {kVu1EngineRecompiler, kVu1EngineInterpreter}) {
        SCOPED_TRACE(engine);
        g_lib_kick.clear();
        ASSERT_EQ(lib.open_ex(engine, [](uint64_t, const void* p, uint32_t n) {
            const u8* b = static_cast<const u8*>(p);
            g_lib_kick.insert(g_lib_kick.end(), b, b + n);
        }, 0), 0);
        lib.write_micro(0, prog.data(), static_cast<u32>(prog.size() * 4));
        std::memcpy(lib.data(), vertices.data(), vertices.size() * 4);
        lib.execute(0, 100000);
        for (int i = 0; i < 100 && lib.running(); i++) lib.continue_run(100000);
        EXPECT_EQ(std::memcmp(lib.data(), glue_mem.data(), glue_mem.size()), 0);
        EXPECT_TRUE(g_lib_kick == g_glue_kick);
        lib.close();
    }
}

} // namespace
