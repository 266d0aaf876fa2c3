// Host pings on Windows: IcmpSendEcho2(Ex) completing on an auto-reset event, IcmpParseReplies, and the
// IP status values mapped to ICMP type and code.
#include "core/DEV9/sessions/HostPing.h"

#include "common/Console.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>

namespace Sessions {

namespace {
struct Status {
    ULONG status;
    int type, code;
};
constexpr Status kStatuses[] = {
    {IP_SUCCESS, 0, 0},
    {IP_DEST_NET_UNREACHABLE, 3, 0},
    {IP_DEST_HOST_UNREACHABLE, 3, 1},
    {IP_DEST_PROT_UNREACHABLE, 3, 2},
    {IP_DEST_PORT_UNREACHABLE, 3, 3},
    {IP_PACKET_TOO_BIG, 3, 4},
    {IP_REQ_TIMED_OUT, kPingTimeout, 0},
    {IP_BAD_ROUTE, 3, 5},
    {IP_TTL_EXPIRED_TRANSIT, 11, 0},
    {IP_TTL_EXPIRED_REASSEM, 11, 1},
    {IP_SOURCE_QUENCH, 4, 0},
    {IP_BAD_DESTINATION, 3, 7},
};

struct Request {
    HANDLE icmp = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    std::vector<u8> reply;
};

Request* request_of(long long handle) {
    return reinterpret_cast<Request*>(handle);
}
} // namespace

HostPing::HostPing(int dataLength) : replyCapacity(dataLength + 48) {
    auto* r = new Request;
    r->icmp = IcmpCreateFile();
    if (r->icmp == INVALID_HANDLE_VALUE) {
        LogError("DEV9: ICMP: Failed to Create Icmp File");
        delete r;
        return;
    }
    r->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!r->event) {
        LogError("DEV9: ICMP: Failed to Create Event");
        IcmpCloseHandle(r->icmp);
        delete r;
        return;
    }
    r->reply.assign(static_cast<size_t>(replyCapacity), 0);
    handle = reinterpret_cast<long long>(r);
}

HostPing::~HostPing() {
    if (handle < 0) return;
    Request* r = request_of(handle);
    IcmpCloseHandle(r->icmp);
    CloseHandle(r->event);
    delete r;
}

bool HostPing::Send(IP_Address source, IP_Address to, u8 ttl, const u8 headerData[4], const u8* data, int length) {
    destination = to;
    std::memcpy(header, headerData, 4);
    Request* r = request_of(handle);
    IP_OPTION_INFORMATION options{};
    options.Ttl = ttl;
    IPAddr dst, src;
    std::memcpy(&dst, to.bytes, 4);
    std::memcpy(&src, source.bytes, 4);
    DWORD rc;
    if (source.integer() != 0)
        rc = IcmpSendEcho2Ex(r->icmp, r->event, nullptr, nullptr, src, dst, const_cast<u8*>(data),
                             static_cast<WORD>(length), &options, r->reply.data(), replyCapacity, 30000);
    else
        rc = IcmpSendEcho2(r->icmp, r->event, nullptr, nullptr, dst, const_cast<u8*>(data), static_cast<WORD>(length),
                           &options, r->reply.data(), replyCapacity, 30000);
    if (rc != 0 || GetLastError() != ERROR_IO_PENDING) {
        LogError("DEV9: ICMP: Failed to send echo, %d", static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

std::optional<PingResult> HostPing::Recv() {
    Request* r = request_of(handle);
    if (WaitForSingleObject(r->event, 0) != WAIT_OBJECT_0) return std::nullopt;
    ResetEvent(r->event);
    PingResult out;
    if (IcmpParseReplies(r->reply.data(), replyCapacity) == 0) {
        out.type = kPingTimeout;
        return out;
    }
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(r->reply.data());
    out.type = kPingUnexpected;
    out.code = static_cast<int>(reply->Status);
    for (const Status& s : kStatuses) {
        if (s.status != reply->Status) continue;
        out.type = s.type;
        out.code = s.code;
    }
    std::memcpy(out.address.bytes, &reply->Address, 4);
    const auto* bytes = static_cast<const u8*>(reply->Data);
    out.data.assign(bytes, bytes + reply->DataSize);
    return out;
}

} // namespace Sessions
