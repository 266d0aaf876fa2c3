/*
 * Answers the calls of one server id on the host without passing them to any device. A version
 * check fills the caller's buffer with the reported version, and other functions are marked
 * handled with no data written. Three counters, guarded by one mutex, record the traffic for
 * reportCounters and last until reset.
 */
#include "iop/rpc_services/iop_service.h"

#include <cstdio>
#include <mutex>

namespace kiro::iop::detail {
namespace {

constexpr uint32_t kDbcmanSid = 0x80001300;
constexpr uint32_t kCheckVersion = 0x80001363;
constexpr uint32_t kReportedVersion = 0x310;
constexpr uint32_t kUnknownLogLimit = 32;
constexpr uint32_t kSids[] = {kDbcmanSid};
constexpr std::string_view kModules[] = {"dbcman", "dbcm", "dbcmserv"};

// The controller manager: its version check is answered, other calls are acknowledged empty.
class DbcmanService final : public IopService {
public:
    explicit DbcmanService(IopHost& host) : host_(host) {}
    std::string_view name() const override { return "dbcman"; }
    std::span<const uint32_t> sids() const override { return kSids; }
    std::span<const std::string_view> moduleNames() const override { return kModules; }

    void reset() override {
        std::lock_guard lock(mutex_);
        unknownRpcLogs_ = 0;
        versionQueries_ = failedVersionReplies_ = 0;
    }

    IopRpcResult handleRpc(const IopRpcCall& call) override {
        IopRpcResult result;
        // A foreign server id goes back with handled still 0.
        if (call.sid != kDbcmanSid) return result;
        result.handled = 1;
        result.replyAddress = call.receiveAddress;
        // Without a receive buffer the call is still acknowledged, but it is neither counted nor
        // logged.
        if (!call.receiveAddress || !call.receiveSize) return result;
        if (call.function == kCheckVersion) {
            const uint32_t reply[4] = {kReportedVersion, kReportedVersion, kReportedVersion, kReportedVersion};
            // Only whole words are written, four at most: a 10-byte buffer gets two words, 8
            // bytes.
            const uint32_t words = std::min<uint32_t>(call.receiveSize / 4, 4);
            // The size test must come first, as zero words would make words * 4 - 1 wrap. The
            // address test keeps the last byte inside 32 bits: for 16 bytes the highest start
            // accepted is 0xFFFFFFF0.
            const bool written = call.receiveSize >= 4 && call.receiveAddress <= UINT32_MAX - (words * 4 - 1) &&
                                 host_.writeGuest(call.receiveAddress, reply, words * 4);
            bool first;
            {
                std::lock_guard lock(mutex_);
                // The old value is tested, so this holds for just one query after each reset, even
                // when calls arrive on several threads.
                first = versionQueries_++ == 0;
                if (!written) ++failedVersionReplies_;
            }
            // Logging happens after the lock is released, so the host is not called with the mutex
            // held.
            if (first) host_.log(log_level::info, "[DBCMAN:HLE] check-version reply=0x310");
            return result;
        }
        bool log;
        {
            std::lock_guard lock(mutex_);
            // The counter stops at 32, so unknown_rpc_logs reports lines logged since the reset,
            // not calls received.
            log = unknownRpcLogs_ < kUnknownLogLimit;
            if (log) ++unknownRpcLogs_;
        }
        if (log) {
            char line[160];
            std::snprintf(line, sizeof line, "[DBCMAN:stub] sid=0x%x rpc=0x%x send=0x%x sendSize=0x%x recv=0x%x recvSize=0x%x",
                          call.sid, call.function, call.sendAddress, call.sendSize, call.receiveAddress,
                          call.receiveSize);
            host_.log(log_level::info, line);
        }
        return result;
    }

    void reportCounters(std::vector<IopServiceCounter>& out) override {
        std::lock_guard lock(mutex_);
        out.push_back({"reported_version", kReportedVersion, true});
        out.push_back({"version_queries", versionQueries_, false});
        out.push_back({"failed_version_replies", failedVersionReplies_, false});
        out.push_back({"unknown_rpc_logs", unknownRpcLogs_, false});
    }

private:
    IopHost& host_;
    std::mutex mutex_;
    uint32_t unknownRpcLogs_ = 0;
    uint64_t versionQueries_ = 0;
    uint64_t failedVersionReplies_ = 0;
};

} // namespace

std::unique_ptr<IopService> make_dbcman_service(IopHost& host) { return std::make_unique<DbcmanService>(host); }

} // namespace kiro::iop::detail
