/*
 * Judges an address by its text alone and gives a reason for the first rule it breaks; nothing is
 * looked up. `check_address` splits off a port at the last colon, has `check_port` judge it, and
 * only then looks at the host part. The reason is cleared at the start, so it stays empty when the
 * address passes.
 */
#include "net/messages/online_messages.h"

namespace qor_net {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A colon is not allowed, so "::1" fails: its last colon splits off port 1 and leaves ":" as the
// host.
bool host_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

bool check_port(std::string_view port, std::string& reason) {
    if (port.empty()) {
        reason = "there is nothing after the ':'";
        return false;
    }
    // At most five digits keeps the value below 100000, so the sum further down cannot overflow.
    // 65536 passes here and fails the range check, while 123456 is called no port number.
    bool digits = port.size() <= 5;
    for (const char c : port) digits = digits && is_digit(c);
    if (!digits) {
        reason = "'" + std::string(port) + "' is not a port number";
        return false;
    }
    int value = 0;
    for (const char c : port) value = value * 10 + (c - '0');
    if (value < 1 || value > 65535) {
        reason = "the port must be between 1 and 65535";
        return false;
    }
    return true;
}

} // namespace

bool check_address(std::string_view address, std::string& reason) {
    reason.clear();
    if (address.empty()) {
        reason = "there is no address";
        return false;
    }
    // Counts the port too: host, colon and port together may have at most 253 characters.
    if (address.size() >= 254) {
        reason = "it is too long";
        return false;
    }
    std::string_view host = address;
    const size_t colon = address.rfind(':');
    if (colon != std::string_view::npos) {
        if (!check_port(address.substr(colon + 1), reason)) return false;
        host = address.substr(0, colon);
        if (host.empty()) {
            reason = "there is no host name before the ':'";
            return false;
        }
    }
    for (const char c : host) {
        if (!host_char(c)) {
            reason = "'" + std::string(1, c) + "' cannot be in an address";
            return false;
        }
    }
    // `front` and `back` need a character; the empty address and the empty host have both returned
    // by now.
    const char first = host.front(), last = host.back();
    if (first == '.' || first == '-' || last == '.' || last == '-') {
        reason = "it starts or ends with '.' or '-'";
        return false;
    }
    if (host.find("..") != std::string_view::npos || host.find("--") != std::string_view::npos) {
        reason = "it has two dots or two dashes in a row";
        return false;
    }
    return true;
}

std::string address_help_text() {
    return "Type the host's address: an IP address or a domain name, like 192.0.2.10 or example.org "
           "(an optional :port follows).";
}

} // namespace qor_net
