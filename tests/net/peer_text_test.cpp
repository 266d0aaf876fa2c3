/*
 * Runs clean_peer_text over byte strings a peer might send and compares the exact bytes that come
 * back.
 */
#include "net/datagrams/peer_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PeerText, ControlCharactersGoOthersAreEscapedAndTheLengthIsBounded) {
    // The limit counts bytes of output, and nothing is cut in half. "ab" plus a three-byte
    // character needs 5, so a limit of 4 leaves "ab". An escaped byte takes four characters, so
    // "ab\xff" needs 6 and a limit of 5 leaves "ab" as well. The string with a NUL inside is built
    // with its length, or it would end at the NUL.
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
        // Bytes of 0x80 and above that are no character, and the C1 controls, are shown escaped.
        {"Bo\xc2\x9b" "31m", 64, "Bo\\xc2\\x9b31m"},
        {"Bo\xc2\xa0!", 64, "Bo\xc2\xa0!"},
        {"a\xff\xfe", 64, "a\\xff\\xfe"},
        {"a\x80", 64, "a\\x80"},
        {"over\xc0\xaf", 64, "over\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", 64, "surrogate\\xed\\xa0\\x80"},
        {"cut\xe2\x82", 64, "cut\\xe2\\x82"},
        {"\xf4\x90\x80\x80", 64, "\\xf4\\x90\\x80\\x80"},
        {"\xf0\x9f\x98\x80", 64, "\xf0\x9f\x98\x80"},
        {"ab\xff", 5, "ab"},
        {"ab\xff", 6, "ab\\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(qor_net::clean_peer_text(c.in, c.max), c.want) << c.in;
}

} // namespace
