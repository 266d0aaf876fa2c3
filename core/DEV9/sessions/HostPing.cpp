// The answer classes of a host ping, from the ICMP message that ended it.
#include "core/DEV9/sessions/HostPing.h"

namespace Sessions {

PingResult ClassifyIcmpAnswer(int type, int code) {
    PingResult r;
    const bool known = (type == 0 && code == 0) || (type == 3 && ((code >= 0 && code <= 5) || code == 7)) ||
                       (type == 11 && (code == 0 || code == 1)) || (type == 4 && code == 0);
    if (known) {
        r.type = type;
        r.code = code;
    } else {
        r.type = kPingUnexpected;
        r.code = type << 8 | code;
    }
    return r;
}

} // namespace Sessions
