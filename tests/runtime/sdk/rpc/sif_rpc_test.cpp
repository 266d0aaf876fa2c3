// SIF RPC clients and the game's own server records against an IOP double with host-side servers.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/rpc/rpc_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ee_ctx;

namespace {

// Runs the SIF RPC handlers by name and checks the guest records they leave behind. A bind ties a
// client record to a server record, either one from the host's pool or one that the game
// registered; a call then goes to the IOP double's host-side server and its reply is copied to the
// receive buffer. The tests read the records as raw words, so byte offsets such as 36, the
// client's server word, are part of what they check.
constexpr uint32_t kSid = 0x12340001;
constexpr uint32_t kClient = 0x100000, kSend = 0x110000, kReceive = 0x120000;

class SifRpcTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        SifRpcTables& t = sif_rpc_tables();
        // Empty tables and a reset pool make the addresses predictable: the first server record
        // handed out is then the pool's base. The lock is held until SetUp returns.
        std::lock_guard lk(t.mutex);
        t.servers.clear();
        t.clients.clear();
        t.queueHead = 0;
        rpc_pool_reset();
    }
    // A call in the register layout: send size t0, receive t1, receive size t2, end function t3.
    int64_t call_rpc(uint32_t function, uint32_t mode, uint32_t sendSize, uint32_t receiveSize,
                     uint32_t send = kSend, uint32_t receive = kReceive) {
        return run("SifCallRpc", frame({kClient, function, mode, send}, {sendSize, receive, receiveSize, 0}));
    }
    // The reply is built at 0x140000, outside the receive buffer, so doubled words in kReceive
    // prove that SifCallRpc copied them.
    void serve_by_doubling() {
        iop.servers[kSid] = [this](const kiro::iop::IopRpcCall& r) {
            for (uint32_t i = 0; i < r.sendSize / 4; ++i)
                set_word(0x140000 + 4 * i, word(r.sendAddress + 4 * i) * 2);
            kiro::iop::IopRpcResult reply;
            reply.handled = 1;
            reply.replyAddress = 0x140000;
            return reply;
        };
    }

};

TEST_F(SifRpcTest, BindingAnUnservedSidLeavesTheClientUnbound) {
    // Covers the ten words of a client record, so that a 0 read later was written by the bind.
    std::memset(rdram + kClient, 0x5A, 40);
    EXPECT_EQ(call("SifBindRpc", {kClient, 0x999, 3}), 0);
    // The return value is 0 even though nothing serves the SID; only the server word tells a
    // client that it is unbound. Word 2, the semaphore, becomes -1 and word 3 keeps the mode.
    EXPECT_EQ(word(kClient + 36), 0u);
    EXPECT_EQ(word(kClient + 8), 0xFFFFFFFFu);
    EXPECT_EQ(word(kClient + 12), 3u);
    EXPECT_EQ(word(kClient + 0), 0u);
    // The 40-byte record would end at 0x70004018, 24 bytes past the scratchpad's end at
    // 0x70004000.
    EXPECT_EQ(call("SifBindRpc", {0x70003FF0, 0x999, 0}), -1) << "a client record across the scratchpad's end";
}

TEST_F(SifRpcTest, BindingAServedSidMakesOnePoolServerRecordAndReusesIt) {
    serve_by_doubling();
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    const uint32_t server = word(kClient + 36);
    EXPECT_EQ(server, kRpcServerPoolBase);
    EXPECT_EQ(word(server), kSid);
    const uint32_t packet = word(kClient + 4);
    // A second client 0x40 bytes on, clear of the first 40-byte record, must share the server
    // record yet get a packet id of its own.
    ASSERT_EQ(call("SifBindRpc", {kClient + 0x40, kSid, 0}), 0);
    EXPECT_EQ(word(kClient + 0x40 + 36), server);
    EXPECT_EQ(word(kClient + 0x40 + 4), packet + 1) << "packet ids count up";
}

TEST_F(SifRpcTest, ServedCallCopiesTheReplyAndFillsRequestAndServerRecord) {
    serve_by_doubling();
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    // Doubled, these come back as 2, 4 and 42.
    const uint32_t words[3] = {1, 2, 21};
    std::memcpy(rdram + kSend, words, sizeof words);
    EXPECT_EQ(call_rpc(1, 0, 12, 12), 0);
    EXPECT_EQ(word(kReceive), 2u);
    EXPECT_EQ(word(kReceive + 8), 42u);
    ASSERT_EQ(iop.calls.size(), 1u);
    const kiro::iop::IopRpcCall& r = iop.calls[0];
    EXPECT_EQ(r.sid, kSid);
    EXPECT_EQ(r.function, 1u);
    EXPECT_EQ(r.sendAddress, kSend);
    EXPECT_EQ(r.sendSize, 12u);
    EXPECT_EQ(r.receiveAddress, kReceive);
    EXPECT_NE(r.callToken, 0u);
    const uint32_t server = word(kClient + 36);
    // The server record remembers its latest call: the client at byte 28 and the function number
    // at byte 36.
    EXPECT_EQ(word(server + 28), kClient);
    EXPECT_EQ(word(server + 36), 1u);
    EXPECT_EQ(word(server + 44), 12u);
    EXPECT_EQ(word(server + 48), 1u) << "receive mode of a waiting call";
    EXPECT_EQ(word(kClient + 16), 1u);
    EXPECT_EQ(run("SifCheckStatRpc", frame({kClient})), 0) << "the call has ended";
}

TEST_F(SifRpcTest, ArgumentLayoutComesFromRegistersOrTheStack) {
    serve_by_doubling();
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    // Registers: t0 = 0x40, t1 = 0x00100000, t2 = 0x40, t3 = 0.
    run("SifCallRpc", frame({kClient, 1, 0, kSend}, {0x40, 0x00100000, 0x40, 0}));
    EXPECT_EQ(iop.calls.back().sendSize, 0x40u);
    EXPECT_EQ(iop.calls.back().receiveAddress, 0x00100000u);
    // An implausible t0 with a plausible layout on the stack: the stack words from sp+16 on.
    const uint32_t stack[5] = {8, kReceive, 16, 0, 0xCAFE};
    std::memcpy(rdram + kStack + 16, stack, sizeof stack);
    // 0x7FFFFFFF is no believable send size, and t1 to t3 are 0, so the values checked below can
    // only come from the stack.
    run("SifCallRpc", frame({kClient, 2, 0, kSend}, {0x7FFFFFFF, 0, 0, 0}));
    EXPECT_EQ(iop.calls.back().sendSize, 8u);
    EXPECT_EQ(iop.calls.back().receiveAddress, kReceive);
    EXPECT_EQ(iop.calls.back().receiveSize, 16u);
    EXPECT_EQ(word(kClient + 32), 0xCAFEu) << "end parameter from sp+32";
}

TEST_F(SifRpcTest, UnhandledCallsEchoOrClearTheReceiveBufferAndReportOnce) {
    // No host-side server has this SID, so the bind succeeds but the client stays unbound, and the
    // calls below still return 0.
    ASSERT_EQ(call("SifBindRpc", {kClient, 0x4242, 0}), 0);
    std::memcpy(rdram + kSend, "ABCDEFGH", 8);
    std::memset(rdram + kReceive, 0x5A, 16);
    testing::internal::CaptureStderr();
    // The echo is as long as the smaller buffer: 8 bytes sent into 16 received change bytes 0 to 7
    // and leave 8 to 15 at 0x5A. The same call is made twice to show that only the first is
    // reported.
    EXPECT_EQ(call_rpc(7, 0, 8, 16), 0);
    EXPECT_EQ(call_rpc(7, 0, 8, 16), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(rdram + kReceive, "ABCDEFGH", 8), 0);
    EXPECT_EQ(rdram[kReceive + 8], 0x5A) << "the rest stays";
    EXPECT_NE(err.find("[IOP/RPC trace:unhandled] sid=0x4242 rpc=0x7 "), std::string::npos) << err;
    EXPECT_NE(err.find(" send=0x110000/8 recv=0x120000/16 sendBytes=[41 42 43 44 45 46 47 48]"),
              std::string::npos)
        << err;
    // Searches again from one character past the first hit, so a second report would be found.
    EXPECT_EQ(err.find("unhandled", err.find("unhandled") + 1), std::string::npos) << "reported once";

    // With one buffer for both directions an echo would change nothing, so all 16 bytes are
    // expected to turn from 0x5A to 0.
    std::memset(rdram + kReceive, 0x5A, 16);
    EXPECT_EQ(call_rpc(8, 0, 16, 16, kReceive, kReceive), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rdram[kReceive + i], 0) << "send = receive clears";
}

TEST_F(SifRpcTest, SemaphoreIsSignalledOnlyWhenItIsTheClientsOwn) {
    // The reply is already in the receive buffer, and both completion entries are set, so whether
    // a signal follows depends on the semaphore in the client record.
    iop.servers[kSid] = [](const kiro::iop::IopRpcCall& r) {
        kiro::iop::IopRpcResult reply; // as the IOP's own servers answer
        reply.handled = 1;
        reply.replyAddress = r.receiveAddress;
        reply.completion[0] = reply.completion[1] = 1;
        reply.words[1] = 1;
        return reply;
    };
    EeScheduler& k = *runtime->eeScheduler();
    const int32_t sema = k.createSema(0, 100, 0, 0);
    ASSERT_GT(sema, 0);
    const int32_t other = k.createSema(0, 100, 0, 0);
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    auto count = [&](int32_t id) { return k.findSema(id)->count; };
    // The client's word 8 is -1 after binding: an end parameter naming another semaphore is not signalled.
    run("SifCallRpc", frame({kClient, 1, 1, kSend}, {4, kReceive, 4, 0}));
    set_word(0, 0); // end parameter from sp+0 in the register layout
    set_word(kStack, static_cast<uint32_t>(other));
    run("SifCallRpc", frame({kClient, 1, 1, kSend}, {4, kReceive, 4, 0}));
    EXPECT_EQ(count(other), 0);
    // From here the client record names sema. Its count goes from 0 to 2 with the mode 1 call and
    // to 3 with the mode 0 call, so the order of these calls matters.
    set_word(kClient + 8, static_cast<uint32_t>(sema));
    run("SifCallRpc", frame({kClient, 1, 1, kSend}, {4, kReceive, 4, 0}));
    EXPECT_EQ(count(sema), 2) << "no-wait mode signals twice";
    run("SifCallRpc", frame({kClient, 1, 0, kSend}, {4, kReceive, 4, 0}));
    EXPECT_EQ(count(sema), 3) << "wait mode once";
}

TEST_F(SifRpcTest, ServerPoolNeverHandsOutARegisteredSlot) {
    serve_by_doubling();
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    const uint32_t bound = word(kClient + 36);
    std::vector<uint32_t> seen;
    // Takes as many slots as the pool has while one is in use. With slot 0 bound, the takes give
    // slot 1 up to the last, then slot 1 once more, which is why that one is counted twice below.
    for (uint32_t i = 0; i < kRpcServerSlots; ++i)
        seen.push_back(rpc_pool_take(RpcPool::Server));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), bound), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kRpcServerPoolBase + kRpcServerSlot), 2)
        << "the next slot comes round again in its place";
    // The client pool keeps its own position: the many server takes have not moved it.
    EXPECT_EQ(rpc_pool_take(RpcPool::Client), kRpcClientPoolBase);
    EXPECT_EQ(rpc_pool_take(RpcPool::Client), kRpcClientPoolBase + kRpcClientSlot);
}

TEST_F(SifRpcTest, RegisteringRebindsClientsAndRemovingUnbindsThem) {
    serve_by_doubling();
    ASSERT_EQ(call("SifBindRpc", {kClient, kSid, 0}), 0);
    constexpr uint32_t kServer = 0x150000, kServer2 = 0x150100, kQueue = 0x160000, kQueue2 = 0x160100;
    ASSERT_EQ(call("SifSetRpcQueue", {kQueue, 1}), 0);
    ASSERT_EQ(call("SifSetRpcQueue", {kQueue2, 2}), 0);
    // Queues form a chain in the order they are set, linked through byte 20.
    EXPECT_EQ(word(kQueue + 20), kQueue2);
    // The second function, second buffer and queue arrive in t0-t2.
    testing::internal::CaptureStdout();
    ASSERT_EQ(run("SifRegisterRpc", frame({kServer, kSid, 0x200000, 0x180000}, {0, 0x170000, kQueue})), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[SifRegisterRpc] sid=0x12340001 sd=0x150000"),
              std::string::npos);
    // The bound client moves from the pool's record to the game's own server and takes over both
    // of its buffers, at bytes 20 and 24, without binding again.
    EXPECT_EQ(word(kClient + 36), kServer);
    EXPECT_EQ(word(kClient + 20), 0x180000u);
    EXPECT_EQ(word(kClient + 24), 0x170000u);
    // Registering the same record twice must not link it to itself, which would turn the chain
    // into a loop. The chain ends up as queue, kServer, kServer2.
    ASSERT_EQ(run("SifRegisterRpc", frame({kServer, kSid, 0x200000, 0x180000}, {0, 0x170000, kQueue})), 0);
    ASSERT_EQ(run("SifRegisterRpc", frame({kServer2, kSid + 1, 0x200000, 0x180000}, {0, 0, kQueue})), 0);
    EXPECT_EQ(word(kQueue + 8), kServer);
    EXPECT_EQ(word(kServer + 56), kServer2) << "linked once, the second behind it";

    // Removing the head returns it, moves the queue on to kServer2 and clears the removed record's
    // own link.
    EXPECT_EQ(call("SifRemoveRpc", {kServer, kQueue}), kServer);
    EXPECT_EQ(word(kQueue + 8), kServer2);
    EXPECT_EQ(word(kServer + 56), 0u);
    EXPECT_EQ(word(kClient + 36), 0u) << "a removed server's clients are unbound";
    // Takes away the host-side server too, so the call below has nothing left to bind the client
    // to.
    iop.servers.clear();
    call_rpc(1, 0, 4, 4);
    EXPECT_EQ(word(kClient + 36), 0u) << "and its SID is no longer served";
    EXPECT_EQ(call("SifRemoveRpc", {kServer, kQueue}), 0) << "not in the chain any more";

    // A queue can go while kServer2 is still in its chain. kQueue2 stays reachable although the
    // queue that linked to it is gone.
    EXPECT_EQ(call("SifRemoveRpcQueue", {kQueue}), kQueue);
    EXPECT_EQ(call("SifRemoveRpcQueue", {kQueue}), 0);
    EXPECT_EQ(call("SifRemoveRpcQueue", {kQueue2}), kQueue2);
}

} // namespace
