// Until the EE kernel's scheduler exists, guest checkpoints never switch and no IOP cycles accumulate.
#include "ee_kernel_entries.h"

bool ee_checkpoint_from_guest(PS2Runtime*) {
    return false;
}

void ee_flush_iop_cycles(PS2Runtime*) {}
