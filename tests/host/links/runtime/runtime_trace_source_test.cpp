// The IOP trace and dump of a real runtime: its counters, services and RAM, as the log shows them.
#include "host/links/runtime/runtime_trace_source.h"

#include "runtime/iop_link/runtime_iop_bridge.h"
#include "tests/runtime/runtime_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The variable exists only so that the registration runs before main. GoogleTest then owns the
// environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);

class RuntimeTraces : public RuntimeTest {};

TEST_F(RuntimeTraces, TheIopLineAndDumpShowTheRuntimesIop) {
    ::setenv("QOR_TRACE_IOP", "1", 1);
    ::setenv("QOR_IOP_DUMP", "0x1F0000", 1);
    qor_runtime::RuntimeIopBridge& iop = runtime->iop();
    ASSERT_GT(iop.iopLoadModule("rom0:MCSERV", nullptr, 0).id, 0);
    // Four different words, one of them zero, show both the order and the padding to eight digits
    // in the dump line.
    const uint32_t words[4] = {0x11223344, 0, 0xCAFEF00D, 7};
    ASSERT_TRUE(iop.iopWriteMemory(0x1F0000, words, sizeof words));
    iop.runIop(80000);

    // The IOP doesn't run between this reading and the status below, so the two cycle counts must
    // be equal, not just close.
    kiro::iop::IopStatusRecord record;
    runtime_iop_read_status(*runtime, record);
    qor_host::RuntimeTraceSource source(runtime.get());
    const qor_host::IopTraceStatus status = source.iop_status();
    EXPECT_EQ(status.cycles, record.iopCycles);
    EXPECT_GE(status.cycles, 10000u);
    EXPECT_EQ(status.services.size(), record.services.size());
    ASSERT_FALSE(status.services.empty());

    testing::internal::CaptureStderr();
    qor_host::trace_iop(source, 59); // not a multiple of 60: nothing
    qor_host::trace_iop(source, 60);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("vsync 59"), std::string::npos);
    const std::string cycles = std::to_string(status.cycles);
    // This is the first line printed, with no earlier one to measure from: the increase equals the
    // whole count, and the elapsed time and the rate are zero.
    EXPECT_NE(err.find("[qor-iop] vsync 60 cycles=" + cycles + " (+" + cycles + ")"), std::string::npos) << err;
    EXPECT_NE(err.find("dt=0.00s instrPerSecond=0 modules=0"), std::string::npos) << err;
    EXPECT_NE(err.find("[qor-iop]   service "), std::string::npos) << err;
    EXPECT_NE(err.find("[qor-iop-dump] 0x001F0000: 0x11223344 0x00000000 0xCAFEF00D 0x00000007\n"), std::string::npos)
        << err;
}

} // namespace
