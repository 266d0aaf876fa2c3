/*
 * Calls the built-in memory-card, controller and sound services directly, with no registry
 * between. A test writes the request words into the fake host's memory, passes a call with
 * addresses and sizes, and then checks the reply words and what the service asked of the host. The
 * recording host stands in for the real back ends and returns scripted results. The services keep
 * log limits and counters between calls, so the order of calls within a test matters.
 */
#include "iop/rpc_services/iop_service.h"
#include "tests/iop/ee_side_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

using namespace kiro::iop;
using namespace kiro::iop::detail;

namespace {

// The memory-card and sound sides record what reaches them, since the runtime's memory-card library is
// not there to answer.
class RecordingHost final : public kiro::iop::testing::EeSideHost {
public:
    std::vector<IopMemoryCardRequest> cards;
    // Results are handed out from the front, one per request; when none are left a request returns
    // 0.
    std::deque<int32_t> cardResults;
    // Holds the log level and the text as one string, so a test checks both at once. The name
    // hides the base class's lines().
    std::vector<std::string> lines;
    struct Audio {
        uint32_t command;
        int32_t function;
        uint64_t send, receive;
    };
    std::vector<Audio> audio;

    int32_t memoryCard(const IopMemoryCardRequest& r) override {
        cards.push_back(r);
        if (cardResults.empty()) return 0;
        const int32_t v = cardResults.front();
        cardResults.pop_front();
        return v;
    }
    void audioCommand(uint32_t c, int32_t f, uint64_t s, uint64_t r) override { audio.push_back({c, f, s, r}); }
    void log(int level, std::string_view text) override { lines.push_back(std::to_string(level) + " " + std::string(text)); }
};

using Request = std::array<int32_t, 6>;
// Flattens a request into the operation and its five arguments, so that whole requests can be
// compared with ==.
Request as_array(const IopMemoryCardRequest& r) { return {r.operation, r.args[0], r.args[1], r.args[2], r.args[3], r.args[4]}; }

constexpr uint32_t kSend = 0x1000, kRecv = 0x2000, kInfo = 0x3000;
// The path sits 20 bytes into the request, after five words. The service passes on its address,
// not the text.
constexpr int32_t kPath = kSend + 20;

// The default send size is large enough for the requests in the table; pass a smaller one to test
// the length check.
IopRpcCall mcserv(uint32_t function, uint32_t sendSize = 1044, uint32_t receiveSize = 4) {
    return {0, 0x80000400, function, 0, kSend, sendSize, kRecv, receiveSize};
}

} // namespace

// Maps the function numbers of the memory-card server to host operations. Different numbers may
// lead to the same operation, as 6 and 116 both do to operation 6.
TEST(McservService, FunctionsBecomeMemoryCardRequests) {
    struct Case {
        uint32_t function;
        std::initializer_list<uint32_t> request; // words at the send address
        std::vector<Request> sent;
        int32_t reply;
    };
    // With an info address, function 1 passes three result addresses (+0, +4, +144) while 120
    // leaves the third 0. For function 5 the length of -4 is raised to 0. Function 6 with 8 in its
    // sixth word makes two writes: 8 bytes held in the request itself at +32, then 100 bytes from
    // 0x4000; 116 has 0 there and makes one. Rows with no request, such as 18 with its 1024, are
    // answered by the service alone.
    const Case cases[] = {
        {1, {0, 2, 3, 0, 0, 0, 0, 0}, {{1, 2, 3, 0, 0, 0}}, 0},
        {1, {0, 2, 3, 0, 0, 0, 0, kInfo}, {{1, 2, 3, kInfo, kInfo + 4, kInfo + 144}}, 0},
        {120, {0, 2, 3, 0, 0, 0, 0, kInfo}, {{1, 2, 3, kInfo, kInfo + 4, 0}}, 0},
        {2, {1, 2, 0x41}, {{14, 1, 2, kPath, 0, 0}}, 0},
        {113, {1, 2, 0x3}, {{2, 1, 2, kPath, 3, 0}}, 0},
        {3, {7}, {{3, 7, 0, 0, 0, 0}}, 0},
        {117, {7, 0, 0, 0, 9, 2}, {{4, 7, 9, 2, 0, 0}}, 0},
        {5, {7, 0, 0, uint32_t(-4), 0, 0, 0x4000}, {{5, 7, 0x4000, 0, 0, 0}}, 0},
        {6, {7, 0, 0, 100, 0, 8, 0x4000}, {{6, 7, kSend + 32, 8, 0, 0}, {6, 7, 0x4000, 100, 0, 0}}, 0},
        {116, {7, 0, 0, 100, 0, 0, 0x4000}, {{6, 7, 0x4000, 100, 0, 0}}, 0},
        {10, {7}, {{7, 7, 0, 0, 0, 0}}, 0},
        {123, {1, 2, 0, 0, 5}, {{8, 1, 2, kPath, 5, 0}}, 0},
        {13, {}, {}, 0},
        {124, {1, 2}, {{10, 1, 2, kPath, 0, 0}}, 0},
        {15, {1, 2}, {{11, 1, 2, kPath, 0, 0}}, 0},
        {119, {0, 1, 2}, {{12, 1, 2, 0, 0, 0}}, 0},
        {17, {0, 1, 2}, {{13, 1, 2, 0, 0, 0}}, 0},
        {18, {}, {}, 1024},
        {20, {}, {}, 0},
        {7, {}, {}, -5},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        auto service = make_mcserv_service(host);
        host.put(kSend, c.request);
        // A filler value, so that an expected reply of 0 must really have been written.
        host.put(kRecv, {0xAAAAAAAA});
        const IopRpcResult r = service->handleRpc(mcserv(c.function));
        EXPECT_EQ(r.handled, 1) << c.function;
        EXPECT_EQ(r.replyAddress, kRecv);
        std::vector<Request> sent;
        for (const auto& q : host.cards) sent.push_back(as_array(q));
        EXPECT_EQ(sent, c.sent) << "function " << c.function;
        EXPECT_EQ(int32_t(host.word(kRecv)), c.reply) << "function " << c.function;
    }
}

TEST(McservService, RepliesAndBadRequests) {
    RecordingHost host;
    auto service = make_mcserv_service(host);
    host.cardResults = {-3};
    // The same two-part write as in the table: 8 bytes from the request, then 100 from 0x4000.
    host.put(kSend, {7, 0, 0, 100, 0, 8, 0x4000});
    service->handleRpc(mcserv(6, 48));
    EXPECT_EQ(host.cards.size(), 1u) << "a negative first write stops the call";
    EXPECT_EQ(int32_t(host.word(kRecv)), -3);

    // The two results are used up in order, and the guest sees 8 + 100 = 108 as a single count.
    host.cardResults = {8, 100};
    service->handleRpc(mcserv(6, 48));
    EXPECT_EQ(host.word(kRecv), 108u) << "both parts' sum";

    host.cards.clear();
    // 47 bytes is one short of the 48 that the calls above got through with, so nothing reaches
    // the card side.
    service->handleRpc(mcserv(3, 47));
    EXPECT_TRUE(host.cards.empty());
    EXPECT_EQ(int32_t(host.word(kRecv)), -5) << "a short request";

    // A reply word is written only if it fits completely. Size 8 gives 9 and 0x205 and leaves the
    // third word at 1; size 2 leaves all three words alone.
    for (uint32_t size : {12u, 8u, 2u}) {
        host.put(kRecv, {1, 1, 1});
        host.cardResults = {9};
        service->handleRpc(mcserv(254, 0, size));
        const uint32_t expect[3] = {size >= 4 ? 9u : 1u, size >= 8 ? 0x205u : 1u, size >= 12 ? 0x206u : 1u};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(host.word(kRecv + 4 * i), expect[i]) << size << " word " << i;
    }
}

// The limit keeps a game that repeats an unknown call from flooding the log. The call itself still
// gets its -5 after the limit is reached.
TEST(McservService, UnknownCallsLogThirtyTwoTimesPerReset) {
    RecordingHost host;
    auto service = make_mcserv_service(host);
    // Uses the service's second SID, which shows that both reach the same handler.
    for (int i = 0; i < 33; ++i) service->handleRpc({0, 0x80000480, 0x99, 0, 0x10, 0x30, kRecv, 4});
    ASSERT_EQ(host.lines.size(), 32u);
    EXPECT_EQ(host.lines[0], "2 MCSERV unknown RPC sid=0x80000480 function=0x99 send=0x10 size=0x30");
    EXPECT_EQ(int32_t(host.word(kRecv)), -5);
    host.cards.clear();
    service->reset();
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_EQ(as_array(host.cards[0]), (Request{0, 0, 0, 0, 0, 0})) << "reset re-initialises the card side";
    service->handleRpc({0, 0x80000480, 0x99, 0, 0x10, 0x30, kRecv, 4});
    EXPECT_EQ(host.lines.size(), 33u);
    std::vector<IopServiceCounter> counters;
    service->reportCounters(counters);
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].name, "unknown_rpc_logs");
    EXPECT_EQ(counters[0].value, 1u);
}

// The version goes into each word of the receive area, but it is logged once however often the
// guest asks.
TEST(DbcmanService, VersionCheckAndOtherCalls) {
    RecordingHost host;
    auto service = make_dbcman_service(host);
    EXPECT_EQ(service->handleRpc({0, 0x80001301, 0x80001363, 0, 0, 0, kRecv, 16}).handled, 0) << "another SID";
    for (int i = 0; i < 2; ++i) {
        const IopRpcResult r = service->handleRpc({0, 0x80001300, 0x80001363, 0, 0, 0, kRecv, 16});
        EXPECT_EQ(r.handled, 1);
        EXPECT_EQ(r.replyAddress, kRecv);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host.word(kRecv + 4 * i), 0x310u);
    EXPECT_EQ(host.lines, std::vector<std::string>{"1 [DBCMAN:HLE] check-version reply=0x310"});
    // 16 bytes from 0x1FFFF8 run past 0x200000, so the reply cannot be stored. The call still
    // counts as handled, and the failure shows in a counter.
    EXPECT_EQ(service->handleRpc({0, 0x80001300, 0x80001363, 0, 0, 0, 0x1FFFF8, 16}).handled, 1);
    EXPECT_EQ(service->handleRpc({0, 0x80001300, 0x80001363, 0, 0, 0, kRecv, 0}).handled, 1) << "counts nothing";
    host.put(kRecv, {5});
    service->handleRpc({0, 0x80001300, 0x12, 0, 0x10, 0x20, kRecv, 4});
    EXPECT_EQ(host.word(kRecv), 5u) << "other calls write nothing";
    EXPECT_EQ(host.lines.back(), "1 [DBCMAN:stub] sid=0x80001300 rpc=0x12 send=0x10 sendSize=0x20 recv=0x2000 recvSize=0x4");

    std::vector<IopServiceCounter> counters;
    service->reportCounters(counters);
    ASSERT_EQ(counters.size(), 4u);
    EXPECT_EQ(counters[0].name, "reported_version");
    EXPECT_EQ(counters[0].value, 0x310u);
    EXPECT_TRUE(counters[0].hex);
    // Two normal queries plus the one that could not be stored make 3; the query with receive size
    // 0 is left out.
    EXPECT_EQ(counters[1].value, 3u) << "version_queries";
    EXPECT_EQ(counters[2].value, 1u) << "failed_version_replies: the one outside EE memory";
    EXPECT_EQ(counters[3].value, 1u);
}

// The service does no sound work itself; it passes the call on, and calls for another SID do not
// reach the sound side.
TEST(LibSdService, ForwardsItsOwnSidToTheSoundSide) {
    RecordingHost host;
    auto service = make_libsd_service(host);
    EXPECT_EQ(service->handleRpc({0, 0x80000700, 1, 0, kSend, 64, kRecv, 16}).handled, 0);
    EXPECT_TRUE(host.audio.empty());
    const IopRpcResult r = service->handleRpc({0, 0x80000701, 0x8010, 0, kSend, 64, kRecv, 16});
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(r.replyAddress, kRecv);
    ASSERT_EQ(host.audio.size(), 1u);
    EXPECT_EQ(host.audio[0].command, 0x80000701u);
    EXPECT_EQ(host.audio[0].function, 0x8010);
    // Address and size travel in one 64-bit value, the address in the low half and the size in the
    // high half: 0x1000 with 64 bytes becomes 0x4000001000.
    EXPECT_EQ(host.audio[0].send, kSend | (uint64_t(64) << 32));
    EXPECT_EQ(host.audio[0].receive, kRecv | (uint64_t(16) << 32));
}

// These strings and numbers are looked up elsewhere, as the registry tests do with the name libsd,
// so a change of spelling or case matters.
TEST(IopServices, NamesSidsAndModules) {
    RecordingHost host;
    const auto mcserv = make_mcserv_service(host);
    const auto dbcman = make_dbcman_service(host);
    const auto libsd = make_libsd_service(host);
    EXPECT_EQ(mcserv->name(), "MCSERV");
    EXPECT_EQ(std::vector<uint32_t>(mcserv->sids().begin(), mcserv->sids().end()),
              (std::vector<uint32_t>{0x80000400, 0x80000480}));
    EXPECT_EQ(mcserv->moduleNames().size(), 2u);
    EXPECT_EQ(dbcman->name(), "dbcman");
    EXPECT_EQ(dbcman->moduleNames()[2], "dbcmserv");
    EXPECT_EQ(libsd->sids()[0], 0x80000701u);
}
