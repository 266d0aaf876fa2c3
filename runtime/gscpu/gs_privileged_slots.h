// The runtime's GS privileged-register record: 20 u64, one slot per register, in the order of the host's
// record with the vblank counter between CSR and IMR, and what GS register writes do to it. Shared by the
// register unit, the CPU GS back end and the packet sink.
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

// What a write of a GS register does to the record: DISPFB1/2, DISPLAY1/2 and BGCOLOR are kept, SIGNAL
// and LABEL merge their ID into SIGLBLID under their mask, SIGNAL and FINISH raise their CSR bit. Other
// registers leave it alone. Atomic, since the EE side reads and clears the record meanwhile.
void gs_privileged_record_write(uint64_t* record, uint32_t address, uint64_t value);
