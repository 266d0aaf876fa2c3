// Any bytes: the decoder never reads past them, and what it accepts encodes again to a datagram that
// decodes to the same message.
#include <cstdlib>

#include "net/datagrams/net_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor_net::NetMessage message;
    if (!qor_net::decode_message(data, size, message)) return 0;
    const std::vector<uint8_t> again = qor_net::encode_message(message);
    if (again.size() != size) std::abort();
    qor_net::NetMessage back;
    if (!qor_net::decode_message(again.data(), again.size(), back) || !(back == message)) std::abort();
    return 0;
}
