// The DNS traffic log: every field and entry of a message the adapter passes, on the information log.
#include "core/DEV9/servers/DNS_Server.h"

#include "core/DEV9/packets/DNS_Packet.h"

#include "common/Console.h"

namespace InternalServers {
using namespace PacketReader;
using namespace PacketReader::IP::UDP::DNS;

namespace {
const char* truth(bool b) {
    return b ? "True" : "False";
}
// Writes the bytes in decimal with colons between them, so an address record reads like 192:0:2:1.
// No data gives an empty text.
std::string data_text(const std::vector<u8>& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) out += ":";
        out += std::to_string(data[i]);
    }
    return out;
}
// Shared by the three record sections; the tag and a number from 0 mark the entry, so the second
// answer is logged as Ans1.
void log_records(const char* tag, const std::vector<DNS_ResponseEntry>& list) {
    int i = 0;
    for (const auto& r : list) {
        LogInfo("DEV9: DNS: %s%i Name %s", tag, i, r.name.c_str());
        LogInfo("DEV9: DNS: %s%i Type %i", tag, i, r.type);
        LogInfo("DEV9: DNS: %s%i Class %i", tag, i, r.dnsClass);
        LogInfo("DEV9: DNS: %s%i TTL %i", tag, i, static_cast<int>(r.timeToLive));
        LogInfo("DEV9: DNS: %s%i Data %s", tag, i, data_text(r.data).c_str());
        ++i;
    }
}
} // namespace

void DNS_Logger::Inspect(IP::UDP::UDP_Packet* packet) {
    // The cast is unchecked, so the packet must hold a PayloadPtr, as one parsed from received
    // bytes does.
    auto* body = static_cast<PayloadPtr*>(packet->GetPayload());
    DNS_Packet d(body->data, body->length);
    // Both tables are indexed by the code in the header, so the order of the names matters. A name
    // added at the end also needs the matching limit, 5 or 10, raised where the table is read.
    static const char* const opcodes[] = {"Query", "IQuery", "Status", "Reserved", "Notify", "Update"};
    static const char* const results[] = {"NoError",        "FormatError", "ServerFailure", "NameError",
                                          "NotImplemented", "Refused",     "YXDomain",      "YXRRSet",
                                          "NXRRSet",        "NotAuth",     "NotZone"};
    LogInfo("DEV9: DNS: ID %i", d.id);
    LogInfo("DEV9: DNS: Is Response? %s", truth(d.GetQR()));
    // The number is logged beside the name, so a code past the table still shows which one it was.
    LogInfo("DEV9: DNS: OpCode %s (%i)", d.GetOpCode() <= 5 ? opcodes[d.GetOpCode()] : "Unknown", d.GetOpCode());
    LogInfo("DEV9: DNS: Is Authoritative (not cached)? %s", truth(d.GetAA()));
    LogInfo("DEV9: DNS: Is Truncated? %s", truth(d.GetTC()));
    LogInfo("DEV9: DNS: Recursion Desired? %s", truth(d.GetRD()));
    LogInfo("DEV9: DNS: Recursion Available? %s", truth(d.GetRA()));
    LogInfo("DEV9: DNS: Zero %i", d.GetZ() ? 1 : 0);
    LogInfo("DEV9: DNS: Authenticated Data? %s", truth(d.GetAD()));
    LogInfo("DEV9: DNS: Checking Disabled? %s", truth(d.GetCD()));
    LogInfo("DEV9: DNS: Result %s (%i)", d.GetRCode() <= 10 ? results[d.GetRCode()] : "Unknown", d.GetRCode());
    // The counts are those of the parsed lists, so they match the entries logged below them.
    LogInfo("DEV9: DNS: Question Count %i", static_cast<int>(d.questions.size()));
    LogInfo("DEV9: DNS: Answer Count %i", static_cast<int>(d.answers.size()));
    LogInfo("DEV9: DNS: Authority Count %i", static_cast<int>(d.authorities.size()));
    LogInfo("DEV9: DNS: Additional Count %i", static_cast<int>(d.additional.size()));
    int i = 0;
    for (const auto& q : d.questions) {
        LogInfo("DEV9: DNS: Q%i Name %s", i, q.name.c_str());
        LogInfo("DEV9: DNS: Q%i Type %i", i, q.type);
        LogInfo("DEV9: DNS: Q%i Class %i", i, q.dnsClass);
        ++i;
    }
    // The sections are logged in the order they have in a DNS message: answers, authorities,
    // additional.
    log_records("Ans", d.answers);
    log_records("Auth", d.authorities);
    log_records("Add", d.additional);
}

} // namespace InternalServers
