// The layout of the runtime's GS privileged-register record, read by the packet sink and the front end.
#pragma once

#include <cstdint>

namespace qor_host {

// Indexes into the runtime's privileged-register record (20 u64).
enum GSPrivIndex : uint32_t {
    kPrivPmode = 0,
    kPrivDispfb1 = 7,
    kPrivDisplay1 = 8,
    kPrivDispfb2 = 9,
    kPrivDisplay2 = 10,
    kPrivBgcolor = 14,
    kPrivCsr = 15,
    kPrivSiglblid = 19,
    kPrivCount = 20,
};

} // namespace qor_host
