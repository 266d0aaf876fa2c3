// Name resolution with GetAddrInfoExW and a completion routine.
#include "core/DEV9/servers/DnsResolver.h"

#include "common/StringUtil.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

namespace InternalServers {
namespace {
struct Lookup {
    OVERLAPPED overlapped{};
    std::wstring name;
    ADDRINFOEXW* result = nullptr;
    std::function<void(LookupResult, IP_Address, int)> done;
};

void finish(Lookup* lookup, int code) {
    std::unique_ptr<Lookup> owned(lookup);
    if (code == 0) {
        for (ADDRINFOEXW* a = lookup->result; a; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            IP_Address ip;
            std::memcpy(ip.bytes, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
            FreeAddrInfoExW(lookup->result);
            lookup->done(LookupResult::Found, ip, 0);
            return;
        }
        code = -1;
    }
    if (lookup->result) FreeAddrInfoExW(lookup->result);
    lookup->done(code == WSAHOST_NOT_FOUND || code == WSATRY_AGAIN ? LookupResult::NotFound : LookupResult::Failed, {}, code);
}

void CALLBACK completed(DWORD error, DWORD, LPWSAOVERLAPPED overlapped) {
    finish(reinterpret_cast<Lookup*>(overlapped), static_cast<int>(error));
}
} // namespace

void ResolveIPv4(const std::string& name, std::function<void(LookupResult, IP_Address, int)> done) {
    auto* lookup = new Lookup;
    lookup->name = StringUtil::Utf8ToWideString(name);
    lookup->done = std::move(done);
    ADDRINFOEXW hints{};
    hints.ai_family = AF_INET;
    const int rc = GetAddrInfoExW(lookup->name.c_str(), nullptr, NS_ALL, nullptr, &hints, &lookup->result, nullptr,
                                  &lookup->overlapped, completed, nullptr);
    if (rc != WSA_IO_PENDING) finish(lookup, rc);
}

} // namespace InternalServers
