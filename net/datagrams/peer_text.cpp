#include "net/datagrams/peer_text.h"

namespace qor_net {

std::string clean_peer_text(std::string_view text, size_t max_bytes) {
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) continue;
        if (out.size() == max_bytes) break;
        out.push_back(c);
    }
    return out;
}

} // namespace qor_net
