/*
 * Runs the thread, IOP and state traces against a fixed machine state and compares what they write
 * to stderr and to the dump file. FakeSource supplies the state through the TraceSource interface,
 * and the test sets the environment switches before the first trace call because they are read
 * once. The traces remember earlier calls, so the blanks must be fed in rising order and the check
 * at blank 120 depends on the sixty before it.
 */
#include "host/diag/guest_ram_hash.h"
#include "tests/support/test_folder.h"
#include "host/diag/traces.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace qor_host;

namespace {

struct FakeSource : TraceSource {
    // Full size, as the state trace hashes and dumps the whole of guest RAM.
    std::vector<uint8_t> ram = std::vector<uint8_t>(kGuestRamBytes, 0);
    IopTraceStatus iop;
    bool iop_readable = true;
    EeKernelSnapshot kernel_snapshot() override {
        EeKernelSnapshot s;
        s.currentThread = 1;
        EeKernelSnapshot::Thread t{};
        t.id = 1;
        t.state = 0;
        t.initialPriority = 1;
        t.currentPriority = 2;
        t.pc = 0x100008;
        t.ra = 0x100100;
        t.entry = 0x100000;
        t.waitKind = 1;
        t.waitObject = 3;
        t.wakeupCount = 4;
        t.stack = 0x80000;
        t.stackSize = 0x4000;
        t.threadGp = 0x200000;
        s.threads.push_back(t);
        // The second thread is a copy of the first with a state number that has no name, which the
        // trace must print as "?".
        t.id = 2;
        t.state = 9;
        s.threads.push_back(t);
        s.semaphores.push_back({3, 0, 1, 1});
        return s;
    }
    IopTraceStatus iop_status() override { return iop; }
    // Fills the buffer with 0, 1, 2 and so on whatever the address, so the dump's words can be
    // worked out in advance.
    bool iop_read(uint32_t, void* out, uint32_t bytes) override {
        if (!iop_readable) return false;
        auto* p = static_cast<uint8_t*>(out);
        for (uint32_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(i);
        return true;
    }
    const uint8_t* rdram() override { return ram.data(); }
    uint64_t ee_cycles() override { return 4'915'299; }
};

TEST(Traces, ServiceFieldText) {
    std::vector<IopTraceStatus::Field> fields = {
        {"calls", 0, false}, {"last", 0x1F, true}, {"count", 12, false}};
    // Fields with the value 0 are left out, and the flag selects hexadecimal: 0x1F prints as
    // last=0x1F and 12 as count=12.
    EXPECT_EQ(service_field_text(fields), " last=0x1F count=12");
    EXPECT_EQ(service_field_text({{"zero", 0, true}}), "");
    const std::string cut = service_field_text({{std::string(200, 'n'), 5, true}});
    // The text is held to 96 characters by shortening the name, not the value: the 200-letter name
    // is cut and the closing 5 remains.
    EXPECT_EQ(cut.size(), 96u);
    EXPECT_EQ(cut.back(), '5');
}

// The switches are read once per process, so every trace is checked in one run.
TEST(Traces, LinesEverySixtyBlanksAndTheStateLine) {
    ::setenv("QOR_TRACE_THREADS", "1", 1);
    ::setenv("QOR_TRACE_IOP", "1", 1);
    ::setenv("QOR_TRACE_STATE", "0x10", 1);
    ::setenv("QOR_IOP_DUMP", "0x1000", 1);
    const auto dir = fresh_test_dir("state");
    const std::string dump = (dir / "ram.bin").string();
    ::setenv("QOR_STATE_DUMP", dump.c_str(), 1);
    ::setenv("QOR_STATE_DUMP_AT", "48", 1);
    // The interval accepts hexadecimal, so 0x10 means a state line at blanks 16, 32 and 48 in the
    // loop below.
    EXPECT_EQ(trace_state_interval(), 16u);
    EXPECT_TRUE(frame_counters_wanted());

    FakeSource source;
    source.iop.cycles = 1000;
    source.iop.instructions = 500;
    source.iop.modules = 3;
    source.iop.services.push_back({"mcserv", 1, true, {{"calls", 0, false}}});
    testing::internal::CaptureStderr();
    for (uint64_t blank = 1; blank <= 60; ++blank) {
        trace_threads(source, blank);
        trace_iop(source, blank);
        trace_state(source, blank);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The thread and IOP reports come at blank 60. Only the start of the second thread's line is
    // matched, as its other values repeat the first's.
    EXPECT_NE(
        err.find(
            "[qor-threads] vsync 60 running=1 threads=2\n"
            "[qor-threads]   t1 run prio 1/2 pc=0x00100008 ra=0x00100100 entry=0x00100000 wait=1/3 susp=0 "
            "wake=4 stack=0x00080000+0x4000 gp=0x00200000\n"
            "[qor-threads]   t2 ? prio"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("[qor-threads]   sema 3 count=0 max=1 waiters=1\n"), std::string::npos);
    // The first report counts its differences from zero, hence +1000 and +500. With no earlier
    // report to measure from, dt and the rate are 0.
    EXPECT_NE(
        err.find("[qor-iop] vsync 60 cycles=1000 (+1000) instructions=500 (+500) dt=0.00s instrPerSecond=0 "
                 "modules=3 threads=0 rpcServers=0\n[qor-iop]   service mcserv       active=1 sids=1\n"),
        std::string::npos)
        << err;
    // The bytes 00 01 02 03 read as a little-endian word give 0x03020100.
    EXPECT_NE(err.find("[qor-iop-dump] 0x00001000: 0x03020100 0x07060504 0x0B0A0908 0x0F0E0D0C\n"),
              std::string::npos);
    EXPECT_NE(err.find("[qor] state: hashing guest RAM costs "), std::string::npos);
    const std::string hash_line =
        "[qor] state blank=16 eeCycle=4915299 iopCycles=1000 iopInstructions=500 ramHash=";
    EXPECT_NE(err.find(hash_line), std::string::npos);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx\n",
                  static_cast<unsigned long long>(guest_ram_hash(source.ram.data())));
    // The hash is computed here from the same RAM, so the check does not depend on a stored value.
    EXPECT_NE(err.find(hash_line + hex), std::string::npos);
    EXPECT_EQ(err.find("blank=17"), std::string::npos);
    EXPECT_NE(err.find("[qor] state: dump " + dump + " at blank 48 (33554432 bytes)\n"), std::string::npos);
    // 33554432 bytes is 32 MiB, all of guest RAM.
    EXPECT_EQ(std::filesystem::file_size(dump), 33'554'432u);
    // The dump comes once, after the first IOP lines.
    testing::internal::CaptureStderr();
    trace_iop(source, 120);
    const std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ(second.find("[qor-iop-dump]"), std::string::npos);
    // The counters have not moved since blank 60, so both differences must be 0.
    EXPECT_NE(second.find(" (+0) instructions=500 (+0) dt="), std::string::npos) << second;
}

} // namespace
