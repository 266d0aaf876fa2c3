/*
 * Passes each call for its server id to the host's audio side and reports it handled, keeping no
 * state beyond the host reference. It also holds write_reply_word, the shared helper for one-word
 * replies.
 */
#include "iop/rpc_services/iop_service.h"

namespace kiro::iop::detail {
namespace {

constexpr uint32_t kLibSdSid = 0x80000701;
constexpr uint32_t kSids[] = {kLibSdSid};
constexpr std::string_view kModules[] = {"libsd"};

// Sound-library calls go to the host's sound side, which writes its own reply.
class LibSdService final : public IopService {
public:
    explicit LibSdService(IopHost& host) : host_(host) {}
    std::string_view name() const override { return "libsd"; }
    std::span<const uint32_t> sids() const override { return kSids; }
    std::span<const std::string_view> moduleNames() const override { return kModules; }
    void reset() override {}
    IopRpcResult handleRpc(const IopRpcCall& call) override {
        IopRpcResult result;
        if (call.sid != kLibSdSid) return result;
        // Each pair packs the address in the low half and the size in the high half: address
        // 0x1000 with size 0x20 becomes 0x2000001000.
        host_.audioCommand(kLibSdSid, static_cast<int32_t>(call.function), call.sendPair(), call.receivePair());
        result.handled = 1;
        result.replyAddress = call.receiveAddress;
        return result;
    }

private:
    IopHost& host_;
};

} // namespace

std::unique_ptr<IopService> make_libsd_service(IopHost& host) { return std::make_unique<LibSdService>(host); }

bool write_reply_word(IopHost& host, uint32_t address, uint32_t size, int32_t value) {
    // The last start that leaves room for four bytes is 0xFFFFFFFC; a refused buffer returns false
    // without calling the host.
    if (address == 0 || size < 4 || address > UINT32_MAX - 3) return false;
    return host.writeGuest(address, &value, 4);
}

} // namespace kiro::iop::detail
