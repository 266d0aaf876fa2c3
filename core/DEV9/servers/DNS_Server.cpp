// The internal DNS server. Every name of a query is entered in its answers before the first lookup
// starts; the thread whose outcome is the last assembles and queues the reply.
#include "core/DEV9/servers/DNS_Server.h"

#include "core/DEV9/packets/DNS_Packet.h"
#include "core/DEV9/servers/DnsResolver.h"

#include "common/Config.h"
#include "common/Console.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace InternalServers {
using namespace PacketReader;
using namespace PacketReader::IP::UDP::DNS;
using PacketReader::IP::UDP::UDP_Packet;

namespace {
// Three hours in seconds, given to each answer, whether it came from the hosts list or from a
// lookup.
constexpr u32 kTimeToLive = 10800;
// How long closing waits for lookups still running.
constexpr auto kCloseWait = std::chrono::seconds(5);
} // namespace

// What lookups share with the server; it outlives the server while a lookup still runs.
struct DNS_Server::Shared {
    std::mutex lock; // callback, closed
    std::function<void()> callback;
    bool closed = false;
    ReplyQueue replies;
    std::atomic<int> outstandingQueries{0};
    std::atomic<u32> localhostIP{0x0100007F}; // 127.0.0.1 as held in memory

    // Hands a finished reply to the server, or drops it once the server has closed. The callback
    // runs under the lock, which the destructor also takes, so no callback can still be running
    // after the server is gone; for the same reason the callback must not lead back into Queue.
    void Queue(std::unique_ptr<UDP_Packet> reply) {
        std::lock_guard guard(lock);
        if (closed) {
            outstandingQueries--;
            return;
        }
        replies.Push(std::move(reply));
        if (callback) callback();
    }
};

namespace {
// One query in progress, shared by its lookups through a raw pointer. The counter holds the
// outcomes still due, and the thread that brings it to 0 frees the state.
struct DNS_State {
    std::shared_ptr<DNS_Server::Shared> shared;
    std::atomic<int> counter{0};
    std::vector<std::string> names;
    std::unique_ptr<DNS_Packet> reply;
    u16 clientPort = 0;
    std::mutex answersLock;
    std::unordered_map<std::string, IP_Address> answers;
};

// Takes ownership of the state and frees it on every path. It reads the answers without the lock,
// since it runs only after the last outcome has been entered.
void finalise(DNS_State* state) {
    std::unique_ptr<DNS_State> owned(state);
    DNS_Packet* reply = state->reply.get();
    for (const std::string& name : state->names) {
        IP_Address a = state->answers[name];
        // A zero address means the name was not resolved: the reply then reports a server failure
        // but still carries the answers that were found.
        if (a.integer() == 0) {
            reply->SetRCode(2);
            continue;
        }
        if (a.integer() == 0x0100007F) a = IP_Address::FromInteger(state->shared->localhostIP.load());
        reply->answers.emplace_back(name, 1, 1, std::vector<u8>(a.bytes, a.bytes + 4), kTimeToLive);
    }
    // 512 bytes is the classic limit for a DNS message over UDP. A dropped reply never reaches
    // Recv, so the query is taken off the count here.
    if (reply->GetLength() > 512) {
        LogError("DEV9: Generated DNS response too large, dropping");
        state->shared->outstandingQueries--;
        return;
    }
    auto udp = std::make_unique<UDP_Packet>(state->reply.release());
    udp->sourcePort = 53;
    udp->destinationPort = state->clientPort;
    state->shared->Queue(std::move(udp));
}

void answered(DNS_State* state, const std::string& name, IP_Address address) {
    {
        std::lock_guard guard(state->answersLock);
        state->answers[name] = address;
    }
    // The answer must be in place before the count drops, and the lock released before finalise
    // destroys it. A thread that is not the last must not touch the state after this, as another
    // may already have freed it.
    if (--state->counter == 0) finalise(state);
}
} // namespace

DNS_Server::DNS_Server(std::function<void()> callback) : shared(std::make_shared<Shared>()) {
    shared->callback = std::move(callback);
}

// A query counts as outstanding until its reply is taken, so waiting replies are popped and thrown
// away to bring the count down. Lookups that outlast the wait find closed set, and the shared
// state lives on through their own pointer.
DNS_Server::~DNS_Server() {
    const auto until = std::chrono::steady_clock::now() + kCloseWait;
    while (shared->outstandingQueries > 0 && std::chrono::steady_clock::now() < until) {
        if (auto reply = shared->replies.Pop())
            shared->outstandingQueries--;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard guard(shared->lock);
    shared->closed = true;
    shared->callback = nullptr;
}

void DNS_Server::Init(const HostAdapter* adapter) {
    const auto ip = GetAdapterIP(adapter);
    if (ip) {
        // Held in the same memory form as the constant below, which finalise turns back into an
        // address with FromInteger.
        shared->localhostIP = ip->integer();
    } else {
        shared->localhostIP = 0x0100007F;
        LogError("DEV9: Failed To Get Adapter IP");
    }
    LoadHostList();
}

void DNS_Server::LoadHostList() {
    hosts.clear();
    for (const auto& entry : EmuConfig.DEV9.EthHosts) {
        if (!entry.Enabled) continue;
        IP_Address a;
        std::memcpy(a.bytes, entry.Address.data(), 4);
        hosts[entry.Url] = a;
    }
}

int DNS_Server::OutstandingQueries() const {
    return shared->outstandingQueries;
}

IP::IP_Payload* DNS_Server::Recv() {
    auto reply = shared->replies.Pop();
    if (!reply) return nullptr;
    // Taking the reply ends the query's count, which began in Send; ownership passes to the
    // caller.
    shared->outstandingQueries--;
    return reply.release();
}

// Consumes every datagram, so true does not mean that a reply will follow: a refused or truncated
// query is only logged.
bool DNS_Server::Send(UDP_Packet* packet) {
    auto* body = static_cast<PayloadPtr*>(packet->GetPayload());
    DNS_Packet query(body->data, body->length);
    if (query.GetOpCode() != 0 || query.questions.empty() || query.GetQR()) {
        LogError("DEV9: Unexpected DNS OPCode, Code: %d", query.GetOpCode());
        return true;
    }
    std::vector<std::string> names;
    for (const auto& q : query.questions) {
        // Type 1 in class 1 is an IPv4 address record, the only kind answered; other questions are
        // skipped, yet they remain in the question section sent back.
        if (q.type == 1 && q.dnsClass == 1)
            names.push_back(q.name);
        else
            LogError("DEV9: Unexpected question type of class, T: %d C: %d", q.type, q.dnsClass);
    }
    if (names.empty()) return true;
    if (query.GetTC()) {
        LogError("DEV9: Truncated DNS packet Not Supported");
        return true;
    }
    auto reply = std::make_unique<DNS_Packet>();
    reply->id = query.id;
    reply->SetQR(true);
    reply->SetRD(true);
    reply->SetRA(true);
    reply->questions = query.questions;

    auto* state = new DNS_State;
    state->shared = shared;
    // Set in full before any lookup starts; counting up along the way could reach 0 early and send
    // the reply without the later names. A name asked twice counts twice, as it also has two
    // outcomes.
    state->counter = static_cast<int>(names.size());
    state->names = names;
    state->reply = std::move(reply);
    state->clientPort = packet->sourcePort;
    for (const std::string& n : names) state->answers[n] = IP_Address{};
    // Counts the query once, whatever its number of names, and before the loop, because names
    // found in hosts can finish the reply on this very thread.
    shared->outstandingQueries++;

    // The state may be finished by the last outcome at any point below, so the names are this copy.
    for (const std::string& name : names) {
        // Only the hosts search uses the lower-case copy; the lookup, the answers and the reply
        // keep the guest's spelling.
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto host = hosts.find(lower);
        if (host != hosts.end()) {
            LogInfo("DEV9: DNS: %s found in hosts", lower.c_str());
            answered(state, name, host->second);
            continue;
        }
        ResolveIPv4(name, [state, name](LookupResult result, IP_Address address, int code) {
            if (result != LookupResult::Found) {
                LogError("DEV9: Internal DNS failed to find host %s", name.c_str());
                if (result == LookupResult::Failed) LogError("DEV9: with unexpected error code %d", code);
            }
            // A failed lookup has to report as well, or the counter would never reach 0 and the
            // other names would get no reply.
            answered(state, name, address);
        });
    }
    return true;
}

} // namespace InternalServers
