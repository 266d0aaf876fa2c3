// The game module's translated IOP code through the runtime: its descriptor checked and installed, its run
// given a view of the runtime's IOP memory and the host's stores.
#include "runtime/iop_link/runtime_iop_bridge.h"

#include "iop/emulator/iop_native.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/iop_native.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kResult = 0x1F0000;
// The pair loads t0 with 0x1F0000, which is kResult, and stores v0 there. The test searches IOP
// memory for these two words.
constexpr uint32_t kLuiT0 = 0x3C08001F, kSwV0 = 0xAD020000;

// The routine below is called through a plain function pointer, so it shares its load address and
// run count with the test through globals.
uint32_t g_base = 0;
uint32_t g_runs = 0;
uint32_t g_entry = 0;

// The hand translation of native_sum's routine, in the form a game module exports.
uint32_t run_sum_down(void* cpu, IopMemoryView* view, uint32_t budget) {
    auto& ctx = *static_cast<kiro::iop::IopContext*>(cpu);
    const uint32_t n = ctx.gpr[kiro::iop::reg::a0];
    // One instruction before the loop, four per pass and two for the store: n = 10 gives 43.
    const uint32_t count = 1 + 4 * n + 2;
    // All refusals come before the first change to a register or to memory, so returning 0 leaves
    // the state as it was.
    if (ctx.pc != g_base || n == 0 || count > budget || !view->ram) return 0;
    ++g_runs;
    ctx.gpr[kiro::iop::reg::v0] = n * (n + 1) / 2;
    // The registers are left as the loop would leave them: the counter run down to 0 and t0
    // holding the result's address.
    ctx.gpr[kiro::iop::reg::a0] = 0;
    ctx.gpr[8] = kResult;
    view->stores->store32(view->memory, kResult, ctx.gpr[kiro::iop::reg::v0]);
    // Seven of the routine's nine words are done here, so execution resumes at byte 28 of 36.
    ctx.pc = g_base + 7 * 4;
    return count;
}

class IopNativeLink : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path module = fs::path(QOR_IOP_GUEST_DIR) / "native_sum.irx";
        if (!fs::exists(module)) GTEST_SKIP() << "no IOP guest modules built";
        folder_ = std::make_unique<qor_test::TempDir>("qor-iopnative");
        fs::copy_file(module, *folder_ / "NATIVE_SUM.IRX");
        saved_ = runtime_paths();
        RuntimePaths paths = saved_;
        paths.hostRoot = folder_->path();
        runtime_apply_string6(paths);
        unsetenv("QOR_IOP_THREAD");
    }
    void TearDown() override {
        install_iop_native(nullptr);
        // No folder means SetUp skipped before it saved the paths, so there is nothing to restore.
        if (!folder_) return;
        runtime_apply_string6(saved_);
        folder_.reset();
    }
    std::unique_ptr<PS2Runtime> start() {
        auto runtime = std::make_unique<PS2Runtime>();
        runtime->setHostOwnsWindow(true);
        EXPECT_TRUE(runtime->initialize());
        return runtime;
    }

private:
    std::unique_ptr<qor_test::TempDir> folder_;
    RuntimePaths saved_;
};

TEST_F(IopNativeLink, TheModulesDescriptorRunsItsCodeOnTheRuntimesIop) {
    // Where the routine lands and the hash of its code, as the translator records them.
    g_base = 0; // a repeated run starts afresh
    g_runs = 0;
    uint64_t hash = 0;
    {
        auto first = start();
        ASSERT_GT(first->iop().iopLoadModule("host0:NATIVE_SUM.IRX", nullptr, 0).id, 0);
        std::vector<uint8_t> ram(0x20000);
        ASSERT_TRUE(first->iop().iopReadMemory(0, ram.data(), ram.size()));
        // The scan stops at the first match because g_base is then non-zero. The lui is word 5 of
        // the routine, after one setup word and four loop words, hence the step back of 20 bytes.
        for (uint32_t a = 0x10000; a + 8 <= ram.size() && !g_base; a += 4) {
            uint32_t w[2];
            std::memcpy(w, &ram[a], 8);
            if (w[0] == kLuiT0 && w[1] == kSwV0) g_base = a - 5 * 4;
        }
        ASSERT_NE(g_base, 0u);
        hash = kiro::iop::iop_native_code_hash(&ram[g_base], 36);
    }
    g_entry = g_base;
    static IopNativeDescriptor descriptor; // installed for the rest of the process
    // Assigned apart from the declaration, because a static's initialiser runs once and a repeated
    // run needs its own base and hash.
    descriptor = IopNativeDescriptor{kIopNativeDescriptorSize, kIopNativeRamSize, "native_sum", g_base, 36,
                                         hash, &g_entry, 1, 0, &run_sum_down, nullptr, nullptr};
    std::string error;
    // No separate install call follows, yet the next line expects a bound descriptor: a successful
    // check also installs it.
    ASSERT_TRUE(check_iop_native_descriptor(&descriptor, error)) << error;
    ASSERT_NE(kiro::iop::iop_native_descriptor_bound(), nullptr);

    auto runtime = start();
    testing::internal::CaptureStderr();
    ASSERT_GT(runtime->iop().iopLoadModule("host0:NATIVE_SUM.IRX", nullptr, 0).id, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[kiroIOP] [qor-iop] native module native_sum active (1 entry points)"), std::string::npos)
        << err;
    // Interpreted code would also produce 55, so the run count is what proves that the translation
    // did the work.
    EXPECT_EQ(g_runs, 1u);
    uint32_t sum = 0;
    ASSERT_TRUE(runtime->iop().iopReadMemory(kResult, &sum, 4));
    EXPECT_EQ(sum, 55u);
}

} // namespace
