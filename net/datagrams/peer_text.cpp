#include "net/datagrams/peer_text.h"

namespace qor_net {
namespace {

// Not half a character: a multi-byte sequence cut at the bound goes whole.
void drop_cut_sequence(std::string& out) {
    size_t lead = out.size();
    while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return;
    const auto b = static_cast<unsigned char>(out[lead - 1]);
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need > 1 && out.size() - (lead - 1) < need) out.resize(lead - 1);
}

} // namespace

std::string clean_peer_text(std::string_view text, size_t max_bytes) {
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) continue;
        if (out.size() == max_bytes) {
            drop_cut_sequence(out);
            break;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace qor_net
