// Name resolution with glibc's getaddrinfo_a, completed by a notification thread.
#include "core/DEV9/servers/DnsResolver.h"

#include <netdb.h>
#include <signal.h>

#include <cstring>
#include <memory>

namespace InternalServers {
namespace {
struct Lookup {
    std::string name;
    std::function<void(LookupResult, IP_Address, int)> done;
    addrinfo hints{};
    gaicb request{};
    gaicb* list[1] = {&request};
    sigevent event{};
};

void finish(Lookup* lookup, int code) {
    std::unique_ptr<Lookup> owned(lookup);
    if (code == 0) {
        for (const addrinfo* a = lookup->request.ar_result; a; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            IP_Address ip;
            std::memcpy(ip.bytes, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
            freeaddrinfo(lookup->request.ar_result);
            lookup->done(LookupResult::Found, ip, 0);
            return;
        }
        code = -1;
    }
    if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
    const bool not_found = code == EAI_NONAME || code == EAI_AGAIN || code == EAI_NODATA;
    lookup->done(not_found ? LookupResult::NotFound : LookupResult::Failed, {}, code);
}

void completed(sigval value) {
    auto* lookup = static_cast<Lookup*>(value.sival_ptr);
    finish(lookup, gai_error(&lookup->request));
}
} // namespace

void ResolveIPv4(const std::string& name, std::function<void(LookupResult, IP_Address, int)> done) {
    auto* lookup = new Lookup{name, std::move(done)};
    lookup->hints.ai_family = AF_INET;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    lookup->event.sigev_notify = SIGEV_THREAD;
    lookup->event.sigev_value.sival_ptr = lookup;
    lookup->event.sigev_notify_function = completed;
    const int rc = getaddrinfo_a(GAI_NOWAIT, lookup->list, 1, &lookup->event);
    if (rc != 0) finish(lookup, rc);
}

} // namespace InternalServers
