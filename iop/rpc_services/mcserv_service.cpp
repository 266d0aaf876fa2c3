/*
 * Turns memory-card calls from the guest into requests to the host's card handler. handleRpc deals
 * with the two start-up functions itself and sends the rest through answer, which checks and
 * copies the request, picks the operation and returns one result word. Data and paths are not
 * copied here: the card handler gets their guest addresses. The mutex covers only the count of
 * unknown calls, and host calls are made outside it.
 */
#include "iop/rpc_services/iop_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kiro::iop::detail {
namespace {

// 48 bytes are exactly the twelve words that answer keeps.
constexpr uint32_t kShortRequest = 48;
// A long request is five words, 20 bytes, followed by 1024 bytes that start at kPathOffset.
constexpr uint32_t kLongRequest = 1044;
constexpr uint32_t kPathOffset = 20;
constexpr int32_t kBadRequest = -5;
constexpr uint32_t kUnknownLogLimit = 32;
constexpr uint32_t kSids[] = {0x80000400, 0x80000480};
constexpr std::string_view kModules[] = {"mcserv", "xmcserv"};

namespace mc {
constexpr int32_t init = 0, get_info = 1, open = 2, close = 3, seek = 4, read = 5, write = 6, flush = 7,
                  chdir = 8, set_file_info = 10, remove = 11, format = 12, unformat = 13, mkdir = 14;
} // namespace mc

// Memory-card server calls, forwarded to the memory-card handlers in either numbering of the functions.
class McservService final : public IopService {
public:
    explicit McservService(IopHost& host) : host_(host) {}
    std::string_view name() const override { return "MCSERV"; }
    std::span<const uint32_t> sids() const override { return kSids; }
    std::span<const std::string_view> moduleNames() const override { return kModules; }

    void reset() override {
        {
            std::lock_guard lock(mutex_);
            unknownRpcLogs_ = 0;
        }
        // A reset also reinitialises the card side, after the lock has been released.
        card(mc::init, 0, 0, 0, 0, 0);
    }

    void reportCounters(std::vector<IopServiceCounter>& out) override {
        std::lock_guard lock(mutex_);
        out.push_back({"unknown_rpc_logs", unknownRpcLogs_, false});
    }

    IopRpcResult handleRpc(const IopRpcCall& call) override {
        IopRpcResult result;
        result.handled = 1;
        result.replyAddress = call.receiveAddress;
        if (call.function == 112 || call.function == 254) {
            // The card is initialised even when the caller gave no buffer for the reply.
            const int32_t r = card(mc::init, 0, 0, 0, 0, 0);
            const uint32_t words[3] = {static_cast<uint32_t>(r), 0x205, 0x206};
            // Function 112 gets just the result word, 254 up to three words: with an 8-byte buffer
            // it gets the result and 0x205.
            const uint32_t count = std::min<uint32_t>(call.receiveSize / 4, call.function == 112 ? 1 : 3);
            // The count must be non-zero before the address test, or count * 4 - 1 would wrap.
            if (call.receiveAddress && count && call.receiveAddress <= UINT32_MAX - (count * 4 - 1))
                host_.writeGuest(call.receiveAddress, words, count * 4);
            return result;
        }
        // The operation runs before the reply buffer is checked, so it takes effect even if its
        // result cannot be delivered. The server id is not tested here, so the caller has to route
        // by sids().
        write_reply_word(host_, call.receiveAddress, call.receiveSize, answer(call));
        return result;
    }

private:
    int32_t card(int32_t op, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) {
        const IopMemoryCardRequest request{op,
                                           {int32_t(a0), int32_t(a1), int32_t(a2), int32_t(a3), int32_t(a4)}};
        return host_.memoryCard(request);
    }

    // The request's words, or false when the buffer is missing, short or unreadable.
    bool request(const IopRpcCall& call, uint32_t size, uint32_t (&w)[12]) {
        if (!call.sendAddress || call.sendSize < size) return false;
        std::vector<uint8_t> bytes(size);
        // The whole size is read although only the first 48 bytes are kept, which also proves that
        // the path area of a long request is readable. The size must be at least 48 for the copy
        // below.
        if (!host_.readGuest(call.sendAddress, bytes.data(), size)) return false;
        std::memcpy(w, bytes.data(), sizeof w);
        return true;
    }

    void clear_info(uint32_t address, uint32_t size) {
        if (address) host_.clearGuest(address, size);
    }

    // Gives the result word for one call. Most operations have a function number in each numbering
    // and share one case; the two differ only in the info block of get_info and read. A request
    // that is missing, short or unreadable yields kBadRequest before the card is touched.
    int32_t answer(const IopRpcCall& call) {
        uint32_t w[12] = {};
        // This is a guest address, to be used only after needs(kLongRequest) has succeeded.
        const uint32_t path = call.sendAddress + kPathOffset;
        // Fills w as a side effect, so it must run before any word is looked at; until then they
        // are all zero.
        const auto needs = [&](uint32_t size) { return request(call, size, w); };
        switch (call.function) {
        case 1:
        case 120: {
            if (!needs(kShortRequest)) return kBadRequest;
            // Without an info block the caller learns only the result code.
            if (!w[7]) return card(mc::get_info, w[1], w[2], 0, 0, 0);
            clear_info(w[7], call.function == 1 ? 192 : 64);
            // The handler gets addresses inside the block just cleared: its start, offset 4 and,
            // in the 192-byte form only, offset 144.
            return card(mc::get_info, w[1], w[2], w[7], w[7] + 4, call.function == 1 ? w[7] + 144 : 0);
        }
        case 2:
        case 113:
            if (!needs(kLongRequest)) return kBadRequest;
            // Flag 0x40 turns an open into a directory creation, which takes no flags.
            return (w[2] & 0x40) ? card(mc::mkdir, w[0], w[1], path, 0, 0) : card(mc::open, w[0], w[1], path, w[2], 0);
        case 3:
        case 114:
            return needs(kShortRequest) ? card(mc::close, w[0], 0, 0, 0, 0) : kBadRequest;
        case 4:
        case 117:
            return needs(kShortRequest) ? card(mc::seek, w[0], w[4], w[5], 0, 0) : kBadRequest;
        case 5:
        case 115:
            if (!needs(kShortRequest)) return kBadRequest;
            clear_info(w[7], call.function == 5 ? 192 : 64);
            // A negative length is read as zero.
            return card(mc::read, w[0], w[6], std::max<int32_t>(int32_t(w[3]), 0), 0, 0);
        case 6:
        case 116: {
            if (!needs(kShortRequest)) return kBadRequest;
            const uint32_t rest = std::max<int32_t>(int32_t(w[3]), 0);
            // One to 16 bytes may sit at offset 32, which ends exactly at the 48 bytes of a short
            // request. Any other count is ignored and only the outside buffer is written.
            if (w[5] < 1 || w[5] > 16) return card(mc::write, w[0], w[6], rest, 0, 0);
            // The first bytes travel inside the request itself.
            const int32_t head = card(mc::write, w[0], call.sendAddress + 32, w[5], 0, 0);
            // A failed head stops the write before the tail is tried. When both succeed their
            // results are added: 5 bytes inside and 100 outside give 105.
            if (head < 0) return head;
            const int32_t tail = card(mc::write, w[0], w[6], rest, 0, 0);
            return tail < 0 ? tail : head + tail;
        }
        case 10:
        case 122:
            return needs(kShortRequest) ? card(mc::flush, w[0], 0, 0, 0, 0) : kBadRequest;
        case 12:
        case 123:
            return needs(kLongRequest) ? card(mc::chdir, w[0], w[1], path, w[4], 0) : kBadRequest;
        case 13:
        case 118:
            // Checked like a real request but answered with success, without calling the card.
            return needs(kLongRequest) ? 0 : kBadRequest;
        case 14:
        case 124:
            return needs(kLongRequest) ? card(mc::set_file_info, w[0], w[1], path, 0, 0) : kBadRequest;
        case 15:
        case 121:
            return needs(kLongRequest) ? card(mc::remove, w[0], w[1], path, 0, 0) : kBadRequest;
        case 16:
        case 119:
            // Format and unformat take words 1 and 2, as get_info does, where the path operations
            // take words 0 and 1.
            return needs(kShortRequest) ? card(mc::format, w[1], w[2], 0, 0, 0) : kBadRequest;
        case 17:
        case 128:
            return needs(kShortRequest) ? card(mc::unformat, w[1], w[2], 0, 0, 0) : kBadRequest;
        case 18:
            return needs(kLongRequest) ? 1024 : kBadRequest;
        case 20:
            return needs(kShortRequest) ? 0 : kBadRequest;
        default:
            log_unknown(call);
            return kBadRequest;
        }
    }

    void log_unknown(const IopRpcCall& call) {
        {
            std::lock_guard lock(mutex_);
            // Past the limit the call still fails with kBadRequest, but silently.
            if (unknownRpcLogs_ >= kUnknownLogLimit) return;
            ++unknownRpcLogs_;
        }
        char line[128];
        std::snprintf(line, sizeof line, "MCSERV unknown RPC sid=0x%x function=0x%x send=0x%x size=0x%x", call.sid,
                      call.function, call.sendAddress, call.sendSize);
        host_.log(log_level::warning, line);
    }

    IopHost& host_;
    std::mutex mutex_;
    uint32_t unknownRpcLogs_ = 0;
};

} // namespace

std::unique_ptr<IopService> make_mcserv_service(IopHost& host) { return std::make_unique<McservService>(host); }

} // namespace kiro::iop::detail
