#include "net/datagrams/peer_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PeerText, ControlCharactersGoAndTheLengthIsBounded) {
    const struct {
        std::string in;
        size_t max;
        std::string want;
    } cases[] = {
        {"alice", 64, "alice"},
        {"al\x1b[31mice\n", 64, "al[31mice"},
        {std::string("a\0b", 3), 64, "ab"},
        {"tab\there\x7f", 64, "tabhere"},
        {std::string(100, 'x'), 16, std::string(16, 'x')},
        {"caf\xc3\xa9", 64, "caf\xc3\xa9"},
        {"", 64, ""},
        {"ab\xc3\xa9", 3, "ab"},
        {"ab\xe2\x82\xac", 4, "ab"},
        {"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
        {"ab\xe2\x82\xac" "cd", 5, "ab\xe2\x82\xac"},
    };
    for (const auto& c : cases) EXPECT_EQ(qor_net::clean_peer_text(c.in, c.max), c.want) << c.in;
}

} // namespace
