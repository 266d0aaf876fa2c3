/*
 * Calls the entries of the host function table directly and checks what they do to guest memory,
 * registers, timers and the scheduler. There are two ways in: named members such as read32, which
 * take the runtime first, and numbered slots, whose address is cast to NativeGuestFunction and
 * called with rdram first. A guest fault comes back as processor state in ctx, so the tests read
 * the cause, EPC and pc after the call, while a refused syscall or an unimplemented stub throws
 * std::runtime_error. Many tests preset a register or result to a value the entry must overwrite,
 * so that an entry that does nothing is noticed.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/module/generated_host_functions.h"
#include "runtime/module/host_function_table.h"
#include "runtime/sdk/handler_names.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

// The initializer of this variable runs before main, so the environment is registered before tests
// start. GoogleTest takes ownership of the object, and it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);

class HostTable : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Points at a table owned by the runtime's code, so there is nothing to free. The base
        // class SetUp has to run first.
        table = &host_function_table();
    }
    const HostFunctionTable* table = nullptr;
};

TEST_F(HostTable, BindingReachesTheModule) {
    ASSERT_TRUE(is_runtime_bound());
    // The loaded slot is the address of a pointer variable, so one dereference gives the binding
    // stored there.
    const auto* binding = static_cast<const RuntimeBinding*>(*loaded_runtime_slot());
    EXPECT_EQ(binding->runtime, runtime.get());
    EXPECT_EQ(binding->runtime_again, runtime.get());
    EXPECT_EQ(binding->functions, table);
    uint64_t header;
    std::memcpy(&header, table, 8);
    // The first 8 bytes are read as one little-endian number: the word at offset 0 is 1 and the
    // word at offset 4 is 0x610, or 1552. Changing either word of the table's start makes this
    // fail.
    EXPECT_EQ(header, 0x0000061000000001ull);
    for (uint32_t slot = 0; slot < kHostFunctionSlotCount; ++slot)
        EXPECT_NE(host_function_slot(table, slot), nullptr) << slot;
    // Different slot numbers may lead to one function, so a slot cannot be identified by its
    // address. The three comparisons here each pin down one such pair.
    EXPECT_EQ(host_function_slot(table, kHostSlot_sceDmaSend),
              host_function_slot(table, kHostSlot_sceDmaSend_67));
    EXPECT_EQ(host_function_slot(table, kHostSlotZeroResult20),
              host_function_slot(table, kHostSlot_sceCdSync));
    EXPECT_EQ(host_function_slot(table, kHostSlotOneResult37),
              host_function_slot(table, kHostSlot_sceSifIsAliveIop));
}

TEST_F(HostTable, MemoryEntriesReadAndWriteGuestMemory) {
    // 0x80200000, 0x20200000 and 0x00200000 reach the same guest memory, so the value is written
    // through one and read through the others. The order is little-endian: D4 is at offset 0 and
    // A1 at offset 3, hence 0xA1 for the byte and 0xC3D4 for the halfword.
    table->write32(runtime.get(), rdram, ctx, 0x80200000, 0xA1B2C3D4);
    EXPECT_EQ(table->read32(runtime.get(), rdram, ctx, 0x00200000), 0xA1B2C3D4u);
    EXPECT_EQ(table->read8(runtime.get(), rdram, ctx, 0x20200003), 0xA1u);
    EXPECT_EQ(table->read16(runtime.get(), rdram, ctx, 0x00200000), 0xC3D4u);
    // 0x70000008 and 0xF0000008 differ only in the top bit and must reach the same 8 bytes.
    table->write64(runtime.get(), rdram, ctx, 0x70000008, 0x0102030405060708ull);
    EXPECT_EQ(table->read64(runtime.get(), rdram, ctx, 0xF0000008), 0x0102030405060708ull);
    alignas(16) uint8_t quad[16];
    for (int i = 0; i < 16; ++i)
        quad[i] = static_cast<uint8_t>(0xF0 + i);
    // The 16 bytes F0 to FF are all different, so swapped halves or a reversed order would show in
    // the comparison.
    table->write128(runtime.get(), rdram, ctx, 0x00200010, quad);
    const __m128i v = table->read128(runtime.get(), rdram, ctx, 0x00200010);
    EXPECT_EQ(std::memcmp(&v, quad, 16), 0);
    EXPECT_EQ(ctx->cop0_cause, 0u); // no fault
}

TEST_F(HostTable, AFaultBecomesAGuestExceptionWithoutUnwinding) {
    struct Case {
        uint32_t address;
        bool store;
        unsigned width;
    };
    // The wider accesses fault by alignment: 0x00200002 is not a multiple of 4, 0x00200004 not of
    // 8, and 0x00200008 not of 16. A single byte cannot be misaligned, so width 1 uses the
    // addresses 0xD0000000 and 0xE0000000 instead.
    const Case cases[] = {{0x00200002, false, 4}, {0x00200004, false, 8},  {0x00200001, false, 2},
                          {0xD0000000, false, 1}, {0x00200008, false, 16}, {0x00200002, true, 4},
                          {0x00200004, true, 8},  {0xE0000000, true, 1},   {0x00200008, true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.address << " store " << c.store << " width " << c.width);
        // The previous case left EXL set, a cause, and pc at the exception vector, so each case
        // needs a fresh context before its own pc is set.
        reset_r5900_context(*ctx);
        ctx->pc = 0x100040;
        // Starts at 1 so that the 0 expected after a faulting load has to come from the entry.
        uint64_t got = 1;
        alignas(16) uint8_t quad[16] = {};
        if (!c.store) {
            switch (c.width) {
            case 1:
                got = table->read8(runtime.get(), rdram, ctx, c.address);
                break;
            case 2:
                got = table->read16(runtime.get(), rdram, ctx, c.address);
                break;
            case 4:
                got = table->read32(runtime.get(), rdram, ctx, c.address);
                break;
            case 8:
                got = table->read64(runtime.get(), rdram, ctx, c.address);
                break;
            default: {
                const __m128i v = table->read128(runtime.get(), rdram, ctx, c.address);
                got = _mm_cvtsi128_si64(v);
            }
            }
            EXPECT_EQ(got, 0u);
        } else {
            switch (c.width) {
            case 1:
                table->write8(runtime.get(), rdram, ctx, c.address, 1);
                break;
            case 4:
                table->write32(runtime.get(), rdram, ctx, c.address, 1);
                break;
            case 8:
                table->write64(runtime.get(), rdram, ctx, c.address, 1);
                break;
            default:
                table->write128(runtime.get(), rdram, ctx, c.address, quad);
                break;
            }
        }
        // Bits 2 to 6 of the cause hold the exception code: 4 for an address error on a load, 5 on
        // a store. A cause of 0x14, for example, gives 5.
        EXPECT_EQ((ctx->cop0_cause >> 2) & 0x1F, c.store ? 5u : 4u);
        EXPECT_EQ(ctx->cop0_epc, 0x100040u);
        EXPECT_EQ(ctx->pc, 0x80000080u);
        // Bit 1 of the status register is EXL, which is set when an exception is taken.
        EXPECT_NE(ctx->cop0_status & 2, 0u);
    }
}

TEST_F(HostTable, ModuleCodeThatFaultsKeepsRunning) {
    ctx->r[kRegA0].ud[0] = 0x200000;
    ctx->pc = 0x1000;
    // The fixture loads from a0 | 2, keeps the cause, clears EXL and stores 64 bits at a0 | 4.
    PS2Runtime::guestBranch(runtime.get(), rdram, ctx, kFixtureFaulting, 0x1000, 0x1008, kBranchDirectCall,
                            "jal");
    // With a0 = 0x200000 the load is at 0x200002 and the 64-bit store at 0x200004, both
    // misaligned. v1 keeps the first cause, code 4, while cop0_cause holds the second, code 5.
    // Seeing both proves that the module's code went on after its first fault.
    EXPECT_EQ(ctx->r[kRegV0].ud[0], 0u);
    EXPECT_EQ((ctx->r[kRegV1].uw[0] >> 2) & 0x1F, 4u);
    EXPECT_EQ((ctx->cop0_cause >> 2) & 0x1F, 5u);
    EXPECT_EQ(ctx->pc, 0x80000080u);
    EXPECT_EQ(get32(0x200004), 0u); // the faulting store changed nothing
}

TEST_F(HostTable, ExceptionAndContextEntries) {
    ctx->pc = 0x100020;
    ctx->in_delay_slot = 1;
    ctx->delay_slot_branch = 0x10001C;
    // In a delay slot EPC must name the branch, 0x10001C, and not the instruction at 0x100020, so
    // that a return runs the branch again. Bit 31 of the cause records this, and code 9,
    // breakpoint, gives 0x24 in the low bits. The entry needs only ctx here, so the other
    // arguments are null.
    table->break_exception(nullptr, nullptr, ctx);
    EXPECT_EQ(ctx->cop0_cause, (9u << 2) | 0x80000000u);
    EXPECT_EQ(ctx->cop0_epc, 0x10001Cu);
    EXPECT_EQ(ctx->in_delay_slot, 0);

    reset_r5900_context(*ctx);
    ctx->pc = 0x100020;
    ctx->cop0_status |= 1u << 22; // BEV
    // With BEV set, the exception goes to the vector at 0xBFC00200 instead of 0x80000080. Code 12
    // is arithmetic overflow.
    table->raise_exception(nullptr, ctx, 12);
    EXPECT_EQ((ctx->cop0_cause >> 2) & 0x1F, 12u);
    EXPECT_EQ(ctx->pc, 0xBFC00200u);

    std::memset(ctx->cleared_by_host, 0xFF, 8);
    ctx->in_delay_slot = 7;
    table->clear_context(nullptr, ctx);
    for (uint8_t b : ctx->cleared_by_host)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(ctx->in_delay_slot, 7); // only those 8 bytes

    // Emptied first so that the formatted text holds just the one address recorded next.
    clear_dispatch_history();
    table->record_dispatch(nullptr, 0x123450);
    EXPECT_EQ(format_dispatch_history(), "0x123450");
}

TEST_F(HostTable, TheBootContextHasTheConsolesFpuControlValues) {
    // Filled with ones so that a control register the reset leaves alone would show up as
    // 0xFFFFFFFF.
    std::memset(ctx, 0xFF, sizeof *ctx);
    reset_r5900_context(*ctx);
    EXPECT_EQ(ctx->fcr0, 0x2E30u);
    EXPECT_EQ(ctx->fcr31, 0x01000001u); // round toward zero, flags clear
}

TEST_F(HostTable, TimerEntryAppliesTheReportedCycles) {
    table->write32(runtime.get(), rdram, ctx, 0x10000020, 4);     // T0 COMP
    table->write32(runtime.get(), rdram, ctx, 0x10000010, 0x180); // CUE, CMPE
    // Eight cycles make four counts on this timer, so the counter lands exactly on COMP = 4 and
    // the entry returns 1. The pending cycles must then be back at 0, or the next call would count
    // them again.
    runtime->startBlock().timer_cycles = 8;
    EXPECT_EQ(table->advance_timers(runtime.get()), 1u);
    EXPECT_EQ(runtime->startBlock().timer_cycles, 0u);
    EXPECT_EQ(table->read32(runtime.get(), rdram, ctx, 0x10000000), 4u);
    EXPECT_FALSE(table->checkpoint(runtime.get())); // no scheduler yet
}

TEST_F(HostTable, SyscallTrapRefusesDelaySlotsAndReportsUnknownNumbers) {
    ctx->in_delay_slot = 1;
    try {
        // Unlike a memory fault, this refusal leaves the entry as a C++ exception, so the test has
        // to catch it.
        table->syscall(runtime.get(), rdram, ctx, 0x3C);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Attempted to execute a syscall inside a branch delay slot! This breaks the atomic "
                     "basic block model and is structurally unsupported by the emulator.");
    }
    ctx->in_delay_slot = 0;
    ctx->r[kRegV1].ud[0] = 0x66;
    // A nonzero v0 shows that the unknown syscall really writes its result of 0. The "hits=1"
    // below expects this to be the first call counted for number 0x66.
    ctx->r[kRegV0].ud[0] = 5;
    testing::internal::CaptureStderr();
    table->syscall(runtime.get(), rdram, ctx, 0); // the number comes from v1
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Chosen=0x66"), std::string::npos) << err;
    EXPECT_NE(err.find("  -> Unknown syscallId=0x66 hits=1\n"), std::string::npos) << err;
    EXPECT_EQ(ctx->r[kRegV0].ud[0], 0u);
}

// The slots of the list whose handler is pending, with their names.
std::vector<std::pair<uint32_t, std::string>> pending_slots() {
    std::vector<std::pair<uint32_t, std::string>> out;
    std::ifstream in(QOR_HOST_FUNCTIONS_LIST);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        uint32_t slot;
        std::string group, name, handler;
        // A line must have four fields, slot, group, name and handler; comments and shorter lines
        // are passed over. If the list cannot be opened the result is empty, and the tests built
        // on it skip instead of failing.
        if (line.empty() || line[0] == '#' || !(f >> slot >> group >> name >> handler)) continue;
        if (handler == "pending") out.emplace_back(slot, name);
    }
    return out;
}

// The first pending slot whose name the runtime binds to no handler either, or 0 when there is none.
uint32_t first_unbound_slot(std::string& name) {
    for (const auto& [slot, n] : pending_slots()) {
        if (resolve_hle_handler(n).stub) {
            // The name is written only when a slot is found. Since 0 means none, the caller must
            // test the return value before using either.
            name = n;
            return slot;
        }
    }
    return 0;
}

TEST_F(HostTable, PendingSlotsReportThemselvesAsUnimplemented) {
    std::string name;
    const uint32_t slot = first_unbound_slot(name);
    if (slot == 0) GTEST_SKIP() << "every generated slot has its handler";
    auto handler = reinterpret_cast<NativeGuestFunction>(host_function_slot(table, slot));
    testing::internal::CaptureStderr();
    // The first eight calls throw. The two after the loop return normally, with -1 in v0, and the
    // notice about suppressed calls must be the last thing on stderr. The numbers assume that this
    // stub has not been called before.
    for (int call = 1; call <= 8; ++call) {
        try {
            handler(rdram, ctx, runtime.get());
            ADD_FAILURE() << "call " << call << " did not throw";
        } catch (const std::runtime_error& e) {
            // One side is a std::string, so this compares the text and not the pointers.
            EXPECT_EQ(e.what(), "Unimplemented PS2 stub called: " + name);
        }
    }
    handler(rdram, ctx, runtime.get());
    EXPECT_EQ(ctx->r[kRegV0].sd[0], -1);
    handler(rdram, ctx, runtime.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: Unimplemented PS2 stub called. name=" + name + " PC=0x"), std::string::npos);
    EXPECT_TRUE(err.ends_with("\nWarning: Further calls to PS2 stub '" + name +
                              "' are suppressed after 8 warnings\n"))
        << err;
}

// A game calls the SIF RPC functions by the SDK's names, which have slots of their own: a slot without a
// handler of its own runs the one the runtime binds to its name.
TEST_F(HostTable, APendingSlotRunsTheHandlerBoundToItsName) {
    const auto pending = pending_slots();
    const auto it = std::find_if(pending.begin(), pending.end(),
                                 [](const auto& p) { return p.second == "sceSifCheckStatRpc"; });
    if (it == pending.end()) GTEST_SKIP() << "sceSifCheckStatRpc has a handler of its own in the list";
    ASSERT_FALSE(resolve_hle_handler("sceSifCheckStatRpc").stub);
    auto handler = reinterpret_cast<NativeGuestFunction>(host_function_slot(table, it->first));
    ctx->r[kRegA0].ud[0] = 0x00200000; // a client the runtime has not seen: not busy
    // 77 must be replaced by the handler's 0. Together with the empty stderr this separates the
    // real handler from an unimplemented stub, which warns and throws on its first calls.
    ctx->r[kRegV0].ud[0] = 77;
    ctx->r[kRegRa].ud[0] = 0x00100010;
    ctx->pc = 0x00100100;
    testing::internal::CaptureStderr();
    handler(rdram, ctx, runtime.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ctx->r[kRegV0].sd[0], 0);
}

TEST_F(HostTable, SharedStubsSetTheirResult) {
    auto zero = reinterpret_cast<NativeGuestFunction>(host_function_slot(table, kHostSlotZeroResult34));
    // v0 is 128 bits wide. The upper half is made nonzero to check that the stub clears the whole
    // register and not only the low 64 bits.
    ctx->r[kRegV0].ud[1] = 9;
    zero(rdram, ctx, runtime.get());
    EXPECT_EQ(ctx->r[kRegV0].ud[0], 0u);
    EXPECT_EQ(ctx->r[kRegV0].ud[1], 0u);
}

} // namespace

namespace {

TEST_F(HostTable, WriteThatCompletesATransferRaisesItsDmacInterrupt) {
    EeScheduler* k = runtime->eeScheduler();
    ASSERT_NE(k, nullptr);
    // addHandler gives a positive number on success. The handler is registered for DMAC channel 9,
    // the toSPR channel programmed below, and must be in place before the transfer ends.
    ASSERT_GT(k->addHandler(EeHandlerRow::Dmac, 9, kFixtureCallee, -1, 0x1234, 0, 0), 0);
    table->write32(runtime.get(), rdram, ctx, 0x1000D410, 0x100000); // toSPR MADR
    table->write32(runtime.get(), rdram, ctx, 0x1000D420, 0);        // nothing to move
    EXPECT_EQ(k->queuedCallbacks(), 0u);
    // 0x100 is the start bit. The address and the zero count have to be written first, because the
    // channel completes within this very write. The interrupt is then queued as a callback in the
    // scheduler and is no fault in ctx.
    table->write32(runtime.get(), rdram, ctx, 0x1000D400, 0x100); // the start completes the channel
    EXPECT_EQ(k->queuedCallbacks(), 1u);                          // before the entry returned
    EXPECT_EQ(ctx->cop0_cause, 0u);
}

// With room for one entry less than needed the fill returns 0 and leaves the first entry null,
// instead of filling as many as fit.
TEST_F(HostTable, GeneratedEntriesNeedRoomForAll) {
    NativeGuestFunction few[kGeneratedHostFunctionCount - 1] = {};
    EXPECT_EQ(fill_generated_host_functions(few, kGeneratedHostFunctionCount - 1), 0u);
    EXPECT_EQ(few[0], nullptr);
}

} // namespace
