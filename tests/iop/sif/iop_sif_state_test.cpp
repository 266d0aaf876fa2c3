/*
 * Tests how the SIF layer carries DMA transfers, commands and RPC calls between IOP memory and a
 * test host that plays the EE side. The host owns the EE memory and records the commands it
 * receives; words that nothing has written read 0xEEEEEEEE, which is how the tests recognise an
 * untouched destination. The first two tests call the sifman and sifcmd exports directly. The
 * third loads a guest module and calls its RPC server from the EE side, and the last one goes the
 * other way, from an IOP client to a server on the EE side.
 */
#include "tests/iop/ee_side_host.h"
#include "tests/iop/iop_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace kiro::iop;
using namespace kiro::iop::testing;

namespace {

struct SifFixture {
    // Declared before the emulator, which is created with it: members are built in this order and
    // destroyed in reverse, so the host outlives the emulator.
    EeSideHost host;
    std::unique_ptr<detail::IopEmulator> emulator = detail::IopEmulator::create(host);
    IopSifState& sif() { return emulator->impl().sif; }
    IopMemory& memory() { return emulator->memory(); }
    IopContext ctx{};
    // Calls an export with a0-a3 and the stack arguments at sp + 16.
    uint32_t call(bool sifman, uint32_t number, std::initializer_list<uint32_t> args, bool* handled = nullptr) {
        // Registers start from zero at each call, so arguments left out read as 0. Stack words are
        // not cleared and keep what an earlier call put there.
        ctx = {};
        ctx.gpr[reg::sp] = 0x1F0000;
        unsigned i = 0;
        for (uint32_t a : args) {
            // The first four stack slots belong to a0-a3, so the fifth argument goes to sp + 16.
            if (i < 4) ctx.gpr[reg::a0 + i] = a;
            else memory().write32(0x1F0000 + 16 + 4 * (i - 4), a);
            ++i;
        }
        const bool h = sifman ? sif().handleSifmanExport(number, ctx) : sif().handleSifcmdExport(number, ctx);
        if (handled) *handled = h;
        return ctx.gpr[reg::v0];
    }
    // One DMA descriptor of 16 bytes, its last word left 0. A list therefore continues at 0x9010
    // after 0x9000.
    void descriptor(uint32_t at, uint32_t source, uint32_t destination, int32_t size) {
        memory().write32(at, source);
        memory().write32(at + 4, destination);
        memory().write32(at + 8, uint32_t(size));
        memory().write32(at + 12, 0);
    }
};

std::string rpc_server_module() { return std::string(QOR_IOP_GUEST_DIR) + "/rpc_server.irx"; }

constexpr uint32_t kSid = 0x12340001;
// EE addresses in the guest server test, but IOP addresses in the last test.
constexpr uint32_t kSend = 0x1000, kRecv = 0x2000;

} // namespace

TEST(IopSifState, DmaCopiesAllOrNothing) {
    SifFixture f;
    f.memory().writeBlock(0x8000, "abcdefgh", 8);
    f.descriptor(0x9000, 0x8000, 0x100, 8);
    f.descriptor(0x9010, 0x300000, 0x200, 8); // source outside IOP RAM
    // The first descriptor is valid on its own, yet the bad second one refuses the whole list, so
    // descriptors must be checked before any copying starts.
    EXPECT_EQ(f.call(true, 7, {0x9000, 2}), 0u);
    EXPECT_EQ(f.host.word(0x100), 0xEEEEEEEEu) << "nothing is copied";
    EXPECT_EQ(f.call(true, 7, {0x9000, 33}), 0u);
    EXPECT_EQ(f.call(true, 7, {0, 1}), 0u);
    f.descriptor(0x9010, 0x8004, 0x200, 0); // an empty transfer is skipped
    // The first accepted transfer gets id 1: the refused ones above used up no number.
    EXPECT_EQ(f.call(true, 7, {0x9000, 2}), 1u);
    EXPECT_EQ(std::memcmp(f.host.ee.data() + 0x100, "abcdefgh", 8), 0);
    EXPECT_EQ(f.host.word(0x200), 0xEEEEEEEEu);
    f.descriptor(0x9000, 0x8000, 0x3FFFFC, 8); // destination past the EE memory
    EXPECT_EQ(f.call(true, 7, {0x9000, 1}), 0u);

    f.memory().writeBlock(0xA000, std::vector<uint8_t>(16, 0x5A).data(), 16);
    // A packet has to hold at least its 16-byte header, so 15 is too short, and 113 is too long.
    // Neither reaches the host.
    EXPECT_EQ(f.call(false, 12, {0x80000002, 0xA000, 15}), 0u);
    EXPECT_EQ(f.call(false, 12, {0x80000002, 0xA000, 113}), 0u);
    EXPECT_TRUE(f.host.commands.empty());
    EXPECT_EQ(f.call(false, 13, {0x80000002, 0xA000, 16}), 2u) << "DMA and commands share one counter";
    ASSERT_EQ(f.host.commands.size(), 1u);
    ASSERT_EQ(f.host.commands[0].size(), 16u);
    uint32_t header[4];
    std::memcpy(header, f.host.commands[0].data(), 16);
    // Sending fills in the first three words, which are the size, the extra data's destination and
    // the command number. The fourth keeps the caller's bytes.
    EXPECT_EQ(header[0], 16u);
    EXPECT_EQ(header[1], 0u);
    EXPECT_EQ(header[2], 0x80000002u);
    EXPECT_EQ(header[3], 0x5A5A5A5Au);
    f.descriptor(0x9000, 0x8000, 0x100, 8);
    EXPECT_EQ(f.call(true, 7, {0x9000, 1}), 3u);
    // Extra data travels to its own EE destination before the packet.
    f.memory().writeBlock(0xB000, "XYZW", 4);
    EXPECT_EQ(f.call(false, 12, {0x80000003, 0xA000, 16, 0xB000, 0x300, 4}), 4u);
    EXPECT_EQ(std::memcmp(f.host.ee.data() + 0x300, "XYZW", 4), 0);
    std::memcpy(header, f.host.commands[1].data(), 12);
    // The packet size sits in the low byte and the extra size above it: 16 with 4 << 8 is 0x410.
    EXPECT_EQ(header[0], 16u | (4u << 8));
    EXPECT_EQ(header[1], 0x300u);
}

TEST(IopSifState, ExportsAndServers) {
    SifFixture f;
    bool handled = false;
    // Export 29 reports whether export 5 has initialised the interface.
    EXPECT_EQ(f.call(true, 29, {}), 0u);
    f.call(true, 5, {});
    EXPECT_EQ(f.call(true, 29, {}), 1u);
    EXPECT_EQ(f.call(true, 8, {}), uint32_t(-1));
    // An unknown sifman number counts as handled and answers 0, while unknown sifcmd numbers are
    // left to the dispatcher.
    EXPECT_EQ(f.call(true, 100, {}, &handled), 0u);
    EXPECT_TRUE(handled);
    f.call(false, 30, {}, &handled);
    EXPECT_FALSE(handled);
    f.call(false, 3, {}, &handled);
    EXPECT_FALSE(handled);

    // Registering fills the guest's own server structure: the SID at 32, the function at 40 and
    // the buffer at 44.
    EXPECT_EQ(f.call(false, 17, {0x4000, kSid, 0x5000, 0x6000, 0, 0, 0}), 0x4000u);
    EXPECT_EQ(f.memory().read32(0x4000 + 32), kSid);
    EXPECT_EQ(f.memory().read32(0x4000 + 40), 0x5000u);
    EXPECT_EQ(f.memory().read32(0x4000 + 44), 0x6000u);
    // The second registration for the SID takes over from the first. Removal goes by structure
    // address, so the old structure can no longer remove the new server.
    f.call(false, 17, {0x4100, kSid, 0x5100, 0x6100, 0, 0, 0});
    EXPECT_EQ(f.sif().serverCount(), 1u) << "one server per SID";
    f.call(false, 24, {0x4000});
    EXPECT_TRUE(f.sif().hasGuestServer(kSid)) << "removing the replaced structure removes nothing";
    f.call(false, 24, {0x4100});
    EXPECT_FALSE(f.sif().hasGuestServer(kSid));
    f.call(false, 17, {0, kSid + 1, 0, 0x6100, 0, 0, 0});
    EXPECT_FALSE(f.sif().hasGuestServer(kSid + 1)) << "a server without a function does not answer";
    f.call(false, 17, {0, kSid + 2, 0x15000, 0, 0, 0, 0});
    // The range covers 0x10000 up to 0x18000. The server is found by its function at 0x15000,
    // since its structure address is 0.
    f.sif().removeServersInRange(0x10000, 0x8000);
    EXPECT_FALSE(f.sif().hasGuestServer(kSid + 2)) << "unloading its module removes it";
}

TEST(IopSifState, GuestServerAnswersThroughTheEeSide) {
    if (!std::filesystem::exists(rpc_server_module())) GTEST_SKIP() << "no IOP guest modules built";
    SifFixture f;
    const IrxLoadResult load = f.emulator->loadModuleFile(rpc_server_module(), nullptr, 0);
    ASSERT_GT(load.id, 0);
    // The module's DMA and command ids are 1 and 2, drawn from the shared counter while it starts.
    EXPECT_EQ(f.host.console(), "rpc_server init=1 dma=1 cmd=2\n");
    EXPECT_EQ(f.host.word(0x100000), 0x11111111u);
    EXPECT_EQ(f.host.word(0x10000C), 0x44444444u);
    ASSERT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.host.commands[0].size(), 32u);
    EXPECT_TRUE(f.emulator->querySif(kSid));
    EXPECT_FALSE(f.emulator->querySif(0x80000400));

    f.host.put(kSend, {1, 2, 3});
    IopRpcResult r = f.emulator->deliverSifCommand({7, kSid, 1, 0, kSend, 12, kRecv, 16});
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(r.replyAddress, kRecv);
    EXPECT_EQ(r.completion[0], 1);
    EXPECT_EQ(r.completion[1], 1);
    EXPECT_EQ(r.words[1], 1u);
    // The server answers with the number of words received, 12 / 4 = 3, followed by each one
    // doubled.
    const uint32_t doubled[4] = {3, 2, 4, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.host.word(kRecv + 4 * i), doubled[i]) << i;

    // Function 2 replies from the last 0x40 bytes of IOP RAM while the caller wants 0x100. Only
    // what exists is copied, the remainder becomes zero, and the byte after the requested size
    // stays untouched.
    std::vector<uint8_t> top(0x40, 0x77);
    f.memory().writeBlock(0x1FFFC0, top.data(), top.size());
    r = f.emulator->deliverSifCommand({0, kSid, 2, 0, 0, 0, kRecv, 0x100});
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(f.host.word(kRecv + 0x3C), 0x77777777u);
    EXPECT_EQ(f.host.word(kRecv + 0x40), 0u) << "the rest of the buffer is cleared";
    EXPECT_EQ(f.host.word(kRecv + 0xFC), 0u);
    EXPECT_EQ(f.host.word(kRecv + 0x100), 0xEEEEEEEEu);

    r = f.emulator->deliverSifCommand({0, kSid, 9, 0, kSend, 4, kRecv, 4});
    EXPECT_EQ(f.host.word(kRecv), 0xABCD0009u) << "a reply of 0 is the server's own buffer";

    // A known value shows that failed calls leave the receive buffer alone. Functions 3 and 4 fail
    // in different ways and are each called twice, so four failures must give two log lines.
    f.host.put(kRecv, {0x12345678});
    for (uint32_t function : {3u, 3u, 4u, 4u}) {
        r = f.emulator->deliverSifCommand({0, kSid, function, 0, 0, 0, kRecv, 4});
        EXPECT_EQ(r.handled, 0) << "function " << function << " fails for the caller";
    }
    EXPECT_EQ(f.host.word(kRecv), 0x12345678u);
    int failures = 0;
    for (const LogLine& line : f.host.lines()) failures += line.text.find("the call failed") != std::string::npos;
    EXPECT_EQ(failures, 2) << "each kind of failure is logged once";
    EXPECT_TRUE(f.host.logged("RPC server of sid 0x12340001 did not return within its budget: the call failed"));

    EXPECT_EQ(f.emulator->deliverSifCommand({0, 0x999, 1, 0, 0, 0, kRecv, 4}).handled, 0);
    EXPECT_TRUE(f.emulator->unloadModule(load.id));
    EXPECT_FALSE(f.emulator->querySif(kSid));
}

namespace {

// An EE side that serves one SID of its own and keeps the calls handed to it.
class EeServerHost : public EeSideHost {
public:
    static constexpr uint32_t kEeSid = 0x7778, kEeServer = 0x123450;
    // A nonzero answer is the server address that a binding client receives; 0 means the SID is
    // not served here.
    uint32_t eeRpcServer(uint32_t sid) override { return sid == kEeSid ? kEeServer : 0; }
    // Returning true accepts the call without answering it. The answer comes later, through
    // completeEeRpc.
    bool callEeRpc(const IopEeRpcCall& call) override {
        calls.push_back(call);
        return true;
    }
    std::vector<IopEeRpcCall> calls;
};

} // namespace

TEST(IopSifState, CallsOfAnEeServerAreHandedOverAndAnsweredLater) {
    EeServerHost host;
    auto emulator = detail::IopEmulator::create(host);
    IopMemory& memory = emulator->memory();
    IopSifState& sif = emulator->impl().sif;
    IopContext ctx{};
    auto call = [&](uint32_t number, std::initializer_list<uint32_t> args) {
        ctx = {};
        ctx.gpr[reg::sp] = 0x1F0000;
        unsigned i = 0;
        for (uint32_t a : args) {
            if (i < 4) ctx.gpr[reg::a0 + i] = a;
            else memory.write32(0x1F0000 + 16 + 4 * (i - 4), a);
            ++i;
        }
        EXPECT_TRUE(sif.handleSifcmdExport(number, ctx)) << number;
        return ctx.gpr[reg::v0];
    };
    constexpr uint32_t kClient = 0x3000, kNoWait = 1;
    // A leftover value makes it visible that a failed bind clears the client's server field.
    memory.write32(kClient + 36, 0xDEAD);
    EXPECT_EQ(call(15, {kClient, 0x7779, 0}), 0u);
    EXPECT_EQ(memory.read32(kClient + 36), 0u) << "a SID the EE side does not serve leaves the client unbound";
    EXPECT_EQ(call(16, {kClient, 1, kNoWait, kSend, 8, kRecv, 8, 0, 0}), uint32_t(-1));
    EXPECT_TRUE(host.calls.empty());

    EXPECT_EQ(call(15, {kClient, EeServerHost::kEeSid, 0}), 0u);
    EXPECT_EQ(memory.read32(kClient + 36), EeServerHost::kEeServer);
    memory.write32(kSend, 5);
    memory.write32(kSend + 4, 6);
    // The no-wait mode returns at once, with the call still open.
    EXPECT_EQ(call(16, {kClient, 1, kNoWait, kSend, 8, kRecv, 8, 0, 0}), 0u);
    ASSERT_EQ(host.calls.size(), 1u);
    const IopEeRpcCall& c = host.calls[0];
    EXPECT_EQ(c.client, kClient);
    EXPECT_EQ(c.server, EeServerHost::kEeServer);
    EXPECT_EQ(c.function, 1u);
    // The host gets the bytes of the send buffer themselves, in little-endian order, and not an
    // IOP address.
    EXPECT_EQ(c.send, (std::vector<uint8_t>{5, 0, 0, 0, 6, 0, 0, 0}));
    EXPECT_EQ(c.receive, kRecv);
    EXPECT_EQ(c.receiveSize, 8u);
    EXPECT_EQ(call(18, {kClient}), 1u) << "busy until the EE side answers";
    EXPECT_EQ(call(16, {kClient, 1, kNoWait, kSend, 8, kRecv, 8, 0, 0}), uint32_t(-1)) << "one call at a time";

    // The answer copies its data to the receive buffer and ends the busy state, which allows the
    // client a new call.
    emulator->completeEeRpc(kClient, kRecv, {11, 0, 0, 0, 30, 0, 0, 0});
    EXPECT_EQ(memory.read32(kRecv), 11u);
    EXPECT_EQ(memory.read32(kRecv + 4), 30u);
    EXPECT_EQ(call(18, {kClient}), 0u);
    emulator->completeEeRpc(kClient, 0, {}); // a second answer changes nothing
    EXPECT_EQ(call(18, {kClient}), 0u);
    emulator->completeEeRpc(kClient, kRecv, {99, 0, 0, 0, 98, 0, 0, 0});
    EXPECT_EQ(memory.read32(kRecv), 11u) << "a late answer leaves the receive buffer alone";
    EXPECT_EQ(memory.read32(kRecv + 4), 30u);
    emulator->completeEeRpc(kClient + 0x100, kRecv, {77, 0, 0, 0});
    EXPECT_EQ(memory.read32(kRecv), 11u) << "an answer for a client with no call writes nothing";
}
