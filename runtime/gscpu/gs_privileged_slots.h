// The runtime's GS privileged-register record: 20 u64, one slot per register, in the order of the host's
// record with the vblank counter between CSR and IMR. Shared by the register unit, the CPU GS back end and
// the packet sink.
#pragma once

#include <cstdint>

enum GsPrivilegedSlot : uint32_t {
    kGsPmode,
    kGsSmode1,
    kGsSmode2,
    kGsSrfsh,
    kGsSynch1,
    kGsSynch2,
    kGsSyncv,
    kGsDispfb1,
    kGsDisplay1,
    kGsDispfb2,
    kGsDisplay2,
    kGsExtbuf,
    kGsExtdata,
    kGsExtwrite,
    kGsBgcolor,
    kGsCsr,
    kGsVblankCounter, // no guest address
    kGsImr,
    kGsBusdir,
    kGsSiglblid,
    kGsPrivilegedSlots
};
